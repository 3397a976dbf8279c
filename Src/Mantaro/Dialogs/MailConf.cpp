/*
 * Moves the mail settings between the settings store and a small form. LoadMailSettings fills a
 * TMailSettings, setValues puts it into the fields, values() reads the fields back and
 * SaveMailSettings writes the result. The password passes through the form's struct only: loading
 * leaves it alone and saving never writes it. The form closes with OK only once OKButtonClick has
 * accepted the port, so the port must be looked at there and not in the code that saves.
 */
#include "Src/Mantaro/Dialogs/MailConf.h"
#include "Src/Mantaro/Model/Text.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "Engine/Constants.h"
#include "Platform/DialogService.h"
#include "Platform/SettingsStore.h"
#include "Src/Mantaro/Model/SettingsKeys.h"

namespace mantaro {

// Loading and saving both take the group from here, so a change of the name moves both, and
// settings stored under the old name are no longer found.
QString MailSettingsKey()
{
    return registryKey() + QStringLiteral("\\SMTP");
}

// False does not mean that `s` is untouched: fields are filled as they are read. With a server and
// a port stored but no authentification flag, the server, port, sender name and e-mail are already
// set when it returns false. AuthPassword keeps whatever the caller had in it.
bool LoadMailSettings(TMailSettings& s)
{
    if (!platform::SettingsStore::keyExists(MailSettingsKey()))
        return false;
    const platform::SettingsStore store(MailSettingsKey());
    if (!store.isOpen())
        return false;
    s.SmtpServer = store.read(settings::SmtpServer).value_or(QString());
    const auto port = store.read(settings::SmtpPort);
    if (!port)
        return false;
    s.SmtpPort = *port;
    s.SenderName = store.read(settings::SenderName).value_or(QString());
    s.SenderEmail = store.read(settings::SenderEmail).value_or(QString());
    const auto auth = store.read(settings::Authentification);
    if (!auth)
        return false;
    s.UseAuthentification = *auth;
    s.AuthUserID = store.read(settings::UserID).value_or(QString());
    // A group with every number present still counts as not loaded when the server name is empty,
    // though all its fields have been filled.
    return !s.SmtpServer.isEmpty();
}

// Gives no sign of failure: when the store does not open, nothing is written and the caller is not
// told.
void SaveMailSettings(const TMailSettings& s)
{
    platform::SettingsStore store(MailSettingsKey());
    if (!store.isOpen())
        return;
    store.write(settings::SmtpServer, s.SmtpServer);
    store.write(settings::SmtpPort, s.SmtpPort);
    store.write(settings::SenderName, s.SenderName);
    store.write(settings::SenderEmail, s.SenderEmail);
    store.write(settings::Authentification, s.UseAuthentification);
    store.write(settings::UserID, s.AuthUserID);
    // A password kept in the file could be read back by anyone who reads the file.
    if (store.contains(settings::Password))
        store.remove(settings::Password);
    store.flush();
}

// Spaces around the number are dropped, so " 587 " gives 587. "70000" converts but is out of
// range, and an empty text does not convert; both give 0, which can stand for failure because it
// is not a port in the range.
int ParseMailPort(const QString& text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? port : 0;
}

TMailConfForm::TMailConfForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TMailConfForm"));
    setWindowTitle(QStringLiteral("SMTP Settings"));
    auto* layout = new QVBoxLayout(this);

