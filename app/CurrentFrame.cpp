#include "app/CurrentFrame.h"

#include <algorithm>
#include <cstring>

std::span<const std::uint8_t> CurrentFrame::shownFrame() const
{
    if (!m_imagePresent || !m_frameData)
        return {};
    // A live frame is at most kFrameBufferSize bytes; a frame buffer's last byte is zero.
    const auto *bytes = reinterpret_cast<const char *>(m_frameData);
    return {m_frameData, ::strnlen(bytes, kFrameBufferSize)};
}

void CurrentFrame::replaceFrameBuffer()
{
    // A buffer nothing was written to is all zeros: it reads the same as a new one.
    if (m_frameBuffer && m_frameBufferClean)
        return;
    m_frameBuffer = makeFrameBuffer();
    m_frameBufferClean = true;
}

void CurrentFrame::replaceDisplayBuffer()
{
    if (m_displayBuffer && m_displayBuffer.use_count() == 1) {
        // Nobody else holds it: clearing what was written makes it all zeros again.
        std::fill_n(m_displayBuffer->begin(), m_displayDirtyEnd, std::uint8_t {0});
    } else {
        m_displayBuffer = makeFrameBuffer();
    }
    m_displayDirtyEnd = 0;
}

void CurrentFrame::liveFrame(std::string_view message)
{
    replaceFrameBuffer();
    replaceDisplayBuffer();
    m_frameText.assign(message);
    m_frameData = reinterpret_cast<const std::uint8_t *>(m_frameText.c_str());

    // The zero that ends the frame is already in place: the buffer is all zeros past n.
    const std::size_t n = std::min(m_frameText.size(), kFrameBufferSize);
    std::copy_n(m_frameText.data(), n, m_displayBuffer->begin());
    m_displayDirtyEnd = n;
    m_imagePresent = true;
    setSource(Source::Live);
    ++m_serial;
}

void CurrentFrame::loadBegun()
{
    replaceFrameBuffer();
    replaceDisplayBuffer();
    m_frameData = m_frameBuffer->data();
    setSource(Source::None);
    ++m_serial;
}

void CurrentFrame::loadRead(const FrameBuffer &read, std::string_view file)
{
    showRead(read);
    m_imagePresent = true;
    setSource(Source::File, file);
}

void CurrentFrame::loadCancelled()
{
    // Live frames may have come while the dialog was open; the view is cleared, so the
    // current frame is an empty one again.
    replaceFrameBuffer();
    m_frameData = m_frameBuffer->data();
    m_imagePresent = false;
    setSource(Source::None);
    ++m_serial;
}

void CurrentFrame::movieStep(const FrameBuffer &read, std::string_view file, std::int32_t k)
{
    showRead(read);
    m_imagePresent = true;
    setSource(Source::Movie, file, k);
}

void CurrentFrame::setSource(Source source, std::string_view file, std::int32_t movieFrame)
{
    m_source = source;
    m_shownFile.assign(file);
    m_movieFrame = movieFrame;
}

void CurrentFrame::showRead(const FrameBuffer &read)
{
    if (!m_frameBuffer || m_frameBuffer.use_count() != 1)
        m_frameBuffer = makeFrameBuffer();
    *m_frameBuffer = read;
    m_frameBuffer->back() = 0; // frameData always ends within the buffer
    m_frameBufferClean = false;
    m_frameData = m_frameBuffer->data();

    if (!m_displayBuffer || m_displayBuffer.use_count() != 1)
        m_displayBuffer = makeFrameBuffer();
    *m_displayBuffer = read;
    m_displayDirtyEnd = kFrameBufferSize;
    ++m_serial;
}
