#include "app/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace FileNames {

std::string toFileName(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString fromFileName(const std::string &name)
{
    return QFile::decodeName(QByteArray::fromStdString(name));
}

QString absoluteCleanPath(const QString &name)
{
    const QString absolute = QDir::current().absoluteFilePath(name);
    const QString clean = QDir::cleanPath(absolute);
    // Cleaning is textual: it takes "link/.." for the folder that holds the link.
    const QFileInfo cleaned(clean);
    const QString found = QFileInfo(absolute).dir().canonicalPath();
    if (!found.isEmpty() && !cleaned.fileName().isEmpty() && found != cleaned.dir().canonicalPath())
        return QDir(found).filePath(cleaned.fileName());
    return clean;
}

QString fileFailure(const std::string &name, const std::string &reason)
{
    const QString file = fromFileName(name);
    const QString cwd = QDir::currentPath();
    const QString shown = cwd.isEmpty() ? file : QDir::cleanPath(QDir(cwd).absoluteFilePath(file));
    return QStringLiteral("%1: %2").arg(shown, QString::fromStdString(reason));
}

} // namespace FileNames
