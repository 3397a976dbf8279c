#pragma once
// A dialogs service for tests. Calls that need the user's answer (message
// boxes, file, folder and colour choice, modal forms) are answered from a
// queue of expected calls, in order; every call is recorded. A call that was
// not expected fails the running test and gets a safe answer (Cancel, No,
// nothing chosen), so code under test never blocks. Beeps, sounds, started
// programs and opened addresses are only recorded unless one was queued.
//
// Installing it (the constructor) also makes failed assertions throw.

#include "Platform/DialogService.h"

#include <QDialog>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace testsupport {

enum class DialogKind {
    MessageBox,
    OpenFile,
    SaveFile,
    ChooseFolder,
    ChooseColour,
    Beep,
    PlaySound,
    StartProgram,
    OpenUrl,
    RunModal
};
const char* toString(DialogKind kind);

// Matches any text, one exact text, or texts that contain a part.
class TextMatch {
public:
    TextMatch() = default;
    TextMatch(const QString& exact) : m_text(exact) {}
    TextMatch(const char* exact) : m_text(QString::fromUtf8(exact)) {}
    static TextMatch contains(const QString& part);
    bool matches(const QString& text) const;
    QString describe() const;

private:
    std::optional<QString> m_text;
    bool m_partial = false;
};

struct DialogCall {
    DialogKind kind = DialogKind::MessageBox;
    QString caption;
    // Message text; the folder or colour dialog's initial folder or colour
    // name; the program or address; the modal form's object name.
    QString text;
    platform::MessageIcon icon = platform::MessageIcon::None;
    platform::MessageButtons buttons = platform::MessageButtons::OK;
    platform::MessageResult defaultButton = platform::MessageResult::None;
    QStringList arguments;              // started program's arguments
    bool watched = false;               // a started program's or opener's early end was asked for
    platform::FileDialogRequest file{}; // open and save dialogs
};

class ScriptedDialogs : public platform::DialogService {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override; // puts the previous service back; fails the test for expectations never met

    ScriptedDialogs& expectMessage(platform::MessageResult answer, TextMatch caption = {}, TextMatch text = {});
    ScriptedDialogs& expectOpenFile(QStringList files, TextMatch caption = {});
    ScriptedDialogs& expectSaveFile(QString file, TextMatch caption = {});
    ScriptedDialogs& expectFolder(QString folder, TextMatch caption = {});
    ScriptedDialogs& expectColour(std::optional<QColor> colour);
    // `fill` may set the form's fields before it "closes" with `result`.
    ScriptedDialogs& expectModal(int result, std::function<void(QDialog&)> fill = {}, TextMatch objectName = {});
    // `endsAtOnce`: the program (or the address's opener) starts and then
    // ends at once so; the caller's handler hears it from the event loop.
    ScriptedDialogs& expectStartProgram(
        bool started, TextMatch program = {}, std::optional<platform::EarlyEnd> endsAtOnce = {});
    ScriptedDialogs& expectOpenUrl(bool opened, TextMatch url = {}, std::optional<platform::EarlyEnd> endsAtOnce = {});

    // Answers of the unscripted, recorded-only calls.
    void setStartProgramResult(bool started) { m_startResult = started; }
    void setOpenUrlResult(bool opened) { m_urlResult = opened; }

    const std::vector<DialogCall>& calls() const { return m_calls; }
    std::vector<DialogCall> callsOf(DialogKind kind) const;
    std::size_t pending() const { return m_queue.size(); }

    platform::MessageResult messageBox(const platform::MessageBoxRequest& request) override;
    platform::FileDialogResult openFile(const platform::FileDialogRequest& request) override;
    platform::FileDialogResult saveFile(const platform::FileDialogRequest& request) override;
    QString chooseFolder(QWidget* parent, const QString& caption, const QString& initialDir) override;
    std::optional<QColor> chooseColour(QWidget* parent, const QColor& initial, const QString& caption = {}) override;
    void beep() override;
    bool playSound(const QString& file) override;
    bool startProgram(const QString& program, const QStringList& arguments, const QString& workingDir = {},
        platform::EarlyEndHandler endedAtOnce = {}) override;
    bool openUrl(const QUrl& url, platform::EarlyEndHandler endedAtOnce = {}) override;
    int runModal(QDialog& dialog) override;

private:
    struct Expectation {
        DialogKind kind = DialogKind::MessageBox;
        TextMatch caption;
        TextMatch text;
        platform::MessageResult button = platform::MessageResult::None;
        QStringList files;
        std::optional<QColor> colour;
        int result = 0;
        bool ok = false;
        std::function<void(QDialog&)> fill;
        std::optional<platform::EarlyEnd> end;
    };
    // The front expectation when it fits `call`; reports and answers nullopt otherwise.
    std::optional<Expectation> take(const DialogCall& call, bool mustBeExpected);
    platform::FileDialogResult fileDialog(DialogKind kind, const platform::FileDialogRequest& request);
    static Expectation expectation(DialogKind kind, TextMatch caption, TextMatch text);
    ScriptedDialogs& queue(Expectation e);

    std::deque<Expectation> m_queue;
    std::vector<DialogCall> m_calls;
    platform::DialogService* m_previous = nullptr;
    bool m_previousThrow = false;
    bool m_startResult = true;
    bool m_urlResult = true;
};

} // namespace testsupport
