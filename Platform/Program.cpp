#include "Platform/Program.h"

#include "Platform/Core/Assert.h"
#include "Platform/DialogService.h"
#include "Platform/Core/TempArea.h"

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

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

Application::Application(int& argc, char** argv, const QString& applicationName) : QApplication(argc, argv)
{
    setOrganizationName(QStringLiteral("Vorlane"));
    setApplicationName(applicationName);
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
        case SingleInstance::Role::First:
            break;
        }
        connect(m_instance, &SingleInstance::activateRequested, this, [this] {
            if (m_window)
                raiseWindow(m_window);
        });
    }
    quitOnTerminationSignals();
    if (TempArea::dir().empty())
        std::fprintf(stderr, "%s: cannot make the temporary folder\n", qPrintable(program));
}

ProgramSession::~ProgramSession()
{
    if (m_primary)
        TempArea::remove();
}

void ProgramSession::setMainWindow(QWidget* window) { m_window = window; }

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
        // A modal box may be open, even before the main loop runs: end every
        // running loop now, and any later one, until main() has left its loop.
        QCoreApplication::exit(0);
        auto* again = new QTimer(qApp);
        QObject::connect(again, &QTimer::timeout, [] { QCoreApplication::exit(0); });
        again->start(50);
    });
    struct sigaction sa{};
    sa.sa_handler = &onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

} // namespace platform
