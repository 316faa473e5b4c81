#ifndef OSTREL_FAKEJLIRECORD_H
#define OSTREL_FAKEJLIRECORD_H

// The record that FakeJli, the recording stand-in for the runtime's launcher library, writes for
// each JLI_Launch call: FakeJli.cpp writes it, and every test that reads one builds what it
// expects here.
//
// A record is one "name=value" line per parameter, in parameter order; texts are shown in
// brackets, null pointers as "null", numbers in decimal, and argv is listed entry by entry up
// to its terminator:
//   argc=1
//   argv[0]=[x]
//   argv[1]=null
//   jargc=0
//   jargv=null
//   ...
//   ergo=0

#include <string>
#include <vector>

namespace fakejli {

/// The file that each call appends its record to; nothing is recorded when it is unset.
constexpr char recordVariable[] = "OSTREL_FAKEJLI_RECORD";

/// The value that JLI_Launch returns, as a decimal number; 0 when it is unset.
constexpr char resultVariable[] = "OSTREL_FAKEJLI_RESULT";

/// The record of one call from the launcher, which passes argv and the same value for every
/// other parameter: no further arguments or main classes, empty versions, "java" for both
/// names, all flags 0.
inline std::string record(const std::vector<std::string>& argv) {
    std::string result = "argc=" + std::to_string(argv.size()) + "\n";
    for (std::vector<std::string>::size_type i = 0; i != argv.size(); ++i) {
        result += "argv[" + std::to_string(i) + "]=[" + argv[i] + "]\n";
    }
    result += "argv[" + std::to_string(argv.size()) + "]=null\n";
    result += "jargc=0\njargv=null\nappclassc=0\nappclassv=null\nfullversion=[]\n"
              "dotversion=[]\npname=[java]\nlname=[java]\njavaargs=0\ncpwildcard=0\njavaw=0\n"
              "ergo=0\n";
    return result;
}

} // namespace fakejli

#endif
