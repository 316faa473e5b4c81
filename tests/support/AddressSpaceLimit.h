#ifndef OSTREL_ADDRESSSPACELIMIT_H
#define OSTREL_ADDRESSSPACELIMIT_H

#include <sys/resource.h>

#include <cstddef>

namespace testing_support {

/// True in builds whose allocator is a sanitizer's: it reports a failed allocation itself and
/// never returns null, so a limit cannot make an allocation fail quietly.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitizedAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool sanitizedAllocator = true;
#else
constexpr bool sanitizedAllocator = false;
#endif
#else
constexpr bool sanitizedAllocator = false;
#endif

/// Limits this process's address space to what it uses now plus headroom, until destroyed, so
/// that a larger allocation fails. Linux only: it reads the size in use from /proc, and macOS
/// does not enforce the limit.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::size_t headroom);
    ~AddressSpaceLimit();
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    /// False when the limit could not be set.
    bool active() const { return isActive; }

private:
    rlimit saved;
    bool isActive;
};

} // namespace testing_support

#endif
