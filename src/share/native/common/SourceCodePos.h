#ifndef OSTREL_SOURCECODEPOS_H
#define OSTREL_SOURCECODEPOS_H

/// A place in the launcher's source: the compiler's file path, bare function name and line.
/// Owns nothing; both texts are static.
struct SourceCodePos {
    SourceCodePos(const char* file, const char* func, int line)
        : file(file), func(func), line(line) {}

    const char* file;
    const char* func;
    int line;
};

#define SOURCE_CODE_POS_HERE SourceCodePos(__FILE__, __func__, __LINE__)

#endif
