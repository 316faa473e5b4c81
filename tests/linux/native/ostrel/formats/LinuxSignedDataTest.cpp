// The secure timestamp of a code signature, read by OpenSSL: CMS signed data made here with a
// certificate and a time-stamp token that the openssl command makes (a self-signed authority
// of the test's own), signed through the library, since the command cannot add an unsigned
// attribute. Codesign puts such a token among the signer's unsigned attributes.

#include "formats/SignedData.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "MachOBytes.h"
#include "TestSupport.h"
#include "formats/CodeSignature.h"

using testing_support::ChildProcess;
using testing_support::TempDir;
using testing_support::TestSignature;
using testing_support::machOFile;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

template <typename T, void (*Free)(T*)>
struct Freed {
    void operator()(T* p) const { Free(p); }
};
using Bio = std::unique_ptr<BIO, Freed<BIO, BIO_free_all>>;
using Certificate = std::unique_ptr<X509, Freed<X509, X509_free>>;
using Key = std::unique_ptr<EVP_PKEY, Freed<EVP_PKEY, EVP_PKEY_free>>;
using Cms = std::unique_ptr<CMS_ContentInfo, Freed<CMS_ContentInfo, CMS_ContentInfo_free>>;

/// The openssl command found on PATH, in tmp.
ChildProcess openssl(const TempDir& tmp, std::vector<std::string> args) {
    args.insert(args.begin(), {"env", "openssl"});
    return ChildProcess("/usr/bin/env").args(args).cwd(tmp.path());
}

bool haveOpenssl(const TempDir& tmp) {
    return openssl(tmp, {"version"}).run().exitStatus == 0;
}

/// Runs the openssl command; a failure fails the test.
void runOpenssl(const TempDir& tmp, const std::vector<std::string>& args) {
    const testing_support::ProcessResult result = openssl(tmp, args).run();
    ASSERT_EQ(0, result.exitStatus) << testing_support::describe(result);
}

std::string der(CMS_ContentInfo* cms) {
    unsigned char* bytes = nullptr;
    const int size = i2d_CMS_ContentInfo(cms, &bytes);
    std::string text(reinterpret_cast<const char*>(bytes), size > 0 ? size : 0);
    OPENSSL_free(bytes);
    return text;
}

/// Code signatures' CMS signed data, detached, of one signer: without a timestamp, and the same
/// with the token that a time-stamp authority returned for its signature.
struct Signatures {
    std::string plain;
    std::string timestamped;
};

Signatures makeSignatures(const TempDir& tmp) {
    Signatures made;
    // One certificate serves as the developer's and as the authority's, which must be for
    // time stamping alone.
    runOpenssl(tmp, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out",
                     "cert.pem", "-days", "2", "-subj", "/CN=Test Developer", "-addext",
                     "extendedKeyUsage=critical,timeStamping"});
    const Bio certFile(BIO_new_file((tmp / "cert.pem").c_str(), "r"));
    const Bio keyFile(BIO_new_file((tmp / "key.pem").c_str(), "r"));
    const Certificate cert(PEM_read_bio_X509(certFile.get(), nullptr, nullptr, nullptr));
    const Key key(PEM_read_bio_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr));
    if (!cert || !key) {
        ADD_FAILURE() << "cannot read the certificate or key that openssl made";
        return made;
    }
    const std::string codeDirectory = "a code directory's bytes";
    const auto sign = [&] {
        const Bio data(
            BIO_new_mem_buf(codeDirectory.data(), static_cast<int>(codeDirectory.size())));
        return Cms(CMS_sign(cert.get(), key.get(), nullptr, data.get(),
                            CMS_BINARY | CMS_DETACHED | CMS_NOSMIMECAP));
    };
    const Cms plain = sign();
    const Cms timestamped = sign();
    if (!plain || !timestamped) {
        ADD_FAILURE() << "CMS_sign failed";
        return made;
    }
    made.plain = der(plain.get());

    // The token stamps the signature's value, as a time-stamp authority does for codesign.
    CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(timestamped.get()), 0);
    const ASN1_OCTET_STRING* value = CMS_SignerInfo_get0_signature(signer);
    writeFile(tmp / "signature",
              std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                          static_cast<std::size_t>(ASN1_STRING_length(value))));
    writeFile(tmp / "serial", "01\n");
    writeFile(tmp / "tsa.cnf", "[ tsa ]\ndefault_tsa = authority\n[ authority ]\n"
                               "serial = serial\nsigner_digest = sha256\n"
                               "default_policy = 1.2.3.4.1\ndigests = sha256\n");
    runOpenssl(tmp,
               {"ts", "-query", "-data", "signature", "-sha256", "-cert", "-out", "query.tsq"});
    runOpenssl(tmp, {"ts", "-reply", "-config", "tsa.cnf", "-queryfile", "query.tsq", "-inkey",
                     "key.pem", "-signer", "cert.pem", "-token_out", "-out", "token.der"});
    const std::string token = readFile(tmp / "token.der");
    EXPECT_EQ(1,
              CMS_unsigned_add1_attr_by_NID(signer, NID_id_smime_aa_timeStampToken, V_ASN1_SEQUENCE,
                                            token.data(), static_cast<int>(token.size())));
    made.timestamped = der(timestamped.get());
    return made;
}

tool::CodeSignature signatureOf(const std::string& bytes) {
    std::istringstream headerIn(bytes);
    const tool::BinaryHeader header = tool::readBinaryHeader(headerIn);
    std::istringstream in(bytes);
    return tool::readCodeSignature(in, header);
}

} // namespace

TEST(LinuxSignedData, ASecureTimestampIsATokenAmongTheSignersUnsignedAttributes) {
    TempDir tmp;
    if (!haveOpenssl(tmp)) {
        GTEST_SKIP() << "no openssl command to make a certificate and a time-stamp token with";
    }
    const Signatures signatures = makeSignatures(tmp);
    ASSERT_FALSE(signatures.plain.empty());
    ASSERT_FALSE(signatures.timestamped.empty());
    EXPECT_FALSE(tool::hasTimestampToken(signatures.plain));
    EXPECT_TRUE(tool::hasTimestampToken(signatures.timestamped));
    for (const std::string& garbage :
         {std::string(), std::string("not DER"), signatures.timestamped.substr(0, 200)}) {
        EXPECT_FALSE(tool::hasTimestampToken(garbage)) << garbage.size() << " bytes";
    }

    // As a code signature holds it, signed with an identity (flags 0).
    using Kind = tool::CodeSignature::Kind;
    const struct {
        const char* what;
        std::string cms;
        bool timestamped;
    } cases[] = {{"without a timestamp", signatures.plain, false},
                 {"with a timestamp", signatures.timestamped, true}};
    for (const auto& c : cases) {
        const tool::CodeSignature signature =
            signatureOf(machOFile("arm64", 6, TestSignature{0, c.cms}));
        ASSERT_EQ(1u, signature.slices.size()) << c.what;
        EXPECT_EQ(Kind::Identity, signature.slices[0].kind) << c.what;
        EXPECT_EQ(c.timestamped, signature.slices[0].timestamped) << c.what;
    }
}
