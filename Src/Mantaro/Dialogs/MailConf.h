#pragma once
// The mail settings: the outgoing server, the sender and the login, in the
// "SMTP" group of the main program's settings. The password is never among
// them: it goes to the desktop's keyring (MailPassword.h).
#include <optional>
#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace mantaro {

struct TMailSettings {
    QString SmtpServer;
    int SmtpPort = 0; // 0 until loaded or entered
    QString SenderName;
    QString SenderEmail;
    bool UseAuthentification = false;
    QString AuthUserID;
    QString AuthPassword; // in memory only
};

// "\Software\Vorlane\Mantaro\SMTP"
QString MailSettingsKey();
// Reads in order; a missing text reads as empty, a missing number ends the
// reading. True when a server name was read. The password is not read here.
bool LoadMailSettings(TMailSettings& settings);
// Writes everything but the password, and removes a password value an older
// program left in the file.
void SaveMailSettings(const TMailSettings& settings);
// The port as typed: 1 to 65535, else 0.
int ParseMailPort(const QString& text);

class TMailConfForm : public QDialog {
    Q_OBJECT
public:
    explicit TMailConfForm(QWidget* parent = nullptr);

    void setValues(const TMailSettings& settings);
    // The fields; the password as typed.
    TMailSettings values() const;
    // Says under the password whether the keyring keeps it.
    void setKeyringNote(std::optional<bool> keyringAvailable);

    void OKButtonClick();
    void AuthBoxClick();

    QLineEdit* SMTPServerEdit() const { return m_server; }
    QLineEdit* SMTPPortEdit() const { return m_port; }
    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* EmailEdit() const { return m_email; }
    QCheckBox* AuthBox() const { return m_auth; }
    QLineEdit* AuthUserIDEdit() const { return m_user; }
    QLineEdit* PasswdEdit() const { return m_password; }
    QLabel* PasswordNote() const { return m_note; }

private:
    QLineEdit* m_server = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_email = nullptr;
    QCheckBox* m_auth = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_note = nullptr;
};

} // namespace mantaro
