#pragma once
// The file commands of the main window's list: new folder, open, properties,
// the clipboard and drops, delete, rename, copy and move to, run and open,
// the one-movie tools that write a file beside the movie (compress, convert
// to SWF, edit text fields) and the sibling programs. The window's command
// table names the handler here that each menu item, button and key runs.
//
// What a command asks of the window (show a folder, select a name, go full
// screen, say something in the status bar) comes back as a signal; the
// facts of the movie on show are read from the preview.
#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace mantaro {

class FileListWidget;
class TPreviewPlayer;
class TPropertiesForm;
class TTextEditForm;
struct TMainFormDialogs;

class TFileActions : public QObject {
    Q_OBJECT
public:
    // `batches` holds the folder batches a selection of several runs; it
    // outlives this object (the window owns both).
    TFileActions(QWidget* window, FileListWidget* list, TPreviewPlayer* preview, const TMainFormDialogs& batches);

    // The program's properties and text editor forms; without them (a window
    // alone in a test) they are made here on first use.
    void setForms(TPropertiesForm* properties, TTextEditForm* textEdit);
    TPropertiesForm& PropertiesForm();
    TTextEditForm& TextEditForm();

    // The kind of movie at `path` (swf::skSWF...), from the preview's facts
    // when it shows that file.
    int kindOf(const QString& path) const;

    // --- The commands ---
    void NewFolderButtonClick();
    void OpenItemClick();
    void PropertiesItemClick();
    void CopyItemClick();
    void CutItemClick();
    void FileCopyItemClick();
    void FileCutItemClick();
    void FolderPasteClick();
    void DeleteItemClick();
    void FileDeleteItemClick();
    void DeletePermanentlyClick();
    void DeleteButtonClick();
    void RenameItemClick();
    void RenameButtonClick();
    void FileCopytoClick();
    void FileMovetoClick();
    void FileSelectAllClick();
    void RunItemClick();
    void OpenItem2Click();
    void CompressItemClick();
    void ConvertToSWFItemClick();
    void TextEditButtonClick();
    void KelvoButtonClick();
    void DrovaneButtonClick();
    void EditwithKelvo1Click();
    // The folder shown: no shell sheet answers on Linux, so its facts in a box.
    void FolderPropertiesClick();
    // A folder item's facts: what the list would show inside it.
    void showFolderItemProperties(const QString& folder);

    // --- The list's own events ---
    void FilesDropped(const QStringList& paths, const QString& folder, bool move);
    void FileListViewEdited(const QString& path, const QString& newName);
    void FileListViewDblClickOpen(const QString& path);

signals:
    void showFolderRequested(const QString& folder);
    // Selects `name` in the folder shown, once the list has read it.
    void selectRequested(const QString& name);
    // A movie was opened: it plays full screen.
    void fullScreenRequested();
    void notice(const QString& text, int timeoutMs);

private:
    // Selects the names that arrived in the folder shown (opening the first
    // one's name for editing when `rename`), now or once the list is filled.
    void selectArrived(const QStringList& names, bool rename = false);
    void showFolderProperties(const QString& folder, int files, int folders, qint64 size);
    void runProjector(const QString& path);

    QWidget* m_window;
    FileListWidget* m_list;
    TPreviewPlayer* m_preview;
    const TMainFormDialogs& m_batches;
    TPropertiesForm* m_properties = nullptr;
    TTextEditForm* m_textEdit = nullptr;
    TPropertiesForm* m_ownPropertiesForm = nullptr;
    TTextEditForm* m_ownTextEditForm = nullptr;
    QStringList m_pendingSelection; // selected once the list shows them
    bool m_pendingRename = false;   // and the first one's name opened for editing
};

} // namespace mantaro
