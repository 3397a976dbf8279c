#include "Platform/DialogService.h"

#include "Platform/Core/Assert.h"
#include "Platform/FileNames.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSoundEffect>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<DialogService*> g_service{nullptr};

QtDialogService& qtService()
{
    static QtDialogService service;
    return service;
}

QMessageBox::StandardButton toStandard(MessageResult r)
{
    switch (r) {
    case MessageResult::OK: return QMessageBox::Ok;
    case MessageResult::Cancel: return QMessageBox::Cancel;
    case MessageResult::Yes: return QMessageBox::Yes;
    case MessageResult::No: return QMessageBox::No;
    case MessageResult::Retry: return QMessageBox::Retry;
    case MessageResult::Abort: return QMessageBox::Abort;
    case MessageResult::Ignore: return QMessageBox::Ignore;
    case MessageResult::YesToAll: return QMessageBox::YesToAll;
    case MessageResult::NoToAll: return QMessageBox::NoToAll;
    case MessageResult::None: break;
    }
    return QMessageBox::NoButton;
}

QList<MessageResult> buttonsOf(MessageButtons b)
{
    switch (b) {
    case MessageButtons::OK: return {MessageResult::OK};
    case MessageButtons::OKCancel: return {MessageResult::OK, MessageResult::Cancel};
    case MessageButtons::YesNo: return {MessageResult::Yes, MessageResult::No};
    case MessageButtons::YesNoCancel: return {MessageResult::Yes, MessageResult::No, MessageResult::Cancel};
    case MessageButtons::RetryCancel: return {MessageResult::Retry, MessageResult::Cancel};
    case MessageButtons::AbortRetryIgnore: return {MessageResult::Abort, MessageResult::Retry, MessageResult::Ignore};
    case MessageButtons::YesNoToAll:
        return {MessageResult::Yes, MessageResult::YesToAll, MessageResult::No, MessageResult::NoToAll};
    }
    return {MessageResult::OK};
}

AssertionChoice askAboutAssertion(const std::string& message)
{
    // A box can only be shown by the user-interface thread; elsewhere the
    // operation is ended, as "Abort" would.
    if (!qApp || QThread::currentThread() != qApp->thread()) {
        qCritical("Assertion failed: %s", message.c_str());
        return AssertionChoice::Terminate;
    }
    MessageBoxRequest r;
    r.caption = QStringLiteral("Assertion failed");
    r.text = QString::fromStdString(message)
        + QStringLiteral("\n\nAbort ends the operation, Retry breaks into the debugger, Ignore carries on.");
    r.icon = MessageIcon::Error;
    r.buttons = MessageButtons::AbortRetryIgnore;
    r.defaultButton = MessageResult::Abort;
    switch (dialogs().messageBox(r)) {
    case MessageResult::Retry: return AssertionChoice::Break;
    case MessageResult::Ignore: return AssertionChoice::Continue;
    default: return AssertionChoice::Terminate;
    }
}

// A start-up picture stays on top of every window: a question shown while
// it is up would open behind it, and the program would look frozen.
void clearTheWay()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::SplashScreen)
            w->hide();
}

} // namespace

DialogService& dialogs()
{
    DialogService* s = g_service.load();
    return s ? *s : qtService();
}

DialogService* setDialogService(DialogService* service) { return g_service.exchange(service); }

void installAssertionDialog() { setAssertionHandler(&askAboutAssertion); }

MessageResult DialogService::message(const QString& text, const QString& caption, MessageIcon icon,
                                     MessageButtons buttons, MessageResult defaultButton, QWidget* parent)
{
    MessageBoxRequest r;
    r.text = text;
    r.caption = caption;
    r.icon = icon;
    r.buttons = buttons;
    r.defaultButton = defaultButton;
    r.parent = parent;
    return messageBox(r);
}

bool DialogService::openFileWithDesktop(const QString& path) { return openUrl(QUrl::fromLocalFile(path)); }

QString toQtFilter(const QString& filter)
{
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    static const QRegularExpression trailingMasks(QStringLiteral("\\s*\\([^()]*\\*[^()]*\\)\\s*$"));
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QStringList masks;
        for (const QString& m : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!m.trimmed().isEmpty())
                masks << m.trimmed();
        if (masks.isEmpty())
            masks << QStringLiteral("*");
        // The description often repeats the masks: Qt shows them once.
        description.remove(trailingMasks);
        out << description + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

const char* toString(MessageResult result)
{
    switch (result) {
    case MessageResult::None: return "None";
    case MessageResult::OK: return "OK";
    case MessageResult::Cancel: return "Cancel";
    case MessageResult::Yes: return "Yes";
    case MessageResult::No: return "No";
    case MessageResult::Retry: return "Retry";
    case MessageResult::Abort: return "Abort";
    case MessageResult::Ignore: return "Ignore";
    case MessageResult::YesToAll: return "YesToAll";
    case MessageResult::NoToAll: return "NoToAll";
    }
    return "?";
}

const char* toString(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::None: return "none";
    case MessageIcon::Information: return "information";
    case MessageIcon::Warning: return "warning";
    case MessageIcon::Error: return "error";
    case MessageIcon::Question: return "question";
    }
    return "?";
}

