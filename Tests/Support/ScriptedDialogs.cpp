/*
 * Stands in for the program's dialog service and plays the user's part from a script. A test
 * queues answers through the expect methods, which can be chained. Each service call is then
 * packed into a DialogCall and passed to take(), which records it and hands over the front
 * expectation if kind, caption and text fit. The caller turns that expectation into its return
 * value, or falls back to a harmless or preset answer when there is none. Expectations still
 * queued when the object is destroyed are reported as test failures.
 */
#include "Tests/Support/ScriptedDialogs.h"

#include "Platform/Core/Assert.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace testsupport {

using platform::MessageButtons;
using platform::MessageResult;

const char* toString(DialogKind kind)
{
    switch (kind) {
    case DialogKind::MessageBox: return "message box";
    case DialogKind::OpenFile: return "open dialog";
    case DialogKind::SaveFile: return "save dialog";
    case DialogKind::ChooseFolder: return "folder dialog";
    case DialogKind::ChooseColour: return "colour dialog";
    case DialogKind::Beep: return "beep";
    case DialogKind::PlaySound: return "sound";
    case DialogKind::StartProgram: return "program start";
    case DialogKind::OpenUrl: return "opened address";
    case DialogKind::RunModal: return "modal form";
    }
    // Reached only for a value outside the enumeration, as each kind returns from the switch.
    return "?";
}

// An empty part matches every text, since every QString contains the empty string.
TextMatch TextMatch::contains(const QString& part)
{
    TextMatch m(part);
    m.m_partial = true;
    return m;
}

// No text set means a wildcard, while a set but empty exact text matches only an empty one. Both
// comparisons are case-sensitive.
bool TextMatch::matches(const QString& text) const
{
    if (!m_text)
        return true;
    return m_partial ? text.contains(*m_text) : text == *m_text;
}

QString TextMatch::describe() const
{
    if (!m_text)
        return QStringLiteral("anything");
    return (m_partial ? QStringLiteral("containing \"") : QStringLiteral("\"")) + *m_text + QLatin1Char('"');
}

namespace {

// Cancel or No where the box has them: the answer that changes nothing.
MessageResult safeAnswer(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::OK: return MessageResult::OK;
    case MessageButtons::OKCancel:
    case MessageButtons::YesNoCancel:
    case MessageButtons::RetryCancel: return MessageResult::Cancel;
    case MessageButtons::YesNo: return MessageResult::No;
    case MessageButtons::YesNoToAll: return MessageResult::No;
    // This box has neither Cancel nor No, so Abort is the answer.
    case MessageButtons::AbortRetryIgnore: return MessageResult::Abort;
    }
    return MessageResult::Cancel;
}

std::string describe(const DialogCall& c)
{
    QString s = QString::fromLatin1(toString(c.kind));
    // Icon and buttons are filled in for message boxes alone; for other kinds they would only show
    // the defaults.
    if (c.kind == DialogKind::MessageBox)
        s += QStringLiteral(" (%1 icon, %2)")
                 .arg(QLatin1String(platform::toString(c.icon)), QLatin1String(platform::toString(c.buttons)));
    // The two-argument arg() replaces both places in one pass, so a "%2" inside the caption is not
    // taken for a placeholder.
    s += QStringLiteral(" caption \"%1\" text \"%2\"").arg(c.caption, c.text);
    return s.toStdString();
}

} // namespace

// Keeps the service and the assertion mode it replaces, so that scripts can be nested as long as
// they are destroyed in reverse order.
ScriptedDialogs::ScriptedDialogs()
{
    m_previous = platform::setDialogService(this);
    m_previousThrow = platform::assertionsThrow();
    platform::setAssertionsThrow(true);
}

ScriptedDialogs::~ScriptedDialogs()
{
    platform::setDialogService(m_previous);
    platform::setAssertionsThrow(m_previousThrow);
    // ADD_FAILURE does not end the test, so every leftover is listed. One expectation that never
    // fits also holds back those behind it, and a single wrong call can therefore give several
    // reports.
    for (const Expectation& e : m_queue)
        ADD_FAILURE() << "expected " << toString(e.kind) << " (caption " << e.caption.describe().toStdString()
                      << ", text " << e.text.describe().toStdString() << ") never came";
}

// Returns copies in the order the calls came, so the result stays the same when further calls are
// recorded.
std::vector<DialogCall> ScriptedDialogs::callsOf(DialogKind kind) const
{
    std::vector<DialogCall> out;
    for (const DialogCall& c : m_calls)
        if (c.kind == kind)
            out.push_back(c);
    return out;
}

