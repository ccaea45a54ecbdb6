/*
 * Converts names between Qt text and the file system's bytes with QFile's encode and decode,
 * builds absolute normalised paths with std::filesystem, and formats "path: reason" lines for
 * errors.
 */
#include "app/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace FileNames {

std::string toFileName(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString fromFileName(const std::string &name)
{
    return QFile::decodeName(QByteArray::fromStdString(name));
}

std::string absoluteCleanPath(const std::string &name)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path absolute(name);
    if (absolute.is_relative()) {
        const fs::path folder = fs::current_path(error);
        // Without a working directory a relative name cannot be resolved, so it is returned
        // unchanged.
        if (error)
            return name;
        absolute = folder / absolute;
    }
    const fs::path clean = absolute.lexically_normal();
    // Cleaning is textual: it takes "link/.." for the folder that holds the link.
    const fs::path found = fs::canonical(absolute.parent_path(), error);
    // When either folder cannot be resolved (it does not exist), the textual clean path stands.
    // For "/a/link/../f", clean gives "/a/f", but the found folder is the link target's parent, so
    // that folder plus "f" is returned.
    if (!error && clean.has_filename()) {
        const fs::path cleanFolder = fs::canonical(clean.parent_path(), error);
        if (!error && found != cleanFolder)
            return (found / clean.filename()).string();
    }
    return clean.string();
}

QString fileFailure(const std::string &name, const std::string &reason)
{
    const QString file = fromFileName(name);
    const QString cwd = QDir::currentPath();
    const QString shown = cwd.isEmpty() ? file : QDir::cleanPath(QDir(cwd).absoluteFilePath(file));
    return QStringLiteral("%1: %2").arg(shown, QString::fromStdString(reason));
}

} // namespace FileNames
