/*
 * Runs Test Movie as a chain of timed steps rather than one blocking call. TestMovie settles the
 * target file, writes it into the script's marker line, saves, and looks for the authoring window;
 * from there matchOrReopen and the two wait methods hand over to each other until endTestMovie
 * closes the run. The steps share TargetFile, AuthoringDocument and AuthoringWindowHandle, and
 * FindAuthoringWindow refreshes the last two at each look. Once m_testMovieRunning is set, each
 * way out must pass through endTestMovie, or the document stays disabled.
 */
#include "Src/Kelvo/TestMovie.h"

#include "Platform/DialogService.h"
#include "Src/Kelvo/ASDocumentWindow.h"
#include "Src/Kelvo/Constants.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <Qsci/qsciscintilla.h>

namespace kelvo {

namespace {

QString marker()
{
    return QString::fromLatin1(TARGET_FILE_MARKER.data(), qsizetype(TARGET_FILE_MARKER.size()));
}

// Blanks and control characters off both ends.
QString trimmedPath(QString text)
{
    // Unlike QString::trimmed(), this also takes off control characters such as NUL and DEL, and
    // it leaves a no-break space in place.
    auto isTrim = [](QChar c) { return c.unicode() <= 0x20 || c.unicode() == 0x7F; };
    while (!text.isEmpty() && isTrim(text.back()))
        text.chop(1);
    qsizetype start = 0;
    while (start < text.size() && isTrim(text[start]))
        ++start;
    return text.mid(start);
}

const char* const UNABLE_TO_EXPORT = "Kelvo was unable to export the file!";

} // namespace

bool DesktopAuthoringHost::openDocument(const QString& path)
{
    // The path is made absolute first, because a relative one would give a URL that means nothing
    // outside this process.
    return platform::dialogs().openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

int targetMarkerLine(const QStringList& lines)
{
    const int count = std::min(TARGET_MARKER_LINES, int(lines.size()));
    for (int k = 0; k < count; ++k)
        if (lines[k].contains(marker()))
            return k;
    return -1;
}

QString targetFileIn(const QStringList& lines)
{
    const int k = targetMarkerLine(lines);
    if (k < 0)
        return {};
    const QString& line = lines[k];
    // All that follows the marker up to the line's end is the path, inner blanks included. A
    // marker with nothing behind it gives an empty path, the same answer as no marker.
    return trimmedPath(line.mid(line.indexOf(marker()) + marker().size()));
}

QString rewrittenMarkerLine(const QString& line, const QString& path)
{
    const qsizetype at = line.indexOf(marker());
    const QString before = at < 0 ? QString() : line.left(at);
    // Whatever followed the marker is dropped. A line without the marker gives the marker and path
    // alone.
    return before + marker() + QLatin1Char(' ') + path;
}

QString documentNameFromTitle(const QString& title)
{
    // Only the first dash splits, so later ones stay in the name: "App - [my-film]" becomes
    // "[my-film]", then "my-film", then "my-film.fla". A title without a dash is taken whole.
    const qsizetype dash = title.indexOf(QLatin1Char('-'));
    QString name = (dash < 0 ? title : title.mid(dash + 1)).trimmed();
    if (!name.isEmpty() && name.startsWith(QLatin1Char('[')))
        name = name.mid(1, name.size() - 2);
    if (!name.contains(QLatin1String(".fla")))
        name += QLatin1String(".fla");
    return name;
}

bool isMovieSource(const QString& path)
{
    const QFileInfo info(path);
    // The suffix is what follows the last dot: "a.b.FLA" passes, "a.fla.bak" does not. A folder
    // named "a.fla" fails on isFile().
    return !path.isEmpty() && info.isFile() && info.suffix().toUpper() == QLatin1String("FLA");
}

// ---------------------------------------------------------------------------
// The document's side

QString TASDocumentForm::GetTargetFile() const
{
    QStringList lines;
    const int count = std::min(TARGET_MARKER_LINES, m_upper->lines());
    for (int k = 0; k < count; ++k)
        lines << m_upper->text(k).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    const QString target = targetFileIn(lines);
    // A relative name is the script's neighbour, wherever Kelvo was started.
    if (target.isEmpty() || QDir::isAbsolutePath(target) || m_fileName.isEmpty())
        return target;
    // For a script /work/as/main.as the name "../film.fla" gives /work/film.fla. A script without
    // a file name has no folder to start from, so its relative name is returned unchanged above.
    return QDir::cleanPath(QFileInfo(m_fileName).absoluteDir().filePath(target));
}

void TASDocumentForm::SetTargetFile(const QString& path)
{
    QStringList lines;
    const int count = std::min(TARGET_MARKER_LINES, m_upper->lines());
    for (int k = 0; k < count; ++k)
        lines << m_upper->text(k).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    const int k = targetMarkerLine(lines);
    if (k < 0) {
        const QString end = m_format.lineEnd == LineEnd::Lf   ? QStringLiteral("\n")
                            : m_format.lineEnd == LineEnd::Cr ? QStringLiteral("\r")
                                                              : QStringLiteral("\r\n");
        // The new line goes to the very top, where it falls within the lines that are searched,
        // and ends as the document's other lines do.
        m_upper->insertAt(marker() + QLatin1Char(' ') + path + end, 0, 0);
    } else {
        // The selection stops before the line end, whose characters were stripped from lines[k],
        // so the replacement keeps the line's own ending.
        m_upper->setSelection(k, 0, k, int(lines[k].size()));
        m_upper->replaceSelectedText(rewrittenMarkerLine(lines[k], path));
    }
}

bool TASDocumentForm::FindAuthoringWindow()
{
    // Both are cleared first, so a failed look leaves no old name that showsTarget() could match
    // and no old handle.
    AuthoringDocument.clear();
    AuthoringWindowHandle = 0;
    const std::optional<AuthoringWindow> window = authoringHost().findMainWindow();
    if (!window)
        return false;
    AuthoringWindowHandle = window->handle;
    AuthoringDocument = documentNameFromTitle(window->title.left(255));
    return true;
}

void TASDocumentForm::ActivateAuthoringWindow()
{
    if (QWidget* top = window())
        top->showMinimized();
    // Uses the handle of the latest FindAuthoringWindow, so that call must have succeeded just
    // before.
    authoringHost().activateAndRunTestMovie(AuthoringWindowHandle);
}

AuthoringHost& TASDocumentForm::authoringHost()
{
    static DesktopAuthoringHost desktop;
    return m_authoringHost ? *m_authoringHost : desktop;
}

void TASDocumentForm::waitThen(std::function<void()> next)
{
    if (m_wait) {
        m_wait(TEST_MOVIE_POLL_MS, std::move(next));
        return;
    }
    // With this as context the timer drops the step if the document is destroyed, so the captured
    // pointer is not used afterwards.
    QTimer::singleShot(TEST_MOVIE_POLL_MS, this, std::move(next));
}

bool TASDocumentForm::showsTarget() const
{
    // Compares names without folders and ignores case, as a window title carries no path:
    // "Intro.fla" matches /work/intro.fla.
    return AuthoringDocument.compare(QFileInfo(TargetFile).fileName(), Qt::CaseInsensitive) == 0;
}

void TASDocumentForm::endTestMovie(bool failed)
{
    // Flag and input are restored before the message and the signal, so a run started from either
    // is not turned away.
    m_testMovieRunning = false;
    setEnabled(true);
    if (failed)
        platform::dialogs().message(QString::fromLatin1(UNABLE_TO_EXPORT), QString(), platform::MessageIcon::Error,
            platform::MessageButtons::OK, platform::MessageResult::None, this);
    emit testMovieFinished();
}

void TASDocumentForm::TestMovie()
{
    if (m_testMovieRunning)
        return;
    TargetFile = GetTargetFile();
    if (!isMovieSource(TargetFile)) {
        platform::FileDialogRequest request;
        request.parent = this;
        request.caption = QStringLiteral("Please select the target .fla file");
        request.filter = QStringLiteral("Macromedia Flash Documents (*.fla)|*.fla");
        request.defaultSuffix = QStringLiteral("fla");
        request.initialDir = QFileInfo(TargetFile).absolutePath();
        const platform::FileDialogResult chosen = platform::dialogs().openFile(request);
        // Cancelling leaves the script unchanged and sends no testMovieFinished(), as no run has
        // begun.
        if (!chosen.accepted())
            return;
        TargetFile = chosen.file();
    }
    // The marker is written before the save, so the saved script already names the target.
    SetTargetFile(TargetFile);
    if (m_saveHandler)
        m_saveHandler();
    // What a script names is opened only when it is a movie source there.
    if (!isMovieSource(TargetFile)) {
        m_testMovieRunning = true;
        endTestMovie(true);
        return;
    }
    // The waits leave the window responsive; the document takes no input
    // until the hand-off is over.
    m_testMovieRunning = true;
    setEnabled(false);
    if (FindAuthoringWindow()) {
        matchOrReopen();
        return;
    }
    authoringHost().openDocument(TargetFile);
    waitForWindow(1);
}

void TASDocumentForm::waitForWindow(int poll)
{
    waitThen([this, poll] {
        if (FindAuthoringWindow()) {
            matchOrReopen();
            return;
        }
        // The look comes before the limit, so the last one can still succeed. Polls 1 to 11 at 500
        // ms allow 5.5 seconds.
        if (poll >= TEST_MOVIE_POLLS) {
            endTestMovie(true);
            return;
        }
        waitForWindow(poll + 1);
    });
}

// Needs a window just found. The file is opened once here, and the polling that follows only
// looks.
void TASDocumentForm::matchOrReopen()
{
    if (showsTarget()) {
        ActivateAuthoringWindow();
        endTestMovie(false);
        return;
    }
    authoringHost().openDocument(TargetFile);
    waitForDocument(0);
}

void TASDocumentForm::waitForDocument(int j)
{
    waitThen([this, j] {
        // A window that has gone ends the run at once. Names are compared for j from 0 to 9, up to
        // 5 seconds after opening; j = 10 ends the run as failed.
        if (!FindAuthoringWindow() || j == TEST_MOVIE_POLLS - 1) {
            endTestMovie(true);
            return;
        }
        if (showsTarget()) {
            ActivateAuthoringWindow();
            endTestMovie(false);
            return;
        }
        waitForDocument(j + 1);
    });
}

} // namespace kelvo
