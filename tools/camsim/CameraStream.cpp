/*
 * Hands out one frame at a time for the caller to write: pending() builds it from the source when
 * none is under way, consumed() walks through it and counts it once complete, and command() sets
 * the two flags the caller checks before asking for bytes.
 */
#include "tools/camsim/CameraStream.h"

#include "tools/camsim/CameraFrame.h"

#include <cassert>
#include <utility>

CameraStream::CameraStream(FrameSource source)
    : m_source(std::move(source))
{
}

bool CameraStream::command(std::uint8_t byte)
{
    if (byte == CameraFrame::kStartCommand) {
        // True only when a stopped stream starts; a start while finishing clears finishing and
        // carries on.
        const bool started = !m_streaming;
        m_streaming = true;
        m_finishing = false;
        return started;
    }
    if (byte == CameraFrame::kStopCommand && m_streaming) {
        // A frame under way is finished first; between frames the stream stops at once.
        m_finishing = !m_frame.empty() && m_offset > 0;
        m_streaming = m_finishing;
    }
    return false;
}

std::span<const std::uint8_t> CameraStream::pending()
{
    if (m_frame.empty()) {
        m_frame = m_source(m_nextFrameNumber++);
        // Cuts or pads to exactly kPixels, so every frame is kPixels + 1 bytes.
        m_frame.resize(CameraFrame::kPixels, CameraFrame::kMinPixel);
        m_frame.push_back(CameraFrame::kTerminator);
        m_offset = 0;
    }
    return std::span<const std::uint8_t>(m_frame).subspan(m_offset);
}

bool CameraStream::consumed(std::size_t n)
{
    assert(m_offset + n <= m_frame.size());
    m_offset += n;
    if (m_frame.empty() || m_offset < m_frame.size())
        return false;
    m_frame.clear();
    m_offset = 0;
    ++m_framesSent;
    if (m_finishing) {
        m_finishing = false;
        m_streaming = false;
    }
    return true;
}
