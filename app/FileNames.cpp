#include "app/FileNames.h"

#include <QDir>
#include <QFile>

namespace FileNames {

std::string toFileName(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString fromFileName(const std::string &name)
{
    return QFile::decodeName(QByteArray::fromStdString(name));
}

QString fileFailure(const std::string &name, const std::string &reason)
{
    const QString file = fromFileName(name);
    const QString cwd = QDir::currentPath();
    const QString shown = cwd.isEmpty() ? file : QDir::cleanPath(QDir(cwd).absoluteFilePath(file));
    return QStringLiteral("%1: %2").arg(shown, QString::fromStdString(reason));
}

} // namespace FileNames