const char* toString(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::OK: return "OK";
    case MessageButtons::OKCancel: return "OKCancel";
    case MessageButtons::YesNo: return "YesNo";
    case MessageButtons::YesNoCancel: return "YesNoCancel";
    case MessageButtons::RetryCancel: return "RetryCancel";
    case MessageButtons::AbortRetryIgnore: return "AbortRetryIgnore";
    case MessageButtons::YesNoToAll: return "YesNoToAll";
    }
    return "?";
}

// ---------------------------------------------------------------------------

struct QtDialogService::Sound {
    QSoundEffect effect;
};

QtDialogService::QtDialogService() = default;
QtDialogService::~QtDialogService() = default;

MessageResult QtDialogService::messageBox(const MessageBoxRequest& request)
{
    clearTheWay();
    QMessageBox box(request.parent);
    // Texts name files by their bytes: a name that is not UTF-8 is shown as
    // the file list shows it, never with replacement marks.
    box.setWindowTitle(request.caption.isEmpty() ? QStringLiteral("Error") : displayFileName(request.caption));
    // Texts carry file paths and tags such as "<LastID>": never read them as HTML.
    box.setTextFormat(Qt::PlainText);
    box.setText(displayFileName(request.text));
    switch (request.icon) {
    case MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    const QList<MessageResult> buttons = buttonsOf(request.buttons);
    for (MessageResult b : buttons)
        box.addButton(toStandard(b));
    const MessageResult def = buttons.contains(request.defaultButton) ? request.defaultButton : buttons.front();
    box.setDefaultButton(toStandard(def));
    if (buttons.contains(MessageResult::Cancel))
        box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons.size() == 1)
        box.setEscapeButton(toStandard(buttons.front()));
    box.exec();
    const auto pressed = box.standardButton(box.clickedButton());
    for (MessageResult b : buttons)
        if (toStandard(b) == pressed)
            return b;
    if (buttons.contains(MessageResult::Cancel))
        return MessageResult::Cancel;
    return buttons.contains(MessageResult::No) ? MessageResult::No : MessageResult::None;
}

FileDialogResult QtDialogService::runFileDialog(const FileDialogRequest& request, bool save)
{
    clearTheWay();
    QFileDialog dialog(request.parent, displayFileName(request.caption), request.initialDir);
    const QStringList filters = toQtFilter(request.filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.value(request.filterIndex, filters.front()));
    }
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!request.confirmOverwrite)
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (!request.fileName.isEmpty())
        dialog.selectFile(displayFileName(request.fileName));
    FileDialogResult result;
    if (dialog.exec() == QDialog::Accepted) {
        result.files = dialog.selectedFiles();
        result.filterIndex = std::max<int>(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
    }
    return result;
}

FileDialogResult QtDialogService::openFile(const FileDialogRequest& request) { return runFileDialog(request, false); }

FileDialogResult QtDialogService::saveFile(const FileDialogRequest& request) { return runFileDialog(request, true); }

QString QtDialogService::chooseFolder(QWidget* parent, const QString& caption, const QString& initialDir)
{
    clearTheWay();
    return QFileDialog::getExistingDirectory(parent, caption, initialDir);
}

std::optional<QColor> QtDialogService::chooseColour(QWidget* parent, const QColor& initial, const QString& caption)
{
    clearTheWay();
    const QColor c = QColorDialog::getColor(initial, parent, caption);
    if (!c.isValid())
        return std::nullopt;
    return c;
}

void QtDialogService::beep() { QApplication::beep(); }

bool QtDialogService::playSound(const QString& file)
{
    if (!QFileInfo(file).isFile())
        return false;
    if (!m_sound)
        m_sound = std::make_unique<Sound>();
    // Without an audio device the effect stays silent, which is fine.
    m_sound->effect.stop();
    m_sound->effect.setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    m_sound->effect.play();
    return true;
}

bool QtDialogService::startProgram(const QString& program, const QStringList& arguments, const QString& workingDir)
{
    if (program.isEmpty())
        return false;
    // QProcess would pass the arguments through Qt's conversion, which
    // loses the bytes of a file name that is not valid UTF-8: the arguments
    // go to the program as the names' own bytes. The program runs detached
    // (a grandchild, so nothing is left to reap) and the answer is whether
    // it started.
    const QString resolved = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (resolved.isEmpty())
        return false;
    std::vector<QByteArray> words;
    words.push_back(encodeFileName(resolved));
    for (const QString& argument : arguments)
        words.push_back(encodeFileName(argument));
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const QByteArray dir = encodeFileName(workingDir);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            if (!dir.isEmpty() && ::chdir(dir.constData()) != 0) {
                const int e = errno;
                (void)!::write(report[1], &e, sizeof e);
                ::_exit(127);
            }
            ::execv(argv[0], argv.data());
            const int e = errno;
            (void)!::write(report[1], &e, sizeof e);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int failure = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

bool QtDialogService::openUrl(const QUrl& url) { return url.isValid() && QDesktopServices::openUrl(url); }

int QtDialogService::runModal(QDialog& dialog)
{
    clearTheWay();
    return dialog.exec();
}

} // namespace platform
