#include "Platform/Program.h"
#include "Platform/Core/Termination.h"

#include "Platform/Core/AtomicFile.h"

#include "Platform/Core/Assert.h"
#include "Platform/DialogService.h"
#include "Platform/Core/TempArea.h"

#include <QDialog>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

int g_signalPipe[2] = {-1, -1};
bool g_closingBySignal = false;
QPointer<QWidget> g_mainWindow;

void onTerminationSignal(int)
{
    requestTermination();
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
}

// The windows a signal closes: the one the session names, else every
// visible top-level window that is not a dialog.
QList<QWidget*> mainWindows()
{
    if (g_mainWindow)
        return {g_mainWindow.data()};
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QDialog*>(w) && w->windowType() != Qt::Popup
            && w->windowType() != Qt::ToolTip)
            windows << w;
    return windows;
}

// With MANTARO_READY_FILE set, that file is written once the main window
// shows, so a script (or a test) that starts the program knows it is up.
void announceReadiness()
{
    const QString path = qEnvironmentVariable("MANTARO_READY_FILE");
    if (path.isEmpty())
        return;
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path] {
        // A program whose only window is a dialog (Pellum's) is up once that shows.
        bool up = g_mainWindow && g_mainWindow->isVisible();
        for (QWidget* w : QApplication::topLevelWidgets())
            up = up
                 || (!g_mainWindow && w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip);
        if (!up)
            return;
        // Stopped now: deleteLater waits for the loop the check first ran in
        // (before the main loop starts, or a dialog's), and every round until
        // then would write the file again, emptying it for a moment each time.
        poll->stop();
        poll->deleteLater();
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray::number(QCoreApplication::applicationPid()));
    });
    poll->start(20);
}

} // namespace

bool closingBySignal()
{
    return g_closingBySignal;
}

Application::Application(int& argc, char** argv, const QString& applicationName) : QApplication(argc, argv)
{
    setOrganizationName(QStringLiteral("Vorlane"));
    setApplicationName(applicationName);
    // A save in place that a kill or a crash cut off is finished before any
    // window reads the file.
    finishInterruptedWrites();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const AssertionFailure& e) {
        // The user already saw it and chose to end the operation.
        std::fprintf(stderr, "operation ended by assertion: %s\n", e.what());
    } catch (const std::exception& e) {
        dialogs().message(QString::fromLocal8Bit(e.what()), applicationName(), MessageIcon::Error);
    } catch (...) {
        dialogs().message(QStringLiteral("Unknown error"), applicationName(), MessageIcon::Error);
    }
    return false;
}

ProgramSession::ProgramSession(const QString& program, bool singleInstance, QObject* parent) : QObject(parent)
{
    installAssertionDialog();
    if (singleInstance) {
        m_instance = new SingleInstance(program, this);
        switch (m_instance->start()) {
        case SingleInstance::Role::Second:
            m_primary = false;
            if (!m_instance->activated()) {
                std::fprintf(stderr, "%s: another instance holds the lock but did not answer\n", qPrintable(program));
                m_exitCode = 1;
            }
            return;
        case SingleInstance::Role::Unguarded:
            std::fprintf(stderr, "%s: running without the single-instance guard\n", qPrintable(program));
            break;
        case SingleInstance::Role::First: break;
        }
        connect(m_instance, &SingleInstance::activateRequested, this, [this] {
            if (m_window)
                raiseWindow(m_window);
        });
    }
    quitOnTerminationSignals();
    announceReadiness();
    if (TempArea::dir().empty())
        std::fprintf(stderr, "%s: cannot make the temporary folder\n", qPrintable(program));
}

ProgramSession::~ProgramSession()
{
    if (m_primary)
        TempArea::remove();
}

void ProgramSession::setMainWindow(QWidget* window)
{
    m_window = window;
    g_mainWindow = window;
}

void raiseWindow(QWidget* window)
{
    if (!window)
        return;
    // Restored as it was before it was minimised: maximised stays maximised.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window) {
        modal->raise();
        modal->activateWindow();
    }
}

void quitOnTerminationSignals()
{
    if (g_signalPipe[0] >= 0 || !qApp)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        g_signalPipe[0] = g_signalPipe[1] = -1;
        return;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte = 0;
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &byte, 1);
        if (g_closingBySignal)
            return;
        g_closingBySignal = true;
        // Closed as by the program's own Exit command, once no modal window
        // is open: a dialog is cancelled first and its loop unwinds before
        // the main window closes, then the main loop ends. A window that
        // refuses to close still lets the program end.
        auto* step = new QTimer(qApp);
        QObject::connect(
            step, &QTimer::timeout, step, [step, tries = 0, closed = QList<QPointer<QWidget>>()]() mutable {
                step->setInterval(50);
                if (QWidget* modal = QApplication::activeModalWidget()) {
                    // One that will not be cancelled has its loop ended.
                    if (++tries > 40)
                        QCoreApplication::exit(0);
                    else if (auto* dialog = qobject_cast<QDialog*>(modal))
                        dialog->reject();
                    else
                        modal->close();
                    return;
                }
                // Each window once: one that refused stays open.
                for (QWidget* window : mainWindows()) {
                    if (!closed.contains(window)) {
                        closed << window;
                        window->close();
                    }
                }
                QCoreApplication::exit(0);
            });
        step->start(0);
    });
    struct sigaction sa {};
    sa.sa_handler = &onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

} // namespace platform
