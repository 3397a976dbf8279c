/*
 * Carries out the browser's file work: clipboard exchange, copying, moving, trashing, deleting,
 * renaming and making folders, with questions and errors shown through platform::dialogs(). Paste
 * and drop meet in transferInto, which plans the jobs, asks once about overwriting and hands them
 * to transfer; copyOrMoveTo gets its target from a dialog and ends in transfer too. transfer
 * prefers a plain rename for a move and otherwise uses copyTree, which sends files through
 * copyFile's partial file. transfer replaces existing files without asking, so its callers ask
 * first. Functions working on several items answer those that succeeded, so a partial result stays
 * visible to the caller.
 */
#include "Platform/FileNames.h"
#include "Src/Mantaro/Browser/FileOps.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Core/AtomicFile.h"
#include "Platform/DialogService.h"

namespace mantaro::fileops {

namespace {

// The first line is "cut" or "copy", each later line one encoded file URL. clipboardData writes
// this layout and clipboardFiles reads it, so the two must change together.
const QString GNOME_COPIED = QStringLiteral("x-special/gnome-copied-files");
const QString OVERWRITE = QStringLiteral("File already exists. Overwrite?");
const QString OVERWRITE_ALL = QStringLiteral("Some destination files already exist. Overwrite all?");

using platform::fsPath;

void operationFailed(QWidget* parent, const QString& detail = {})
{
    QString text = QStringLiteral("Operation failed");
    if (!detail.isEmpty())
        text += QStringLiteral("\n\n") + detail;
    platform::dialogs().message(text, QStringLiteral("Error"), platform::MessageIcon::Error,
        platform::MessageButtons::OK, platform::MessageResult::None, parent);
}

// Closing the box or any answer other than Yes counts as a refusal.
bool askOverwrite(QWidget* parent, const QString& text)
{
    return platform::dialogs().message(text, QStringLiteral("Question"), platform::MessageIcon::Question,
               platform::MessageButtons::YesNo, platform::MessageResult::None, parent)
           == platform::MessageResult::Yes;
}

// The process id stands between this prefix and the next dash, as in
// ".mzr-copy-4711-movie.swf.part". copyFile builds such names and removeLeftoverParts takes them
// apart, so the layout must stay the same in both.
const std::string kPartPrefix = ".mzr-copy-";

// A copy a killed run left behind: ".mzr-copy-PID-name.part" of a process
// that is gone. Removed before the next copy into its folder, so such
// leftovers never pile up.
void removeLeftoverParts(const std::filesystem::path& dir)
{
    std::error_code ec;
    // A folder that cannot be read ends the sweep quietly; the copy that follows reports its own
    // error.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(kPartPrefix) || !name.ends_with(".part"))
            continue;
        // The search starts behind the prefix, which holds dashes itself:
        // ".mzr-copy-4711-a-b.part" gives "4711". With no further dash the length is 0, and the
        // empty text is skipped below.
        const std::size_t dash = name.find('-', kPartPrefix.size());
        const std::string digits =
            name.substr(kPartPrefix.size(), dash == std::string::npos ? 0 : dash - kPartPrefix.size());
        // At most nine digits keep the number within a 32-bit process id, and digits alone mean
        // std::stol cannot throw.
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t owner = static_cast<pid_t>(std::stol(digits));
        // Signal 0 sends nothing and only tests whether the process exists; EPERM means it does
        // but belongs to another user. Partial files under this process's own id are left to
        // copyFile.
        if (owner == ::getpid() || (::kill(owner, 0) == 0 || errno == EPERM))
            continue; // a copy still under way
        // A separate error code, so that one file that cannot be removed does not end the loop
        // through ec.
        std::error_code removed;
        std::filesystem::remove(it->path(), removed);
    }
}

// One file copied beside the target and renamed over it when complete.
bool copyFile(const QString& source, const QString& target, QString* error)
{
    const std::filesystem::path dir = fsPath(QFileInfo(target).absolutePath());
    removeLeftoverParts(dir);
    // The partial file lies in the target's folder so that the final rename stays on one file
    // system and replaces the target in one step. A copy that breaks off midway leaves an existing
    // target as it was.
    const std::filesystem::path partial =
        dir
        / (kPartPrefix + std::to_string(::getpid()) + "-"
            + platform::encodeFileName(QFileInfo(target).fileName()).toStdString() + ".part");
    // The error that ended the copy is the one reported, not the clean-up's.
    auto fail = [&](const std::error_code& why) {
        std::error_code cleanup;
        std::filesystem::remove(partial, cleanup);
        if (error)
            *error = QString::fromStdString(why.message());
        return false;
    };
    std::error_code ec;
    // The sweep above skips this process's own id, so a leftover with the same id and name has to
    // go here. It is no error when there is none.
    std::filesystem::remove(partial, ec);
    // copy_file can answer false without setting ec; io_error then stands in, so that the message
    // never reads as success.
    if (!std::filesystem::copy_file(fsPath(source), partial, std::filesystem::copy_options::overwrite_existing, ec))
        return fail(ec ? ec : std::make_error_code(std::errc::io_error));
    std::filesystem::rename(partial, fsPath(target), ec);
    if (ec)
        return fail(ec);
    return true;
}

bool copyTree(const QString& source, const QString& target, QString* error)
{
    // A link to a folder is not descended into, so a link pointing back up the tree cannot make
    // the recursion endless.
    if (platform::isSymLink(source) || !platform::isDirectory(source))
        return copyFile(source, target, error);
    std::error_code made;
    std::filesystem::create_directories(fsPath(target), made);
    // An existing folder is no error, which lets a copy merge into it: files of the same name are
    // replaced and the others stay.
    if (made || !platform::isDirectory(target)) {
        if (error)
            *error = QStringLiteral("Cannot make the folder %1").arg(target);
        return false;
    }
    std::error_code ec;
    // A folder that cannot be opened gives an empty loop, and ec is looked at after it. The first
    // item that fails ends the whole copy; what was copied before it remains in the target.
    for (const auto& entry : std::filesystem::directory_iterator(fsPath(source), ec)) {
        const QString name = platform::fromFsPath(entry.path().filename());
        if (!copyTree(QDir(source).filePath(name), QDir(target).filePath(name), error))
            return false;
    }
    if (ec && error)
        *error = QString::fromStdString(ec.message());
    return !ec;
}

// "name (copy).ext", "name (copy 2).ext", ... the first that is free.
QString freeCopyName(const QString& folder, const QString& name)
{
    // "a.tar.gz" splits into "a.tar" and ".gz", giving "a.tar (copy).gz". For ".profile" the base
    // name is empty, so the whole name serves as base without an extension: ".profile (copy)".
    const QFileInfo info(name);
    const QString base = info.completeBaseName().isEmpty() ? name : info.completeBaseName();
    const QString ext =
        info.completeBaseName().isEmpty() || info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? QStringLiteral("%1 (copy)%2").arg(base, ext)
                                         : QStringLiteral("%1 (copy %2)%3").arg(base).arg(n).arg(ext);
        if (!platform::pathExists(QDir(folder).filePath(candidate)))
            return candidate;
    }
}

