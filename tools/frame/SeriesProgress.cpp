/*
 * Draws a 40-character bar after "\r", so each draw overwrites the line. m_drawn records that the
 * cursor sits on a bar, so fail clears it first and finish ends it with a line end. When disabled,
 * update only records the count.
 */
#include "tools/frame/SeriesProgress.h"

namespace {

constexpr std::size_t kBarWidth = 40;
constexpr const char *kClearLine = "\r\033[K";

} // namespace

SeriesProgress::SeriesProgress(std::FILE *stream, std::size_t total, bool enabled)
    : m_stream(stream)
    , m_total(total)
    , m_enabled(enabled)
{
}

SeriesProgress::~SeriesProgress()
{
    finish();
}

void SeriesProgress::update(std::size_t done)
{
    m_done = done;
    if (m_enabled)
        draw();
}

void SeriesProgress::fail(const std::string &line)
{
    if (m_drawn)
        std::fputs(kClearLine, m_stream);
    std::fprintf(m_stream, "%s\n", line.c_str());
    m_drawn = false;
    if (m_enabled)
        draw();
}

void SeriesProgress::finish()
{
    if (!m_drawn)
        return;
    draw();
    std::fputc('\n', m_stream);
    m_drawn = false;
    // Later updates then no longer redraw after the ended line.
    m_enabled = false;
}

void SeriesProgress::draw()
{
    // Integer share of the width: 3 of 8 gives 15 '#'. A total of 0 shows a full bar instead of
    // dividing by zero.
    const std::size_t filled = m_total == 0 ? kBarWidth : m_done * kBarWidth / m_total;
    std::string bar(filled, '#');
    bar.resize(kBarWidth, '-');
    std::fprintf(m_stream, "\r[%s] %zu/%zu", bar.c_str(), m_done, m_total);
    std::fflush(m_stream);
    m_drawn = true;
}
