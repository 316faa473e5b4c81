#ifndef OSTREL_STAGING_H
#define OSTREL_STAGING_H

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/MadeDirectories.h"

namespace tool {

/// The hidden directory beside a command's output that holds the output while it is made,
/// DIR/.FILE.partial-PID for DIR/FILE: the output lands in one rename, and a failure or an
/// interrupt never leaves half of it behind. PID is the id of the process that made it, so that
/// a later run can tell a directory whose run is gone (killed by SIGKILL, a power cut) from one
/// whose run still works, and removes only the former. Every command that writes a result
/// stages it here.
class Staging {
public:
    /// For the output destination, an absolute DIR/FILE; noun names the output in messages
    /// ("bundle": "cannot rename the bundle to ..."), progress gets one line per directory that
    /// is swept or cannot be removed. Changes nothing yet.
    Staging(std::string destination, std::string noun, std::ostream& progress);
    /// Unless commit() ran: removes the directory with what it holds, then the directories that
    /// open() made for DIR.
    ~Staging();
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    /// Makes DIR with its missing parents; removes the staging directories there whose runs are
    /// gone and whose FILE ends in one of endings (".app"), never one of a run that still runs;
    /// then makes this run's. Throws std::runtime_error when it cannot.
    void open(const std::vector<std::string>& endings);

    /// DIR/.FILE.partial-PID once open() made it, else empty.
    const std::string& directory() const { return dir; }
    /// Where the output is made: directory() + "/FILE".
    std::string output() const;

    /// Moves output() to the destination and removes the directory, which then holds what it
    /// replaced. A destination that exists is replaced only when replace is set, and only in
    /// one step: a file by rename(), a directory by exchanging the two where the system can
    /// (else the old one is moved aside first, and back when the second rename fails). Throws
    /// interrupts::Interrupted for a signal caught before the move, std::runtime_error when the
    /// move fails; the destination is then as it was.
    void commit(bool replace);

private:
    void replaceInTwoSteps();

    std::string destination;
    std::string noun;
    std::ostream& progress;
    std::string dir;
    MadeDirectories made;
};

} // namespace tool

#endif
