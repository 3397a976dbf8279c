/*
 * Runs each movie command as one straight sequence: check the kind, ask for a target, refuse the
 * source itself, confirm an overwrite, call the engine, report. Nothing is kept between calls. The
 * conversions answer the written path, and their empty text covers a wrong kind, a cancelled
 * dialog and a failed conversion alike, so a caller cannot tell these apart. The text-field flow
 * differs: the writing is left to the editor passed in, while the code here prepares the working
 * copy and removes it afterwards.
 */
#include "Platform/FileNames.h"
#include "Src/Mantaro/Browser/ToolCommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

#include "Engine/Constants.h"
#include "Engine/Convert.h"
#include "Engine/InputScript.h"
#include "Platform/Core/AppPaths.h"
#include "Platform/Core/AtomicFile.h"
#include "Platform/Core/TempArea.h"
#include "Platform/DialogService.h"
#include "Src/Mantaro/Model/WrittenReport.h"

namespace mantaro::tools {

namespace {

// The size goes along with the pointer, so the title need not end in a null character.
QString productTitle()
{
    return QString::fromUtf8(swf::PRODUCT_TITLE.data(), qsizetype(swf::PRODUCT_TITLE.size()));
}

void show(QWidget* parent, const QString& text, const QString& caption, platform::MessageIcon icon)
{
    platform::dialogs().message(
        text, caption, icon, platform::MessageButtons::OK, platform::MessageResult::None, parent);
}

// The detail becomes a paragraph of its own; without one the message is the bare sentence, with no
// blank lines after it.
void operationFailed(QWidget* parent, const std::string& detail = {})
{
    QString text = QStringLiteral("Operation failed");
    if (!detail.empty())
        text += QStringLiteral("\n\n") + QString::fromStdString(detail);
    show(parent, text, QStringLiteral("Error"), platform::MessageIcon::Error);
}

QString writtenText(const QString& target)
{
    return WrittenText(QFileInfo(target).absolutePath(), {QFileInfo(target).fileName()});
}

// The proposed path gives both the suggested name and the starting folder, so the dialog opens
// beside the source. Both callers take an empty result as a cancel and put the overwrite question
// themselves afterwards.
QString chooseMovieTarget(QWidget* parent, const QString& proposed)
{
    platform::FileDialogRequest request;
    request.parent = parent;
    request.filter = QStringLiteral("Macromedia Flash (SWF)|*.swf");
    request.defaultSuffix = QStringLiteral("swf");
    request.fileName = proposed;
    request.initialDir = QFileInfo(proposed).absolutePath();
    return platform::dialogs().saveFile(request).file();
}

// absoluteFilePath does not resolve symbolic links: equal texts settle the matter, but different
// ones prove nothing, and then the platform's own check decides.
bool sameFile(const QString& a, const QString& b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath()
           || platform::sameFile(platform::fsPath(a), platform::fsPath(b));
}

} // namespace

QString derivedPath(const QString& path, const QString& ending)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Only the last dot counts: "a.b.swf" with "_edited.swf" gives "a.b_edited.swf". A name
    // without a dot (-1) or with its only dot in front (0) is kept whole, so ".swf" does not
    // shrink to an empty base.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return QDir(info.absolutePath()).filePath(base + ending);
}

QString compressMovie(QWidget* parent, const QString& path, int kind, int version)
{
    if (kind != 1 && kind != 2) {
        show(parent, QStringLiteral("Not a compressable file!"), productTitle(), platform::MessageIcon::None);
        return {};
    }
    // Version 5 is asked about and version 6 is not, as compressed movies came with Flash Player
    // 6. The question precedes the file dialog, so a No ends the command before a name has to be
    // chosen.
    if (kind == 1 && version < 6
        && platform::dialogs().message(
               QStringLiteral(
                   "The compressed file will only be playable with \nversion 6 or higher of the Flash Player. Continue?"),
               productTitle(), platform::MessageIcon::Information, platform::MessageButtons::YesNo,
               platform::MessageResult::None, parent)
               != platform::MessageResult::Yes)
        return {};
    const QString target = chooseMovieTarget(
        parent, derivedPath(path, kind == 1 ? QStringLiteral("_compressed.swf") : QStringLiteral("_uncompressed.swf")));
    if (target.isEmpty())
        return {};
    // Must precede the overwrite question: the source exists, so otherwise the user could agree to
    // replace the very file the engine is about to read.
    if (sameFile(path, target)) {
        operationFailed(parent, "A movie cannot be written over itself.");
        return {};
    }
    if (platform::pathExists(target)
        && platform::dialogs().message(QStringLiteral("File already exists. Overwrite?"), QFileInfo(target).fileName(),
               platform::MessageIcon::Question, platform::MessageButtons::YesNo, platform::MessageResult::None, parent)
               != platform::MessageResult::Yes)
        return {};
    // Filled by whichever engine call runs: its text is used after a failure, its truncated flag
    // after a success.
    swf::ConvertStatus status;
    const bool ok = kind == 1 ? swf::CompressSwf(
                        platform::fsPath(path), platform::fsPath(target), swf::DefaultDeflateLevel, &status)
                              : swf::DecompressSwf(platform::fsPath(path), platform::fsPath(target), &status);
    if (!ok) {
        operationFailed(parent, status.text);
        return {};
    }
    // A truncated movie still counts as written: only the report differs, and the path is answered
    // as usual.
    if (status.truncated)
        show(parent,
            writtenText(target)
                + QStringLiteral(
                    "\n\nThe compressed movie ends early: the uncompressed file holds only what was there."),
            productTitle(), platform::MessageIcon::Warning);
    else
        ReportWrittenFile(parent, target);
    return target;
}

