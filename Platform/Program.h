#pragma once
// What every program of the suite does around its main window.

#include <QApplication>
#include <QObject>
#include <QPointer>

#include "Platform/SingleInstance.h"

class QSocketNotifier;

namespace platform {

// The application object: names the organisation and the program, and
// reports an exception that reaches the event loop in an error box instead
// of ending the program.
class Application : public QApplication {
public:
    Application(int& argc, char** argv, const QString& applicationName);
    bool notify(QObject* receiver, QEvent* event) override;
};

// From start to close-down of a program: failed assertions ask through the
// dialogs service; one instance per user when asked (a later start brings
// the running one to the front and ends); the private temporary folder is
// made at start and removed at close-down; SIGTERM, SIGINT and SIGHUP close
// the program normally. Make it after the application object.
class ProgramSession : public QObject {
    Q_OBJECT
public:
    // `program` is the executable's name ("mantaro").
    explicit ProgramSession(const QString& program, bool singleInstance = true, QObject* parent = nullptr);
    ~ProgramSession() override; // removes the temporary folder

    // False: another instance runs; leave main() at once with exitCode().
    bool isPrimary() const { return m_primary; }
    int exitCode() const { return m_exitCode; }

    // The window raised when a later start asks.
    void setMainWindow(QWidget* window);
    SingleInstance* instance() { return m_instance; }

private:
    SingleInstance* m_instance = nullptr;
    QPointer<QWidget> m_window;
    bool m_primary = true;
    int m_exitCode = 0;
};

// Restores a minimised window and brings it, and its open modal dialog, to the front.
void raiseWindow(QWidget* window);

// SIGTERM, SIGINT and SIGHUP close the program as its Exit command does: an
// open dialog is cancelled, then the main window (the session's, else every
// visible top-level window) is closed, so it writes its settings, and the
// event loop ends with code 0. Needs the application object.
void quitOnTerminationSignals();

// True once such a signal arrived: a window closing then asks no question
// (nobody is there to answer it).
bool closingBySignal();

} // namespace platform
