#pragma once
// Everything that asks the user or reaches outside the program: message
// boxes, file, folder and colour choice, beeps and sounds, starting other
// programs, opening web addresses and running modal forms. Windows reach it
// through dialogs(), so tests can put a scripted double in its place.

#include <QColor>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QWidget;

namespace platform {

enum class MessageIcon { None, Information, Warning, Error, Question };
// YesNoToAll: Yes, Yes to All, No, No to All (one question for many files).
enum class MessageButtons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore, YesNoToAll };
enum class MessageResult { None, OK, Cancel, Yes, No, Retry, Abort, Ignore, YesToAll, NoToAll };

struct MessageBoxRequest {
    QString text;
    QString caption; // empty: "Error", as the system's default caption
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::OK;
    MessageResult defaultButton = MessageResult::None; // None: the first button
    QWidget* parent = nullptr;
};

struct FileDialogRequest {
    QWidget* parent = nullptr;
    QString caption;
    // "Description|*.a|Other|*.b;*.c" pairs, or a filter in Qt's own form.
    QString filter;
    int filterIndex = 0; // 0-based
    QString initialDir;
    QString fileName;              // proposed file
    QString defaultSuffix;         // without the dot, added when the user typed none
    bool multiSelect = false;      // open only
    bool confirmOverwrite = false; // save only; most callers ask themselves
};

// How a started program ended when it ended within its first moments with
// an error: an exit status other than 0, or a signal.
struct EarlyEnd {
    bool signalled = false;
    int code = 0; // the exit status, or the signal's number
    // "with exit code 1", "by signal 11 (Segmentation fault)".
    QString describe() const;
};
// Runs in the user-interface thread, once, when a program ends that way.
using EarlyEndHandler = std::function<void(const EarlyEnd&)>;

struct FileDialogResult {
    QStringList files; // empty when the dialog was cancelled
    int filterIndex = 0;
    bool accepted() const { return !files.isEmpty(); }
    QString file() const { return files.value(0); }
};

class DialogService {
public:
    virtual ~DialogService() = default;

    virtual MessageResult messageBox(const MessageBoxRequest& request) = 0;
    virtual FileDialogResult openFile(const FileDialogRequest& request) = 0;
    virtual FileDialogResult saveFile(const FileDialogRequest& request) = 0;
    // Empty when cancelled.
    virtual QString chooseFolder(QWidget* parent, const QString& caption, const QString& initialDir) = 0;
    // std::nullopt when cancelled.
    virtual std::optional<QColor> chooseColour(QWidget* parent, const QColor& initial, const QString& caption = {}) = 0;
    virtual void beep() = 0;
    // Plays a WAV file without waiting; false when the file cannot be played.
    virtual bool playSound(const QString& file) = 0;
    // Starts `program` with exactly these arguments (no shell); true when it
    // started. A program that started but ends at once with an error (it
    // found no display, a library or its file) is told to `endedAtOnce`.
    virtual bool startProgram(const QString& program, const QStringList& arguments, const QString& workingDir = {},
        EarlyEndHandler endedAtOnce = {}) = 0;
    // Hands a web address or a local file to the desktop; a desktop opener
    // that gives up at once (no program for it) is told to `endedAtOnce`.
    virtual bool openUrl(const QUrl& url, EarlyEndHandler endedAtOnce = {}) = 0;
    // Shows `dialog` modally and returns its result code.
    virtual int runModal(QDialog& dialog) = 0;

    MessageResult message(const QString& text, const QString& caption, MessageIcon icon = MessageIcon::None,
        MessageButtons buttons = MessageButtons::OK, MessageResult defaultButton = MessageResult::None,
        QWidget* parent = nullptr);
    // Opens a file with the desktop's program for it (the shell's "open").
    bool openFileWithDesktop(const QString& path, EarlyEndHandler endedAtOnce = {});
};

// The service in use; the Qt one unless another was set.
DialogService& dialogs();
// Puts `service` in place (not owned; nullptr restores the Qt one). Returns the previous one.
DialogService* setDialogService(DialogService* service);

// Makes failed assertions ask through dialogs() (Abort, Retry, Ignore).
void installAssertionDialog();

// "A (*.a)|*.a|B|*.b;*.c" -> "A (*.a);;B (*.b *.c)"; a filter without "|" is kept.
QString toQtFilter(const QString& filter);

const char* toString(MessageResult result);
const char* toString(MessageIcon icon);
const char* toString(MessageButtons buttons);

// The real dialogs.
class QtDialogService : public DialogService {
public:
    QtDialogService();
    ~QtDialogService() override;
    MessageResult messageBox(const MessageBoxRequest& request) override;
    FileDialogResult openFile(const FileDialogRequest& request) override;
    FileDialogResult saveFile(const FileDialogRequest& request) override;
    QString chooseFolder(QWidget* parent, const QString& caption, const QString& initialDir) override;
    std::optional<QColor> chooseColour(QWidget* parent, const QColor& initial, const QString& caption = {}) override;
    void beep() override;
    bool playSound(const QString& file) override;
    bool startProgram(const QString& program, const QStringList& arguments, const QString& workingDir = {},
        EarlyEndHandler endedAtOnce = {}) override;
    bool openUrl(const QUrl& url, EarlyEndHandler endedAtOnce = {}) override;
    int runModal(QDialog& dialog) override;

    // How long a started program is watched for an early end.
    static int earlyEndWindowMs() { return s_earlyEndWindowMs; }
    static void setEarlyEndWindowMs(int ms) { s_earlyEndWindowMs = ms; }
    // Started programs whose early end is still listened for.
    static int earlyEndWatches() { return s_earlyEndWatches; }

private:
    static inline int s_earlyEndWindowMs = 3000;
    static inline int s_earlyEndWatches = 0;
    FileDialogResult runFileDialog(const FileDialogRequest& request, bool save);
    struct Sound;
    std::unique_ptr<Sound> m_sound;
};

} // namespace platform