    auto* server = new QFormLayout;
    m_server = new QLineEdit(this);
    m_server->setObjectName(QStringLiteral("SMTPServerEdit"));
    m_port = new QLineEdit(this);
    m_port->setObjectName(QStringLiteral("SMTPPortEdit"));
    m_port->setMaxLength(5);
    // The validator only limits what can be typed: an empty field and "99999" both pass it, so the
    // range is left to ParseMailPort. It is a child of the field and goes away with it.
    m_port->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), m_port));
    m_port->setMaximumWidth(70);
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(m_server, 1);
    serverRow->addWidget(new QLabel(QStringLiteral("Port"), this));
    serverRow->addWidget(m_port);
    server->addRow(QStringLiteral("SMTP Server"), serverRow);
    layout->addLayout(server);

    auto* userGroup = new QGroupBox(QStringLiteral("User Information"), this);
    auto* userForm = new QFormLayout(userGroup);
    m_name = new QLineEdit(userGroup);
    m_name->setObjectName(QStringLiteral("NameEdit"));
    m_email = new QLineEdit(userGroup);
    m_email->setObjectName(QStringLiteral("EmailEdit"));
    userForm->addRow(QStringLiteral("Name"), m_name);
    userForm->addRow(QStringLiteral("E-mail"), m_email);
    layout->addWidget(userGroup);

    m_auth = new QCheckBox(QStringLiteral("My SMTP server requires authentification "), this);
    m_auth->setObjectName(QStringLiteral("AuthBox"));
    layout->addWidget(m_auth);

    auto* authGroup = new QGroupBox(QStringLiteral("Authentification Information"), this);
    auto* authForm = new QFormLayout(authGroup);
    m_user = new QLineEdit(authGroup);
    m_user->setObjectName(QStringLiteral("AuthUserIDEdit"));
    m_password = new QLineEdit(authGroup);
    m_password->setObjectName(QStringLiteral("PasswdEdit"));
    m_password->setEchoMode(QLineEdit::Password);
    authForm->addRow(QStringLiteral("UserID"), m_user);
    authForm->addRow(QStringLiteral("Password"), m_password);
    m_note = new QLabel(authGroup);
    m_note->setObjectName(QStringLiteral("PasswordNote"));
    m_note->setWordWrap(true);
    authForm->addRow(m_note);
    layout->addWidget(authGroup);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    layout->addWidget(buttons);

    // OK goes through OKButtonClick and not straight to accept(), or a bad port would close the
    // form.
    connect(ok, &QPushButton::clicked, this, &TMailConfForm::OKButtonClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_auth, &QCheckBox::toggled, this, &TMailConfForm::AuthBoxClick);
    setKeyringNote(std::nullopt);
    // No toggled signal has come yet, so the login fields are brought in line with the unchecked
    // box by hand.
    AuthBoxClick();
}

// A port of 0, meaning none loaded, is shown as 25. The last call sets the login fields directly,
// because setChecked signals only when the state really changes.
void TMailConfForm::setValues(const TMailSettings& s)
{
    m_server->setText(s.SmtpServer);
    m_port->setText(s.SmtpPort > 0 ? QString::number(s.SmtpPort) : QStringLiteral("25"));
    m_name->setText(s.SenderName);
    m_email->setText(s.SenderEmail);
    m_auth->setChecked(s.UseAuthentification);
    m_user->setText(s.AuthUserID);
    m_password->setText(s.AuthPassword);
    AuthBoxClick();
}

// Texts are trimmed, except the password, where a space at either end may belong to it. The user
// and password are returned even when the box is off, so callers must look at UseAuthentification.
// SmtpPort is 0 while the port field holds no usable number.
TMailSettings TMailConfForm::values() const
{
    TMailSettings s;
    s.SmtpServer = m_server->text().trimmed();
    s.SmtpPort = ParseMailPort(m_port->text());
    s.SenderName = m_name->text().trimmed();
    s.SenderEmail = m_email->text().trimmed();
    s.UseAuthentification = m_auth->isChecked();
    s.AuthUserID = m_user->text().trimmed();
    s.AuthPassword = m_password->text();
    return s;
}

// Nothing means that no keyring call has answered yet, so the text covers both outcomes; true and
// false state the one that was found.
void TMailConfForm::setKeyringNote(std::optional<bool> keyringAvailable)
{
    if (!keyringAvailable)
        m_note->setText(QStringLiteral("The password is kept in the desktop's keyring when one answers; "
                                       "otherwise only until Mantaro ends, and never written to a file."));
    else if (*keyringAvailable)
        m_note->setText(QStringLiteral("The password is kept in the desktop's keyring."));
    else
        m_note->setText(QStringLiteral("No keyring answers on this desktop: the password is kept only until "
                                       "Mantaro ends, and never written to a file."));
}

// Only the port is checked here; an empty server name is accepted. On a bad port the form stays
// open with the focus in that field.
void TMailConfForm::OKButtonClick()
{
    if (ParseMailPort(m_port->text()) == 0) {
        platform::dialogs().message(QStringLiteral("The port must be a number from 1 to 65535."),
            fromView(swf::PRODUCT_TITLE), platform::MessageIcon::Error, platform::MessageButtons::OK,
            platform::MessageResult::None, this);
        m_port->setFocus();
        return;
    }
    accept();
}

// Disabling leaves the typed text in place, so switching the box off and on again loses nothing.
void TMailConfForm::AuthBoxClick()
{
    m_user->setEnabled(m_auth->isChecked());
    m_password->setEnabled(m_auth->isChecked());
}

} // namespace mantaro
