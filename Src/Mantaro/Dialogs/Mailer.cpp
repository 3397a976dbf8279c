/*
 * Builds the send-mail form, checks what was entered, and hands copies of the message and server
 * settings to a worker thread. Prepare has to come first, because it loads the settings once and
 * sets the movie to attach. SendButtonClick then runs its checks in the calling thread and starts
 * the worker, whose queued signal brings control back to WMMailDone. A non-null m_thread means
 * that a send is under way, and it decides whether Cancel and Escape close the form or stop the
 * exchange. m_cancelled tells WMMailDone that the user asked for the stop.
 */
#include "Src/Mantaro/Dialogs/Mailer.h"
#include "Src/Mantaro/Model/Text.h"
#include "Platform/FileNames.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "Engine/Constants.h"
#include "Engine/SWFParser.h"
#include "Platform/DialogService.h"
#include "Src/Mantaro/Dialogs/MailPassword.h"
#include "Src/Mantaro/Dialogs/MailThread.h"

namespace mantaro {

namespace {

QString title()
{
    return fromView(swf::PRODUCT_TITLE);
}

// The signature decides which header reader runs, for a plain or a compressed movie. A matching
// signature is not enough: the header must also be readable, so a file cut off inside its header
// is turned down.
bool isMovie(const QString& path)
{
    swf::TSWFParser parser(platform::fsPath(path));
    return (parser.IsSWF() && parser.ReadSWFHeader()) || (parser.IsCSWF() && parser.ReadCSWFHeader());
}

} // namespace

TSendMailForm::TSendMailForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSendMailForm"));
    setWindowTitle(QStringLiteral("Send mail"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);

    auto* fromButton = new QPushButton(QStringLiteral("From"), this);
    fromButton->setObjectName(QStringLiteral("FromButton"));
    m_from = new QLineEdit(this);
    m_from->setObjectName(QStringLiteral("FromEdit"));
    // The sender comes from the settings, so it is changed through the settings dialog and not
    // typed here. The window colour set below makes the field look as fixed as it is.
    m_from->setReadOnly(true);
    QPalette grey = m_from->palette();
    grey.setColor(QPalette::Base, grey.color(QPalette::Window));
    m_from->setPalette(grey);
    grid->addWidget(fromButton, 0, 0);
    grid->addWidget(m_from, 0, 1, 1, 2);

    m_to = new QLineEdit(this);
    m_to->setObjectName(QStringLiteral("ToEdit"));
    grid->addWidget(new QLabel(QStringLiteral("To:"), this), 1, 0);
    grid->addWidget(m_to, 1, 1, 1, 2);
    m_subject = new QLineEdit(QStringLiteral("New Flash sent to you with Mantaro"), this);
    m_subject->setObjectName(QStringLiteral("SubjectEdit"));
    grid->addWidget(new QLabel(QStringLiteral("Subject:"), this), 2, 0);
    grid->addWidget(m_subject, 2, 1, 1, 2);
    m_fileName = new QLineEdit(this);
    m_fileName->setObjectName(QStringLiteral("FileNameEdit"));
    // Read-only keeps the shown path in step with m_mailFile, which is what gets sent. Prepare and
    // BrowseButtonClick set both together.
    m_fileName->setReadOnly(true);
    auto* browse = new QPushButton(QStringLiteral("&Browse"), this);
    browse->setObjectName(QStringLiteral("BrowseButton"));
    grid->addWidget(new QLabel(QStringLiteral("File:"), this), 3, 0);
    grid->addWidget(m_fileName, 3, 1);
    grid->addWidget(browse, 3, 2);

    layout->addWidget(new QLabel(QStringLiteral("Message"), this));
    m_body = new QPlainTextEdit(QStringLiteral("This message was sent using Mantaro 1.1"), this);
    m_body->setObjectName(QStringLiteral("BodyMemo"));
    m_body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(m_body, 1);

    auto* statusRow = new QHBoxLayout;
    m_animate = new QProgressBar(this);
    m_animate->setObjectName(QStringLiteral("Animate"));
    // Equal limits make Qt draw a moving busy bar, which suits an exchange whose progress is not
    // measured.
    m_animate->setRange(0, 0);
    m_animate->setTextVisible(false);
    m_animate->setMaximumWidth(80);
    m_animate->hide();
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusLabel"));
    statusRow->addWidget(m_animate);
    statusRow->addWidget(m_status, 1);
    layout->addLayout(statusRow);

    auto* buttons = new QHBoxLayout;
    auto* configure = new QPushButton(QStringLiteral("SMTP Settings..."), this);
    configure->setObjectName(QStringLiteral("ConfigureButton"));
    m_send = new QPushButton(QStringLiteral("&Send"), this);
    m_send->setObjectName(QStringLiteral("SendButton"));
    m_send->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(configure);
    buttons->addStretch(1);
    buttons->addWidget(m_send);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    // Both buttons open the same dialog, since the sender is one of the mail settings.
    connect(fromButton, &QPushButton::clicked, this, &TSendMailForm::ConfigureButtonClick);
    connect(configure, &QPushButton::clicked, this, &TSendMailForm::ConfigureButtonClick);
    connect(browse, &QPushButton::clicked, this, &TSendMailForm::BrowseButtonClick);
    connect(m_send, &QPushButton::clicked, this, &TSendMailForm::SendButtonClick);
    connect(m_cancel, &QPushButton::clicked, this, &TSendMailForm::CancelButtonClick);
    resize(440, 380);
}

TSendMailForm::~TSendMailForm()
{
    // The worker may still emit mailDone while it is being waited for, so its connection to this
    // form is cut before the delete.
    if (m_thread) {
        m_thread->disconnect(this);
        delete m_thread; // cancels and waits
    }
    // Settings are loaded in Prepare. Saving without that would overwrite the stored ones with the
    // defaults of an unused form.
    if (m_wasShown)
        SaveMailSettings(m_settings);
}

TMailConfForm* TSendMailForm::ConfForm()
{
    // m_conf is a QPointer, so it turns null when a dialog lent by the caller is destroyed, and
    // the form's own one takes over. The own dialog has this form as parent as well as a
    // unique_ptr; the member is destroyed before the base class deletes its children, so it is
    // deleted once.
    if (!m_conf) {
        if (!m_ownConf)
            m_ownConf = std::make_unique<TMailConfForm>(this);
        m_conf = m_ownConf.get();
    }
    return m_conf;
}

// Can be called again for another movie: the file and status are renewed, while settings changed
// in the meantime stay as they are. A null `conf` keeps the dialog from an earlier call.
void TSendMailForm::Prepare(const QString& file, TMailConfForm* conf)
{
    if (conf)
        m_conf = conf;
    m_mailFile = file;
    m_fileName->setText(file);
    if (!m_wasShown) {
        m_wasShown = true;
        // No account of another mail program can be taken over here.
        LoadMailSettings(m_settings);
        // The password is looked up by user, server and port together, so changing one of them
        // leads to a different entry. When nothing is found the password is left empty.
        if (m_settings.UseAuthentification && !m_settings.AuthUserID.isEmpty())
            m_settings.AuthPassword =
                mailPasswords()
                    .read(MailAccountKey(m_settings.AuthUserID, m_settings.SmtpServer, m_settings.SmtpPort))
                    .value_or(QString());
        updateFrom();
        ConfForm()->setValues(m_settings);
        ConfForm()->setKeyringNote(mailPasswords().keyringAvailable());
    }
    setStatus(QString());
}

int TSendMailForm::ShowFor(const QString& file, TMailConfForm* conf)
{
    Prepare(file, conf);
    return platform::dialogs().runModal(*this);
}

void TSendMailForm::updateFrom()
{
    // Before a sender is named there is nothing to show but how to name one.
    m_from->setPlaceholderText(QStringLiteral("No sender yet: press From to name one"));
    if (m_settings.SenderEmail.isEmpty())
        m_from->clear();
    else if (m_settings.SenderName.isEmpty())
        m_from->setText(QStringLiteral("<") + m_settings.SenderEmail + QStringLiteral(">"));
    else
        m_from->setText(m_settings.SenderName + QStringLiteral(" <") + m_settings.SenderEmail + QStringLiteral(">"));
}

void TSendMailForm::setStatus(const QString& text)
{
    // The repaint draws the text at once. SendButtonClick sets two texts without returning to the
    // event loop, so the first would otherwise not be seen.
    m_status->setText(text);
    m_status->repaint();
}

void TSendMailForm::ConfigureButtonClick()
{
    TMailConfForm* conf = ConfForm();
    // Refilling the dialog on every opening drops edits left over from one that was rejected.
    conf->setValues(m_settings);
    conf->setKeyringNote(mailPasswords().keyringAvailable());
    if (platform::dialogs().runModal(*conf) != QDialog::Accepted)
        return;
    m_settings = conf->values();
    // The key is built from the values just accepted, so the password is filed under the new
    // account, where Prepare will look for it.
    if (m_settings.UseAuthentification && !m_settings.AuthUserID.isEmpty() && !m_settings.AuthPassword.isEmpty())
        mailPasswords().write(
            MailAccountKey(m_settings.AuthUserID, m_settings.SmtpServer, m_settings.SmtpPort), m_settings.AuthPassword);
    if (!m_settings.SenderEmail.isEmpty())
        updateFrom();
}

void TSendMailForm::BrowseButtonClick()
{
    platform::FileDialogRequest request;
    request.parent = this;
    request.filter = QStringLiteral("Macromedia Flash Files (*.swf)|*.swf");
    request.defaultSuffix = QStringLiteral("swf");
    request.initialDir = QFileInfo(m_mailFile).absolutePath();
    request.fileName = m_mailFile;
    const platform::FileDialogResult chosen = platform::dialogs().openFile(request);
    // A name that does not exist leaves the earlier movie selected. Whether the file is a movie is
    // checked on sending.
    if (!chosen.accepted() || !platform::pathExists(chosen.file()))
        return;
    m_mailFile = chosen.file();
    m_fileName->setText(m_mailFile);
}

void TSendMailForm::SendButtonClick()
{
    // The button is disabled during a send, but this method is public and can be called directly.
    // A second start would overwrite the pointer to the running thread.
    if (m_thread)
        return;
    const auto error = [this](const QString& text) {
        platform::dialogs().message(text, title(), platform::MessageIcon::Error, platform::MessageButtons::OK,
            platform::MessageResult::None, this);
    };
    const QStringList recipients = SplitRecipients(m_to->text());
    // Empty pieces are dropped by the split, so a text such as " ; ; " counts as having no
    // recipient.
    if (recipients.isEmpty()) {
        error(QStringLiteral("Your message must have a recipient!"));
        m_to->setFocus();
        return;
    }
    // One unusable address stops the whole send, so the mail never goes to just part of the list.
    for (const QString& address : recipients) {
        if (!IsUsableAddress(address)) {
            error(QStringLiteral("\"%1\" is not a mail address.").arg(address));
            m_to->setFocus();
            return;
        }
    }
    if (!platform::isRegularFile(m_mailFile)) {
        error(QStringLiteral("File ") + m_mailFile + QStringLiteral(" not found!"));
        return;
    }
    if (!isMovie(m_mailFile)) {
        error(QStringLiteral("File ") + m_mailFile + QStringLiteral(" doesn't appear to be a Flash file!"));
        return;
    }
    QFile file;
    // Opened to learn the size and to report an unreadable file before a thread is started. It is
    // closed again because the worker is given the path, not this handle.
    if (!platform::openForReading(file, m_mailFile)) {
        error(QStringLiteral("Cannot open the file!"));
        return;
    }
    const qint64 size = file.size();
    file.close();
    // The limit itself passes without a question: 512000 bytes are sent straight away, 512001
    // bytes ask first.
    if (size > MAIL_LARGE_FILE
        && platform::dialogs().message(
               QStringLiteral("You have selected a large file. Transfering suchfiles over the Internet\n"
                              "may be a lengthy process. Do you wish to continue?"),
               title(), platform::MessageIcon::Question, platform::MessageButtons::YesNo, platform::MessageResult::None,
               this)
               == platform::MessageResult::No)
        return;

    setStatus(QStringLiteral("Attempting to send message..."));
    // Everything is read from the widgets and settings here, in the form's thread. The worker gets
    // its own copies and so needs neither while it runs.
    TMailMessage message;
    message.fromEmail = m_settings.SenderEmail;
    message.fromName = m_settings.SenderName;
    message.to = recipients;
    message.subject = m_subject->text();
    message.body = m_body->toPlainText();
    message.attachmentPath = m_mailFile;
    // Recipients see the movie's name, not where it lies on this machine.
    message.attachmentName = platform::displayFileName(QFileInfo(m_mailFile).fileName());
    TSmtpConfig config;
    config.host = m_settings.SmtpServer;
    // A port that is unset or negative falls back to 25.
    config.port = m_settings.SmtpPort > 0 ? m_settings.SmtpPort : 25;
    config.useAuthentication = m_settings.UseAuthentification;
    config.userId = m_settings.AuthUserID;
    config.password = m_settings.AuthPassword;
    config.caFile = m_caFile;

    setStatus(QStringLiteral("Sending message..."));
    m_animate->show();
    m_send->setEnabled(false);
    // Cleared before the start, or a cancel of the previous send would make this one end as
    // disconnected.
    m_cancelled = false;
    // The thread has no parent, so the form must delete it: WMMailDone does so after a send, the
    // destructor when the form goes first.
    m_thread = new TMailThread(config, message);
    // Connected before the start so that a send which fails at once is still reported. Queued
    // delivery runs WMMailDone in the form's thread, where widgets may be touched.
    connect(m_thread, &TMailThread::mailDone, this, &TSendMailForm::WMMailDone, Qt::QueuedConnection);
    m_thread->start();
}

void TSendMailForm::WMMailDone(bool failed)
{
    // m_thread is cleared first because the error box below runs while the form still exists. From
    // here on Sending() is false and Cancel closes the form again.
    TMailThread* thread = std::exchange(m_thread, nullptr);
    if (!thread)
        return;
    // The signal is emitted from inside the worker, which may not have returned yet. Waiting makes
    // its result final and lets the QThread be deleted; the result is copied out before that.
    thread->wait();
    const TMailResult result = thread->result();
    delete thread;
    m_send->setEnabled(true);
    m_animate->hide();
    // Tested before `failed`, so a failure that follows a cancel brings up no error box.
    if (m_cancelled) {
        setStatus(QStringLiteral("Disconnected."));
        return;
    }
    if (failed) {
        if (!result.error.isEmpty())
            platform::dialogs().message(result.error, title(), platform::MessageIcon::Error,
                platform::MessageButtons::OK, platform::MessageResult::None, this);
        setStatus(QStringLiteral("An error has occured!"));
        return;
    }
    setStatus(QStringLiteral("E-mail succesfully sent!"));
}

// Closes the form when nothing is being sent. During a send it only asks the worker to stop: the
// form stays open until WMMailDone has run, and further presses are ignored.
void TSendMailForm::CancelButtonClick()
{
    if (!m_thread) {
        QDialog::reject();
        return;
    }
    if (m_cancelled)
        return;
    m_cancelled = true;
    setStatus(QStringLiteral("Attempting to disconnect..."));
    m_thread->Cancel();
}

void TSendMailForm::reject()
{
    // Escape and the window's close button while sending stop the sending.
    if (m_thread)
        CancelButtonClick();
    else
        QDialog::reject();
}

} // namespace mantaro
