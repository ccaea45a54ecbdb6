#pragma once

#include "frames/StlWriter.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// thumbnail's --size: what file managers ask for (128, 256, 512, 1024) fits the range.
constexpr int kDefaultThumbnailSize = 128;
constexpr int kMaxThumbnailSize = 4096;

// The command line of kelvra-frame after the program name, checked before any file is
// touched. Forms:
//   to-png|to-pgm|to-ply|to-stl|to-csv IN OUT [options]
//   to-png|to-pgm|to-ply|to-stl|to-csv IN... --out DIR [options]
//   from-image IN OUT
//   thumbnail IN OUT [--size N]
//   info IN
//   stats IN... [--histogram]
// Options take their value as the next argument or after "=": --out DIR (every to-*),
// --height-ratio R (to-ply, to-stl; 1..50), --scale MM and --base MM (to-stl), --size N
// (thumbnail; a whole number of pixels, 1..kMaxThumbnailSize, default kDefaultThumbnailSize).
// --histogram (stats) takes no value. "--" ends the options; every later argument is a file name.
struct FrameToolOptions
{
    std::string command;
    std::vector<std::string> inputs; // one, or one or more with outDir
    std::string output; // the single output, empty with outDir
    std::optional<std::string> outDir;
    float heightRatio; // to-ply and to-stl
    StlWriter::Options stl; // to-stl; stl.heightRatio equals heightRatio
    int thumbnailSize; // thumbnail: the longest side of the picture at most, in pixels
    bool histogram = false; // stats: the 256 counts after the figures

    bool series() const { return outDir.has_value(); }
};

// A command line that cannot be run; what() is one line for the user.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Parses args (without the program name, --help and --version handled before). Throws
// UsageError.
FrameToolOptions parseFrameToolOptions(const std::vector<std::string> &args);

// True for the commands that convert a frame to another format (to-*).
bool isExportCommand(const std::string &command);

// The output's file name extension a to-* command writes in a series ("png", "ply", ...).
std::string exportExtension(const std::string &command);
