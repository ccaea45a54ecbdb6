#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// The camera's side of the protocol: 'a' starts streaming, 'b' stops it, other bytes are
// ignored. Each frame goes out as its pixels followed by 0xFF. A stop in the middle of a
// frame first finishes that frame (finishing()), at once rather than at the line's pace, so
// that it reaches a reader that closes the port shortly after sending 'b'; only whole frames
// are ever sent, and a start after a stop begins a new frame. A start while the frame is
// being finished carries on streaming.
class CameraStream
{
public:
    // Returns the CameraFrame::kPixels pixels of frame frameNumber (0, 1, 2, ...).
    using FrameSource = std::function<std::vector<std::uint8_t>(std::uint64_t frameNumber)>;

    explicit CameraStream(FrameSource source);

    // Handles one byte from the viewer. Returns true when it started a stopped stream.
    bool command(std::uint8_t byte);
    // Bytes are to be sent: streaming, or finishing the frame a stop came in the middle of.
    bool streaming() const { return m_streaming; }
    // A stop came in the middle of a frame: the rest of it is to be sent without pacing, and
    // the stream stops once it is complete.
    bool finishing() const { return m_finishing; }

    // The bytes of the current frame still to send (pixels then 0xFF); starts the next frame
    // when the last one is complete. Valid until consumed() is called.
    std::span<const std::uint8_t> pending();
    // Bytes of the current frame already sent.
    std::size_t offsetInFrame() const { return m_offset; }
    // n bytes of pending() were written. Returns true when that completed the frame.
    bool consumed(std::size_t n);

    // Frames completely sent, terminator included.
    std::uint64_t framesSent() const { return m_framesSent; }

private:
    FrameSource m_source;
    std::vector<std::uint8_t> m_frame; // pixels + terminator; empty between frames
    std::size_t m_offset = 0;
    std::uint64_t m_nextFrameNumber = 0;
    std::uint64_t m_framesSent = 0;
    bool m_streaming = false;
    bool m_finishing = false;
};
