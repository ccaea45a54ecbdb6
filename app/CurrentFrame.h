#pragma once

#include "app/FrameBuffer.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The window's current frame and the one place that changes it. Live frames, Load Image and
// the movie all make a frame current; each event has one operation here, and the fields are
// read-only outside. Not thread-safe: everything runs on the UI thread, and an operation may
// run nested between two others (a live frame while a file dialog is open).
//
// Fields:
//  - frameText: the last live frame as delivered (1..kFrameBufferSize bytes, no 0x00).
//    Only liveFrame changes it.
//  - frameData: the bytes of the current frame, zero-terminated: the source of live and
//    frozen saves. Null until the first operation that makes a frame current or replaces
//    the buffers.
//  - frameBuffer, displayBuffer: kFrameBufferSize each; null until the first live frame,
//    load or movie start. The renderer draws displayBuffer.
//  - imagePresent: the view draws the point cloud from displayBuffer; otherwise only axes.
//  - serial: grows whenever displayBuffer's content may have changed.
//  - source, shownFile, movieFrame: where the frame on screen came from (below).
//
// Invariants, after every operation:
//  - frameData is null, or points at frameText's characters (after a live frame), or at
//    frameBuffer's bytes; a zero byte always ends it (frameText's own, or one in the buffer).
//  - Every byte of displayBuffer past the current frame is zero: past a live frame of n bytes,
//    index n (the zero that ends frameText) and everything after it; past a loaded or played
//    frame, what the file read left there (a zero after the frame, zeros beyond).
//  - What a frozen save writes (frameData up to its zero) is the frame on screen: the live
//    frame, or the file as read. Where the view shows a new, empty buffer (a load or movie
//    begun but not read, cancelled or failed) a save writes an empty file.
//  - source is None exactly when nothing is shown (the view shows only the axes, or an empty
//    buffer while a dialog is open): a save then writes an empty file.
//
// What the window says follows source, so that the title, the movie's line, panel 4, the
// picture and a frozen save all speak of the same frame:
//  - the title names shownFile while source is File or Movie, and no file otherwise;
//  - the movie's line shows while source is Movie (and the movie is loaded), and panel 4 then
//    names movieFrame; otherwise panel 4 names the last live file written, if any.
// So a live frame or a load (read, cancelled or failed) ends a movie's claim on the picture,
// playing or paused: its line goes and the title follows what is shown. Every movie step
// shows its frame (imagePresent := true), whether the pace or a key made it, also after a
// load was cancelled, and the claim is the movie's again until the next live frame or load.
//
// Buffers: "replaced" means every byte reads zero afterwards and no holder of the old buffer
// sees a change: a buffer is written in place only while nothing else holds it, and a frame
// buffer nothing was ever written to is kept as it is. Only this class writes either buffer,
// so a flood of tiny live frames costs no allocation and clears only what the last one used.
class CurrentFrame
{
public:
    enum class Source {
        None, // nothing: the start, or a load or movie begun, cancelled or failed
        Live, // the last live frame
        File, // a file Load Image read (or one named on the command line)
        Movie, // a movie step
    };

    const std::string &frameText() const { return m_frameText; }
    const std::uint8_t *const &frameData() const { return m_frameData; }
    const FrameBufferPtr &frameBuffer() const { return m_frameBuffer; }
    const FrameBufferPtr &displayBuffer() const { return m_displayBuffer; }
    const bool &imagePresent() const { return m_imagePresent; }
    std::uint64_t serial() const { return m_serial; }
    Source source() const { return m_source; }
    // The file shown, as it was read (File, Movie); empty otherwise.
    const std::string &shownFile() const { return m_shownFile; }
    // The number of the movie's file shown (Movie); 0 otherwise.
    std::int32_t movieFrame() const { return m_movieFrame; }
    // The frame on screen: frameData up to its zero while imagePresent, none while the view
    // shows only the axes. The statistics and the flat image read it; a frozen save writes
    // the same bytes.
    std::span<const std::uint8_t> shownFrame() const;

    // A live frame (1..kFrameBufferSize bytes, no 0x00): both buffers replaced, frameText :=
    // message, frameData := its characters, displayBuffer := the message and, when it is
    // shorter than the buffer, the zero that ends it; imagePresent := true; source := Live.
    // A longer message is shown up to the buffer's end.
    void liveFrame(std::string_view message);

    // Load Image, before its dialog: both buffers replaced, frameData := the new frameBuffer
    // (an empty frame); source := None. imagePresent keeps its value, so a view that showed
    // a frame draws the empty buffer until the load ends.
    void loadBegun();
    // The load read its file, named file: read is the whole buffer the read filled (the frame,
    // a zero after it; the frame buffer's last byte is kept zero in any case). A frame buffer
    // holding it becomes frameData, all of it is copied into displayBuffer, imagePresent :=
    // true, source := File. Live frames that came while the dialog was open are no longer
    // current.
    void loadRead(const FrameBuffer &read, std::string_view file);
    // The dialog was cancelled, or the file could not be read: frameData := an empty frame
    // buffer, imagePresent := false, source := None. The view shows only axes and a save
    // writes nothing, even when live frames came meanwhile.
    void loadCancelled();
    void loadFailed() { loadCancelled(); }

    // Load Movie, before its dialog: as loadBegun; the new frame buffer is the movie buffer.
    void movieBegun() { loadBegun(); }
    // The dialog was cancelled, the name is no series, or the first step could not read its
    // file: as loadCancelled. The view, the title and a save agree that nothing is shown.
    void movieCancelled() { loadCancelled(); }
    // One movie step read file, the series' number k (read as for loadRead): the frame becomes
    // frameData in the frame buffer, all of it is copied into displayBuffer, imagePresent :=
    // true (also after a load cancelled during playback), source := Movie.
    void movieStep(const FrameBuffer &read, std::string_view file, std::int32_t k);
    // A later movie step could not read its file: nothing changes. The frame on screen (the last
    // step's, or a live frame that came after it) stays frameData.
    void movieStepFailed() { }

    // The view must draw again though no operation changed the frame (benchmarks).
    void touch() { ++m_serial; }

private:
    // New frame buffer, all zeros, written by nobody yet.
    void replaceFrameBuffer();
    // Display buffer all zeros; no reader of the old one sees a change.
    void replaceDisplayBuffer();
    // The frame buffer takes read, and frameData and displayBuffer follow it.
    void showRead(const FrameBuffer &read);
    void setSource(Source source, std::string_view file = {}, std::int32_t movieFrame = 0);

    std::string m_frameText;
    const std::uint8_t *m_frameData = nullptr;
    FrameBufferPtr m_frameBuffer;
    FrameBufferPtr m_displayBuffer;
    bool m_imagePresent = false;
    std::uint64_t m_serial = 0;
    Source m_source = Source::None;
    std::string m_shownFile;
    std::int32_t m_movieFrame = 0;

    bool m_frameBufferClean = false; // m_frameBuffer is all zeros and nobody else holds it
    // Bytes of m_displayBuffer from this index on are zero (an invariant, kept by every write).
    std::size_t m_displayDirtyEnd = 0;
};
