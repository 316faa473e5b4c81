#ifndef OSTREL_MADEDIRECTORIES_H
#define OSTREL_MADEDIRECTORIES_H

#include <string>
#include <vector>

namespace tool {

/// The directories that an output's destination lacked, made for it and taken away again
/// unless the output landed there: a failure leaves the file system as it was.
class MadeDirectories {
public:
    MadeDirectories() = default;
    /// Removes what create() made, deepest first, each only while it is empty.
    ~MadeDirectories();
    MadeDirectories(const MadeDirectories&) = delete;
    MadeDirectories& operator=(const MadeDirectories&) = delete;

    /// Why dir can be neither used nor made ("'out/file' is not a directory"), else empty.
    /// Changes nothing.
    static std::string obstacle(const std::string& dir);

    /// Makes dir and every missing directory that leads to it. Throws std::runtime_error
    /// "cannot create 'DIR': <reason>".
    void create(const std::string& dir);

    /// The output is in place: what create() made stays.
    void keep() { made.clear(); }

private:
    std::vector<std::string> made; ///< outermost first
};

} // namespace tool

#endif
