#pragma once

#include "frames/FrameFile.h"

#include <string>
#include <string_view>

// Writes one frame file so that it is whole or absent: the bytes the viewer stores for the
// frame (encodeFrame) go to a temporary name beside path first (".<name>.<pid>.part",
// created new, never through a link), and only once all of them are stored is that renamed
// to path, without replacing anything there. A failure (ENOSPC, EACCES, an existing path:
// EEXIST) removes the temporary file and leaves path as it was. The result counts the bytes
// stored; on success bytesWritten > 0 for any frame of at least one byte.
FrameWriteResult writeWholeFrameFile(const std::string &path, std::string_view frame);