// The home trash of the desktop's trash convention, for a name Qt cannot
// hand to QFile::moveToTrash: the record first (its name is the claim), then
// the file moved beside the others. A file on another file system is left
// where it is (no copy of it is made).
bool moveToTrashByBytes(const QString& path)
{
    const QByteArray bytes = platform::encodeFileName(QFileInfo(path).absoluteFilePath());
    const std::filesystem::path trash =
        fsPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) / "Trash";
    std::error_code ec;
    // Errors are not looked at here: if "files" could not be made, the stat below fails and ends
    // the attempt.
    std::filesystem::create_directories(trash / "files", ec);
    std::filesystem::create_directories(trash / "info", ec);
    struct stat fileStat {};
    struct stat trashStat {};
    // lstat looks at a link itself, since the link is what gets moved, while stat follows the
    // trash folder. The devices must match because rename cannot cross file systems.
    if (::lstat(bytes.constData(), &fileStat) != 0 || ::stat((trash / "files").c_str(), &trashStat) != 0
        || fileStat.st_dev != trashStat.st_dev)
        return false;
    const std::string leaf = std::filesystem::path(bytes.toStdString()).filename().string();
    // A taken name gets a number at its end: "x.swf", then "x.swf.2", "x.swf.3" and so on.
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? leaf : leaf + "." + std::to_string(n);
        const std::filesystem::path info = trash / "info" / (name + ".trashinfo");
        // O_EXCL lets just one process create the record, so two running at once cannot claim the
        // same name. EEXIST moves on to the next number; any other error ends the attempt.
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        // The path is percent-encoded byte by byte with the slashes kept, so a byte E9 that is not
        // valid UTF-8 is recorded as "%E9" and can be restored exactly.
        const QByteArray record = "[Trash Info]\nPath=" + bytes.toPercentEncoding("/") + "\nDeletionDate="
                                  + QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + "\n";
        const bool written = ::write(fd, record.constData(), size_t(record.size())) == ssize_t(record.size());
        ::close(fd);
        const std::filesystem::path target = trash / "files" / name;
        // A file may lie in the trash without a record. The rename below would replace it, so the
        // claim is given back and the next number tried.
        if (written && std::filesystem::exists(target, ec)) {
            std::filesystem::remove(info, ec);
            continue;
        }
        if (written && ::rename(bytes.constData(), target.c_str()) == 0)
            return true;
        // Reached after an incomplete write or a failed rename: the record goes, so that none is
        // left describing a file that was not moved.
        std::filesystem::remove(info, ec);
        return false;
    }
    return false;
}

