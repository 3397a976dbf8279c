/*
 * Runs one conversion over a selection of files: compressing or decompressing movies, extracting
 * movies from projectors, or building projectors from movies. Each of the three entry points fills
 * a BatchHooks with its folder prompt, overwrite question, classifier and converter, and hands it
 * to RunBatch, which holds the shared order of work: filter, choose folder, convert one by one.
 * The BatchReport that comes back is shown to the user and returned to the caller. The hooks
 * capture locals by reference, which works because RunBatch calls them before the entry point
 * returns.
 */
#include "Platform/FileNames.h"
#include "Src/Mantaro/Browser/FolderBatch.h"

#include "Engine/Convert.h"
#include "Engine/Icon.h"
#include "Engine/ProjectorMaker.h"
#include "Engine/SWFParser.h"
#include "Platform/DialogService.h"
#include "Src/Mantaro/Model/WrittenReport.h"
#include "Vcl/VorlFolderDlg.h"

#include <QDir>
#include <QFileInfo>

namespace mantaro {

namespace batch {

namespace {

// The extension a source must have, not the one written: Extract reads .exe files, while the other
// two kinds read .swf files.
QString extensionOf(BatchKind batch)
{
    return batch == BatchKind::Extract ? QStringLiteral(".exe") : QStringLiteral(".swf");
}

int classifyFile(const QString& path)
{
    return swf::TSWFParser(platform::fsPath(path)).GetFileKind();
}

bool askOverwrite(QWidget* parent)
{
    return platform::dialogs().message(QStringLiteral("Some destination files already exist. Overwrite all?"),
               QStringLiteral("Question"), platform::MessageIcon::Question, platform::MessageButtons::YesNo,
               platform::MessageResult::None, parent)
           == platform::MessageResult::Yes;
}

// Falls back to the number when the status carries no text, so a failure line is never blank after
// the file name: code 7 without text gives "error 7".
QString reason(const swf::ConvertStatus& status)
{
    return status.text.empty() ? QStringLiteral("error %1").arg(status.code) : QString::fromStdString(status.text);
}

// Stays silent when nothing was written and nothing failed, as after a cancelled folder prompt.
// One failure is enough to show the warning instead of the list of written files.
void showSummary(QWidget* parent, const BatchReport& report)
{
    if (report.failed.isEmpty()) {
        if (report.written.isEmpty())
            return;
        QStringList names;
        for (const QString& target : report.written)
            names.append(QFileInfo(target).fileName());
        // The first target's folder stands for all of them, since RunBatch puts every target in
        // the one chosen folder.
        ReportWritten(parent, QFileInfo(report.written.front()).absolutePath(), names);
        return;
    }
    // The count is filled in before the file names, so a name that itself contains "%1" is not
    // taken for a placeholder.
    platform::dialogs().message(QStringLiteral("%1 of the selected files could not be converted:\n\n%2")
                                    .arg(report.failed.size())
                                    .arg(report.failed.join(QLatin1Char('\n'))),
        QStringLiteral("Mantaro 2.0"), platform::MessageIcon::Warning, platform::MessageButtons::OK,
        platform::MessageResult::None, parent);
}

// Kind -1 marks a file as not yet classified, which makes RunBatch call the classify hook for it.
QList<BatchItem> items(const QStringList& paths)
{
    QList<BatchItem> out;
    for (const QString& p : paths)
        out.append({p, -1});
    return out;
}

} // namespace

// Compress and Projector both take plain and compressed movies. The converters rely on this
// filter: they test for one kind and treat the rest as the remaining accepted ones.
bool BatchTakes(BatchKind batch, int kind)
{
    if (batch == BatchKind::Extract)
        return kind == swf::skProjector || kind == swf::skCSWFProjector || kind == swf::skEnhancedProjector;
    return kind == swf::skSWF || kind == swf::skCSWF;
}

// Only the last extension is dropped, so "a.b.swf" has the base "a.b". For Compress the kind
// decides the suffix: "intro.swf" becomes "intro_compressed.swf" when it is skSWF and
// "intro_uncompressed.swf" otherwise.
QString BatchTargetName(BatchKind batch, const QString& path, int kind)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    switch (batch) {
    case BatchKind::Compress:
        return base + (kind == swf::skSWF ? QStringLiteral("_compressed.swf") : QStringLiteral("_uncompressed.swf"));
    case BatchKind::Extract: return base + QStringLiteral(".swf");
    case BatchKind::Projector: return base + QStringLiteral(".exe");
    }
    return name;
}

// Does its work only through the hooks, apart from checking whether a target exists. `started`
// stays false when no file qualifies or no folder is chosen, so a caller can tell that from a run
// that wrote nothing.
BatchReport RunBatch(BatchKind batch, const QList<BatchItem>& selection, const BatchHooks& hooks)
{
    BatchReport report;
    // Only files with the batch's extension, classified now when the list
    // had not read them yet.
    QList<BatchItem> work;
    // Taken by value so that the kind can be filled in while the selection stays const. The
    // extension is tested first, which spares classifying files that cannot qualify.
    for (BatchItem item : selection) {
        if (!item.path.endsWith(extensionOf(batch), Qt::CaseInsensitive))
            continue;
        if (item.kind < 0)
            item.kind = hooks.classify(item.path);
        if (BatchTakes(batch, item.kind))
            work.append(item);
    }
    // Checked before the prompt, so the user is not asked for a folder when there is nothing to
    // convert.
    if (work.isEmpty())
        return report;
    const QString folder = hooks.chooseFolder();
    if (folder.isEmpty())
        return report;
    report.started = true;
    bool askOverwrite = true;
    for (const BatchItem& item : work) {
        const QString target = QDir(folder).filePath(BatchTargetName(batch, item.path, item.kind));
        // The question comes up at the first target that exists, not before the loop. With targets
        // 2 and 5 of six present, No at target 2 keeps file 1 as written and ends the run; Yes
        // clears the flag, so target 5 is replaced without asking again.
        if (platform::pathExists(target) && askOverwrite) {
            if (!hooks.askOverwriteAll()) {
                report.stopped = true;
                break;
            }
            askOverwrite = false;
        }
        QString error;
        // A failure is recorded with its file name and reason, and the loop goes on to the next
        // file.
        if (hooks.convert(item.path, target, item.kind, &error))
            report.written.append(target);
        else
            report.failed.append(QFileInfo(item.path).fileName() + QStringLiteral(": ") + error);
    }
    return report;
}

BatchReport CompressSelectedMovies(QWidget* parent, const QStringList& selection, const QString& currentFolder)
{
    BatchHooks hooks;
    hooks.chooseFolder = [&] {
        return platform::dialogs().chooseFolder(
            parent, QStringLiteral("Please select a folder to compress / decompress files"), currentFolder);
    };
    hooks.askOverwriteAll = [&] { return askOverwrite(parent); };
    hooks.classify = classifyFile;
    hooks.convert = [](const QString& source, const QString& target, int kind, QString* error) {
        swf::ConvertStatus status;
        // The direction follows each file's own kind, so one run can compress some movies and
        // decompress others.
        const bool ok = kind == swf::skSWF
                            ? swf::CompressSwf(
                                platform::fsPath(source), platform::fsPath(target), swf::DefaultDeflateLevel, &status)
                            : swf::DecompressSwf(platform::fsPath(source), platform::fsPath(target), &status);
        if (!ok)
            *error = reason(status);
        return ok;
    };
    const BatchReport report = RunBatch(BatchKind::Compress, items(selection), hooks);
    showSummary(parent, report);
    return report;
}

BatchReport ExtractSelectedProjectors(QWidget* parent, const QStringList& selection, const QString& currentFolder)
{
    BatchHooks hooks;
    hooks.chooseFolder = [&] {
        return platform::dialogs().chooseFolder(
            parent, QStringLiteral("Please select a folder to extract swf files"), currentFolder);
    };
    hooks.askOverwriteAll = [&] { return askOverwrite(parent); };
    hooks.classify = classifyFile;
    hooks.convert = [](const QString& source, const QString& target, int kind, QString* error) {
        swf::ConvertStatus status;
        // The other two projector kinds that BatchTakes admits share the plain extraction call.
        const bool ok =
            kind == swf::skEnhancedProjector
                ? swf::ExtractSwfFromEnhancedProjector(platform::fsPath(source), platform::fsPath(target), &status)
                : swf::ExtractSwfFromProjector(platform::fsPath(source), platform::fsPath(target), &status);
        if (!ok)
            *error = reason(status);
        return ok;
    };
    const BatchReport report = RunBatch(BatchKind::Extract, items(selection), hooks);
    showSummary(parent, report);
    return report;
}

BatchReport ConvertSelectedMovies(
    QWidget* parent, const QStringList& selection, const QString& currentFolder, const QString& dataFolder)
{
    // Set by the folder hook and read by the convert hook. RunBatch calls chooseFolder before the
    // first convert, so the choice is settled by then; an empty value passes a null icon.
    std::optional<pe::CIcon> icon;
    BatchHooks hooks;
    hooks.chooseFolder = [&]() -> QString {
        vcl::TFolderBrowseDlgForm dialog(parent);
        dialog.FolderPath = currentFolder;
        // An empty path is how a cancelled dialog tells RunBatch to stop before converting.
        if (platform::dialogs().runModal(dialog) != QDialog::Accepted)
            return {};
        // An icon that cannot be read gives projectors with the stub's own icon.
        pe::CIcon loaded;
        if (!dialog.IconFile.isEmpty() && loaded.LoadFromFile(platform::fsPath(dialog.IconFile)))
            icon = loaded;
        return dialog.FolderPath;
    };
    hooks.askOverwriteAll = [&] { return askOverwrite(parent); };
    hooks.classify = classifyFile;
    // The kind is left unnamed because both accepted movie kinds go through the same call.
    hooks.convert = [&](const QString& source, const QString& target, int, QString* error) {
        swf::ConvertStatus status;
        const bool ok = swf::CreateAdvancedProjector(platform::fsPath(source), platform::fsPath(target),
            platform::fsPath(dataFolder), icon ? &*icon : nullptr, &status);
        // An icon failure gets its own fixed wording here in place of the status text; other codes
        // go through reason().
        if (!ok)
            *error = status.code == swf::ConvertIconFailed ? QStringLiteral("Cannot update icon for the projector file")
                                                           : reason(status);
        return ok;
    };
    const BatchReport report = RunBatch(BatchKind::Projector, items(selection), hooks);
    showSummary(parent, report);
    return report;
}

} // namespace batch

} // namespace mantaro