ScriptedDialogs::Expectation ScriptedDialogs::expectation(DialogKind kind, TextMatch caption, TextMatch text)
{
    Expectation e;
    e.kind = kind;
    e.caption = std::move(caption);
    e.text = std::move(text);
    return e;
}

// The order of queueing is the order in which the calls must come.
ScriptedDialogs& ScriptedDialogs::queue(Expectation e)
{
    m_queue.push_back(std::move(e));
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectMessage(MessageResult answer, TextMatch caption, TextMatch text)
{
    Expectation e = expectation(DialogKind::MessageBox, std::move(caption), std::move(text));
    e.button = answer;
    return queue(std::move(e));
}

// An empty list gives the caller what an unexpected call gives: no files.
ScriptedDialogs& ScriptedDialogs::expectOpenFile(QStringList files, TextMatch caption)
{
    Expectation e = expectation(DialogKind::OpenFile, std::move(caption), {});
    e.files = std::move(files);
    return queue(std::move(e));
}

ScriptedDialogs& ScriptedDialogs::expectSaveFile(QString file, TextMatch caption)
{
    Expectation e = expectation(DialogKind::SaveFile, std::move(caption), {});
    // An empty name leaves the list empty, so that the caller sees no choice rather than one file
    // without a name.
    if (!file.isEmpty())
        e.files << file;
    return queue(std::move(e));
}

// The folder travels as the first entry of `files`, where chooseFolder() picks it up.
ScriptedDialogs& ScriptedDialogs::expectFolder(QString folder, TextMatch caption)
{
    Expectation e = expectation(DialogKind::ChooseFolder, std::move(caption), {});
    if (!folder.isEmpty())
        e.files << folder;
    return queue(std::move(e));
}

ScriptedDialogs& ScriptedDialogs::expectColour(std::optional<QColor> colour)
{
    Expectation e = expectation(DialogKind::ChooseColour, {}, {});
    e.colour = colour;
    return queue(std::move(e));
}

// The object name goes into the text matcher because runModal() records it as the call's text.
ScriptedDialogs& ScriptedDialogs::expectModal(int result, std::function<void(QDialog&)> fill, TextMatch objectName)
{
    Expectation e = expectation(DialogKind::RunModal, {}, std::move(objectName));
    e.result = result;
    e.fill = std::move(fill);
    return queue(std::move(e));
}

// `endsAtOnce` has an effect only together with `started`.
ScriptedDialogs& ScriptedDialogs::expectStartProgram(
    bool started, TextMatch program, std::optional<platform::EarlyEnd> endsAtOnce)
{
    Expectation e = expectation(DialogKind::StartProgram, {}, std::move(program));
    e.ok = started;
    e.end = endsAtOnce;
    return queue(std::move(e));
}

ScriptedDialogs& ScriptedDialogs::expectOpenUrl(
    bool opened, TextMatch url, std::optional<platform::EarlyEnd> endsAtOnce)
{
    Expectation e = expectation(DialogKind::OpenUrl, {}, std::move(url));
    e.ok = opened;
    e.end = endsAtOnce;
    return queue(std::move(e));
}

// Only the front of the queue is looked at. If it awaits an open dialog and a message box comes,
// the box is reported and the open expectation stays for a later call; a beep in the same place is
// just recorded.
std::optional<ScriptedDialogs::Expectation> ScriptedDialogs::take(const DialogCall& call, bool mustBeExpected)
{
    m_calls.push_back(call);
    if (!m_queue.empty() && m_queue.front().kind == call.kind) {
        const Expectation& e = m_queue.front();
        if (e.caption.matches(call.caption) && e.text.matches(call.text)) {
            // Moved out before pop_front(), which destroys the element that `e` refers to.
            Expectation taken = std::move(m_queue.front());
            m_queue.pop_front();
            return taken;
        }
        // The kind fits but the words do not: the expectation stays at the front and can still be
        // met by a later call.
        if (mustBeExpected) {
            ADD_FAILURE() << "unexpected " << describe(call) << "; expected caption "
                          << e.caption.describe().toStdString() << ", text " << e.text.describe().toStdString();
        }
        return std::nullopt;
    }
    if (mustBeExpected) {
        ADD_FAILURE() << "unexpected " << describe(call)
                      << (m_queue.empty() ? std::string("; nothing more was expected")
                                          : std::string("; expected a ") + toString(m_queue.front().kind));
    }
    return std::nullopt;
}

MessageResult ScriptedDialogs::messageBox(const platform::MessageBoxRequest& request)
{
    DialogCall call;
    call.kind = DialogKind::MessageBox;
    call.caption = request.caption;
    call.text = request.text;
    call.icon = request.icon;
    call.buttons = request.buttons;
    call.defaultButton = request.defaultButton;
    if (auto e = take(call, true))
        return e->button;
    return safeAnswer(request.buttons);
}

// The initial folder is recorded but not matched, since expectations for files set only the
// caption.
platform::FileDialogResult ScriptedDialogs::fileDialog(DialogKind kind, const platform::FileDialogRequest& request)
{
    DialogCall call;
    call.kind = kind;
    call.caption = request.caption;
    call.text = request.initialDir;
    call.file = request;
    platform::FileDialogResult r;
    if (auto e = take(call, true))
        r.files = e->files;
    // The caller's own filter comes back, whether or not a file was chosen.
    r.filterIndex = request.filterIndex;
    return r;
}

platform::FileDialogResult ScriptedDialogs::openFile(const platform::FileDialogRequest& request)
{
    return fileDialog(DialogKind::OpenFile, request);
}

platform::FileDialogResult ScriptedDialogs::saveFile(const platform::FileDialogRequest& request)
{
    return fileDialog(DialogKind::SaveFile, request);
}

QString ScriptedDialogs::chooseFolder(QWidget*, const QString& caption, const QString& initialDir)
{
    DialogCall call;
    call.kind = DialogKind::ChooseFolder;
    call.caption = caption;
    call.text = initialDir;
    // value(0) gives an empty string for an empty list, the same as no folder chosen.
    if (auto e = take(call, true))
        return e->files.value(0);
    return {};
}

std::optional<QColor> ScriptedDialogs::chooseColour(QWidget*, const QColor& initial, const QString& caption)
{
    DialogCall call;
    call.kind = DialogKind::ChooseColour;
    call.caption = caption;
    // QColor::name() gives the "#rrggbb" form, without the alpha value.
    call.text = initial.name();
    if (auto e = take(call, true))
        return e->colour;
    return std::nullopt;
}

void ScriptedDialogs::beep()
{
    DialogCall call;
    call.kind = DialogKind::Beep;
    take(call, false);
}

bool ScriptedDialogs::playSound(const QString& file)
{
    DialogCall call;
    call.kind = DialogKind::PlaySound;
    call.text = file;
    take(call, false);
    return true;
}

namespace {

// As the real service does: the end is heard later, from the event loop.
void endLater(const std::optional<platform::EarlyEnd>& end, platform::EarlyEndHandler handler)
{
    // A zero timer fires once control is back in the event loop, so the caller has its return
    // value before the handler runs. The end is copied into the lambda because the expectation it
    // comes from is gone by then.
    if (end && handler)
        QTimer::singleShot(
            0, QCoreApplication::instance(), [end = *end, handler = std::move(handler)] { handler(end); });
}

} // namespace

bool ScriptedDialogs::startProgram(const QString& program, const QStringList& arguments, const QString& workingDir,
    platform::EarlyEndHandler endedAtOnce)
{
    DialogCall call;
    call.kind = DialogKind::StartProgram;
    call.text = program;
    call.arguments = arguments;
    // The working folder takes the caption's place in the record; expectStartProgram() does not
    // match on it.
    call.caption = workingDir;
    // Noted before the handler is moved away below.
    call.watched = static_cast<bool>(endedAtOnce);
    if (auto e = take(call, false)) {
        if (e->ok)
            endLater(e->end, std::move(endedAtOnce));
        return e->ok;
    }
    return m_startResult;
}

bool ScriptedDialogs::openUrl(const QUrl& url, platform::EarlyEndHandler endedAtOnce)
{
    DialogCall call;
    call.kind = DialogKind::OpenUrl;
    call.text = url.toString();
    call.watched = static_cast<bool>(endedAtOnce);
    if (auto e = take(call, false)) {
        if (e->ok)
            endLater(e->end, std::move(endedAtOnce));
        return e->ok;
    }
    return m_urlResult;
}

int ScriptedDialogs::runModal(QDialog& dialog)
{
    DialogCall call;
    call.kind = DialogKind::RunModal;
    call.caption = dialog.windowTitle();
    call.text = dialog.objectName();
    auto e = take(call, true);
    if (!e)
        return QDialog::Rejected;
    if (e->fill)
        e->fill(dialog);
    // Set after `fill`, so the scripted result wins over one that `fill` left in the form. The
    // form is never shown, and setResult() sends no accepted or rejected signal.
    dialog.setResult(e->result);
    return e->result;
}

} // namespace testsupport
