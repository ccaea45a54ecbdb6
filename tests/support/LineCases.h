#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>

// The byte-level cases every kind of camera line must carry alike (a serial device, a network
// port): what the camera sends, and the frames and the partial frame the assembler makes of
// it. One table for the serial and the network tests.
namespace LineCases {

constexpr int kPixels = 128 * 123;
constexpr char kEnd = char(0xFF);

// A camera frame whose pixels run through 1..254, with the bytes a text writer would change
// (0x0A, 0x0D, 0x1A) in it; different for every seed.
inline QByteArray cameraFrame(int seed)
{
    QByteArray frame(kPixels, '\0');
    for (int i = 0; i < kPixels; ++i)
        frame[i] = char(1 + (i * 7 + seed * 31) % 254);
    frame[5 + seed % 64] = '\x0A';
    frame[100] = '\x0D';
    frame[4000 + seed] = '\x1A';
    return frame;
}

struct Case
{
    QString name;
    QByteArray stream; // what the camera sends
    QList<QByteArray> frames; // what reaches the receiver, in order
    std::size_t pending = 0; // the partial frame left at the end
};

inline QList<Case> all()
{
    return {
        {"two camera frames and the start of a third",
         cameraFrame(1) + kEnd + cameraFrame(2) + kEnd + QByteArray(100, '\x05'),
         {cameraFrame(1), cameraFrame(2)},
         100},
        {"0x00 arrives as 0x20", QByteArray("\x00\x41\x0A\x00", 4) + kEnd, {"\x20\x41\x0A\x20"}, 0},
        {"0xFF only: one opens a frame, the next ends it",
         QByteArray(3, kEnd),
         {QByteArray(1, kEnd)},
         1},
        {"an overlong run keeps its last 16384 bytes",
         QByteArray(4000, '\x11') + QByteArray(16384, '\x33') + kEnd,
         {QByteArray(16384, '\x33')},
         0},
    };
}

// Every case's stream one after the other, and the frames it gives: a whole line's worth.
inline QByteArray wholeStream()
{
    QByteArray stream;
    for (const Case &c : all())
        stream += c.stream + (c.pending ? QByteArray(1, kEnd) : QByteArray());
    return stream;
}

} // namespace LineCases