// True when `folder` is `path` itself or lies below it. The added slash keeps "/a/bc" from
// counting as inside "/a/b". A path with no canonical form counts as not inside.
bool inside(const QString& path, const QString& folder)
{
    const QString a = platform::canonicalPath(path);
    const QString b = platform::canonicalPath(folder);
    return !a.isEmpty() && !b.isEmpty() && (b == a || b.startsWith(a + QLatin1Char('/')));
}

} // namespace

QMimeData* clipboardData(const QStringList& paths, bool cut)
{
    // The files go out in two forms: a URL list for programs that know only that, and the format
    // that also tells cut from copy. Two cut files give "cut", a newline, the first URL, a newline
    // and the second URL.
    auto* data = new QMimeData;
    QList<QUrl> urls;
    QByteArray gnome = cut ? "cut" : "copy";
    for (const QString& path : paths) {
        const QUrl url = platform::fileUrl(QFileInfo(path).absoluteFilePath());
        urls << url;
        gnome += '\n' + url.toEncoded();
    }
    data->setUrls(urls);
    data->setData(GNOME_COPIED, gnome);
    return data;
}

ClipboardFiles clipboardFiles(const QMimeData* data)
{
    ClipboardFiles files;
    if (!data)
        return files;
    QList<QUrl> urls;
    // This format comes first because it alone says whether the files were cut; the plain URL list
    // is the fallback.
    if (data->hasFormat(GNOME_COPIED)) {
        const QList<QByteArray> lines = data->data(GNOME_COPIED).split('\n');
        files.cut = !lines.isEmpty() && lines.front().trimmed() == "cut";
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            if (!line.isEmpty())
                urls << QUrl::fromEncoded(line);
        }
    } else if (data->hasUrls()) {
        urls = data->urls();
    }
    files.paths = platform::pathsOfFileUrls(urls);
    return files;
}

void putOnClipboard(const QStringList& paths, bool cut)
{
    // An empty selection leaves the clipboard's present content alone.
    if (paths.isEmpty())
        return;
    // The clipboard takes ownership of the QMimeData, so nothing is deleted here.
    QGuiApplication::clipboard()->setMimeData(clipboardData(paths, cut));
}

ClipboardFiles clipboardFiles()
{
    return clipboardFiles(QGuiApplication::clipboard()->mimeData());
}

bool clipboardHasFiles()
{
    return !clipboardFiles().paths.isEmpty();
}

