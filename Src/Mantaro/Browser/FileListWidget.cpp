/*
 * Drives the two panes a user browses folders with: a list that shows one FileListModel through an
 * icon view and a details view sharing one selection, and a tree of folders. A new folder goes to
 * the model first; its rows may come later, and afterListing then restores the selection, fits the
 * cells and the name column and starts thumbnails. A directory watcher and a short timer feed
 * changes on disk into the same path. File drops on either pane pass through handleFileDrop, which
 * decides on the target and the action and leaves the file work to whoever receives filesDropped.
 * selectionReport turns the selected rows into one value that tells the rest of the window what to
 * show.
 */
#include "Src/Mantaro/Browser/FileListWidget.h"
#include "Platform/FileNames.h"

#include "Platform/Core/Assert.h"
#include "Platform/DialogService.h"
#include "Src/Mantaro/Model/NameText.h"
#include "Src/Mantaro/Browser/Thumbnail.h"
#include "Src/Mantaro/Browser/ContextMenus.h"
#include "Src/Mantaro/Browser/FileOps.h"
#include <QDropEvent>
#include <QMimeData>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolTip>
#include <utility>

#include <QDir>
#include <QEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <unistd.h>

namespace mantaro {

using namespace shelllist;

// Paints each row in its display class's colours; the selection highlight
// still wins, as in any list.
class FileListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Items of a QListView go through paintInCell, which breaks long names over lines; the tree
    // view keeps the stock painting and gets its grid lines on top.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (const auto* list = qobject_cast<const QListView*>(option.widget)) {
            paintInCell(painter, option, index, *list);
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
        // The details view has grid lines between its rows and columns.
        if (qobject_cast<const QTreeView*>(option.widget)) {
            // The painter is shared by the items painted after this one, so the pen set here must
            // not outlive the two lines.
            painter->save();
            painter->setPen(option.palette.color(QPalette::Midlight));
            painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
            // Drawn on the right and bottom edges alone, so neighbouring cells do not double their
            // lines.
            painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
            painter->restore();
        }
    }

    // The icon views lay their items out in cells of one size.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // An unset grid size is invalid, and the stock hint for the item is used instead.
        if (const auto* list = qobject_cast<const QListView*>(option.widget); list && list->gridSize().isValid())
            return list->gridSize();
        return QStyledItemDelegate::sizeHint(option, index);
    }

    // What a cell of `list` takes beyond the room its name has: the icon and
    // the style's margins. Measured when the list's cells are sized, not on
    // every paint.
    int measureCellPadding(const QListView& list)
    {
        // A trial width in pixels, much wider than the icon and margins, so that what the style
        // takes off it can be read from the result.
        constexpr int cellWidth = 1000;
        QStyleOptionViewItem option;
        option.initFrom(&list);
        option.rect = QRect(0, 0, cellWidth, list.iconSize().height() + 8);
        option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
        option.decorationSize = list.iconSize();
        option.decorationPosition = QStyleOptionViewItem::Left;
        // The style fits the text's rectangle to the text: one wider than any cell.
        option.text = QString(cellWidth, QLatin1Char('W'));
        const QRect text = list.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &list);
        // The style keeps a margin inside the text's rectangle on each side.
        const int margin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
        // What is not text is padding. If the style left a text rectangle of 974 pixels with a
        // margin of 3 on each side, 968 would be usable and the padding would be 1000 - 968 = 32.
        m_cellPadding = cellWidth - (text.width() - 2 * margin);
        return m_cellPadding;
    }

protected:
    // Feeds both paint paths, so an item has the same colours in each view. Only the normal text
    // colour is greyed: the highlighted text colour is left as it was, which keeps a selected grey
    // row readable as selected.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const ClassColours colours = classColours(index.data(FileListModel::DisplayClassRole).toInt());
        if (colours.row.isValid())
            option->backgroundBrush = colours.row;
        if (colours.greyText)
            option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Disabled, QPalette::Text));
    }

private:
    // A name too long for its cell goes on over a few lines, as file
    // managers show it, rather than losing all but its first and last letters.
    void paintInCell(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index, const QListView& list) const
    {
        // The option comes in const, and initStyleOption fills in the text, icon and colours that
        // the stock paint would have used.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The same room updateListGrid reckoned with: it made the cell as wide as the room plus
        // this padding, so the name breaks here as it did when the cell height was chosen.
        const int room = opt.rect.width() - m_cellPadding;
        opt.text = nametext::nameLines(opt.text, opt.font, room, nametext::kIconNameLines).join(QChar::LineSeparator);
        // The lines are already final. Eliding or wrapping by the style would cut or break them a
        // second time.
        opt.textElideMode = Qt::ElideNone;
        opt.features &= ~QStyleOptionViewItem::WrapText;
        // Drawn through the style directly, since the base class's paint would call
        // initStyleOption again and put the unbroken name back.
        list.style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, &list);
    }

    // Set by measureCellPadding and read on each paint; it must be measured again when the icon
    // size, style or font changes. Until the first measurement it is 0 and names get the full cell
    // width.
    int m_cellPadding = 0;
};

