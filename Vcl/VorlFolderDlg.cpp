/*
 * Runs a folder chooser dialog: a tree over a file system model, with buttons to pick an icon
 * file, create a folder and trash one. The folder to start from comes in through FolderPath when
 * the dialog is shown, and OK writes the tree's current folder back there. selectFolder moves the
 * tree and records the folder in m_scrollTarget, which the model's signals use to keep it in view
 * until the user presses a key, clicks or scrolls. Creating and deleting act on what
 * selectedFolder returns.
 */
#include "Vcl/VorlFolderDlg.h"

#include "Platform/DialogService.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace vcl {

namespace {

void showOperationFailed(QWidget* parent)
{
    platform::dialogs().message(QStringLiteral("Operation failed"), QStringLiteral("Error"),
        platform::MessageIcon::Error, platform::MessageButtons::OK, platform::MessageResult::None, parent);
}

// The parent owns the button, and its style supplies the icon.
QToolButton* makeToolButton(QWidget* parent, const QString& name, const QString& hint, QStyle::StandardPixmap icon)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setAutoRaise(true);
    return button;
}

} // namespace

// The model and the widgets have the dialog as their parent, which deletes them with itself.
TFolderBrowseDlgForm::TFolderBrowseDlgForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFolderBrowseDlgForm"));
    setWindowTitle(QStringLiteral("Browse For Folder"));
    resize(395, 377);
    setMinimumSize(395, 377);

    m_model = new QFileSystemModel(this);
    // With no files listed, the current index is a folder whenever it is valid, and selectedFolder
    // relies on that.
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    // Writable so that a new folder's name can be edited in place.
    m_model->setReadOnly(false);
    // The model lists nothing until it has a root path.
    m_model->setRootPath(QDir::rootPath());

    m_dirTree = new QTreeView(this);
    m_dirTree->setObjectName(QStringLiteral("DirTree"));
    m_dirTree->setModel(m_model);
    m_dirTree->setHeaderHidden(true);
    // Column 0, the name, is the one left visible.
    for (int c = 1; c < m_model->columnCount(); ++c)
        m_dirTree->hideColumn(c);
    m_dirTree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_dirTree->setDragDropMode(QAbstractItemView::NoDragDrop);
    // Double clicks do not start a rename; the platform's edit key does, and so does the explicit
    // edit() call after a folder is created.
    m_dirTree->setEditTriggers(QAbstractItemView::EditKeyPressed);

    m_iconButton =
        makeToolButton(this, QStringLiteral("IconButton"), QStringLiteral("Choose icon"), QStyle::SP_FileIcon);
    m_createFolderButton = makeToolButton(this, QStringLiteral("CreateFolderButton"),
        QStringLiteral("Create new folder"), QStyle::SP_FileDialogNewFolder);
    m_deleteFolderButton = makeToolButton(
        this, QStringLiteral("DeleteFolderButton"), QStringLiteral("Remove a folder"), QStyle::SP_TrashIcon);
    m_okButton = new QPushButton(QStringLiteral("&OK"), this);
    m_okButton->setObjectName(QStringLiteral("OkButton"));
    m_okButton->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("CancelButton"));

    auto* tools = new QHBoxLayout;
    tools->addWidget(m_iconButton);
    tools->addWidget(m_createFolderButton);
    tools->addWidget(m_deleteFolderButton);
    tools->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(m_dirTree, 1);
    layout->addLayout(buttons);

    connect(m_okButton, &QPushButton::clicked, this, &TFolderBrowseDlgForm::OkButtonClick);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_iconButton, &QToolButton::clicked, this, &TFolderBrowseDlgForm::IconButtonClick);
    connect(m_createFolderButton, &QToolButton::clicked, this, &TFolderBrowseDlgForm::CreateFolderButtonClick);
    connect(m_deleteFolderButton, &QToolButton::clicked, this, &TFolderBrowseDlgForm::DeleteFolderButtonClick);
    // The model lists and sorts folders in the background: rows that arrive
    // or move above the chosen folder push it out of sight, so it is scrolled
    // to again as the way to it is listed, until the user moves elsewhere.
    const auto keepInSight = [this] {
        if (m_scrollTarget.isEmpty())
            return;
        const QModelIndex index = m_model->index(m_scrollTarget);
        // The target is dropped once another folder is current or its path no longer resolves, so
        // later signals don't pull the tree back.
        if (index.isValid() && m_dirTree->currentIndex() == index)
            m_dirTree->scrollTo(index, QAbstractItemView::PositionAtCenter);
        else
            m_scrollTarget.clear();
    };
    connect(m_model, &QFileSystemModel::directoryLoaded, this, keepInSight);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, keepInSight);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, keepInSight);
    // Mouse presses and the wheel arrive at the viewport but keys at the tree itself, so both are
    // watched.
    m_dirTree->viewport()->installEventFilter(this);
    m_dirTree->installEventFilter(this);
}

