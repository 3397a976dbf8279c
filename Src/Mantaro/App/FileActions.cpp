/*
 * Carries out the file commands of the list: new folder, open, clipboard, drop, delete, rename,
 * copy, move, compress, convert, edit and properties. A command typically reads the selected
 * paths, lets a function in fileops or tools do the work, and refreshes the list only when that
 * reports a result. New names then go through selectArrived, which selects them now or holds them
 * until the list reports that it is filled. The preview supplies the facts of the movie it has
 * open, and a rename has to be passed on to it. Folder changes, full screen and notices are asked
 * for by signal.
 */
#include "Src/Mantaro/App/FileActions.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <utility>

#include "Engine/SWFParser.h"
#include "Engine/Util.h"
#include "Platform/DialogService.h"
#include "Platform/FileNames.h"
#include "Src/Mantaro/App/Main.h"
#include "Src/Mantaro/Browser/ContextMenus.h"
#include "Src/Mantaro/Browser/FileListWidget.h"
#include "Src/Mantaro/Browser/FileOps.h"
#include "Src/Mantaro/Browser/ToolCommands.h"
#include "Src/Mantaro/Dialogs/Props.h"
#include "Src/Mantaro/Dialogs/TextEdit.h"
#include "Src/Mantaro/Model/Text.h"
#include "Src/Mantaro/Model/WrittenReport.h"
#include "Src/Mantaro/Playback/PreviewPlayer.h"