namespace {

// Gives one spelling per folder, which the comparisons with the model's folder rely on. With the
// home folder /home/u, "~/a/../b" becomes "/home/u/b". A relative path is taken from the working
// directory, and "~name" is not expanded. Symbolic links are not resolved.
QString cleanFolderPath(const QString& folder)
{
    QString path = folder;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path.replace(0, 1, QDir::homePath());
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Pixel widths, indexed by FileListModel::Column, so the order must follow that enum.
constexpr int DEFAULT_WIDTHS[FileListModel::ColumnCount] = {220, 80, 140, 130, 200};

} // namespace

// The model, selection and delegates are made first because both views are wired to them in the
// loop. The signal connections and setViewStyle come at the end, when the views, the stack and the
// thumbnail object they use exist.
FileListWidget::FileListWidget(QWidget* parent) : QWidget(parent)
{
    m_model = new FileListModel(this);
    // One selection for both views, so that changing the view style keeps what is selected. It has
    // to be built on the same model the views get, or setSelectionModel would refuse it.
    m_selection = new QItemSelectionModel(m_model, this);
    m_delegate = new FileListDelegate(this);
    m_thumbnails = new TThumbnail(this);
    m_thumbnailDelegate = new TThumbnailDelegate(m_thumbnails, FileListModel::PathRole, this);

    m_iconView = new QListView;
    m_iconView->setObjectName(QStringLiteral("FileListIconView"));
    m_details = new QTreeView;
    m_details->setObjectName(QStringLiteral("FileListDetailsView"));
    for (QAbstractItemView* view :
        {static_cast<QAbstractItemView*>(m_iconView), static_cast<QAbstractItemView*>(m_details)}) {
        view->setModel(m_model);
        // setModel gives the view a selection model of its own, and replacing that one does not
        // delete it. It must be fetched before the replacement, or the pointer to it is lost.
        QItemSelectionModel* own = view->selectionModel();
        view->setSelectionModel(m_selection);
        delete own;
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setItemDelegate(m_delegate);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // A long name keeps its start and its extension.
        view->setTextElideMode(Qt::ElideMiddle);
        connect(view, &QAbstractItemView::activated, this, &FileListWidget::slotActivated);
        // Mouse and drop events of a scroll area arrive at its viewport, not at the view, so the
        // filter sits there.
        view->viewport()->installEventFilter(this);
        view->setDragEnabled(true);
        view->setDragDropMode(QAbstractItemView::DragDrop);
        view->setDefaultDropAction(Qt::CopyAction);
        view->viewport()->setAcceptDrops(true);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
            const QModelIndex under = view->indexAt(pos);
            // The clicked item becomes the selection unless it is part of it.
            if (under.isValid() && !m_selection->isRowSelected(under.row()))
                m_selection->setCurrentIndex(under, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // The position comes in viewport coordinates, hence the viewport's mapping. The second
            // argument tells a click on an item from one on empty space.
            emit contextMenuRequested(view->viewport()->mapToGlobal(pos), under.isValid());
        });
    }
    m_iconView->setUniformItemSizes(true);
    m_iconView->setMouseTracking(true);
    // Without tracking, move events come only while a button is held, and the tool tip timer would
    // never start on a plain hover.
    m_iconView->viewport()->setMouseTracking(true);
    m_toolTipTimer = new QTimer(this);
    m_toolTipTimer->setObjectName(QStringLiteral("ToolTipTimer"));
    m_toolTipTimer->setInterval(1000);
    m_toolTipTimer->setSingleShot(true);
    connect(m_toolTipTimer, &QTimer::timeout, this, &FileListWidget::showToolTip);
    m_iconView->setResizeMode(QListView::Adjust);
    m_iconView->setWrapping(true);
    m_details->setRootIsDecorated(false);
    m_details->setItemsExpandable(false);
    m_details->setUniformRowHeights(true);
    m_details->setAllColumnsShowFocus(true);
    m_details->setSelectionBehavior(QAbstractItemView::SelectRows);
    QHeaderView* header = m_details->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(false);
    // The widths suit a small system font; with a larger one a date or a
    // line of movie facts would still be cut short.
    const QFontMetrics columnMetrics(m_details->font());
    // The larger of the fixed width and the sample text plus 16 pixels wins: a type sample of 150
    // pixels gives 166 rather than 140. Columns without a sample keep the fixed width when it
    // exceeds 16.
    for (int c = 0; c < FileListModel::ColumnCount; ++c)
        header->resizeSection(
            c, std::max(DEFAULT_WIDTHS[c], columnMetrics.horizontalAdvance(FileListModel::widestSample(c)) + 16));
    connect(header, &QHeaderView::sectionClicked, this, &FileListWidget::slotHeaderClicked);
    // The signal also comes for widths set by code, so m_fittingNameColumn marks the automatic
    // fit. Connecting after the loop above keeps the starting widths from counting as the user's
    // choice.
    connect(header, &QHeaderView::sectionResized, this, [this](int column) {
        if (column == FileListModel::ColName && !m_fittingNameColumn)
            m_nameColumnByUser = true;
    });

    m_stack = new QStackedWidget;
    m_stack->addWidget(m_iconView);
    m_stack->addWidget(m_details);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    // m_lastSelectedFile follows a single selected file that may hold a movie and is forgotten
    // when nothing is selected. Selecting several rows, a folder or another kind of file leaves
    // the earlier path in place.
    connect(m_selection, &QItemSelectionModel::selectionChanged, this, [this] {
        const QList<int> rows = selectedRows();
        if (rows.isEmpty())
            m_lastSelectedFile.clear();
        else if (rows.size() == 1 && !m_model->isFolderAt(rows.first()) && mayHoldMovie(m_model->nameAt(rows.first())))
            m_lastSelectedFile = m_model->pathAt(rows.first());
        emit selectionChanged();
    });
    // A reset clears the selection silently; keep what was selected so that
    // a refill of the same folder can select it again.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Paths are kept, not rows, because the refill may number the rows differently. The folder
        // goes with them so that afterListing can tell a refill from a move to another folder.
        m_keptFolder = m_model->folder();
        m_keptSelection = selectedPaths();
    });
    connect(m_model, &FileListModel::folderListed, this, &FileListWidget::afterListing);
    connect(m_thumbnails, &TThumbnail::thumbnailReady, this, [this](const QString& path) {
        // The path may have left the list while its thumbnail was being made; the row is then -1
        // and nothing is repainted.
        const int row = m_model->rowOfPath(path);
        if (row >= 0 && m_viewStyle == vsThumbnails)
            m_iconView->update(m_model->index(row, 0));
    });
    connect(m_model, &FileListModel::factsComplete, this, &FileListWidget::factsComplete);

    m_watcher = new QFileSystemWatcher(this);
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(300);
    // Each change starts the timer anew, so a burst of them, such as many files being copied in,
    // costs one refresh 300 ms after the last.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_refreshTimer, qOverload<>(&QTimer::start));
    connect(m_refreshTimer, &QTimer::timeout, this, &FileListWidget::refresh);

    setViewStyle(vsDetails);
    applySortIndicator();
}

