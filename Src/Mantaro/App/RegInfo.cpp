#include "Src/Mantaro/App/RegInfo.h"
#include "Platform/FileNames.h"

#include <QDir>
#include <QFileInfo>

#include "Platform/SettingsStore.h"

namespace mantaro {

namespace {

QString locationName(int index)
{
    return QStringLiteral("Location%1").arg(index);
}

// Reads one value when it is present. False ends the reading: the value is
// there but not of the kind asked for.
template <typename T, typename Read>
bool readIfPresent(const platform::SettingsStore& store, const QString& name, std::optional<T>& into, Read read)
{
    if (!store.valueExists(name))
        return true;
    auto value = read(name);
    if (!value)
        return false;
    into = *value;
    return true;
}

} // namespace

TMainWindowSettings ReadMainWindowSettings(const platform::SettingsStore& store)
{
    TMainWindowSettings s;
    if (!store.isOpen())
        return s; // a key that did not open reports every value as absent

    const auto text = [&](const QString& n) { return store.readString(n); };
    const auto integer = [&](const QString& n) { return store.readInteger(n); };
    const auto flag = [&](const QString& n) -> std::optional<bool> {
        if (auto v = store.readInteger(n))
            return *v != 0;
        return store.readBool(n);
    };

    for (int i = 0; i < LocationHistory::MAX_LOCATIONS; ++i) {
        std::optional<QString> entry;
        if (!readIfPresent(store, locationName(i), entry, text))
            return s;
        if (entry && !entry->isEmpty())
            s.Locations.append(*entry);
    }
    std::optional<QString> last;
    if (!readIfPresent(store, QStringLiteral("LastLocation"), last, text))
        return s;
    if (last && !last->isEmpty())
        s.LastLocation = *last;

    if (!readIfPresent(store, QStringLiteral("PreviewWindowWidth"), s.PreviewWindowWidth, integer)
        || !readIfPresent(store, QStringLiteral("PreviewWindowHeight"), s.PreviewWindowHeight, integer)
        || !readIfPresent(store, QStringLiteral("PreviewOnExtract"), s.PreviewOnExtract, integer)
        || !readIfPresent(store, QStringLiteral("KeepAspect"), s.KeepAspect, flag)
        || !readIfPresent(store, QStringLiteral("MinimizeToTray"), s.MinimizeToTray, flag)
        || !readIfPresent(store, QStringLiteral("Autoplay"), s.Autoplay, flag)
        || !readIfPresent(store, QStringLiteral("ShowSWFOnly"), s.ShowSWFOnly, flag)
        || !readIfPresent(store, QStringLiteral("ViewStyle"), s.ViewStyle, integer))
        return s;
    // The album folder is emptied before its value is looked for.
    s.AlbumLocation = QString();
    if (!readIfPresent(store, QStringLiteral("AlbumLocation"), s.AlbumLocation, text)
        || !readIfPresent(store, QStringLiteral("CacheEnabled"), s.CacheEnabled, flag))
        return s;
    s.Complete = true;
    return s;
}

int ClampStoredPaneSize(int stored, int minimum, int limit, int fallback)
{
    if (stored >= minimum && stored <= limit)
        return stored;
    return fallback;
}

bool WriteMainWindowSettings(platform::SettingsStore& store, const TMainWindowState& state)
{
    bool ok = true;
    if (store.isOpen()) {
        const int count = int(std::min<qsizetype>(state.Locations.size(), LocationHistory::MAX_LOCATIONS));
        for (int i = 0; i < count; ++i)
            ok &= store.writeString(locationName(i), state.Locations.at(i));
        // Entries renumbered from 0 would otherwise come back twice from
        // their old, higher numbers.
        for (int i = count; i < LocationHistory::MAX_LOCATIONS; ++i)
            if (store.valueExists(locationName(i)))
                ok &= store.deleteValue(locationName(i));
    }
    ok &= store.writeString(QStringLiteral("LastLocation"), state.LastLocation);
    ok &= store.writeInteger(QStringLiteral("PreviewWindowWidth"), state.PreviewWindowWidth);
    ok &= store.writeInteger(QStringLiteral("PreviewWindowHeight"), state.PreviewWindowHeight);
    ok &= store.writeInteger(QStringLiteral("KeepAspect"), state.KeepAspect ? 1 : 0);
    ok &= store.writeInteger(QStringLiteral("ShowSWFOnly"), state.ShowSWFOnly ? 1 : 0);
    ok &= store.writeInteger(QStringLiteral("Autoplay"), state.Autoplay ? 1 : 0);
    ok &= store.writeInteger(QStringLiteral("MinimizeToTray"), state.MinimizeToTray ? 1 : 0);
    ok &= store.writeInteger(QStringLiteral("PreviewOnExtract"), state.PreviewOnExtract);
    ok &= store.writeInteger(QStringLiteral("ViewStyle"), state.ViewStyle);
    ok &= store.writeString(QStringLiteral("AlbumLocation"), state.AlbumLocation);
    ok &= store.writeBool(QStringLiteral("CacheEnabled"), state.CacheEnabled);
    return store.flush() && ok;
}

TPathParts SplitPath(const QString& given)
{
    QString path = given;
    if (path.startsWith(QLatin1String("\\\\")))
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
    const QString name = path.mid(slash + 1);
    if (!folder.contains(QLatin1String("://")) && !folder.startsWith(QLatin1String("//")))
        folder = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    return {folder, name};
}

TStartLocation ResolveStartLocation(const QString& storedFolder, const QStringList& arguments,
                                    const QStringList& history, const QString& programFolder,
                                    const QString& defaultFolder,
                                    const std::function<bool(const QString&)>& checkFolder)
{
    const auto isFolder = [](const QString& path) { return !path.isEmpty() && platform::isDirectory(path); };

    if (arguments.size() == 1) {
        // A folder opens itself, with or without a trailing "/".
        const QString given = arguments.front();
        if (!given.contains(QLatin1String("://")) && !given.startsWith(QLatin1String("//"))
            && !given.startsWith(QLatin1String("\\\\")) && platform::isDirectory(given)) {
            const QString folder = QDir::cleanPath(QDir::current().absoluteFilePath(given));
            if (!checkFolder || !checkFolder(folder))
                return {defaultFolder, QString()};
            return {folder, QString()};
        }
        const TPathParts parts = SplitPath(given);
        if (!checkFolder || !checkFolder(parts.Folder))
            return {defaultFolder, QString()};
        return {parts.Folder, parts.Name};
    }
    if (isFolder(storedFolder))
        return {storedFolder, QString()};
    for (const QString& entry : history)
        if (isFolder(entry))
            return {entry, QString()};
    return {QDir::cleanPath(programFolder), QString()};
}

} // namespace mantaro
