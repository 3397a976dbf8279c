#pragma once
// The main window's file list and the folder tree beside it.
//
// FileListWidget shows one FileListModel in the four view styles (a list
// view for thumbnails, icons and list, a tree view for details), all on one
// selection. It sorts by a clicked column (descending on the second click),
// filters to movies on request, keeps the status texts and turns the
// selection into a SelectionReport, which the main window applies to its
// FlashInfo, working file, status bar and tool items.
//
// FolderTreeWidget is the folder tree on the file-system model (folders only).

#include "Src/Mantaro/Browser/FileListModel.h"
#include "Src/Mantaro/Model/ShellListHelpers.h"

#include <QAbstractFileIconProvider>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QFontMetrics;
class QAbstractItemView;
class QEvent;
class QFileSystemModel;
class QFileSystemWatcher;
class QTimer;
class QItemSelectionModel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QTreeView;

namespace mantaro {

// Drag and drop of files over a view: a drag over a place `folderAt` names
// (empty: none) is taken as a copy, as a move with Shift; the drop emits
// `dropped`. True when `event` was a drag event (handled).
bool handleFileDrop(QEvent* event, const std::function<QString(const QPoint&)>& folderAt,
    const std::function<void(const QStringList&, const QString&, bool)>& dropped);

class FileListDelegate;
class TThumbnail;
class TThumbnailDelegate;

// What the selection means for the main window; made by
// FileListWidget::selectionReport from the window's current FlashInfo.
struct SelectionReport {
    SelectionKind kind = SelectionKind::None; // Movie/Projector for a single .swf/.exe that reads as one
    int count = 0;
    QString panel1;              // the item's name or "N files selected"
    QString panel2;              // size of the selection; empty for a folder or nothing
    bool stopPreview = false;    // nothing selected: stop the delayed load
    bool restartPreview = false; // a single .swf or .exe: restart the delayed load
    // A single .swf or .exe file (whatever it holds), or a projector found in
    // a selection of several: the window's FlashInfo becomes `flashInfo`.
    bool setsFlashInfo = false;
    TFlashInfo flashInfo;
    bool setsWorkingFile = false;
    QString workingFile;      // empty for a compressed movie (its copy is made on demand)
    QString lastSelectedFile; // the single .swf or .exe file; empty when nothing is selected
    ToolSelection tools;      // what toolState() needs (for Movie: the state after the delay)
};

class FileListWidget : public QWidget {
    Q_OBJECT
public:
    explicit FileListWidget(QWidget* parent = nullptr);
    ~FileListWidget() override;

    // Shows `folder`; false (the list unchanged) when it cannot be shown.
    bool setFolder(const QString& folder);
    QString folder() const;
    void goUp();
    void refresh();

    // shelllist::ViewStyle: 0 thumbnails, 1 icons, 2 list, 3 details.
    void setViewStyle(int style);
    int viewStyle() const { return m_viewStyle; }

    void setMoviesOnly(bool on);
    bool moviesOnly() const;

    QStringList selectedPaths() const;
    // Selects the first item with this file name (or this full path), makes
    // it current and visible; false when there is none.
    bool selectFileByName(const QString& nameOrPath);
    void clearSelection();
    void selectAll();
    // Selects every listed item of these names (the first becomes current);
    // the names not listed yet are answered.
    QStringList selectFiles(const QStringList& names);

    // Opens the name of the item at `path` for editing in place; Enter
    // signals renameRequested, Esc or leaving the box ends it unchanged.
    bool startRename(const QString& path);
    bool renaming() const { return m_renameEditor != nullptr; }
    // The type text the list shows for the item (empty when not listed).
    QString typeTextOf(const QString& path) const;
    // The thumbnail view's tool tip for the item at `path`.
    QString toolTipTextOf(const QString& path) const;
    // Runs the second the mouse rests on one item of the thumbnail view.
    QTimer* toolTipTimer() const { return m_toolTipTimer; }

    // Sorting; a click on a column header does what arrangeBy does.
    int sortColumn() const;
    Qt::SortOrder sortOrder() const;
    void setSort(int column, Qt::SortOrder order);
    // The Arrange items (0 name, 1 size, 2 type, 3 date): ascending, or
    // descending when already sorted ascending by that column.
    void arrangeBy(int column);

    // Details view column widths, for the settings.
    QList<int> columnWidths() const;
    void setColumnWidths(const QList<int>& widths);

    // The selection as the main window applies it. `current` is the window's
    // FlashInfo before this selection.
    SelectionReport selectionReport(const TFlashInfo& current);
    QString totalsText() const;