QString convertToSwf(QWidget* parent, const QString& projector, int kind)
{
    // A wrong kind ends quietly here, whereas compressMovie shows a message for it.
    if (kind < 3 || kind > 5)
        return {};
    const QString target = chooseMovieTarget(parent, derivedPath(projector, QStringLiteral(".swf")));
    if (target.isEmpty())
        return {};
    // The proposal itself can lead here: a projector named "game.swf" yields "game.swf" again as
    // its target.
    if (sameFile(projector, target)) {
        operationFailed(parent, "The movie cannot be written over its projector.");
        return {};
    }
    if (platform::pathExists(target)
        && platform::dialogs().message(QStringLiteral("File already exists. Overwrite?"), QStringLiteral("Question"),
               platform::MessageIcon::Question, platform::MessageButtons::YesNo, platform::MessageResult::None, parent)
               != platform::MessageResult::Yes)
        return {};
    swf::ConvertStatus status;
    // Kind 5 has its own extractor; kinds 3 and 4 share the other.
    const bool ok =
        kind == 5 ? swf::ExtractSwfFromEnhancedProjector(platform::fsPath(projector), platform::fsPath(target), &status)
                  : swf::ExtractSwfFromProjector(platform::fsPath(projector), platform::fsPath(target), &status);
    if (!ok) {
        operationFailed(parent, status.text);
        return {};
    }
    ReportWrittenFile(parent, target);
    return target;
}

bool startSibling(QWidget* parent, const QString& program, const QStringList& arguments, const QString& failText)
{
    // The program is looked for in this program's own folder, not along the search path.
    const QString path = QDir(QString::fromStdString(platform::AppPaths::programDir().string())).filePath(program);
    // A missing program fails to start like any other: one message for both.
    const bool started = platform::dialogs().startProgram(
        path, arguments, {}, ReportEndedAtOnce(parent, QFileInfo(path).fileName(), arguments.value(0)));
    if (!started && !failText.isEmpty())
        show(parent, failText, productTitle(), platform::MessageIcon::Error);
    return started;
}

QString editTextFields(QWidget* parent, const TextFieldEditor& editor, const QString& movie, int kind)
{
    if (kind != 1 && kind != 2)
        return {};
    QString working = movie;
    std::filesystem::path copy;
    // Captures by reference, so it sees the path assigned further down. For a plain movie the path
    // stays empty and nothing is removed, which keeps the user's own file out of its reach. Every
    // return after the copy is made must call it first. The error code overload keeps a failed
    // removal from throwing.
    const auto removeCopy = [&copy] {
        std::error_code ec;
        if (!copy.empty())
            std::filesystem::remove(copy, ec);
    };
    if (kind == 2) {
        copy = platform::TempArea::uniqueFile("M_Z", ".swf");
        if (copy.empty() || !swf::DecompressSwf(platform::fsPath(movie), copy)) {
            removeCopy();
            show(parent, QStringLiteral("Error in compressed file!"), productTitle(), platform::MessageIcon::Error);
            return {};
        }
        working = platform::decodeFileName(QByteArray::fromStdString(copy.string()));
    }
    // Parsed only to learn whether there are texts to edit; the editor receives the path, not this
    // script.
    CInputScript script;
    if (!script.ParseFile(platform::fsPath(working), true)) {
        removeCopy();
        show(parent, QStringLiteral("Error parsing file!"), productTitle(), platform::MessageIcon::Error);
        return {};
    }
    if (script.TextList().empty()) {
        removeCopy();
        show(parent, QStringLiteral("This swf file contains no editable text!"), productTitle(),
            platform::MessageIcon::Information);
        return {};
    }
    // Derived from the movie, not from the working copy, so that "intro.swf" gives
    // "intro_edited.swf" in its own folder rather than in the temporary area.
    const QString target = derivedPath(movie, QStringLiteral("_edited.swf"));
    // The copy is removed as soon as this returns, so the editor has to be finished with it by
    // then.
    const QString written = editor(working, target, kind == 2, movie);
    removeCopy();
    return written;
}

bool isNativeProgram(const QString& path)
{
    QFile file;
    if (!platform::openForReading(file, path))
        return false;
    // A file shorter than four bytes gives a shorter array and simply compares unequal. The
    // literal is split because E is a hex digit: in one piece, the escape would take it in as part
    // of the number.
    return file.read(4)
           == QByteArray("\x7f"
                         "ELF",
               4);
}

} // namespace mantaro::tools
