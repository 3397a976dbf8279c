/*
 * Keeps one password per account in the desktop's keyring, with a session table for those it
 * refused. Callers build the account with MailAccountKey and go through mailPasswords(). The
 * keyring's asynchronous jobs are made to look synchronous by runJob, which waits in a local event
 * loop.
 */
#include "Src/Mantaro/Dialogs/MailPassword.h"

#include <QEventLoop>
#include <QHash>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace mantaro {

namespace {

const QString kService = QStringLiteral("Mantaro");

// Passwords the keyring did not take: this session only.
QHash<QString, QString>& sessionPasswords()
{
    static QHash<QString, QString> passwords;
    return passwords;
}

TMailPasswordStore* g_store = nullptr;

// Runs `job` to its end, or until the time is up (the job is then left to
// finish on its own and delete itself).
bool runJob(QKeychain::Job* job, int timeoutMs)
{
    // Returns false on a timeout. The job deletes itself after finishing, so callers must not
    // touch `job` after this returns.
    QEventLoop loop;
    bool done = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // A job that finishes inside start() has called quit() before the loop runs, which would not
    // stop it; without this test the wait would last the full timeout.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return done;
}

// An entry that is not found is not listed: a keyring that says so has answered.
bool keyringMissing(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented
           || error == QKeychain::OtherError || error == QKeychain::AccessDenied;
}

} // namespace

// The host is trimmed and lowercased, so " Mail.Example " and "mail.example" share one entry; the
// user name is kept as typed.
QString MailAccountKey(const QString& user, const QString& host, int port)
{
    return QStringLiteral("smtp/%1@%2:%3").arg(user, host.trimmed().toLower()).arg(port);
}

TMailPasswordStore& mailPasswords()
{
    static TKeyringPasswordStore keyring;
    return g_store ? *g_store : keyring;
}

void setMailPasswordStore(TMailPasswordStore* store)
{
    g_store = store;
}

std::optional<QString> TKeyringPasswordStore::read(const QString& account)
{
    // The session copy comes first: it exists because the last write was refused, so the keyring
    // may still hold an older password.
    if (const auto it = sessionPasswords().constFind(account); it != sessionPasswords().cend())
        return *it;
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setAutoDelete(true);
    // Without this, qtkeychain could fall back to storing in plain text.
    job->setInsecureFallback(false);
    job->setKey(account);
    std::optional<QString> password;
    const auto connection =
        QObject::connect(job, &QKeychain::Job::finished, job, [&password, this](QKeychain::Job* finished) {
            const auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
            if (read->error() == QKeychain::NoError)
                password = read->textData();
            m_available = !keyringMissing(read->error());
        });
    if (!runJob(job, m_timeoutMs))
        m_available = false;
    // A job that outlives the wait must not reach this frame.
    QObject::disconnect(connection);
    return password;
}

bool TKeyringPasswordStore::write(const QString& account, const QString& password)
{
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    job->setTextData(password);
    bool stored = false;
    const auto connection = QObject::connect(job, &QKeychain::Job::finished, job,
        [&stored](QKeychain::Job* finished) { stored = finished->error() == QKeychain::NoError; });
    if (!runJob(job, m_timeoutMs))
        stored = false;
    QObject::disconnect(connection);
    m_available = stored;
    // A leftover session copy would hide the new password, since read() looks there first.
    if (stored)
        sessionPasswords().remove(account);
    else
        sessionPasswords().insert(account, password);
    return stored;
}

} // namespace mantaro
