#pragma once

#include "app/ViewSettings.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The settings file on disk: its text and how it is read and written. The text is the INI form
// Qt's QSettings uses (so files written by earlier versions read back, and the file stays easy
// to edit):
//   [camera]
//   port=ttyUSB0
//
//   [view]
//   pointSize=2
// Keys are "group/name"; a value with ';', ',' or '=' or with a space at either end is quoted,
// '"' and '\' are escaped with '\', and control characters are written as \xHH. The file holds
// a handful of short values, so it is read only when small; anything larger counts as damaged.
namespace SettingsFile {

// A file larger than this is not read: it counts as damaged, and the viewer starts with the
// defaults.
constexpr std::size_t kMaxBytes = 8192;

// The stored values of text. Nothing when the text is not INI as QSettings reads it without a
// format error (a line that is neither a comment, a [group] nor key=value, a group without its
// closing bracket). A value that QSettings would read as a list (a ',' outside quotes) or as a
// special value (starting with a single '@') is read as empty, as QSettings gives it as text.
std::optional<SettingsValues> parse(std::string_view text);

// The text QSettings writes for values: groups in order, each "[group]" then its
// "name=value" lines, a blank line between groups. Keys without a group go under [General].
std::string format(const SettingsValues &values);

// The file's text, read without ever blocking: nothing when path holds no regular file
// (missing, a folder, a FIFO, a device, a socket; a symbolic link counts as what it leads to),
// when it is larger than kMaxBytes, or when it cannot be read.
std::optional<std::string> read(const std::string &path);

// Writes text as the whole file at path (a temporary file renamed into place, on disk before
// it takes the name), making its folder when missing. Nothing but a regular file is ever
// replaced, and nothing is opened at path itself: a symbolic link, a FIFO, a device, a socket
// or a folder there is left as it is. Returns why it was not written, or nothing when it was.
std::optional<std::string> write(const std::string &path, std::string_view text);

} // namespace SettingsFile