FileListWidget::~FileListWidget() = default;

// Handles drag and drop for the list and the tree alike. True means the event is dealt with and
// must not reach the view, also when the drop is refused; false is for events that are no part of
// a drag. folderAt names the folder under the pointer, empty for none, and is asked only when
// files are being dragged. dropped is called on the drop itself, not while the drag moves.
bool handleFileDrop(QEvent* event, const std::function<QString(const QPoint&)>& folderAt,
    const std::function<void(const QStringList&, const QString&, bool)>& dropped)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::DragLeave)
        return true;
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    // The enter and move events derive from QDropEvent, so one cast serves all three types.
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList paths = fileops::clipboardFiles(drop->mimeData()).paths;
    const QString folder = paths.isEmpty() ? QString() : folderAt(drop->position().toPoint());
    // Checked on every move, so the pointer shows a refusal over a folder that cannot be written
    // to. The order matters: the writable test is not made for an empty path.
    if (folder.isEmpty() || !fileops::folderWritable(folder)) {
        drop->ignore();
        return true;
    }
    // As file managers do: a copy, a move with Shift.
    const bool move = (drop->modifiers() & Qt::ShiftModifier) != 0;
    // accept() keeps the action chosen here, whereas acceptProposedAction() would put the drag
    // source's proposal back.
    drop->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop)
        dropped(paths, folder, move);
    return true;
}

// Serves three watched objects: the two viewports and, while a name is being edited, the rename
// editor. The tip handling for the icon view does not swallow clicks or moves, so these go on to
// the checks below and to the view.
bool FileListWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_iconView->viewport()) {
        // The thumbnail view shows its own tips, after a second's rest.
        if (event->type() == QEvent::ToolTip)
            return true;
        if (event->type() == QEvent::MouseMove)
            toolTipMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        // A click (a right click's menu above all) ends the wait for a tip.
        if (event->type() == QEvent::Leave || event->type() == QEvent::MouseButtonPress) {
            m_toolTipTimer->stop();
            QToolTip::hideText();
        }
    }
    if (m_renameEditor && watched == m_renameEditor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            // endRename clears m_renameEditor, so the focus the editor loses while closing no
            // longer matches the FocusOut case below and cannot apply the name after all.
            endRename(false);
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            endRename(true);
            return true;
        }
    }
    if (m_renameEditor && watched == m_renameEditor && event->type() == QEvent::FocusOut) {
        // Leaving the editor applies the name, but not before the editor has finished with its own
        // focus event. If the rename has ended by then, endRename finds no editor and does
        // nothing.
        QTimer::singleShot(0, this, [this] { endRename(true); });
        return false;
    }
    if (watched == m_details->viewport() || watched == m_iconView->viewport()) {
        // Both views share this code; the lambda below needs the one whose viewport got the event,
        // since the position is in that viewport's coordinates.
        QAbstractItemView* view = watched == m_details->viewport() ? static_cast<QAbstractItemView*>(m_details)
                                                                   : static_cast<QAbstractItemView*>(m_iconView);
        // On a folder item: into that folder; elsewhere: into the folder shown.
        const auto folderAt = [this, view](const QPoint& pos) {
            const QModelIndex under = view->indexAt(pos);
            return under.isValid() && m_model->isFolderAt(under.row()) ? m_model->pathAt(under.row())
                                                                       : m_model->folder();
        };
        const auto dropped = [this](const QStringList& paths, const QString& to, bool move) {
            emit filesDropped(paths, to, move);
        };
        if (handleFileDrop(event, folderAt, dropped))
            return true;
    }
    // A click on empty space counts too: it is how the user clears the selection.
    if (event->type() == QEvent::MouseButtonRelease
        && (watched == m_details->viewport() || watched == m_iconView->viewport()))
        QTimer::singleShot(0, this, &FileListWidget::listClicked);
    // The view still gets the release. The zero timer above makes listClicked come after it, when
    // the view has settled the selection.
    return QWidget::eventFilter(watched, event);
}

// Returns true without listing again when the folder is already shown; refresh() is for that. On
// false the old folder, its watch and its rows stay. True does not mean that the rows are in: a
// large folder is still being read when this returns.
bool FileListWidget::setFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString path = cleanFolderPath(folder);
    if (path == m_model->folder())
        return true;
    if (!m_model->setFolder(path))
        return false;
    // A name waiting to be selected belongs to the folder just left. Because it is dropped here, a
    // caller that wants an item selected must ask after this call, as goUp does.
    m_selectWhenListed.clear();
    // Only the shown folder is watched, so the old one goes before the new one is added. The check
    // avoids calling removePaths with an empty list.
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    m_watcher->addPath(m_model->folder());
    emit folderChanged(m_model->folder());
    return true;
}

QString FileListWidget::folder() const
{
    return m_model->folder();
}

void FileListWidget::goUp()
{
    const QString from = folder();
    // At the root cdUp fails and nothing changes. Going up from /a/b shows /a and selects "b"; if
    // the rows of /a are still being read, selectFileByName keeps the name until they arrive.
    QDir dir(from);
    // The folder come from is the selection, as file managers do.
    if (dir.cdUp() && setFolder(dir.absolutePath()))
        selectFileByName(QFileInfo(from).fileName());
}

void FileListWidget::refresh()
{
    m_model->refresh();
}

