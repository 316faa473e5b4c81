#ifndef OSTREL_RUNTIMECACHE_H
#define OSTREL_RUNTIMECACHE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace tool {

/// The runtimes that jlink linked, kept so that the next bundle of the same JDK, modules and
/// options copies one instead of linking it again. One directory an entry, KEY/: the runtime in
/// KEY/home, and in KEY/manifest each of its directories, files and links with its permissions,
/// and each file's size and SHA-256. An entry appears whole, by the rename of a directory filled
/// beside it (.fill-KEY-PID): of two runs that fill one key at once, one entry stays and the
/// other run's copy goes. An entry is removed by a rename first (.trash-KEY-PID), so that no run
/// ever copies from half an entry. What an interrupted or killed run leaves is removed by a later
/// one once that run's process is gone. The entries' sizes together are bounded: after each
/// store, the entries used least recently are removed until they fit.
class RuntimeCache {
public:
    /// What the entries may take together, by default: some twenty to forty runtimes.
    static constexpr std::uint64_t defaultLimit = std::uint64_t(2) << 30;

    /// The cache in directory (made when something is stored); with an empty directory it
    /// holds nothing and keeps nothing.
    explicit RuntimeCache(std::string directory, std::uint64_t limit = defaultLimit);

    /// userCacheDirectory() + "/ostrel/runtimes"; "" when there is no user cache directory.
    static std::string userDirectory();

    /// Whether an entry of key is there, sound or not.
    bool holds(const std::string& key) const;

    /// How fetch() went.
    enum class Fetch {
        Copied,  ///< home holds the runtime of the entry, checked file by file
        Missing, ///< no entry of key (or one removed meanwhile): home was not made
        Damaged, ///< the entry does not match its manifest: it was removed, home too
    };

    /// Copies the runtime of key to home (which must not exist; its parent does), each file as
    /// a clone where the file system can (fileTree::cloneFile), then checks every file of home
    /// against the manifest, so that what the bundle gets is what was kept. The entry then
    /// counts as used now. For Damaged, why (when given) gets the first difference ("lib/modules
    /// differs from when it was kept"). Throws std::runtime_error when home cannot be written (a
    /// full disk), interrupts::Interrupted for a signal; home is then left for the caller to
    /// remove.
    Fetch fetch(const std::string& key, const std::string& home, std::string* why = nullptr) const;

    /// Keeps a copy of the runtime at home under key, unless an entry of key is there (one that
    /// another run stored first), then removes the entries used least recently until all fit
    /// in the limit. Returns "" when the runtime is kept, else why not; a failure (a full disk,
    /// a link that leads out of home, a runtime larger than the limit) leaves no part of an
    /// entry. Throws interrupts::Interrupted only.
    std::string store(const std::string& key, const std::string& home) const;

    /// How many entries there are and how many bytes their files hold.
    struct Usage {
        std::size_t entries = 0;
        std::uint64_t bytes = 0;
    };
    Usage usage() const;

    /// Removes every entry and what dead runs left. Returns "" when nothing stays, else the
    /// first path that stays and why.
    std::string clean() const;

    const std::string& directory() const { return dir; }

private:
    void sweep() const;
    void evict(const std::string& kept) const;
    void discard(const std::string& key) const;

    std::string dir;
    std::uint64_t limit;
};

} // namespace tool

#endif
