#ifndef OSTREL_SPYTABLE_H
#define OSTREL_SPYTABLE_H

#include <cstdint>
#include <optional>

#include "JvmLauncher.h"

namespace testing_support {

/// A JvmLauncherApiTable that forwards to the launcher's own table and counts the calls; the
/// size it reports and the outcome of the fill can be chosen. One set of counters for the
/// process: table() resets them and the choices.
struct SpyTable {
    static inline int closed = 0;
    static inline int sized = 0;
    static inline int filled = 0;
    /// The size reported in place of the real one, when set.
    static inline std::optional<int32_t> size;
    /// Makes the fill return null without calling the real one.
    static inline bool failFill = false;

    static void closeHandle(JvmlLauncherHandle handle) {
        ++closed;
        jvmLauncherGetAPI()->closeHandle(handle);
    }
    static int32_t getSize(JvmlLauncherHandle handle) {
        ++sized;
        return size ? *size : jvmLauncherGetAPI()->getJvmlLauncherDataSize(handle);
    }
    static JvmlLauncherData* fill(JvmlLauncherHandle handle, void* buffer, int32_t bufferSize) {
        ++filled;
        return failFill ? nullptr
                        : jvmLauncherGetAPI()->initJvmlLauncherData(handle, buffer, bufferSize);
    }

    static const JvmLauncherApiTable* table() {
        static const JvmLauncherApiTable spy = {closeHandle, getSize, fill};
        closed = sized = filled = 0;
        size.reset();
        failFill = false;
        return &spy;
    }
};

} // namespace testing_support

#endif