bool transfer(const QString& source, const QString& target, Transfer how, QString* error)
{
    const QFileInfo from(source); // names only: the questions go to the file's bytes
    // The link test lets a link through even when what it points to is gone, so such a link can
    // still be moved.
    if (!platform::pathExists(source) && !platform::isSymLink(source)) {
        if (error)
            *error = QStringLiteral("%1 no longer exists.").arg(source);
        return false;
    }
    // Without this check a folder moved onto itself would take the merging path below: copied over
    // itself, then deleted by remove_all.
    if (platform::sameFile(fsPath(source), fsPath(target))
        || QFileInfo(target).absoluteFilePath() == from.absoluteFilePath()) {
        if (error)
            *error = QStringLiteral("The target is the file itself.");
        return false;
    }
    // The target's parent is tested because the target itself may not exist yet. Copying /a to
    // /a/b/a is refused since /a/b lies in /a; copyTree would otherwise meet its own output while
    // listing the source.
    if (platform::isDirectory(source) && inside(source, QFileInfo(target).absolutePath())) {
        if (error)
            *error = QStringLiteral("A folder cannot go into itself.");
        return false;
    }
    if (how == Transfer::Move) {
        std::error_code ec;
        // A folder is never renamed over an existing one (rename(2) would
        // only do so for an empty one): merge by copying instead.
        if (!(platform::isDirectory(source) && platform::isDirectory(target))) {
            std::filesystem::rename(fsPath(source), fsPath(target), ec);
            if (!ec)
                return true;
            // Only a target on another file system goes on to copying; any other rename error is
            // final.
            if (ec != std::errc::cross_device_link) {
                if (error)
                    *error = QString::fromStdString(ec.message());
                return false;
            }
        }
        // The source is removed only after the whole tree has arrived. A failed copy leaves the
        // source complete, with perhaps a part of it at the target.
        if (!copyTree(source, target, error))
            return false;
        // If the removal fails, the answer is false although the copy is complete, and what could
        // not be removed exists in both places.
        std::filesystem::remove_all(fsPath(source), ec);
        if (ec && error)
            *error = QString::fromStdString(ec.message());
        return !ec;
    }
    return copyTree(source, target, error);
}

namespace {

// Paste and drop: the sources go into `folder`, one overwrite question for
// what is already there. An item already in `folder` is copied under a free
// name when `copyInPlace`, else left alone.
QStringList transferInto(QWidget* parent, const ClipboardFiles& files, const QString& folder, bool copyInPlace)
{
    if (files.paths.isEmpty() || folder.isEmpty())
        return {};
    struct Job {
        QString source, target;
    };
    QList<Job> jobs;
    int existing = 0;
    for (const QString& source : files.paths) {
        const QFileInfo info(source);
        QString name = info.fileName();
        // Canonical paths on both sides, so that the same folder reached through a link is still
        // recognized.
        const bool sameFolder = platform::canonicalPath(info.absolutePath()) == platform::canonicalPath(folder);
        if (sameFolder) {
            if (files.cut || !copyInPlace)
                continue; // already here
            name = freeCopyName(folder, name);
        }
        const QString target = QDir(folder).filePath(name);
        // Names from freeCopyName are free already, so in-place copies do not add to the count.
        if (platform::pathExists(target))
            ++existing;
        jobs.append({source, target});
    }
    // One refusal cancels the whole batch, including items that would overwrite nothing. With
    // three jobs and one existing target the question is still the "Overwrite all?" one.
    if (existing > 0 && !askOverwrite(parent, jobs.size() == 1 ? OVERWRITE : OVERWRITE_ALL))
        return {};
    QStringList arrived;
    QStringList failures;
    // A failed item does not stop the rest; the failures are gathered into one error box.
    for (const Job& job : jobs) {
        QString error;
        // `arrived` holds the names at the target, which for in-place copies differ from the
        // source names.
        if (transfer(job.source, job.target, files.cut ? Transfer::Move : Transfer::Copy, &error))
            arrived << QFileInfo(job.target).fileName();
        else
            failures << QStringLiteral("%1: %2").arg(QFileInfo(job.source).fileName(), error);
    }
    if (!failures.isEmpty())
        operationFailed(parent, failures.join(QLatin1Char('\n')));
    return arrived;
}

} // namespace

QStringList paste(QWidget* parent, const QString& folder)
{
    const ClipboardFiles files = clipboardFiles();
    // With copyInPlace on, a copied file pasted beside itself becomes "name (copy)". A cut item
    // pasted where it already is gets skipped, does not count as arrived and so leaves the
    // clipboard filled.
    const QStringList arrived = transferInto(parent, files, folder, true);
    // What was cut is gone from its place: pasting it again would find nothing.
    if (files.cut && !arrived.isEmpty())
        QGuiApplication::clipboard()->clear();
    return arrived;
}

QStringList dropInto(QWidget* parent, const ClipboardFiles& files, const QString& folder)
{
    // A folder dropped on itself goes nowhere, without a word.
    ClipboardFiles moving = files;
    // cleanPath drops a trailing slash, so "/a/b/" also matches the source "/a/b". Left in the
    // list, the folder would reach transfer and bring up its "cannot go into itself" error.
    moving.paths.removeAll(QDir::cleanPath(folder));
    // With copyInPlace off, items dropped in the folder they came from stay as they are and no
    // duplicates appear.
    return transferInto(parent, moving, folder, false);
}

