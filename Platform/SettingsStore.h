#pragma once
// The programs' settings, in place of a registry: one INI file per program
// in the user's XDG config folder ("Vorlane/Mantaro.conf", ...), opened by
// the program's key "\Software\Vorlane\<Program>", whose subkeys
// ("\Software\Vorlane\Mantaro\SMTP") are groups of that file.
//
// Reads answer std::nullopt for a value that is missing or of another kind,
// so callers can read "each value only when present" or stop at the first
// failure. Integers (and booleans, stored as 0 or 1) come back as integers,
// texts as texts and binary values byte for byte.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QSettings;

namespace platform {

// Each program declares its stored values once, in a table of these, so a
// key's name, kind and range live in one place. A number outside its range
// (a file edited by hand, or written by an older build) is clamped on the way
// in and on the way out, so no reader acts on an absurd size or interval.
struct IntSetting {
    // What a value outside the range becomes: the nearest end, or the
    // fallback where the ends mean something else (a list's last entry).
    enum class Outside { Nearest, Fallback };
    const char* name;
    qint32 fallback;
    qint32 least;
    qint32 most;
    Outside outside = Outside::Nearest;
    constexpr qint32 clamp(qint32 value) const
    {
        if (value >= least && value <= most)
            return value;
        if (outside == Outside::Fallback)
            return fallback;
        return value < least ? least : most;
    }
};
// Stored as 0 or 1.
struct FlagSetting {
    const char* name;
    bool fallback;
};
struct TextSetting {
    const char* name;
};
// Numbered values: prefix + index ("Location0", "NewsID4", "File1").
struct NumberedSetting {
    const char* prefix;
    QString nameAt(int index) const { return QLatin1String(prefix) + QString::number(index); }
};

class SettingsStore {
public:
    // Opens `key`; a key outside the four programs' keys leaves the store
    // closed (isOpen() false, every read fails, every write is refused).
    explicit SettingsStore(const QString& key);
    ~SettingsStore(); // writes what was changed
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    bool isOpen() const { return m_settings != nullptr; }
    const QString& key() const { return m_key; }
    QString fileName() const;

    bool valueExists(const QString& name) const;
    std::optional<QString> readString(const QString& name) const;
    std::optional<qint32> readInteger(const QString& name) const;
    std::optional<bool> readBool(const QString& name) const;
    std::optional<QByteArray> readBinary(const QString& name) const;

    bool writeString(const QString& name, const QString& value);
    bool writeInteger(const QString& name, qint32 value);
    bool writeBool(const QString& name, bool value);
    bool writeBinary(const QString& name, const QByteArray& value);

    bool deleteValue(const QString& name);

    // Typed access through a program's table.
    std::optional<qint32> read(const IntSetting& key) const;
    std::optional<bool> read(const FlagSetting& key) const;
    std::optional<QString> read(const TextSetting& key) const;
    qint32 value(const IntSetting& key) const { return read(key).value_or(key.fallback); }
    bool value(const FlagSetting& key) const { return read(key).value_or(key.fallback); }
    bool write(const IntSetting& key, qint32 value);
    bool write(const FlagSetting& key, bool value);
    bool write(const TextSetting& key, const QString& value);
    template <typename Key> bool contains(const Key& key) const { return valueExists(QLatin1String(key.name)); }
    template <typename Key> bool remove(const Key& key) { return deleteValue(QLatin1String(key.name)); }
    QStringList valueNames() const;
    QStringList subkeyNames() const;

    // Writes the changes to the file now; false when that failed.
    bool flush();

    // A key exists when its file (program key) or its group (subkey) holds something.
    static bool keyExists(const QString& key);
    // Removes the key with its values and subkeys.
    static bool deleteKey(const QString& key);
    // The folder of the settings files: $XDG_CONFIG_HOME (or ~/.config) + "/Vorlane".
    static QString folder();

private:
    struct Location {
        QString file;  // full path of the program's file
        QString group; // "" for the program key, "SMTP" or "A/B" for subkeys
    };
    static std::optional<Location> locate(const QString& key);
    static bool validName(const QString& name);
    bool write(const QString& name, const QVariant& value);

    QString m_key;
    QString m_file;
    std::unique_ptr<QSettings> m_settings;
    bool m_changed = false;
};

} // namespace platform
