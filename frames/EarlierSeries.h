#pragma once

#include <cstdint>
#include <ctime>
#include <set>
#include <string>

// Keeps the frame files of earlier runs from being overwritten. Each run numbers its files
// from 0 (live_0.kvr, live_1.kvr, ... and frozen_0.kvr, ...), so a second run in the same
// folder would write over the first. One EarlierSeries per run: before the run's first write of
// a kind (live_ or frozen_), every file of that kind already in the folder is moved, whole,
// into one new folder beside it, "earlier-YYYY-MM-DD_hh-mm-ss" (local time; "-2", "-3", ...
// appended when that name is taken). Both kinds of one run go into the same new folder. The
// names inside stay as they were, so a moved live series still plays as a movie from there.
//
// Whatever holds such a name is moved, as it is: a file, a symbolic link (not followed), a
// folder, a FIFO. The run is about to write those names and never writes over anything.
//
// The check is made at the first write, not when the run starts: files put into the folder
// between start and the first write (the user copied a recording back) are kept as well.
// After the first write the run owns the numbering, and its own files are replaced as it
// goes (never over anything: the writes refuse a taken name). A folder holding no file of the kind
// sees no difference: nothing is created.
class EarlierSeries
{
public:
    // The outcome of prepare(). On success, movedTo names the new folder (just the name, inside
    // the series' folder) or is empty when there was nothing to move. On failure nothing may
    // be written: error is an errno value and reason says what failed, in plain words. A
    // failed move is undone as far as possible, so the earlier series stays whole where it was.
    struct Result
    {
        std::string movedTo;
        int error = 0;
        std::string reason;

        bool ok() const { return error == 0; }
    };

    // folder is where the files are written; "." is the working directory at each call.
    explicit EarlierSeries(std::string folder = ".");

    // Call before every write of the kind whose names are <stem><decimal digits>.kvr (stem
    // "live_" or "frozen_", matched with case). The first call for a stem that succeeds moves
    // the earlier files of that kind aside; later calls do nothing and succeed. A failed call
    // is tried again at the next write. Nothing already in the new folder is ever replaced.
    // A folder that cannot be listed because it is gone counts as empty (the write itself
    // then reports the error). now picks the new folder's name.
    Result prepare(const std::string &stem, std::time_t now = std::time(nullptr))
    {
        return prepare(stem, ".kvr", now);
    }
    // The same for names <stem><decimal digits><extension> (view_n.png: "view_", ".png").
    Result prepare(const std::string &stem, const std::string &extension, std::time_t now);

    // True once a prepare() for stem has succeeded in this run.
    bool settled(const std::string &stem) const { return m_settled.contains(stem); }

    // The new folder's name for the time now: "earlier-YYYY-MM-DD_hh-mm-ss", local time.
    static std::string folderName(std::time_t now);

    // Whether name (a bare file name) is <stem><one or more decimal digits>.kvr.
    static bool isSeriesName(const std::string &stem, const std::string &name)
    {
        return isSeriesName(stem, ".kvr", name);
    }
    static bool isSeriesName(const std::string &stem, const std::string &extension,
                             const std::string &name);

private:
    // Makes this run's folder for earlier files, or reuses the one it already made.
    Result makeFolder(const std::string &kind, std::time_t now);

    std::string m_folder;
    std::set<std::string> m_settled;
    std::string m_movedTo; // this run's folder, once made
};