namespace {

// The wait cursor for as long as the guard lives.
struct BusyCursor {
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. That is why the
    // guard cannot be copied.
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Delete's question ("... move \"x\" to the trash?"), then `remove` on each
// item; answers the items that went, and names the others in one error box.
QStringList askThenRemove(QWidget* parent, const QStringList& paths, const QString& verb, platform::MessageIcon icon,
    platform::MessageResult defaultButton, const QString& failureText,
    const std::function<bool(const QString&)>& remove)
{
    if (paths.isEmpty())
        return {};
    // `verb` holds the words before and after the item, split by '|': "move| to the trash" gives:
    // move "x.swf" to the trash. For one item the three texts are filled in by a single call, so a
    // "%3" inside a file name is not replaced.
    const QString text = paths.size() == 1 ? QStringLiteral("Are you sure you want to %1 \"%2\"%3?")
                                                 .arg(verb.section(QLatin1Char('|'), 0, 0),
                                                     platform::displayFileName(QFileInfo(paths.front()).fileName()),
                                                     verb.section(QLatin1Char('|'), 1))
                                           : QStringLiteral("Are you sure you want to %1 these %2 items%3?")
                                                 .arg(verb.section(QLatin1Char('|'), 0, 0))
                                                 .arg(paths.size())
                                                 .arg(verb.section(QLatin1Char('|'), 1));
    if (platform::dialogs().message(
            text, QStringLiteral("Confirm Delete"), icon, platform::MessageButtons::YesNo, defaultButton, parent)
        != platform::MessageResult::Yes)
        return {};
    QStringList gone;
    QStringList failures;
    {
        // The block ends before the error box opens, so the wait cursor and the progress window
        // are gone by then.
        const BusyCursor busy;
        // Thousands of files take seconds: past a few hundred the window
        // keeps painting and shows how far the removal is.
        std::unique_ptr<QProgressDialog> progress;
        if (paths.size() > ProgressThreshold) {
            // The empty text in place of a button label means no cancel button: once confirmed,
            // the removal runs to its end.
            progress = std::make_unique<QProgressDialog>(
                QStringLiteral("Removing %1 items...").arg(paths.size()), QString(), 0, int(paths.size()), parent);
            progress->setObjectName(QStringLiteral("RemoveProgress"));
            progress->setWindowTitle(QStringLiteral("Mantaro 2.0"));
            // For a modal dialog setValue also processes events, which keeps the window painting,
            // while modality holds back input to the parent during the loop.
            progress->setWindowModality(Qt::WindowModal);
            // Shows the dialog at once rather than after Qt's usual delay.
            progress->setMinimumDuration(0);
            progress->setValue(0);
        }
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const QString& path = paths[i];
            if (remove(path))
                gone << path;
            else
                failures << platform::displayFileName(QFileInfo(path).fileName());
            // Updates after items 16, 32 and so on, since each update costs event processing. The
            // last item always updates, so the bar reaches its maximum.
            if (progress && (i % 16 == 15 || i + 1 == paths.size()))
                progress->setValue(int(i + 1));
        }
    }
    if (!failures.isEmpty())
        operationFailed(parent, failureText.arg(failures.join(QStringLiteral(", "))));
    return gone;
}

} // namespace

QStringList moveToTrash(QWidget* parent, const QStringList& paths)
{
    return askThenRemove(parent, paths, QStringLiteral("move| to the trash"), platform::MessageIcon::Question,
        platform::MessageResult::None, QStringLiteral("Not moved to the trash: %1"), [](const QString& path) {
            return platform::hasForeignBytes(path) ? moveToTrashByBytes(path) : QFile(path).moveToTrash();
        });
}

QStringList deletePermanently(QWidget* parent, const QStringList& paths)
{
    // No is the default button here, unlike for the trash, because this removal cannot be undone.
    return askThenRemove(parent, paths, QStringLiteral("permanently delete|"), platform::MessageIcon::Warning,
        platform::MessageResult::No, QStringLiteral("Not deleted: %1"), [](const QString& path) {
            std::error_code ec;
            // A link is removed itself, not what it points to. A path that is already gone is no
            // error and counts as removed.
            std::filesystem::remove_all(fsPath(path), ec);
            return !ec;
        });
}

