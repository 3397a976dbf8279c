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
#include <QSocketNotifier>
#include <QSoundEffect>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <vector>

#include <cerrno>
#include <cstring>
#include <ctime>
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

DialogService* setDialogService(DialogService* service)
{
    return g_service.exchange(service);
}

void installAssertionDialog()
{
    setAssertionHandler(&askAboutAssertion);
}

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

bool DialogService::openFileWithDesktop(const QString& path, EarlyEndHandler endedAtOnce)
{
    return openUrl(QUrl::fromLocalFile(path), std::move(endedAtOnce));
}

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

FileDialogResult QtDialogService::openFile(const FileDialogRequest& request)
{
    return runFileDialog(request, false);
}

FileDialogResult QtDialogService::saveFile(const FileDialogRequest& request)
{
    return runFileDialog(request, true);
}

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

void QtDialogService::beep()
{
    QApplication::beep();
}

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

namespace {

// What the watcher of a started program sends its parent.
struct StartReport {
    int signalled = 0;
    int code = 0;
};

void readFully(int fd, void* data, std::size_t size, ssize_t& got)
{
    do {
        got = ::read(fd, data, size);
    } while (got < 0 && errno == EINTR);
}

void reap(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
}

// Between fork and exec only async-signal-safe calls are made: the parent
// has other threads whose locks the child would inherit held.
[[noreturn]] void runWatcher(char* const* argv, const QByteArray& dir, int execReport, int endReport, int windowMs)
{
    ::setsid();
    const pid_t program = ::fork();
    if (program == 0) {
        ::close(endReport);
        if (!dir.isEmpty() && ::chdir(dir.constData()) != 0) {
            const int e = errno;
            (void)!::write(execReport, &e, sizeof e);
            ::_exit(127);
        }
        ::execv(argv[0], argv);
        const int e = errno;
        (void)!::write(execReport, &e, sizeof e);
        ::_exit(127);
    }
    if (program < 0) {
        const int e = errno;
        (void)!::write(execReport, &e, sizeof e);
        ::_exit(1);
    }
    // The parent's read of `execReport` ends when the program has run
    // (the descriptor closes on exec) or failed to: only the program holds it now.
    ::close(execReport);
    // The program outlives this watcher (it is adopted by init, nothing is
    // left to reap); an end within the window is sent to the parent.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long deadline = now.tv_sec * 1000LL + now.tv_nsec / 1000000 + windowMs;
    while (windowMs > 0) {
        int status = 0;
        const pid_t ended = ::waitpid(program, &status, WNOHANG);
        if (ended == program) {
            StartReport report;
            if (WIFSIGNALED(status)) {
                report.signalled = 1;
                report.code = WTERMSIG(status);
            } else {
                report.code = WEXITSTATUS(status);
            }
            (void)!::write(endReport, &report, sizeof report);
            break;
        }
        if (ended < 0 && errno != EINTR)
            break;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec * 1000LL + now.tv_nsec / 1000000 >= deadline)
            break;
        const timespec slice{0, 10 * 1000 * 1000};
        ::nanosleep(&slice, nullptr);
    }
    ::_exit(0);
}

} // namespace

QString EarlyEnd::describe() const
{
    if (signalled) {
        const char* name = ::strsignal(code);
        return name ? QStringLiteral("by signal %1 (%2)").arg(code).arg(QString::fromLocal8Bit(name))
                    : QStringLiteral("by signal %1").arg(code);
    }
    return QStringLiteral("with exit code %1").arg(code);
}

bool QtDialogService::startProgram(
    const QString& program, const QStringList& arguments, const QString& workingDir, EarlyEndHandler endedAtOnce)
{
    if (program.isEmpty())
        return false;
    // QProcess would pass the arguments through Qt's conversion, which
    // loses the bytes of a file name that is not valid UTF-8: the arguments
    // go to the program as the names' own bytes. The program runs detached
    // (a grandchild, so nothing is left to reap); its parent, a watcher,
    // stays while the program's first moments are watched and says how it
    // ended if it ended then.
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
    // Without a handler, or without an event loop to hear the watcher, nobody listens.
    const int windowMs = endedAtOnce && QCoreApplication::instance() ? s_earlyEndWindowMs : 0;
    int execReport[2];
    int endReport[2];
    if (::pipe2(execReport, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(endReport, O_CLOEXEC) != 0) {
        ::close(execReport[0]);
        ::close(execReport[1]);
        return false;
    }
    const pid_t watcher = ::fork();
    if (watcher == 0) {
        ::close(execReport[0]);
        ::close(endReport[0]);
        runWatcher(argv.data(), dir, execReport[1], endReport[1], windowMs);
    }
    ::close(execReport[1]);
    ::close(endReport[1]);
    if (watcher < 0) {
        ::close(execReport[0]);
        ::close(endReport[0]);
        return false;
    }
    int failure = 0;
    ssize_t got = 0;
    readFully(execReport[0], &failure, sizeof failure, got);
    ::close(execReport[0]);
    if (got != 0 || windowMs == 0) {
        ::close(endReport[0]);
        reap(watcher);
        return got == 0;
    }
    // The watcher writes one report or nothing, then ends: reading it and
    // reaping the watcher never waits long once the descriptor is readable.
    auto* notifier = new QSocketNotifier(endReport[0], QSocketNotifier::Read, QCoreApplication::instance());
    ++s_earlyEndWatches;
    QObject::connect(
        notifier, &QSocketNotifier::activated, notifier, [notifier, watcher, handler = std::move(endedAtOnce)] {
            notifier->setEnabled(false);
            const int fd = static_cast<int>(notifier->socket());
            StartReport report;
            ssize_t n = 0;
            readFully(fd, &report, sizeof report, n);
            ::close(fd);
            reap(watcher);
            notifier->deleteLater();
            --s_earlyEndWatches;
            if (n == static_cast<ssize_t>(sizeof report) && (report.signalled || report.code != 0))
                handler(EarlyEnd{report.signalled != 0, report.code});
        });
    return true;
}

bool QtDialogService::openUrl(const QUrl& url, EarlyEndHandler endedAtOnce)
{
    if (!url.isValid())
        return false;
    // The desktop's opener, started as any program is, tells whether it
    // found a program for the address: it ends at once with an error when
    // none is there.
    if (endedAtOnce) {
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (!opener.isEmpty())
            return startProgram(opener, {url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)}, {},
                std::move(endedAtOnce));
    }
    return QDesktopServices::openUrl(url);
}

int QtDialogService::runModal(QDialog& dialog)
{
    clearTheWay();
    return dialog.exec();
}

} // namespace platform
