#pragma once
// One running instance per program and user. The first instance holds a
// lock file and listens on a private local socket; a later start connects,
// sends the one request "activate", waits for the acknowledgement and ends.
// The socket answers that request and drops anything else. Both live in
// $XDG_RUNTIME_DIR, or in a private 0700 folder when that is not usable.
// A lock left by a crashed instance is taken over.

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

namespace platform {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        First,     // this process runs; activateRequested() reports later starts
        Second,    // another instance runs and was asked to come to the front
        Unguarded, // no lock or socket could be had: run without the guard
    };

    static constexpr const char* Request = "activate\n";
    static constexpr const char* Acknowledgement = "ok\n";

    // `program` names the lock and the socket ("mantaro").
    explicit SingleInstance(const QString& program, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock or hands over. Role::Second with activated() false means
    // the running instance did not answer in time.
    Role start(int answerTimeoutMs = 5000);
    bool activated() const { return m_activated; }

    QString lockPath() const;
    QString socketPath() const;

    // $XDG_RUNTIME_DIR when it is a private folder of this user, else a
    // private "mantaro-runtime-<uid>" folder under $TMPDIR or /tmp, made on
    // demand. Empty when neither is safe.
    static QString runtimeFolder();

    // Client side of the protocol: sends the request to `socketPath` and
    // true when it was acknowledged within `timeoutMs`.
    static bool sendActivate(const QString& socketPath, int timeoutMs);

signals:
    void activateRequested();

private:
    void acceptConnections();

    QString m_program;
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    bool m_activated = false;
};

} // namespace platform
