#pragma once
// The send-mail dialog: mails a movie as an attachment through the SMTP
// server of the mail settings. The exchange runs on a thread of its own
// while the dialog keeps answering; Cancel ends it at once.
#include <QDialog>
#include <QPointer>

#include <memory>

#include "Src/Mantaro/Dialogs/MailConf.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace mantaro {

class TMailThread;

// Above this many bytes the user is asked before sending.
inline constexpr qint64 MAIL_LARGE_FILE = 512000;

class TSendMailForm : public QDialog {
    Q_OBJECT
public:
    explicit TSendMailForm(QWidget* parent = nullptr);
    ~TSendMailForm() override;

    // The main window's mail command: `file` is the movie selected in its
    // list; `conf` the settings dialog to use (the dialog's own when null).
    int ShowFor(const QString& file, TMailConfForm* conf = nullptr);

    // What ShowFor does before the dialog shows (the first time: the settings).
    void Prepare(const QString& file, TMailConfForm* conf = nullptr);
    void SendButtonClick();
    void CancelButtonClick();
    void BrowseButtonClick();
    void ConfigureButtonClick();

    bool Sending() const { return m_thread != nullptr; }
    const TMailSettings& Settings() const { return m_settings; }
    // Certificates to trust in place of the system's (tests).
    void setCaFile(const QString& file) { m_caFile = file; }

    QLineEdit* FromEdit() const { return m_from; }
    QLineEdit* ToEdit() const { return m_to; }
    QLineEdit* SubjectEdit() const { return m_subject; }
    QLineEdit* FileNameEdit() const { return m_fileName; }
    QPlainTextEdit* BodyMemo() const { return m_body; }
    QPushButton* SendButton() const { return m_send; }
    QLabel* StatusLabel() const { return m_status; }
    TMailConfForm* ConfForm();

public slots:
    void reject() override;

private:
    void WMMailDone(bool failed);
    void updateFrom();
    void setStatus(const QString& text);

    QString m_mailFile;
    bool m_wasShown = false;
    bool m_cancelled = false;
    TMailSettings m_settings;
    QString m_caFile;
    TMailThread* m_thread = nullptr;
    QPointer<TMailConfForm> m_conf;
    std::unique_ptr<TMailConfForm> m_ownConf;

    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QLineEdit* m_subject = nullptr;
    QLineEdit* m_fileName = nullptr;
    QPlainTextEdit* m_body = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_cancel = nullptr;
    QProgressBar* m_animate = nullptr;
    QLabel* m_status = nullptr;
};

} // namespace mantaro
