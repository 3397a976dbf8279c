/*
 * Lets the user pick a target folder and an icon, then has swf::WriteCDPresentation fill that
 * folder. The form is reused between runs, so ShowFor first stores the source movie and data
 * folder, FormActivate then resets the icon and the tree selection from them, and only after that
 * does the modal loop start. The buttons work on this shared state: the icon button replaces
 * IconFile, while Finish reads the folder straight from the tree. Finish also reports the outcome
 * itself.
 */
#include "Platform/FileNames.h"
#include "Src/Mantaro/Dialogs/CDpresent.h"

#include "Engine/Constants.h"
#include "Engine/ProjectorMaker.h"
#include "Platform/Core/AppPaths.h"
#include "Platform/DialogService.h"
#include "Src/Mantaro/Model/WrittenReport.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

namespace mantaro {

// Until ShowFor passes another folder, m_dataFolder is the program's own data folder. The widgets
// are children of the form, so Qt deletes them with it.
TCDPresentForm::TCDPresentForm(QWidget* parent)
    : QDialog(parent), m_dataFolder(QString::fromStdString(platform::AppPaths::dataDir().string()))
{
    setObjectName(QStringLiteral("TCDPresentForm"));
    setWindowTitle(QStringLiteral("Autorun CD files"));
    setFixedSize(442, 473);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setGeometry(8, 8, 426, 90);
    Memo->setPlainText(QStringLiteral("Mantaro will generate the files required to create a stand-alone \n"
                                      "presentation that runs straight from the CD.\n"
                                      "It is recommended that you save these files to a new, empty folder.\n"
                                      "You can then use a CD burning program to copy the content of the \n"
                                      "folder (NOT the folder itself) to a blank CD."));

    Label3 = new QLabel(QStringLiteral("Target directory:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(8, 106, 200, 16);

    m_folders = new QFileSystemModel(this);
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // Rooting the model at the file system root lets SelectFolder resolve a path outside the
    // current folder.
    m_folders->setRootPath(QDir::rootPath());
    DirTree = new QTreeView(this);
    DirTree->setObjectName(QStringLiteral("DirTree"));
    DirTree->setModel(m_folders);
    // Column 0 holds the folder name and stays; the remaining columns are file details of no use
    // when choosing a folder.
    for (int column = 1; column < m_folders->columnCount(); ++column)
        DirTree->hideColumn(column);
    DirTree->header()->hide();
    DirTree->setGeometry(8, 126, 300, 339);
    // Folders are read in the background: keep the chosen one in view as they arrive.
    connect(
        m_folders, &QFileSystemModel::directoryLoaded, this, [this] { DirTree->scrollTo(DirTree->currentIndex()); });

    Bevel = new QFrame(this);
    Bevel->setObjectName(QStringLiteral("Bevel"));
    Bevel->setFrameShape(QFrame::Panel);
    Bevel->setFrameShadow(QFrame::Sunken);
    Bevel->setGeometry(330, 130, 90, 60);
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setGeometry(358, 143, 33, 33);
    Image->setScaledContents(true);
    BrowseIconButton = new QPushButton(QStringLiteral("Select icon"), this);
    BrowseIconButton->setObjectName(QStringLiteral("BrowseIconButton"));
    BrowseIconButton->setGeometry(330, 198, 90, 25);

    FinishButton = new QPushButton(QStringLiteral("Finish"), this);
    FinishButton->setObjectName(QStringLiteral("FinishButton"));
    FinishButton->setDefault(true);
    FinishButton->setGeometry(330, 400, 90, 25);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(330, 432, 90, 25);

    connect(BrowseIconButton, &QPushButton::clicked, this, &TCDPresentForm::BrowseIconButtonClick);
    connect(FinishButton, &QPushButton::clicked, this, &TCDPresentForm::FinishButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TCDPresentForm::reject);
}

// An empty dataFolder leaves m_dataFolder as it is. The return value is the dialog's result code,
// which says how the dialog was closed, not whether files were written.
int TCDPresentForm::ShowFor(const QString& source, const QString& dataFolder)
{
    SourceFile = source;
    if (!dataFolder.isEmpty())
        m_dataFolder = dataFolder;
    // Must run before runModal, which blocks until the dialog closes, and after the two
    // assignments above, which it reads.
    FormActivate();
    return platform::dialogs().runModal(*this);
}

// Brings the reused form back to its starting state, so an icon or folder picked in an earlier run
// does not carry over.
void TCDPresentForm::FormActivate()
{
    IconFile = QDir(m_dataFolder).filePath(QString::fromUtf8(swf::DEFAULT_ICON_FILE.data()));
    // Without a default icon file an empty pixmap is set, which also clears the picture left from
    // an earlier run.
    Image->setPixmap(platform::pathExists(IconFile) ? QPixmap(IconFile, "ICO") : QPixmap());
    // The tree opens at the folder that holds the source: for "C:/movies/a.swf" that is
    // "C:/movies".
    SelectFolder(QFileInfo(SourceFile).absolutePath());
    DirTree->setFocus();
}

// A path the model cannot resolve gives an invalid index. Nothing is then current in the tree, and
// FinishButtonClick treats that as a failure.
void TCDPresentForm::SelectFolder(const QString& folder)
{
    const QModelIndex index = m_folders->index(folder);
    DirTree->setCurrentIndex(index);
    DirTree->scrollTo(index);
}

void TCDPresentForm::BrowseIconButtonClick()
{
    platform::FileDialogRequest request;
    request.parent = this;
    request.filter = QStringLiteral("Icons (*.ico)|*.ico");
    request.defaultSuffix = QStringLiteral("ico");
    const platform::FileDialogResult result = platform::dialogs().openFile(request);
    if (!result.accepted())
        return;
    // This path is what FinishButtonClick hands over; cancelling the file dialog keeps the earlier
    // one.
    IconFile = result.file();
    Image->setPixmap(QPixmap(IconFile, "ICO"));
}

void TCDPresentForm::FinishButtonClick()
{
    const QString folder = m_folders->filePath(DirTree->currentIndex());
    swf::ConvertStatus status;
    // The empty test comes first, so WriteCDPresentation is never called without a target folder.
    if (folder.isEmpty()
        || !swf::WriteCDPresentation(platform::fsPath(SourceFile), platform::fsPath(folder), platform::fsPath(IconFile),
            platform::fsPath(m_dataFolder), &status)) {
        platform::dialogs().message(QStringLiteral("Operation failed!"), QStringLiteral("Error"),
            platform::MessageIcon::Error, platform::MessageButtons::OK, platform::MessageResult::None, this);
    } else {
        // The names are given relative to the folder. The projector's name is derived from the
        // source by swf::CDProjectorName, the icon and autorun names are fixed constants.
        ReportWritten(this, folder,
            {platform::fromFsPath(swf::CDProjectorName(platform::fsPath(SourceFile))),
                QString::fromUtf8(swf::CD_ICON_FILE.data(), qsizetype(swf::CD_ICON_FILE.size())),
                QString::fromUtf8(swf::AUTORUN_FILE.data(), qsizetype(swf::AUTORUN_FILE.size()))});
    }
    // Reached after success and failure alike: the dialog closes once the message or the report
    // has been shown.
    done(QDialog::Accepted);
}

} // namespace mantaro
