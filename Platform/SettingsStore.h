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
