/*
 * Maps registry-style keys onto groups of per-program INI files and reads and writes typed values
 * there through QSettings. The constructor resolves the key with locate(); a key that does not
 * resolve leaves m_settings null, which the instance calls test before using it. Typed reads go
 * through valueExists(), and writes go through the private write(), which marks the store changed
 * until flush() or the destructor puts the changes on disk. The static keyExists() and deleteKey()
 * resolve the key the same way but work on a QSettings object of their own.
 */
#include "Platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>
#include <array>
#include <limits>

namespace platform {

namespace {

// These spellings become the file names, while locate() compares without case, so "mantaro" and
// "MANTARO" both reach Mantaro.conf even on a case-sensitive file system.
constexpr std::array<const char*, 4> kPrograms = {"Mantaro", "Kelvo", "Drovane", "Pellum"};

// Settings may hold a (scrambled) mail password: keep them to the user.
void restrictToOwner(const QString& file)
{
    if (QFile::exists(file))
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

QString SettingsStore::folder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path counts as unset, since the settings folder would otherwise depend on the
    // directory the program was started from.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Vorlane");
}

std::optional<SettingsStore::Location> SettingsStore::locate(const QString& key)
{
    QString text = key;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Dropping empty parts makes leading, trailing and doubled separators harmless.
    // "\Software\Vorlane\Mantaro\SMTP" gives four parts, hence the file Mantaro.conf and the group
    // "SMTP"; with three parts the group is empty.
    const QStringList parts = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 3 || parts[0].compare(QLatin1String("Software"), Qt::CaseInsensitive) != 0
        || parts[1].compare(QLatin1String("Vorlane"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    for (const char* program : kPrograms) {
        if (parts[2].compare(QLatin1String(program), Qt::CaseInsensitive) == 0) {
            Location loc;
            loc.file = folder() + QLatin1Char('/') + QLatin1String(program) + QStringLiteral(".conf");
            loc.group = parts.mid(3).join(QLatin1Char('/'));
            return loc;
        }
    }
    return std::nullopt;
}

bool SettingsStore::validName(const QString& name)
{
    // QSettings takes a slash in a name as a step into a subgroup, so such a name would reach
    // outside this key's own values.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

SettingsStore::SettingsStore(const QString& key) : m_key(key)
{
    const auto loc = locate(key);
    if (!loc)
        return;
    m_file = loc->file;
    m_settings = std::make_unique<QSettings>(m_file, QSettings::IniFormat);
    // The group stays open for the life of the store, so value names, childKeys() and
    // childGroups() are all relative to it.
    if (!loc->group.isEmpty())
        m_settings->beginGroup(loc->group);
}

SettingsStore::~SettingsStore()
{
    // The result of this flush is lost; a caller that must know whether the write succeeded calls
    // flush() itself.
    if (m_settings && m_changed)
        flush();
}

QString SettingsStore::fileName() const
{
    return m_file;
}

bool SettingsStore::valueExists(const QString& name) const
{
    return m_settings && validName(name) && m_settings->contains(name);
}

std::optional<QString> SettingsStore::readString(const QString& name) const
{
    if (!valueExists(name))
        return std::nullopt;
    const QVariant v = m_settings->value(name);
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::Int:
    case QMetaType::LongLong:
        // A number written in this run; after a reload it is its text anyway.
        return v.toString();
    default: return std::nullopt; // binary data or a list
    }
}

std::optional<qint32> SettingsStore::readInteger(const QString& name) const
{
    if (!valueExists(name))
        return std::nullopt;
    const QVariant v = m_settings->value(name);
    qlonglong n = 0;
    bool ok = false;
    // A number set in this run is still an integer, while one loaded from the INI file is text, so
    // both forms are accepted.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong: n = v.toLongLong(&ok); break;
    case QMetaType::QString: n = v.toString().toLongLong(&ok, 10); break;
    default: return std::nullopt;
    }
    // Parsing in 64 bits lets the range test see the true number: "4294967296" is refused here
    // instead of being cut down to 0.
    if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(n);
}

std::optional<bool> SettingsStore::readBool(const QString& name) const
{
    const auto n = readInteger(name);
    if (!n)
        return std::nullopt;
    return *n != 0;
}

std::optional<QByteArray> SettingsStore::readBinary(const QString& name) const
{
    if (!valueExists(name))
        return std::nullopt;
    const QVariant v = m_settings->value(name);
    // Text is not converted to bytes: only a value stored as a byte array counts as binary.
    if (v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v.toByteArray();
}

bool SettingsStore::write(const QString& name, const QVariant& value)
{
    if (!m_settings || !validName(name))
        return false;
    m_settings->setValue(name, value);
    m_changed = true;
    return true;
}

bool SettingsStore::writeString(const QString& name, const QString& value)
{
    return write(name, value);
}
bool SettingsStore::writeInteger(const QString& name, qint32 value)
{
    return write(name, value);
}
bool SettingsStore::writeBool(const QString& name, bool value)
{
    // Stored as an integer because readBool() goes through readInteger(), which refuses a bool
    // variant.
    return write(name, value ? 1 : 0);
}
bool SettingsStore::writeBinary(const QString& name, const QByteArray& value)
{
    return write(name, value);
}

std::optional<qint32> SettingsStore::read(const IntSetting& key) const
{
    // With a range of 1 to 100 and Outside::Nearest, a stored 500 reads as 100. A number beyond 32
    // bits already failed in readInteger(), so value() then gives the fallback, not the nearest
    // end.
    if (const auto n = readInteger(QLatin1String(key.name)))
        return key.clamp(*n);
    return std::nullopt;
}

std::optional<bool> SettingsStore::read(const FlagSetting& key) const
{
    return readBool(QLatin1String(key.name));
}

std::optional<QString> SettingsStore::read(const TextSetting& key) const
{
    return readString(QLatin1String(key.name));
}

bool SettingsStore::write(const IntSetting& key, qint32 value)
{
    return writeInteger(QLatin1String(key.name), key.clamp(value));
}

bool SettingsStore::write(const FlagSetting& key, bool value)
{
    return writeBool(QLatin1String(key.name), value);
}

bool SettingsStore::write(const TextSetting& key, const QString& value)
{
    return writeString(QLatin1String(key.name), value);
}

bool SettingsStore::deleteValue(const QString& name)
{
    // This also stops an empty name, for which QSettings::remove() would delete everything in the
    // open group.
    if (!valueExists(name))
        return false;
    m_settings->remove(name);
    m_changed = true;
    return true;
}

QStringList SettingsStore::valueNames() const
{
    return m_settings ? m_settings->childKeys() : QStringList();
}

QStringList SettingsStore::subkeyNames() const
{
    return m_settings ? m_settings->childGroups() : QStringList();
}

bool SettingsStore::flush()
{
    if (!m_settings)
        return false;
    if (m_changed)
        QDir().mkpath(QFileInfo(m_file).absolutePath());
    m_settings->sync();
    // Comes after sync(), which may create or replace the file and so decide its permissions anew.
    restrictToOwner(m_file);
    // Cleared even when the sync failed, so the destructor does not try again; the return value is
    // what reports the failure.
    m_changed = false;
    return m_settings->status() == QSettings::NoError;
}

bool SettingsStore::keyExists(const QString& key)
{
    const auto loc = locate(key);
    if (!loc || !QFile::exists(loc->file))
        return false;
    if (loc->group.isEmpty())
        return true;
    QSettings s(loc->file, QSettings::IniFormat);
    s.beginGroup(loc->group);
    // allKeys() also looks into nested groups, so a subkey that holds nothing but further subkeys
    // with values still exists.
    return !s.allKeys().isEmpty();
}

bool SettingsStore::deleteKey(const QString& key)
{
    const auto loc = locate(key);
    if (!loc)
        return false;
    // Nothing to delete counts as success; false is kept for an unknown key or a failed write.
    if (!QFile::exists(loc->file))
        return true;
    QSettings s(loc->file, QSettings::IniFormat);
    if (loc->group.isEmpty())
        s.clear();
    else
        s.remove(loc->group);
    s.sync();
    if (s.status() != QSettings::NoError)
        return false;
    // The program key takes its file with it. Clearing and syncing first leaves the QSettings
    // object no pending change that its destructor could write back into a new file.
    return !loc->group.isEmpty() || QFile::remove(loc->file);
}

} // namespace platform
