#pragma once

#include <QString>

#include <string>

// File names between the window and the core: the core takes them as the bytes the file system
// uses, the window shows them as text.
namespace FileNames {

std::string toFileName(const QString &path);
QString fromFileName(const std::string &name);

// The absolute path that name, given relative to the working directory or absolute, stands for,
// written as a file dialog gives it: without "." and ".." parts or doubled slashes. Where a
// ".." follows a symbolic link, the folder the system finds (the link target's parent) is
// named, not the one the text would suggest.
// Works on the name's bytes, so a name that is not UTF-8 stays as it is.
std::string absoluteCleanPath(const std::string &name);

// "path: reason" with the full path, for the error display. When the working directory is
// gone (deleted under the viewer), the name is shown as given: resolving it against a
// directory that no longer exists would name a wrong place.
QString fileFailure(const std::string &name, const std::string &reason);

} // namespace FileNames