    // The location box's Enter: a missing folder beeps; a folder the list
    // cannot show gives "Invalid directory!". Answers the folder shown, or
    // an empty text when nothing changed.
    QString openTypedLocation(const QString& typed);

    FileListModel* model() const { return m_model; }
    QAbstractItemView* currentView() const;
    QTreeView* detailsView() const { return m_details; }
    QListView* iconView() const { return m_iconView; }
    // The thumbnail view's pictures (runs start with the view and each listing).
    TThumbnail* thumbnails() const { return m_thumbnails; }

signals:
    void selectionChanged();
    void folderChanged(const QString& folder);
    // A file was double-clicked or Entered; folders are entered by the list itself.
    void itemActivated(const QString& path);
    void statusTotalsChanged(const QString& text);
    // The listing of a folder is complete (after setFolder or refresh); the
    // file selected before was selected again when `reselected`.
    void filled(bool reselected);
    // Every row has its class and facts.
    void factsComplete();
    // The sort column or order changed (header click, arrange item or setSort).
    void sortChanged(int column, Qt::SortOrder order);
    // The user clicked an item or the list's empty space.
    void listClicked();
    // A short note for the status bar (a typed path that is no folder).
    void notice(const QString& text);
    // A right click on the list, at this screen position; `onItem` false
    // for a click beside the items.
    void contextMenuRequested(const QPoint& globalPos, bool onItem);
    // The user gave the item at `path` a new name in place.
    void renameRequested(const QString& path, const QString& newName);
    // An in-place rename began (true) or ended (false).
    void renamingChanged(bool on);
    // Files were dropped on `folder` (the list's folder or a folder in it):
    // copy them, or move them when `move` (Shift held).
    void filesDropped(const QStringList& paths, const QString& folder, bool move);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void slotActivated(const QModelIndex& index);
    void slotHeaderClicked(int section);
    void afterListing(const QString& listedFolder);
    void applySortIndicator();
    // "Invalid directory!" with what keeps the folder from being shown.
    void reportUnshownFolder(const QString& path);
    void startThumbnails();
    void updateListGrid();
    // The width of the widest name of the folder, measured on its longest names.
    int widestName(const QFontMetrics& metrics) const;
    static constexpr int kNarrowestNameColumn = 120;
    QList<int> selectedRows() const;
    void endRename(bool apply);
    void toolTipMouseMove(const QPoint& pos);
    void showToolTip();

    FileListModel* m_model = nullptr;
    QStackedWidget* m_stack = nullptr;
    QListView* m_iconView = nullptr;
    QTreeView* m_details = nullptr;
    QItemSelectionModel* m_selection = nullptr;
    FileListDelegate* m_delegate = nullptr;
    TThumbnail* m_thumbnails = nullptr;
    TThumbnailDelegate* m_thumbnailDelegate = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_refreshTimer = nullptr; // gathers bursts of folder changes into one refill
    QTimer* m_toolTipTimer = nullptr;
    QString m_toolTipItem; // path of the item the pending or shown tip is for
    QLineEdit* m_renameEditor = nullptr;
    QString m_renamePath;
    int m_viewStyle = shelllist::vsDetails;
    QString m_nameColumnFolder;      // the folder whose names last sized the first column
    bool m_nameColumnByUser = false; // the user has sized it since: listings leave it alone
    bool m_fittingNameColumn = false;
    QString m_lastSelectedFile;
    QString m_keptFolder;
    QString m_selectWhenListed; // asked for while a large folder was being read
    QStringList m_keptSelection;
};

class FolderTreeWidget : public QWidget {
    Q_OBJECT
public:
    explicit FolderTreeWidget(QWidget* parent = nullptr);
    ~FolderTreeWidget() override;

    // Selects, expands to and shows `folder`; false when it is no folder.
    bool setFolder(const QString& folder);
    QString folder() const;
    QTreeView* view() const { return m_view; }
    QFileSystemModel* fileSystemModel() const { return m_model; }

signals:
    // The user moved the tree's selection to another folder (setFolder does not signal).
    void folderSelected(const QString& folder);
    void filesDropped(const QStringList& paths, const QString& folder, bool move);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void slotCurrentChanged(const QModelIndex& current);

    // The model reads folders on a thread of its own that asks these for
    // icons: they outlive it.
    std::unique_ptr<QAbstractFileIconProvider> m_icons;
    QFileSystemModel* m_model = nullptr;
    QTreeView* m_view = nullptr;
    QString m_folder;
    bool m_followFolder = false; // the view keeps m_folder in sight while folders load
};

} // namespace mantaro