namespace mantaro {

TFileActions::TFileActions(
    QWidget* window, FileListWidget* list, TPreviewPlayer* preview, const TMainFormDialogs& batches)
    : QObject(window), m_window(window), m_list(list), m_preview(preview), m_batches(batches)
{
    // Takes up a selection that could not be made earlier. The stored names and rename wish are
    // cleared as they are passed on, because selectArrived stores them again when the list still
    // has none of them; clearing afterwards would lose that.
    connect(m_list, &FileListWidget::filled, this, [this] {
        if (!m_pendingSelection.isEmpty())
            selectArrived(std::exchange(m_pendingSelection, QStringList()), std::exchange(m_pendingRename, false));
    });
}

// Either form may be null; PropertiesForm() and TextEditForm() then make one of their own on first
// use.
void TFileActions::setForms(TPropertiesForm* properties, TTextEditForm* textEdit)
{
    m_properties = properties;
    m_textEdit = textEdit;
}

void TFileActions::FileSelectAllClick()
{
    m_list->selectAll();
}

// Selects the named files in the list and, if asked, starts renaming the first. The names are
// plain file names in the folder shown.
void TFileActions::selectArrived(const QStringList& names, bool rename)
{
    if (names.isEmpty())
        return;
    const QStringList missing = m_list->selectFiles(names);
    // Only when every name is missing does the whole request wait for the next fill. If three
    // files arrived and one is already listed, two are missing out of three: the one is selected
    // and the others are not tried again.
    if (missing.size() == names.size()) {
        m_pendingSelection = names;
        m_pendingRename = rename;
        return;
    }
    if (rename)
        m_list->startRename(QDir(m_list->folder()).filePath(names.front()));
}

// Makes the folder, then opens its name for editing straight away. The refresh has to come first,
// as the new row must be in the list before it can be selected.
void TFileActions::NewFolderButtonClick()
{
    const QString made = mantaro::fileops::newFolder(m_list->folder());
    if (made.isEmpty()) {
        platform::dialogs().message(
            QStringLiteral("Operation failed\n\nNo folder could be made in %1").arg(m_list->folder()),
            QStringLiteral("Error"), platform::MessageIcon::Error, platform::MessageButtons::OK,
            platform::MessageResult::None, m_window);
        return;
    }
    m_list->refresh();
    selectArrived({QFileInfo(made).fileName()}, true);
}

// Shows the chosen movie's folder and selects the movie there; it is not opened in a window of its
// own.
void TFileActions::OpenItemClick()
{
    platform::FileDialogRequest request;
    request.parent = m_window;
    request.filter = QStringLiteral("Macromedia Flash (SWF)|*.swf");
    request.defaultSuffix = QStringLiteral("swf");
    request.initialDir = m_list->folder();
    const QString file = platform::dialogs().openFile(request).file();
    // A cancelled dialog gives an empty name and ends here, as does a path that is not a regular
    // file.
    if (file.isEmpty() || !platform::isRegularFile(file))
        return;
    const QString folder = QFileInfo(file).absolutePath();
    // The folder can be refused. CheckFolderPath reports the reason through the callback, and the
    // list then stays where it is.
    const bool accepted = swf::CheckFolderPath(folder.toStdString(), [this](std::string_view text) {
        platform::dialogs().message(fromView(text), fromView(swf::PRODUCT_TITLE), platform::MessageIcon::None,
            platform::MessageButtons::OK, platform::MessageResult::None, m_window);
    });
    if (!accepted)
        return;
    // Both sides lose a trailing slash before they are compared, so /films/ and /films count as
    // the same folder and the list is not sent there again.
    if (withoutTrailingSlash(folder) != withoutTrailingSlash(m_list->folder()))
        emit showFolderRequested(folder);
    m_list->clearSelection();
    emit selectRequested(QFileInfo(file).fileName());
}

// The form handed over by setForms wins. Without one, a form is made once, owned by the window,
// and used for later calls too.
TPropertiesForm& TFileActions::PropertiesForm()
{
    if (m_properties)
        return *m_properties;
    if (!m_ownPropertiesForm)
        m_ownPropertiesForm = new TPropertiesForm(m_window);
    return *m_ownPropertiesForm;
}

TTextEditForm& TFileActions::TextEditForm()
{
    if (m_textEdit)
        return *m_textEdit;
    if (!m_ownTextEditForm)
        m_ownTextEditForm = new TTextEditForm(m_window);
    return *m_ownTextEditForm;
}

void TFileActions::PropertiesItemClick()
{
    const QStringList selected = m_list->selectedPaths();
    if (selected.isEmpty())
        return;
    // A single folder gets a plain box of facts. Any other selection, including several folders,
    // goes to the properties form.
    if (selected.size() == 1 && platform::isDirectory(selected.front())) {
        showFolderItemProperties(selected.front());
        return;
    }
    TPropertiesInput input;
    input.paths = selected;
    input.typeText = m_list->typeTextOf(selected.front());
    // Folders stay in the paths but add nothing to the size: files of 10 and 20 bytes selected
    // with a folder give three paths and a total of 30.
    for (const QString& path : selected) {
        std::error_code ec;
        if (platform::isRegularFile(path))
            input.totalSize += qint64(std::filesystem::file_size(platform::fsPath(path), ec));
    }
    TPropertiesForm& form = PropertiesForm();
    form.Execute(input);
    // The form may have written a file; only then is the list read again.
    if (!form.WrittenFile().isEmpty())
        m_list->refresh();
}

// The flag passed to putOnClipboard is what tells a copy from a cut: false here, true in
// CutItemClick.
void TFileActions::CopyItemClick()
{
    mantaro::fileops::putOnClipboard(m_list->selectedPaths(), false);
}

void TFileActions::CutItemClick()
{
    mantaro::fileops::putOnClipboard(m_list->selectedPaths(), true);
}

// Leaves the clipboard as it is when nothing is selected, which CopyItemClick by itself does not
// check.
void TFileActions::FileCopyItemClick()
{
    if (!m_list->selectedPaths().isEmpty())
        CopyItemClick();
}

void TFileActions::FileCutItemClick()
{
    const QStringList selected = m_list->selectedPaths();
    // Only the first path is tested for existence; the others are taken as listed.
    if (!selected.isEmpty() && platform::pathExists(selected.front()))
        CutItemClick();
}

// Pastes into the folder shown and selects what arrived. If nothing arrived, the list is neither
// read again nor its selection changed.
void TFileActions::FolderPasteClick()
{
    const QString folder = m_list->folder();
    if (folder.isEmpty())
        return;
    const QStringList arrived = mantaro::fileops::paste(m_window, folder);
    if (arrived.isEmpty())
        return;
    m_list->refresh();
    selectArrived(arrived);
}

// Dropped files go through paste's transfer and its overwrite question;
// what arrived in the folder shown becomes the selection.
void TFileActions::FilesDropped(const QStringList& paths, const QString& folder, bool move)
{
    const QStringList arrived = mantaro::fileops::dropInto(m_window, {paths, move}, folder);
    if (arrived.isEmpty())
        return;
    // The list is read again even when the drop went to another folder, since a move may have
    // taken files out of the one shown.
    m_list->refresh();
    // Names dropped into another folder, such as a subfolder, are not in this list. Passing them
    // on would leave them waiting as a pending selection for a later fill.
    if (QDir::cleanPath(folder) == withoutTrailingSlash(m_list->folder()))
        selectArrived(arrived);
}

void TFileActions::DeleteItemClick()
{
    const QStringList selected = m_list->selectedPaths();
    // A movie on show keeps no hold on its file: the preview goes idle first.
    if (mantaro::fileops::moveToTrash(m_window, selected).isEmpty())
        return;
    m_list->refresh();
}

void TFileActions::FileDeleteItemClick()
{
    if (!m_list->selectedPaths().isEmpty())
        DeleteItemClick();
}

// The folder shown: no shell sheet answers on Linux, so its facts in a box.
void TFileActions::FolderPropertiesClick()
{
    const QString folder = withoutTrailingSlash(m_list->folder());
    if (folder.isEmpty())
        return;
    const mantaro::FileListModel* model = m_list->model();
    const int files = model->fileCount();
    // The model counts rows and files, so the folders are the rest: 12 rows with 9 files make 3
    // folders.
    showFolderProperties(folder, files, model->rowCount() - files, model->totalSize());
}

// Counts the direct contents only and does not go into subfolders. Two files of 100 and 50 bytes
// beside one folder give 2 files, 1 folder and a size of 150, whatever the folder holds.
void TFileActions::showFolderItemProperties(const QString& folder)
{
    // What the list would show inside it: its files and folders, hidden ones too.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    int files = 0, folders = 0;
    qint64 size = 0;
    for (const QFileInfo& entry : entries) {
        // isDir() follows links, so a link to a folder is counted as a folder and adds no size.
        if (entry.isDir()) {
            ++folders;
        } else {
            ++files;
            size += entry.size();
        }
    }
    showFolderProperties(withoutTrailingSlash(folder), files, folders, size);
}

// The properties of a folder: its name, place, and the files and folders
// directly in it.
void TFileActions::showFolderProperties(const QString& folder, int files, int folders, qint64 size)
{
    const QString text = QStringLiteral("Name: %1\nLocation: %2\nContains: %3 files, %4 folders\nSize: %5")
                             .arg(platform::displayFileName(QFileInfo(folder).fileName()),
                                 platform::displayFileName(QFileInfo(folder).absolutePath()))
                             .arg(files)
                             .arg(folders)
                             .arg(shelllist::sizeText(size));
    platform::dialogs().message(text, QStringLiteral("Properties"), platform::MessageIcon::Information,
        platform::MessageButtons::OK, platform::MessageResult::None, m_window);
}

void TFileActions::DeletePermanentlyClick()
{
    // While a name is being edited in the list, the command stops before deletePermanently is
    // called.
    if (m_list->renaming() || mantaro::fileops::deletePermanently(m_window, m_list->selectedPaths()).isEmpty())
        return;
    m_list->refresh();
}

// Acts on exactly one item, unlike FileDeleteItemClick, which takes a selection of any size.
void TFileActions::DeleteButtonClick()
{
    if (m_list->selectedPaths().size() == 1)
        DeleteItemClick();
}

// With several items selected, the first one is renamed.
void TFileActions::RenameItemClick()
{
    const QStringList selected = m_list->selectedPaths();
    if (!selected.isEmpty())
        m_list->startRename(selected.front());
}

// A selection of several items does nothing here. An empty one passes this test and ends in
// RenameItemClick.
void TFileActions::RenameButtonClick()
{
    if (m_list->selectedPaths().size() <= 1)
        RenameItemClick();
}

// Called with the old path and the name typed. After a successful rename on disk, the preview's
// paths are changed before the list is read again, so they already match the new name when the
// file is selected.
void TFileActions::FileListViewEdited(const QString& path, const QString& newName)
{
    if (!mantaro::fileops::rename(m_window, path, newName))
        return;
    // The new path is the folder and the new name, whatever the old name
    // has in common with the folder's.
    const QString renamed = mantaro::fileops::renamedPath(path, newName);
    if (m_preview->workingFile() == path)
        m_preview->setWorkingFile(renamed);
    // The information is copied, given the new path and set back whole, so kind, version and size
    // stay known. Without this, kindOf and CompressItemClick would no longer recognise the file as
    // the preview's movie and would parse it again.
    if (m_preview->flashInfo().FileName == path) {
        TFlashInfo renamedInfo = m_preview->flashInfo();
        renamedInfo.FileName = renamed;
        m_preview->setFlashInfo(renamedInfo);
    }
    m_list->refresh();
    selectArrived({newName});
}

void TFileActions::FileCopytoClick()
{
    if (mantaro::fileops::copyOrMoveTo(m_window, m_list->selectedPaths(), mantaro::fileops::Transfer::Copy))
        m_list->refresh();
}

void TFileActions::FileMovetoClick()
{
    if (mantaro::fileops::copyOrMoveTo(m_window, m_list->selectedPaths(), mantaro::fileops::Transfer::Move))
        m_list->refresh();
}

void TFileActions::RunItemClick()
{
    const QStringList selected = m_list->selectedPaths();
    if (selected.size() != 1)
        return;
    // Only a projector made for this system runs; one made for Windows never does.
    if (mantaro::tools::isNativeProgram(selected.front()))
        runProjector(selected.front());
}

// Runs a projector made for this system; one that does not start, or ends
// at once with an error, is said.
void TFileActions::runProjector(const QString& path)
{
    // The same wording serves both reports: the program ending at once after a start, and not
    // starting at all.
    const QString what = QStringLiteral("The projector %1").arg(QFileInfo(path).fileName());
    if (!platform::dialogs().startProgram(path, {}, {}, ReportEndedAtOnce(m_window, what, {})))
        ReportNotStarted(m_window, what, {});
}

// Opens a single folder in the list. In a larger selection folders are passed over, so one folder
// and two movies open only the two movies.
void TFileActions::OpenItem2Click()
{
    const QStringList selected = m_list->selectedPaths();
    if (selected.size() == 1 && platform::isDirectory(selected.front())) {
        emit showFolderRequested(selected.front());
        return;
    }
    // The loop runs over a copy of the paths, because opening a script changes the list's
    // selection on the way.
    for (const QString& path : selected) {
        if (platform::isDirectory(path))
            continue;
        FileListViewDblClickOpen(path);
    }
}

void TFileActions::FileListViewDblClickOpen(const QString& path)
{
    const int kind = kindOf(path);
    const QString name = QFileInfo(path).fileName();
    // Whether the file can run on this system is tested only for kinds from 3 up; for lower kinds
    // the && stops first and the file is not examined.
    switch (mantaro::menus::openActionFor(name, kind, kind >= 3 && mantaro::tools::isNativeProgram(path))) {
    case mantaro::menus::OpenAction::FullScreen: emit fullScreenRequested(); break;
    case mantaro::menus::OpenAction::RunProjector: runProjector(path); break;
    case mantaro::menus::OpenAction::ScriptEditor:
        // EditwithKelvo1Click works on the selection and takes no path, so the file has to be
        // selected first.
        m_list->selectFileByName(path);
        EditwithKelvo1Click();
        break;
    case mantaro::menus::OpenAction::Desktop:
        if (!platform::dialogs().openFileWithDesktop(
                path, ReportEndedAtOnce(m_window, QStringLiteral("The desktop's program"), path)))
            ReportNotStarted(m_window, QStringLiteral("The desktop's program"), path);
        break;
    case mantaro::menus::OpenAction::Nothing:
        emit notice(QStringLiteral("%1 is a Windows projector: it is not run here. Convert to SWF takes its movie out.")
                        .arg(name),
            8000);
        break;
    }
}

void TFileActions::CompressItemClick()
{
    const QStringList selected = m_list->selectedPaths();
    if (selected.size() >= 2) {
        if (m_batches.CompressSelectedMovies)
            m_batches.CompressSelectedMovies(m_window, selected);
        return;
    }
    if (selected.isEmpty())
        return;
    const QString path = selected.front();
    const int kind = kindOf(path);
    // The version comes from the preview when it has this very file open. Otherwise the lambda,
    // called on the spot, reads the header from disk and gives 0 when that fails.
    const int version = m_preview->flashInfo().Enabled && m_preview->flashInfo().FileName == path
                            ? m_preview->flashInfo().Version
                            : [&] {
                                  swf::TSWFParser parser(platform::fsPath(path));
                                  return parser.ReadHeaderOfKind(parser.GetFileKind()) ? parser.GetVersion() : 0;
                              }();
    const QString written = mantaro::tools::compressMovie(m_window, path, kind, version);
    if (written.isEmpty())
        return;
    m_list->refresh();
    // The new file is selected only if it was written to the folder shown. absolutePath() has no
    // trailing slash, so the list's folder is stripped of its own before comparing.
    if (QFileInfo(written).absolutePath() == withoutTrailingSlash(m_list->folder()))
        selectArrived({QFileInfo(written).fileName()});
}

// Follows the pattern of CompressItemClick: a batch for two or more items, otherwise one
// conversion whose result is selected if it lies in the folder shown.
void TFileActions::ConvertToSWFItemClick()
{
    const QStringList selected = m_list->selectedPaths();
    if (selected.size() >= 2) {
        if (m_batches.ExtractSelectedProjectors)
            m_batches.ExtractSelectedProjectors(m_window, selected);
        return;
    }
    if (selected.isEmpty())
        return;
    const QString written = mantaro::tools::convertToSwf(m_window, selected.front(), kindOf(selected.front()));
    if (written.isEmpty())
        return;
    m_list->refresh();
    if (QFileInfo(written).absolutePath() == withoutTrailingSlash(m_list->folder()))
        selectArrived({QFileInfo(written).fileName()});
}

void TFileActions::TextEditButtonClick()
{
    const QStringList selected = m_list->selectedPaths();
    if (selected.size() != 1)
        return;
    const QString movie = selected.front();
    // The form is fetched inside the callback, so it is made only if editTextFields gets as far as
    // calling it.
    const QString written = mantaro::tools::editTextFields(
        m_window,
        [this](const QString& working, const QString& target, bool compress, const QString& source) {
            return TextEditForm().Execute(working, target, compress, source);
        },
        movie, kindOf(movie));
    if (written.isEmpty())
        return;
    m_list->refresh();
    // The movie edited stays the selected one.
    emit selectRequested(QFileInfo(movie).fileName());
}

// The sibling programs get the one selected file of their kind, as an
// argument of its own, never through a shell.
void TFileActions::KelvoButtonClick()
{
    mantaro::tools::startSibling(m_window, fromView(swf::SCRIPT_EDITOR_EXE),
        mantaro::menus::siblingArguments(m_list->selectedPaths(), QStringLiteral(".as")),
        QStringLiteral("Could not run Kelvo!"));
}

void TFileActions::DrovaneButtonClick()
{
    mantaro::tools::startSibling(m_window, fromView(swf::ANNOTATOR_EXE),
        mantaro::menus::siblingArguments(m_list->selectedPaths(), QStringLiteral(".swf")),
        QStringLiteral("Could not run Drovane!"));
}

void TFileActions::EditwithKelvo1Click()
{
    const QStringList selected = m_list->selectedPaths();
    if (selected.isEmpty())
        return;
    // The script editor gets the first selected file only. If it cannot be started, every selected
    // file is opened with the desktop's program instead.
    if (mantaro::tools::startSibling(m_window, fromView(swf::SCRIPT_EDITOR_EXE), {selected.front()}, {}))
        return;
    // No script editor: the desktop's program for the file, without a word.
    for (const QString& path : selected)
        platform::dialogs().openFileWithDesktop(path);
}

// Answers from the preview when it has the file open and enabled, which saves reading it again;
// otherwise a parser reads the kind from disk. The paths are compared as text, so another spelling
// of the same path takes the slower way with the same file.
int TFileActions::kindOf(const QString& path) const
{
    if (m_preview->flashInfo().Enabled && m_preview->flashInfo().FileName == path)
        return m_preview->flashInfo().Kind;
    swf::TSWFParser parser(platform::fsPath(path));
    return parser.GetFileKind();
}

} // namespace mantaro
