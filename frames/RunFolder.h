#pragma once

#include "frames/EarlierSeries.h"
#include "frames/LockFile.h"

#include <ctime>
#include <string>

// The folder a run writes its numbered files into (live_n.kvr, frozen_n.kvr, view_n.png),
// kept for this run alone. Before the run's first write of a kind:
//  - the run takes the folder's lock, kLockName, and holds it until the RunFolder is
//    destroyed (the file is then removed). A second program writing numbered files into the
//    same folder is refused, and told which program and process holds it: two runs would
//    otherwise move each other's files aside and fight over the same numbers. When the lock
//    file cannot be made at all (a read-only or deleted folder) the run goes on without it
//    and tries again at the next write; nothing can be written there then anyway.
//  - once the lock is taken, the hidden temporary files that killed writers left in the
//    folder are removed (WholeFile::removeLeftovers); those of a writer that still runs stay;
//  - an earlier run's files of the kind are moved aside, whole (EarlierSeries).
class RunFolder
{
public:
    static constexpr const char *kLockName = ".kelvra23.lock";

    // The outcome of prepare(): as EarlierSeries::Result (movedTo names the folder the earlier
    // files went to, or is empty). On failure nothing may be written.
    using Result = EarlierSeries::Result;

    // folder: where the files are written ("." is the working directory at each call).
    // program: the name other programs are told when this run holds the folder.
    explicit RunFolder(std::string folder = ".", std::string program = "kelvra23");

    // Call before every write of the kind named <stem><decimal digits><extension>.
    Result prepare(const std::string &stem, const std::string &extension,
                   std::time_t now = std::time(nullptr));

    bool locked() const { return m_lock.held(); }

    // Makes folder, and its parents, when missing. Returns why it cannot be used as a folder
    // (a file there, a symbolic link to nothing, no permission), or an empty text when it can.
    static std::string makeFolder(const std::string &folder);

private:
    Result takeLock();

    std::string m_folder;
    std::string m_program;
    LockFile m_lock;
    EarlierSeries m_earlier;
};
