/*
 * Answers whether Qt could find a platform plugin for a key, by listing the folders Qt looks in
 * and reading each shared library's embedded metadata, stopping at the first match.
 */
#include "app/PlatformPlugins.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QStringList>

namespace {

QStringList platformFolders()
{
    QStringList folders;
    const QString direct = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!direct.isEmpty())
        folders << direct;
    const QStringList paths
        = qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString &path : paths)
        folders << path + QStringLiteral("/platforms");
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    return folders;
}

} // namespace

bool PlatformPlugins::installed(const QString &key)
{
    for (const QString &folder : platformFolders()) {
        const QDir dir(folder);
        // Only .so files are looked at, so plugins are found only where libraries use that suffix.
        for (const QString &name : dir.entryList({QStringLiteral("*.so")}, QDir::Files)) {
            const QJsonObject metaData = QPluginLoader(dir.filePath(name))
                                             .metaData()
                                             .value(QStringLiteral("MetaData"))
                                             .toObject();
            // Keys lives under MetaData; a file without metadata yields an empty array and is
            // skipped. Case is ignored: "XCB" matches "xcb".
            for (const QJsonValue plugin : metaData.value(QStringLiteral("Keys")).toArray()) {
                if (plugin.toString().compare(key, Qt::CaseInsensitive) == 0)
                    return true;
            }
        }
    }
    return false;
}
