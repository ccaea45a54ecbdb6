#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The progress bar of a series conversion on stderr, one line redrawn in place. It shows only
// when stderr is a terminal; otherwise only the failure lines are written, so a pipe or a log
// gets nothing but errors.
class SeriesProgress
{
public:
    SeriesProgress(std::FILE *stream, std::size_t total, bool enabled);
    ~SeriesProgress();
    SeriesProgress(const SeriesProgress &) = delete;
    SeriesProgress &operator=(const SeriesProgress &) = delete;

    // done files of the total are finished.
    void update(std::size_t done);
    // One line about a file that failed, above the bar.
    void fail(const std::string &line);
    // The bar at its last state, then a line end.
    void finish();

private:
    void draw();

    std::FILE *m_stream;
    std::size_t m_total;
    std::size_t m_done = 0;
    bool m_enabled;
    bool m_drawn = false;
};