// Only observes: the event goes on to the tree, which still handles the click, wheel or key.
bool TFolderBrowseDlgForm::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::KeyPress:
        m_scrollTarget.clear(); // the user has taken over
        break;
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}

QString TFolderBrowseDlgForm::selectedFolder() const
{
    const QModelIndex current = m_dirTree->currentIndex();
    return current.isValid() ? QDir::cleanPath(m_model->filePath(current)) : QString();
}

// Returns false, leaving the tree and the scroll target as they were, for an empty path, one that
// is not an existing folder, or one the model cannot find.
bool TFolderBrowseDlgForm::selectFolder(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return false;
    // The path is made absolute and cleaned, so /a/b/../c looks up /a/c.
    const QModelIndex index = m_model->index(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (!index.isValid())
        return false;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        m_dirTree->expand(p);
    m_dirTree->setCurrentIndex(index);
    m_dirTree->scrollTo(index, QAbstractItemView::PositionAtCenter);
    // Set only after the folder is current, because keepInSight drops a target that differs from
    // the current folder.
    m_scrollTarget = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return true;
}

void TFolderBrowseDlgForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Runs on showing, so FolderPath must be set before that. If it cannot be selected, a folder
// already current stays, and home is tried only when there is none.
void TFolderBrowseDlgForm::FormShow()
{
    // A folder that does not exist leaves the tree at its usual start, the home folder.
    if (!selectFolder(FolderPath) && !m_dirTree->currentIndex().isValid())
        selectFolder(QDir::homePath());
    m_dirTree->setFocus();
}

// FolderPath is written only here, so Cancel leaves the caller's value; with no current folder it
// becomes empty.
void TFolderBrowseDlgForm::OkButtonClick()
{
    FolderPath = selectedFolder();
    accept();
}

void TFolderBrowseDlgForm::IconButtonClick()
{
    platform::FileDialogRequest request;
    request.parent = this;
    request.caption = QStringLiteral("Choose Icon");
    request.filter = QStringLiteral("Icons (*.ico)|*.ico");
    request.defaultSuffix = QStringLiteral("ico");
    const platform::FileDialogResult result = platform::dialogs().openFile(request);
    // Stored at once, without waiting for OK; cancelling the file dialog keeps the earlier choice.
    if (result.accepted())
        IconFile = result.file();
}

void TFolderBrowseDlgForm::CreateFolderButtonClick()
{
    const QString parentPath = selectedFolder();
    if (parentPath.isEmpty())
        return;
    const QDir parentDir(parentPath);
    QString name = QStringLiteral("New Folder");
    // Files count as taken names too. With "New Folder" and "New Folder (2)" present, the loop
    // stops at "New Folder (3)".
    for (int n = 2; parentDir.exists(name); ++n)
        name = QStringLiteral("New Folder (%1)").arg(n);
    const QModelIndex created = m_model->mkdir(m_model->index(parentPath), name);
    if (!created.isValid()) {
        showOperationFailed(this);
        return;
    }
    // The folder already exists on disk under the default name; the parent is opened so that its
    // row is visible for the name editor.
    m_dirTree->expand(created.parent());
    m_dirTree->setCurrentIndex(created);
    m_dirTree->scrollTo(created);
    m_dirTree->edit(created);
}

void TFolderBrowseDlgForm::DeleteFolderButtonClick()
{
    const QString path = selectedFolder();
    // Without a selection, or on the file system root, nothing happens.
    if (path.isEmpty() || path == QDir::rootPath())
        return;
    // The folder goes to the trash, never straight away, and only after asking.
    const QString text = QStringLiteral("Are you sure you want to move '%1' and all its contents to the Trash?")
                             .arg(QFileInfo(path).fileName());
    // Any answer but Yes, including a dialog closed without one, keeps the folder.
    if (platform::dialogs().message(text, QStringLiteral("Confirm Folder Delete"), platform::MessageIcon::Question,
            platform::MessageButtons::YesNo, platform::MessageResult::None, this)
        != platform::MessageResult::Yes)
        return;
    const QString parentPath = QFileInfo(path).absolutePath();
    if (!QFile::moveToTrash(path)) {
        showOperationFailed(this);
        return;
    }
    // The trashed folder can't stay current, so its parent takes over: /a/b gives /a.
    selectFolder(parentPath);
}

} // namespace vcl
