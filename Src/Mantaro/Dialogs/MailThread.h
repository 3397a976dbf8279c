#pragma once
// One mail over SMTP with libcurl, on a thread of its own. Authentication is
// only ever sent over TLS (STARTTLS, or TLS from the start on port 465), the
// server's certificate and name are always checked, and nothing of the
// exchange is logged. Cancelling ends the connection, so the thread finishes
// by itself at once.
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>

namespace mantaro {

struct TSmtpConfig {
    QString host;
    int port = 25;
    bool useAuthentication = false;
    QString userId;
    QString password;
    // Certificates to trust in place of the system's (tests); empty: the system's.
    QString caFile;
    int connectTimeoutMs = 30000;
};

struct TMailMessage {
    QString fromEmail;
    QString fromName;
    QStringList to;
    QString subject;
    QString body;
    QString attachmentPath;
    QString attachmentName; // the name the recipients see
    QString mailer = QStringLiteral("Mantaro 1.1");
};

struct TMailResult {
    bool ok = false;
    bool cancelled = false;
    QString error; // for the user
};

// Splits the "To:" text at ";", trims the pieces and drops empty ones.
QStringList SplitRecipients(const QString& text);
// An address that can go into the envelope: no line breaks, blanks, angle
// brackets or other control characters, and one "@" with text on both sides.
bool IsUsableAddress(const QString& address);
// A header text on one line, encoded when it is not plain ASCII.
QByteArray HeaderText(const QString& text);

// The cancellation point shared by the sender and the dialog.
class TMailCancel {
public:
    void cancel();
    bool cancelled() const { return m_cancelled.load(); }
    // Called by the sender as the connection opens and closes.
    // False when cancelled already (the socket is then not used).
    bool socketOpened(int fd);
    void closeSocket(int fd);

private:
    std::atomic<bool> m_cancelled{false};
    std::mutex m_lock; // the socket is shut down and closed under it, never reused by mistake
    int m_socket = -1;
};

// The whole exchange, in the calling thread.
TMailResult DeliverMail(const TSmtpConfig& config, const TMailMessage& message, TMailCancel& cancel);

class TMailThread : public QThread {
    Q_OBJECT
public:
    TMailThread(TSmtpConfig config, TMailMessage message, QObject* parent = nullptr);
    ~TMailThread() override;
    void Cancel() { m_cancel.cancel(); }
    const TMailResult& result() const { return m_result; }

signals:
    // Emitted from the worker; connect it queued.
    void mailDone(bool failed);

protected:
    void run() override;

private:
    TSmtpConfig m_config;
    TMailMessage m_message;
    TMailCancel m_cancel;
    TMailResult m_result;
};

} // namespace mantaro
