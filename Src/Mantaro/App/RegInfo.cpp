/*
 * Loads the main window's stored values at start, saves them at close, and works out which folder
 * and file to show first. Reading fills a struct of optionals, so the caller can tell an absent
 * value from a stored one; writing takes a complete state and reports one combined result. The
 * start location is chosen separately from plain strings and a folder check passed in, and nothing
 * here keeps state between calls.
 */
#include "Src/Mantaro/App/RegInfo.h"
#include "Platform/FileNames.h"

#include <QDir>
#include <QFileInfo>

#include "Platform/SettingsStore.h"
#include "Src/Mantaro/Model/SettingsKeys.h"

namespace mantaro {

namespace {

// Reads one value when it is present. False ends the reading: the value is
// there but not of the kind asked for.
template <typename Key, typename T>
bool readIfPresent(const platform::SettingsStore& store, const Key& key, std::optional<T>& into)
{
    // An absent value counts as success and leaves `into` untouched, so only a failed read stops
    // the caller.
    if (!store.contains(key))
        return true;
    auto value = store.read(key);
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

    for (int i = 0; i < LocationHistory::MAX_LOCATIONS; ++i) {
        const QString name = settings::Location.nameAt(i);
        if (!store.valueExists(name))
            continue;
        const auto entry = store.readString(name);
        // An unreadable history entry ends the whole reading, not just the list: every later
        // member stays unset and Complete stays false.
        if (!entry)
            return s;
        // Empty entries are dropped and later ones move up: "a", "", "b" under numbers 0 to 2
        // become a list of two.
        if (!entry->isEmpty())
            s.Locations.append(*entry);
    }
    // Read into a local first, so that a stored empty string leaves LastLocation unset, just as an
    // absent one does.
    std::optional<QString> last;
    if (!readIfPresent(store, settings::LastLocation, last))
        return s;
    if (last && !last->isEmpty())
        s.LastLocation = *last;

    // The || chain stops at the first failed read, so the order of these lines decides which
    // members are still filled in.
    if (!readIfPresent(store, settings::PreviewWindowWidth, s.PreviewWindowWidth)
        || !readIfPresent(store, settings::PreviewWindowHeight, s.PreviewWindowHeight)
        || !readIfPresent(store, settings::PreviewOnExtract, s.PreviewOnExtract)
        || !readIfPresent(store, settings::KeepAspect, s.KeepAspect)
        || !readIfPresent(store, settings::MinimizeToTray, s.MinimizeToTray)
        || !readIfPresent(store, settings::Autoplay, s.Autoplay)
        || !readIfPresent(store, settings::ShowSWFOnly, s.ShowSWFOnly)
        || !readIfPresent(store, settings::ViewStyle, s.ViewStyle))
        return s;
    // The album folder is emptied before its value is looked for.
    s.AlbumLocation = QString();
    if (!readIfPresent(store, settings::AlbumLocation, s.AlbumLocation)
        || !readIfPresent(store, settings::CacheEnabled, s.CacheEnabled))
        return s;
    s.Complete = true;
    return s;
}

int ClampStoredPaneSize(int stored, int minimum, int limit, int fallback)
{
    // Both bounds are inclusive: with minimum 100 and limit 800, 800 is kept and 801 gives the
    // fallback. A limit below the minimum always gives the fallback, which is returned unchecked.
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
            ok &= store.writeString(settings::Location.nameAt(i), state.Locations.at(i));
        // Entries renumbered from 0 would otherwise come back twice from
        // their old, higher numbers.
        for (int i = count; i < LocationHistory::MAX_LOCATIONS; ++i)
            if (store.valueExists(settings::Location.nameAt(i)))
                ok &= store.deleteValue(settings::Location.nameAt(i));
    }
    // &= evaluates its right side even when ok is already false, which && would not do; this is
    // what keeps the later writes going.
    ok &= store.write(settings::LastLocation, state.LastLocation);
    ok &= store.write(settings::PreviewWindowWidth, state.PreviewWindowWidth);
    ok &= store.write(settings::PreviewWindowHeight, state.PreviewWindowHeight);
    ok &= store.write(settings::KeepAspect, state.KeepAspect);
    ok &= store.write(settings::ShowSWFOnly, state.ShowSWFOnly);
    ok &= store.write(settings::Autoplay, state.Autoplay);
    ok &= store.write(settings::MinimizeToTray, state.MinimizeToTray);
    ok &= store.write(settings::PreviewOnExtract, state.PreviewOnExtract);
    ok &= store.write(settings::ViewStyle, state.ViewStyle);
    ok &= store.write(settings::AlbumLocation, state.AlbumLocation);
    ok &= store.write(settings::CacheEnabled, state.CacheEnabled);
    // flush() stands first so that it runs even after a failed write.
    return store.flush() && ok;
}

TPathParts SplitPath(const QString& given)
{
    // Backslashes are turned only in a path that starts with two of them, so "\\\\server\\a.swf"
    // splits into "//server" and "a.swf"; elsewhere a backslash stays part of the name.
    QString path = given;
    if (path.startsWith(QLatin1String("\\\\")))
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // With no slash, mid(0) below takes the whole text as the name and the folder is the current
    // one; "/a.swf" keeps "/" as its folder instead of an empty string.
    QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
    const QString name = path.mid(slash + 1);
    if (!folder.contains(QLatin1String("://")) && !folder.startsWith(QLatin1String("//")))
        folder = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    return {folder, name};
}

TStartLocation ResolveStartLocation(const QString& storedFolder, const QStringList& arguments,
    const QStringList& history, const QString& programFolder, const QString& defaultFolder,
    const std::function<bool(const QString&)>& checkFolder)
{
    const auto isFolder = [](const QString& path) { return !path.isEmpty() && platform::isDirectory(path); };

    if (arguments.size() == 1) {
        // A folder opens itself, with or without a trailing "/".
        const QString given = arguments.front();
        if (!given.contains(QLatin1String("://")) && !given.startsWith(QLatin1String("//"))
            && !given.startsWith(QLatin1String("\\\\")) && platform::isDirectory(given)) {
            const QString folder = QDir::cleanPath(QDir::current().absoluteFilePath(given));
            // A missing checkFolder counts as a refusal. A refused argument leads straight to
            // defaultFolder; the stored folder and the history are not tried.
            if (!checkFolder || !checkFolder(folder))
                return {defaultFolder, QString()};
            return {folder, QString()};
        }
        const TPathParts parts = SplitPath(given);
        if (!checkFolder || !checkFolder(parts.Folder))
            return {defaultFolder, QString()};
        return {parts.Folder, parts.Name};
    }
    // Reached with no argument or with several. These folders need only exist; checkFolder is not
    // asked.
    if (isFolder(storedFolder))
        return {storedFolder, QString()};
    for (const QString& entry : history)
        if (isFolder(entry))
            return {entry, QString()};
    return {QDir::cleanPath(programFolder), QString()};
}

} // namespace mantaro
