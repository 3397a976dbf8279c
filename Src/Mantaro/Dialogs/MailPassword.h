#pragma once
// The mail password lives in the desktop's keyring (Secret Service or
// KWallet, through qtkeychain), never in the settings file. Where no keyring
// answers, it is kept in memory until the program ends, and the settings
// dialog says so.
#include <QString>

#include <optional>

namespace mantaro {

class TMailPasswordStore {
public:
    virtual ~TMailPasswordStore() = default;
    // The stored password of `account`; nothing when none is stored.
    virtual std::optional<QString> read(const QString& account) = 0;
    // True when the keyring took it; false when it is kept for this session only.
    virtual bool write(const QString& account, const QString& password) = 0;
    // Whether the last read or write reached a keyring; nothing before any
    // keyring call has answered.
    virtual std::optional<bool> keyringAvailable() const = 0;
};

// "smtp/<user>@<host>:<port>"
QString MailAccountKey(const QString& user, const QString& host, int port);

// The store in use: the keyring one unless another was set.
TMailPasswordStore& mailPasswords();
// Puts `store` in place (not owned; nullptr restores the keyring one).
void setMailPasswordStore(TMailPasswordStore* store);

// The keyring, with the session memory behind it.
class TKeyringPasswordStore : public TMailPasswordStore {
public:
    std::optional<QString> read(const QString& account) override;
    bool write(const QString& account, const QString& password) override;
    std::optional<bool> keyringAvailable() const override { return m_available; }
    // How long one keyring call may take before the keyring counts as absent.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

private:
    std::optional<bool> m_available;
    int m_timeoutMs = 5000;
};

} // namespace mantaro