bool copyOrMoveTo(QWidget* parent, const QStringList& selection, Transfer how)
{
    const bool copy = how == Transfer::Copy;
    if (selection.size() >= 2) {
        platform::dialogs().message(copy ? QStringLiteral("Copying multiple files not supported yet!")
                                         : QStringLiteral("Moving multiple files not supported yet!"),
            QStringLiteral("Sorry"), platform::MessageIcon::Information, platform::MessageButtons::OK,
            platform::MessageResult::None, parent);
        return false;
    }
    // Nothing selected, or something other than a regular file, ends without a message.
    if (selection.isEmpty() || !platform::isRegularFile(selection.front()))
        return false;
    const QString source = selection.front();
    platform::FileDialogRequest request;
    request.parent = parent;
    request.caption = (copy ? QStringLiteral("Copy ") : QStringLiteral("Move ")) + QFileInfo(source).fileName()
                      + QStringLiteral(" to");
    request.filter = QStringLiteral("All files (*.*)|*");
    request.fileName = source;
    request.initialDir = QFileInfo(source).absolutePath();
    const platform::FileDialogResult chosen = platform::dialogs().saveFile(request);
    if (!chosen.accepted())
        return false;
    const QString target = chosen.file();
    // Tested before the overwrite question, which would otherwise ask about replacing the source
    // with itself.
    if (platform::sameFile(fsPath(source), fsPath(target))
        || QFileInfo(target).absoluteFilePath() == QFileInfo(source).absoluteFilePath()) {
        operationFailed(parent, QStringLiteral("A file cannot be copied or moved onto itself."));
        return false;
    }
    if (platform::pathExists(target) && !askOverwrite(parent, OVERWRITE))
        return false;
    QString error;
    if (!transfer(source, target, how, &error)) {
        operationFailed(parent, error);
        return false;
    }
    return true;
}

QString renamedPath(const QString& path, const QString& newName)
{
    // A slash would turn the rename into a move to another folder, and a zero character would cut
    // the name short in the system call. The empty answer tells the caller that the name is not
    // allowed.
    if (newName.isEmpty() || newName == QLatin1String(".") || newName == QLatin1String("..")
        || newName.contains(QLatin1Char('/')) || newName.contains(QChar(0)))
        return {};
    return QDir(QFileInfo(path).absolutePath()).filePath(newName);
}

bool rename(QWidget* parent, const QString& path, const QString& newName)
{
    // An unchanged name answers false without a message: nothing was renamed, but nothing went
    // wrong either.
    if (newName == QFileInfo(path).fileName())
        return false;
    const QString target = renamedPath(path, newName);
    if (target.isEmpty()) {
        platform::dialogs().message(QStringLiteral("A file name cannot be empty, \".\", \"..\" or hold a \"/\"."),
            QStringLiteral("Rename"), platform::MessageIcon::Error, platform::MessageButtons::OK,
            platform::MessageResult::None, parent);
        return false;
    }
    // The system's rename would replace an existing file without asking, so a taken name is
    // refused here. The link test also covers a link whose destination is gone.
    if (platform::pathExists(target) || platform::isSymLink(target)) {
        platform::dialogs().message(QStringLiteral("There is already an item named \"%1\" here.").arg(newName),
            QStringLiteral("Rename"), platform::MessageIcon::Error, platform::MessageButtons::OK,
            platform::MessageResult::None, parent);
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(fsPath(path), fsPath(target), ec);
    if (ec) {
        operationFailed(parent, QString::fromStdString(ec.message()));
        return false;
    }
    return true;
}

QString newFolder(const QString& folder)
{
    const QDir dir(folder);
    // Tries "New Folder", "New Folder (2)" and so on up to 999; an empty answer means that no
    // folder was made.
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? QStringLiteral("New Folder") : QStringLiteral("New Folder (%1)").arg(n);
        if (platform::pathExists(dir.filePath(name)))
            continue;
        if (dir.mkdir(name))
            return dir.filePath(name);
        // The name was free, so the failure is put down to the folder itself and no further number
        // is tried.
        return {};
    }
    return {};
}

bool folderWritable(const QString& folder)
{
    return platform::isDirectory(folder) && platform::isAccessible(folder, W_OK);
}

} // namespace mantaro::fileops