// Runs each time the model has its rows, for a new folder and for a refresh alike. Selection comes
// first, then sizes that depend on the names, then thumbnails, and the signals last, so that
// receivers see a finished list.
void FileListWidget::afterListing(const QString& listedFolder)
{
    bool reselected = false;
    if (listedFolder == m_keptFolder && !m_keptSelection.isEmpty()) {
        // Blocked so that the handler does not run for each row. It would also set
        // m_lastSelectedFile as soon as one row is selected, and that path is still needed below.
        const QSignalBlocker block(m_selection);
        for (const QString& path : std::as_const(m_keptSelection)) {
            const int row = m_model->rowOfPath(path);
            if (row >= 0)
                m_selection->select(m_model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // Moves the current item to the last selected file without touching the selection just
        // restored. Only finding this file counts as reselected at this point; other restored rows
        // do not.
        const int last = m_model->rowOfPath(m_lastSelectedFile);
        if (last >= 0) {
            m_selection->setCurrentIndex(m_model->index(last, 0), QItemSelectionModel::NoUpdate);
            currentView()->scrollTo(m_model->index(last, 0));
            reselected = true;
        }
    }
    m_keptSelection.clear();
    m_keptFolder.clear();
    // The name is taken out before the call, because selectFileByName may store one again. It
    // stands left of the || so that it runs even when the kept selection was already restored.
    if (!m_selectWhenListed.isEmpty())
        reselected = selectFileByName(std::exchange(m_selectWhenListed, QString())) || reselected;
    if (!reselected)
        m_lastSelectedFile.clear();
    updateListGrid();
    if (listedFolder != m_nameColumnFolder)
        m_nameColumnByUser = false;
    // An empty folder is not noted in m_nameColumnFolder, so the first files to arrive in it still
    // get the column fitted.
    if ((listedFolder != m_nameColumnFolder || !m_nameColumnByUser) && m_model->rowCount() > 0) {
        // Each folder's names decide the first column's width, up to half the
        // view, and again when files arrive in it; a width the user gave the
        // column stays until another folder is shown.
        m_nameColumnFolder = listedFolder;
        QHeaderView* header = m_details->header();
        const int widest = widestName(QFontMetrics(m_details->font()));
        const int wanted = widest + std::max(16, m_details->iconSize().width()) + 24; // icon and padding
        // The lower bound also keeps the upper limit of the clamp from falling below its lower
        // one, which std::clamp does not allow. For example, with a widest name of 300 and 16
        // pixel icons, 340 is wanted; a viewport 600 wide allows 300, and that is used as long as
        // kNarrowestNameColumn is no larger.
        const int room = std::max(kNarrowestNameColumn, m_details->viewport()->width() / 2);
        // Held during the resize so that the sectionResized handler does not take this width for
        // the user's; the old value returns at the end of the block.
        const QScopedValueRollback fitting(m_fittingNameColumn, true);
        header->resizeSection(FileListModel::ColName, std::clamp(wanted, kNarrowestNameColumn, room));
    }
    if (m_viewStyle == vsThumbnails)
        startThumbnails();
    emit statusTotalsChanged(m_model->totalsText());
    emit filled(reselected);
    // Sent by hand: the model's reset cleared the selection silently and the signals were blocked
    // while it was restored, so listeners have heard of neither.
    emit selectionChanged();
}

// A style outside the known range falls back to the details view. The three other styles share one
// QListView, set up afresh on each change; the selection carries over because both views use the
// same one.
void FileListWidget::setViewStyle(int style)
{
    if (style < vsThumbnails || style > vsDetails)
        style = vsDetails;
    m_viewStyle = style;
    // A run of thumbnails is of no use to the other styles, so it ends before the view changes.
    if (style != vsThumbnails)
        m_thumbnails->Stop();
    if (style == vsThumbnails)
        m_iconView->setItemDelegate(m_thumbnailDelegate);
    else
        m_iconView->setItemDelegate(m_delegate);
    if (style == vsDetails) {
        m_stack->setCurrentWidget(m_details);
        return;
    }
    // Held back until all settings are in, so that no half-changed layout is painted.
    m_iconView->setUpdatesEnabled(false);
    switch (style) {
    case vsThumbnails:
        // The view mode comes first in each case because setting it adjusts other properties, such
        // as flow, wrapping and movement, to suit the mode.
        m_iconView->setViewMode(QListView::IconMode);
        m_iconView->setFlow(QListView::LeftToRight);
        m_iconView->setIconSize(QSize(120, 120));
        m_iconView->setGridSize(TThumbnailDelegate::cellSize(QFontMetrics(m_iconView->font())));
        m_iconView->setWordWrap(true);
        break;
    case vsIcons:
        m_iconView->setViewMode(QListView::ListMode);
        m_iconView->setFlow(QListView::LeftToRight);
        m_iconView->setIconSize(QSize(16, 16));
        m_iconView->setWordWrap(false);
        break;
    default: // list: columns filled top to bottom
        m_iconView->setViewMode(QListView::ListMode);
        m_iconView->setFlow(QListView::TopToBottom);
        m_iconView->setIconSize(QSize(16, 16));
        m_iconView->setWordWrap(false);
        break;
    }
    // Comes after the icon size is set, since the cell padding is measured with it. For thumbnails
    // it returns at once and their own cell size stays.
    updateListGrid();
    m_iconView->setWrapping(true);
    m_iconView->setResizeMode(QListView::Adjust);
    m_iconView->setMovement(QListView::Static);
    m_iconView->setUpdatesEnabled(true);
    // The view is brought to the front before startThumbnails, when its layout is already that of
    // the new style.
    m_stack->setCurrentWidget(m_iconView);
    if (style == vsThumbnails)
        startThumbnails();
}

// A run over the listed items in the list's order.
void FileListWidget::startThumbnails()
{
    if (m_model->folder().isEmpty())
        return;
    QStringList paths;
    paths.reserve(m_model->rowCount());
    for (int row = 0; row < m_model->rowCount(); ++row)
        paths.append(m_model->pathAt(row));
    m_thumbnails->Start(m_model->folder(), paths);
}

int FileListWidget::widestName(const QFontMetrics& metrics) const
{
    return nametext::widestName(
        m_model->rowCount(), [this](int row) { return m_model->nameAt(row); }, metrics);
}

// The small-icon styles lay items out in cells of one size, as wide as the
// longest name (within reason) so that names are not cut short; a name wider
// than that goes on over the lines the cells are made tall enough for.
void FileListWidget::updateListGrid()
{
    // Thumbnails have a fixed cell and the details view has no grid, so there is nothing to fit.
    if (m_viewStyle != vsIcons && m_viewStyle != vsList)
        return;
    const QFont font = m_iconView->font();
    const QFontMetrics metrics(font);
    const auto nameAt = [this](int row) { return platform::displayFileName(m_model->nameAt(row)); };
    // The room for a name in pixels: a widest name of 35 gives 60, one of 250 stays 250, and one
    // of 500 gives 400 and goes on over more lines.
    const int room = std::clamp(widestName(metrics), 60, 400);
    // measureCellPadding also stores its result in the delegate, which painting depends on, so
    // this call must not be replaced by a remembered number here.
    const int width = room + m_delegate->measureCellPadding(*m_iconView);
    qsizetype lines = 1;
    // Only the rows longestRows picks are broken into lines, which keeps this cheap in a large
    // folder.
    for (int row : nametext::longestRows(m_model->rowCount(), nameAt))
        lines = std::max(lines, nametext::nameLines(nameAt(row), font, room, nametext::kIconNameLines).size());
    // Two lines with a spacing of 15 give a cell 36 high; one line with a spacing of 13 would give
    // 19 and is raised to 20.
    m_iconView->setGridSize(QSize(width, std::max(20, int(lines) * metrics.lineSpacing() + 6)));
}

void FileListWidget::setMoviesOnly(bool on)
{
    m_model->setMoviesOnly(on);
}

bool FileListWidget::moviesOnly() const
{
    return m_model->moviesOnly();
}

QAbstractItemView* FileListWidget::currentView() const
{
    return m_viewStyle == vsDetails ? static_cast<QAbstractItemView*>(m_details)
                                    : static_cast<QAbstractItemView*>(m_iconView);
}

// A selected row yields one index per column, so column 0 stands for the row. Sorting puts the
// rows in list order, whatever order they were clicked in.
QList<int> FileListWidget::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& i : m_selection->selectedIndexes()) {
        if (i.column() == 0)
            rows << i.row();
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QStringList FileListWidget::selectedPaths() const
{
    QStringList paths;
    for (int row : selectedRows())
        paths << m_model->pathAt(row);
    return paths;
}

// A slash makes the text a path, otherwise it is a name in the shown folder. False means not
// selected now; while the folder is still being read the item is remembered, and afterListing
// tries again once the rows are there.
bool FileListWidget::selectFileByName(const QString& nameOrPath)
{
    int row = nameOrPath.contains(QLatin1Char('/')) ? m_model->rowOfPath(QDir::cleanPath(nameOrPath))
                                                    : m_model->rowOfName(nameOrPath);
    if (row < 0) {
        // A large folder's rows come later: select the item when they do.
        if (m_model->isListing())
            m_selectWhenListed = nameOrPath;
        return false;
    }
    const QModelIndex index = m_model->index(row, 0);
    m_selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    currentView()->scrollTo(index, QAbstractItemView::PositionAtCenter);
    return true;
}

void FileListWidget::clearSelection()
{
    m_selection->clearSelection();
}

void FileListWidget::selectAll()
{
    // With no rows the last index below would be for row -1, which is invalid.
    if (m_model->rowCount() == 0)
        return;
    const QItemSelection all(
        m_model->index(0, 0), m_model->index(m_model->rowCount() - 1, FileListModel::ColumnCount - 1));
    m_selection->select(all, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Returns the names that are not listed, in the order given. If none is found, the present
// selection stays as it is.
QStringList FileListWidget::selectFiles(const QStringList& names)
{
    QStringList missing;
    QItemSelection selection;
    QModelIndex first;
    for (const QString& name : names) {
        const int row = m_model->rowOfName(name);
        if (row < 0) {
            missing << name;
            continue;
        }
        const QModelIndex index = m_model->index(row, 0);
        if (!first.isValid())
            first = index;
        selection.select(index, m_model->index(row, FileListModel::ColumnCount - 1));
    }
    if (first.isValid()) {
        // The current item is moved without selecting, and all rows are then selected in one step,
        // so listeners get one selection change instead of one per file.
        m_selection->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        m_selection->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        currentView()->scrollTo(first);
    }
    return missing;
}

// Opens a line edit over the item's name; endRename closes it. False when the path is not listed
// or another rename is open, since there is one editor at a time.
bool FileListWidget::startRename(const QString& path)
{
    const int row = m_model->rowOfPath(path);
    if (row < 0 || m_renameEditor)
        return false;
    QAbstractItemView* view = currentView();
    const QModelIndex index = m_model->index(row, 0);
    // The rectangle below depends on the scroll position, so scrolling comes first.
    view->scrollTo(index);
    QRect rect = view->visualRect(index);
    if (m_viewStyle == vsThumbnails || m_viewStyle == vsIcons) {
        // The name lies under the picture.
        const int height = view->fontMetrics().height() + 8;
        // Takes the bottom strip of the item. With a font height of 16 the strip is 24 high, and
        // for an item whose bottom is at 99 it starts at 75.
        rect = QRect(rect.left(), rect.bottom() - height, std::max(rect.width(), 120), height);
    }
    m_renamePath = path;
    // A child of the viewport, so the item's rectangle can be used as its geometry without
    // mapping.
    m_renameEditor = new QLineEdit(view->viewport());
    m_renameEditor->setObjectName(QStringLiteral("RenameEditor"));
    // A name with foreign bytes is offered as shown; left as it is, the
    // file keeps its bytes (endRename sees no change).
    const QString name = platform::displayFileName(m_model->nameAt(row));
    m_renameEditor->setText(name);
    // Preselects the name without its extension: "movie.swf" selects "movie", and "a.tar.gz"
    // selects "a.tar". With the only dot at the start, as in ".profile", or for a folder, the
    // whole name is selected.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && !m_model->isFolderAt(row))
        m_renameEditor->setSelection(0, int(dot));
    else
        m_renameEditor->selectAll();
    m_renameEditor->setGeometry(rect.adjusted(0, 0, 0, 0));
    m_renameEditor->installEventFilter(this);
    m_renameEditor->show();
    m_renameEditor->setFocus();
    emit renamingChanged(true);
    return true;
}

// Closes the editor whether the name is applied or not; a second call does nothing. It asks for
// the rename through renameRequested and leaves the work on disk to the receiver.
void FileListWidget::endRename(bool apply)
{
    if (!m_renameEditor)
        return;
    // Both members are emptied before anything else, because hiding the editor and moving the
    // focus send events back through eventFilter, which must no longer see a rename in progress.
    QLineEdit* editor = std::exchange(m_renameEditor, nullptr);
    const QString path = std::exchange(m_renamePath, QString());
    const QString newName = editor->text();
    editor->removeEventFilter(this);
    editor->hide();
    // Not deleted at once, since this may be running inside the editor's own key event.
    editor->deleteLater();
    currentView()->setFocus();
    emit renamingChanged(false);
    if (apply && newName != platform::displayFileName(QFileInfo(path).fileName()))
        emit renameRequested(path, newName);
}

QString FileListWidget::typeTextOf(const QString& path) const
{
    const int row = m_model->rowOfPath(path);
    return row < 0 ? QString() : m_model->data(m_model->index(row, FileListModel::ColType)).toString();
}

// For a path that is no longer listed the tip has the file name alone.
QString FileListWidget::toolTipTextOf(const QString& path) const
{
    mantaro::menus::TipFacts facts;
    const int row = m_model->rowOfPath(path);
    if (row < 0) {
        facts.hasPath = false;
        facts.caption = QFileInfo(path).fileName();
        return mantaro::menus::toolTipText(facts);
    }
    facts.isFolder = m_model->isFolderAt(row);
    facts.caption = m_model->data(m_model->index(row, 0)).toString();
    facts.fileName = m_model->nameAt(row);
    facts.modified = m_model->data(m_model->index(row, FileListModel::ColModified)).toString();
    // recordAt does not read the header, so hovering over an item does not wait for the disk.
    // Until the facts have arrived, the movie values are those the record holds so far.
    if (const CustomItemData* record = m_model->recordAt(row)) {
        facts.size = record->Size;
        facts.version = record->Version;
        facts.frameCount = record->FrameCount;
        facts.frameRate = record->FrameRate;
        facts.width = record->Width;
        facts.height = record->Height;
    }
    return mantaro::menus::toolTipText(facts);
}

// A tip waits until the mouse has rested a second on one item; coming back
// to the item whose tip was shown shows none until another was visited.
void FileListWidget::toolTipMouseMove(const QPoint& pos)
{
    if (m_viewStyle != vsThumbnails)
        return;
    const QModelIndex under = m_iconView->indexAt(pos);
    if (!under.isValid()) {
        QToolTip::hideText();
        m_toolTipTimer->stop();
        return;
    }
    const QString path = m_model->pathAt(under.row());
    // Moving about inside one item does not restart the timer, so the second counts from entering
    // it. m_toolTipItem is kept over empty space too, which is why returning to the same item
    // shows nothing.
    if (path == m_toolTipItem)
        return;
    QToolTip::hideText();
    m_toolTipItem = path;
    m_toolTipTimer->start();
}

void FileListWidget::showToolTip()
{
    // A second has passed, and the list may have scrolled or been refilled. The item under the
    // pointer now must still be the one the timer was started for.
    const QPoint pos = m_iconView->viewport()->mapFromGlobal(QCursor::pos());
    const QModelIndex under = m_iconView->indexAt(pos);
    if (!under.isValid() || m_model->pathAt(under.row()) != m_toolTipItem)
        return;
    QToolTip::showText(QCursor::pos(), toolTipTextOf(m_toolTipItem), m_iconView->viewport());
}

int FileListWidget::sortColumn() const
{
    return m_model->sortColumn();
}

Qt::SortOrder FileListWidget::sortOrder() const
{
    return m_model->sortOrder();
}

// The model may sort by something other than what was asked for, so the indicator and the signal
// use the values it reports back.
void FileListWidget::setSort(int column, Qt::SortOrder order)
{
    m_model->sort(column, order);
    applySortIndicator();
    emit sortChanged(sortColumn(), sortOrder());
}

// Takes columns 0 to 3, name to modified; the attributes column is outside the asserted range.
// Going through slotHeaderClicked means that choosing the same column twice reverses the order.
void FileListWidget::arrangeBy(int column)
{
    MZR_ASSERT_TEXT(column >= 0 && column < 4, "pa->Tag < 4");
    slotHeaderClicked(column);
}

void FileListWidget::slotHeaderClicked(int section)
{
    // A new column starts ascending. Clicking the size header three times gives ascending,
    // descending and ascending again.
    const bool again = section == sortColumn() && sortOrder() == Qt::AscendingOrder;
    setSort(section, again ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void FileListWidget::applySortIndicator()
{
    // The model holds the sort order and the header only displays it, so this follows each change
    // of order.
    m_details->header()->setSortIndicator(sortColumn(), sortOrder());
}

QList<int> FileListWidget::columnWidths() const
{
    QList<int> widths;
    for (int c = 0; c < FileListModel::ColumnCount; ++c)
        widths << m_details->header()->sectionSize(c);
    return widths;
}

// Entries beyond the last column are ignored, and columns without an entry, or with one of 0 or
// less, keep their width. A changed name width counts as the user's and is not refitted until
// another folder is listed.
void FileListWidget::setColumnWidths(const QList<int>& widths)
{
    for (int c = 0; c < std::min<int>(int(widths.size()), FileListModel::ColumnCount); ++c) {
        if (widths.at(c) > 0)
            m_details->header()->resizeSection(c, widths.at(c));
    }
}

QString FileListWidget::totalsText() const
{
    return m_model->totalsText();
}

void FileListWidget::reportUnshownFolder(const QString& path)
{
    // Existence is tested first because the access test fails for a missing folder as well.
    // Listing a folder takes the read permission and reaching its items the execute permission.
    const QString why = !platform::pathExists(path) ? QStringLiteral("The folder no longer exists.")
                        : !platform::isAccessible(path, R_OK | X_OK)
                            ? QStringLiteral("You have no permission to open it.")
                            : QStringLiteral("It cannot be read.");
    platform::dialogs().message(QStringLiteral("Invalid directory!\n\n%1\n%2").arg(path, why), QStringLiteral("Error"),
        platform::MessageIcon::Error, platform::MessageButtons::OK, platform::MessageResult::None, this);
}

void FileListWidget::slotActivated(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const QString path = m_model->pathAt(index.row());
    if (m_model->isFolderAt(index.row())) {
        // Folders open in place and do not send itemActivated; a failure leaves the old folder
        // shown and tells the user why.
        if (!setFolder(path))
            reportUnshownFolder(path);
    } else
        emit itemActivated(path);
}

// Works out what the window should show for the selection: nothing, several rows or a single one.
// The sets... flags say which values the caller should take over; the others keep their defaults.
// Of `current` only the file name is used, for a single folder or other file. This may read
// headers from disk for rows whose facts have not arrived.
SelectionReport FileListWidget::selectionReport(const TFlashInfo& current)
{
    SelectionReport report;
    const QList<int> rows = selectedRows();
    report.count = int(rows.size());
    if (rows.isEmpty()) {
        report.kind = SelectionKind::None;
        report.stopPreview = true;
        report.tools.kind = SelectionKind::None;
        return report;
    }
    if (rows.size() > 1) {
        report.kind = SelectionKind::Several;
        report.panel1 = selectedCountText(report.count);
        qint64 size = 0;
        for (int row : rows)
            size += m_model->recordAt(row)->Size;
        report.panel2 = sizeText(size);
        report.tools.kind = SelectionKind::Several;
        for (int row : rows) {
            const QString name = m_model->nameAt(row);
            if (isSwfName(name))
                report.tools.hasMovie = true;
            // Stops reading at the first projector found, since recordWithFacts may go to the
            // disk. The flash info is that of the last .exe looked at: with kinds 0, 4 and 3 in a
            // row, the second is reported and the third is not read.
            if (!report.tools.hasProjector && isExeName(name) && !m_model->isFolderAt(row)) {
                const CustomItemData* record = m_model->recordWithFacts(row);
                report.setsFlashInfo = true;
                report.flashInfo = record->FlashInfo;
                report.flashInfo.FileName = m_model->pathAt(row);
                const int kind = record->FlashInfo.Kind;
                report.tools.hasProjector = kind >= 3 && kind <= 5;
            }
        }
        return report;
    }

    const int row = rows.first();
    const QString path = m_model->pathAt(row);
    const QString name = m_model->nameAt(row);
    const bool folderItem = m_model->isFolderAt(row);
    report.panel1 = platform::displayFileName(name);
    if (!folderItem)
        report.panel2 = sizeText(m_model->recordAt(row)->Size);
    // Movie files and possible projectors get their header facts now, even if the workers have not
    // reached them yet, because the report depends on the kind.
    if (!folderItem && mayHoldMovie(name)) {
        const CustomItemData* record = m_model->recordWithFacts(row);
        report.lastSelectedFile = path;
        report.setsFlashInfo = true;
        report.flashInfo = record->FlashInfo;
        report.flashInfo.FileName = path;
        report.setsWorkingFile = true;
        // Kind 2, the one reported as compressed below, sets the working file to an empty path
        // instead of leaving the previous one in place.
        report.workingFile = report.flashInfo.Kind == 2 ? QString() : path;
        report.restartPreview = true;
        // Kinds 1 and 2 are checked on disk again, as the file may have gone since the folder was
        // listed. A kind outside 1 to 5 counts as an ordinary file, whatever its extension.
        switch (report.flashInfo.Kind) {
        case 1:
        case 2: report.kind = platform::pathExists(path) ? SelectionKind::Movie : SelectionKind::MissingMovie; break;
        case 3:
        case 4:
        case 5: report.kind = SelectionKind::Projector; break;
        default: report.kind = SelectionKind::OtherFile; break;
        }
    } else {
        // A folder or other file brings no flash info, and the working file is set to the file the
        // caller already has in `current`.
        report.kind = folderItem ? SelectionKind::Folder : SelectionKind::OtherFile;
        report.setsWorkingFile = true;
        report.workingFile = current.FileName;
    }
    report.tools.kind = report.kind;
    // Without flash info the kind in the report is only a default, so it is not consulted.
    report.tools.compressed = report.setsFlashInfo && report.flashInfo.Kind == 2;
    return report;
}

// Returns the cleaned path if it is a folder, even when that folder could not be shown, and an
// empty string if it is none.
QString FileListWidget::openTypedLocation(const QString& typed)
{
    QString text = typed.trimmed();
    // Takes off trailing slashes, so "/a/b//" becomes "/a/b", but leaves the root "/" whole.
    while (text.size() > 1 && text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const QString path = text.isEmpty() ? QString() : cleanFolderPath(text);
    if (path.isEmpty() || !platform::isDirectory(path)) {
        platform::dialogs().beep();
        emit notice(path.isEmpty()               ? QStringLiteral("Type the path of a folder")
                    : platform::pathExists(path) ? QStringLiteral("Not a folder: %1").arg(path)
                                                 : QStringLiteral("No such folder: %1").arg(path));
        return {};
    }
    setFolder(path);
    // A refused folder leaves the old one in place, so comparing the two tells whether the typed
    // one is on show.
    if (folder() != path) {
        reportUnshownFolder(path);
    } else {
        currentView()->setFocus();
    }
    return path;
}

namespace {

// The tree shows folders only, so every row has the folder icon. The model's
// default provider asks the MIME database for each folder's type and icon,
// which on first use reads the whole database on the window's own thread:
// seconds spent while the tree fills, during which the window does not even
// answer a request to close.
class FolderTreeIcons : public QFileIconProvider {
public:
    // Both icons are fetched once here by their general kind, which needs no file to look at.
    FolderTreeIcons() : m_folder(QFileIconProvider::icon(Folder)), m_drive(QFileIconProvider::icon(Drive)) {}

    using QFileIconProvider::icon;
    // Answers for each row from the two stored icons; whether the path is a root is all that is
    // asked of it.
    QIcon icon(const QFileInfo& info) const override { return info.isRoot() ? m_drive : m_folder; }
    QString type(const QFileInfo& info) const override
    {
        return info.isRoot() ? QStringLiteral("Drive") : QStringLiteral("Folder");
    }

private:
    QIcon m_folder;
    QIcon m_drive;
};

} // namespace

FolderTreeWidget::FolderTreeWidget(QWidget* parent) : QWidget(parent)
{
    m_model = new QFileSystemModel(this);
    m_icons = std::make_unique<FolderTreeIcons>();
    m_model->setIconProvider(m_icons.get());
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setReadOnly(true);
    // The whole file system hangs below the root; the model reads each folder's children when they
    // are needed.
    m_model->setRootPath(QDir::rootPath());
    m_view = new QTreeView;
    m_view->setObjectName(QStringLiteral("DirTree"));
    m_view->setModel(m_model);
    m_view->setHeaderHidden(true);
    // Column 0 has the name; size, type and date would only take room in a narrow tree.
    for (int c = 1; c < m_model->columnCount(); ++c)
        m_view->hideColumn(c);
    m_view->setUniformRowHeights(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& current) { slotCurrentChanged(current); });
    // The model reads folders in the background, and the rows read into the
    // folders above the shown one push it out of view: keep it in view until
    // the user moves about the tree.
    const auto follow = [this] {
        if (m_followFolder && m_view->currentIndex().isValid())
            m_view->scrollTo(m_view->currentIndex());
    };
    connect(m_model, &QAbstractItemModel::layoutChanged, this, follow);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, follow);
    const auto stopFollowing = [this] { m_followFolder = false; };
    // actionTriggered comes from the user's scrolling, not from the value scrollTo sets, so
    // following the folder does not switch itself off.
    connect(m_view->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, stopFollowing);
    connect(m_view, &QTreeView::expanded, this, stopFollowing);
    connect(m_view, &QTreeView::collapsed, this, stopFollowing);
    m_view->viewport()->setAcceptDrops(true);
    m_view->viewport()->installEventFilter(this);
}

FolderTreeWidget::~FolderTreeWidget()
{
    // Before the icons it asks for go.
    delete m_view;
    // The body of a destructor runs before the members are destroyed, and a QObject's children go
    // later still. Left to its parent, the model would therefore outlive m_icons. The view goes
    // before the model it displays.
    delete m_model;
}

bool FolderTreeWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport()) {
        const auto folderAt = [this](const QPoint& pos) {
            const QModelIndex under = m_view->indexAt(pos);
            // Empty space names no folder, so a drop there is refused, unlike in the list, where
            // it goes into the folder shown.
            return under.isValid() ? QDir::cleanPath(m_model->filePath(under)) : QString();
        };
        const auto dropped = [this](const QStringList& paths, const QString& to, bool move) {
            emit filesDropped(paths, to, move);
        };
        if (handleFileDrop(event, folderAt, dropped))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Shows a folder chosen elsewhere, without reporting it back. False when the path is no folder or
// the model has no index for it; the tree then stays as it was.
bool FolderTreeWidget::setFolder(const QString& folder)
{
    const QString path = cleanFolderPath(folder);
    if (!platform::isDirectory(path))
        return false;
    const QModelIndex index = m_model->index(path);
    if (!index.isValid())
        return false;
    // Set before the current index moves, so that slotCurrentChanged finds the path already known
    // and does not send folderSelected for a change that came from outside.
    m_folder = path;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        m_view->expand(p);
    // Must follow the loop above: each expand sends the expanded signal, which switches following
    // off.
    m_followFolder = true;
    m_view->setCurrentIndex(index);
    m_view->scrollTo(index);
    return true;
}

QString FolderTreeWidget::folder() const
{
    return m_folder;
}

// Reports a folder reached in the tree itself. A move made by setFolder ends at the comparison
// with m_folder, which keeps the tree and the list from setting each other in turn.
void FolderTreeWidget::slotCurrentChanged(const QModelIndex& current)
{
    if (!current.isValid())
        return;
    const QString path = QDir::cleanPath(m_model->filePath(current));
    if (path == m_folder)
        return;
    m_folder = path;
    emit folderSelected(path);
}

} // namespace mantaro
