#pragma once

#include <cstddef>

// The sizes every part of the viewer agrees on.

// Bytes in a frame buffer and in the display buffer; also the longest message the camera line
// can deliver, so any message fits a buffer.
constexpr std::size_t kFrameBufferSize = 16384;

// A camera frame: 128 columns by 123 rows, one byte per pixel. The view draws this many
// points, from display-buffer indexes kFramePixels down to 1.
constexpr int kFrameColumns = 128;
constexpr int kFrameRows = 123;
constexpr int kFramePixels = kFrameColumns * kFrameRows; // 15744
