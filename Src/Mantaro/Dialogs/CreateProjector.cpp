/*
 * Asks for a projector path and an optional icon, then writes one projector of one movie.
 * RunQuickProjector sets the movie path before Execute, because Execute derives the proposed name
 * from it. The overridden accept() checks the path and holds the dialog open until it is usable;
 * after that ConvertToProjector, CreateProjectorFile and the static CreateAdvancedProjector run in
 * turn. The target path lives in the edit field, read through FileName(), and Icon counts only
 * while IconSelected is true.
 */
#include "Platform/FileNames.h"
#include "Src/Mantaro/Dialogs/CreateProjector.h"
#include "Src/Mantaro/Model/WrittenReport.h"

#include "Engine/Constants.h"
#include "Engine/ProjectorMaker.h"
#include "Platform/DialogService.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace mantaro {

namespace {

// Each filter is a chain of description and pattern pairs, separated by bars.
const QString kProjectorFilter = QStringLiteral("Projector files (*.exe)|*.exe|All files (*.*)|*.*");
const QString kIconFilter = QStringLiteral("Icons (*.ico)|*.ico|All files (*.*)|*.*");

// Tries the ICO reader first and falls back to Qt's own format detection, so a picture of another
// format under an icon's name can still be previewed. The result is a null pixmap when both fail.
QPixmap iconPicture(const QString& file)
{
    QPixmap picture(file, "ICO");
    return picture.isNull() ? QPixmap(file) : picture;
}

} // namespace

TCreateProjectorForm::TCreateProjectorForm(QWidget* owner, QString dataFolder)
    : QDialog(owner), m_dataFolder(std::move(dataFolder))
{
    setObjectName(QStringLiteral("TCreateProjectorForm"));
    setWindowTitle(QStringLiteral("Save As"));

    auto* fileLabel = new QLabel(QStringLiteral("File name:"), this);
    m_fileEdit = new QLineEdit(this);
    m_fileEdit->setObjectName(QStringLiteral("FileNameEdit"));
    auto* browseButton = new QPushButton(QStringLiteral("Browse..."), this);
    browseButton->setObjectName(QStringLiteral("BrowseButton"));
    connect(browseButton, &QPushButton::clicked, this, &TCreateProjectorForm::browse);

    PicturePanel = new QFrame(this);
    PicturePanel->setObjectName(QStringLiteral("PicturePanel"));
    PicturePanel->setFixedSize(169, 200);
    PictureLabel = new QLabel(PicturePanel);
    PictureLabel->setObjectName(QStringLiteral("PictureLabel"));
    PictureLabel->setGeometry(6, 6, 157, 33);
    PictureLabel->setWordWrap(true);
    // Centred horizontally in the panel: button at 32, bevel at 64, image at 74.
    SelectButton = new QPushButton(QStringLiteral("Select icon"), PicturePanel);
    SelectButton->setObjectName(QStringLiteral("SelectButton"));
    // Integer division centres the button: (169 - 75) / 2 = 47 pixels on either side. The bevel
    // below has the same width and so the same left edge.
    SelectButton->setGeometry((169 - 75) / 2, 32, 75, 25);
    PictureBevel = new QFrame(PicturePanel);
    PictureBevel->setObjectName(QStringLiteral("PictureBevel"));
    PictureBevel->setFrameShape(QFrame::Panel);
    PictureBevel->setFrameShadow(QFrame::Sunken);
    PictureBevel->setGeometry((169 - 75) / 2, 64, 75, 52);
    Image = new QLabel(PicturePanel);
    Image->setObjectName(QStringLiteral("Image"));
    // (169 - 32) / 2 = 68. Vertically the picture covers 74 to 106 inside a bevel from 64 to 116,
    // which leaves 10 pixels above and below.
    Image->setGeometry((169 - 32) / 2, 74, 32, 32);
    Image->setScaledContents(true);
    // A missing default icon leaves the preview empty.
    Image->setPixmap(iconPicture(QDir(m_dataFolder).filePath(QString::fromUtf8(swf::DEFAULT_ICON_FILE.data()))));
    connect(SelectButton, &QPushButton::clicked, this, &TCreateProjectorForm::SelectIconButtonClick);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    // Save goes to the accept() of this class, so the path is checked before the dialog can close
    // with success.
    connect(buttons, &QDialogButtonBox::accepted, this, &TCreateProjectorForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TCreateProjectorForm::reject);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(m_fileEdit, 1);
    fileRow->addWidget(browseButton);
    auto* left = new QVBoxLayout;
    left->addLayout(fileRow);
    left->addStretch(1);
    left->addWidget(buttons);
    auto* main = new QHBoxLayout(this);
    main->addLayout(left, 1);
    main->addWidget(PicturePanel);
    resize(560, 220);
}

void TCreateProjectorForm::SetFlashFilePath(const QString& path)
{
    FlashFilePath = path;
}

// After a confirmed dialog this is the trimmed path with its suffix, because accept() writes the
// adjusted text back into the field.
QString TCreateProjectorForm::FileName() const
{
    return m_fileEdit->text();
}

// Returns true once the user has confirmed, even if writing the projector then fails;
// ConvertToProjector has shown that failure by then.
bool TCreateProjectorForm::Execute()
{
    const qsizetype dot = FlashFilePath.lastIndexOf(QLatin1Char('.'));
    // The text from the last dot on is replaced: "C:/m/my.intro.swf" becomes "C:/m/my.intro.exe".
    m_fileEdit->setText((dot < 0 ? QString() : FlashFilePath.left(dot)) + QStringLiteral(".exe"));
    if (platform::dialogs().runModal(*this) != QDialog::Accepted)
        return false;
    ConvertToProjector();
    return true;
}

// Just fills the edit field. Nothing is written here, and the chosen path still has to pass
// accept().
void TCreateProjectorForm::browse()
{
    platform::FileDialogRequest request;
    request.parent = this;
    request.caption = QStringLiteral("Save As");
    request.filter = kProjectorFilter;
    request.defaultSuffix = QStringLiteral("exe");
    request.initialDir = QFileInfo(m_fileEdit->text()).absolutePath();
    request.fileName = m_fileEdit->text();
    const platform::FileDialogResult result = platform::dialogs().saveFile(request);
    if (result.accepted())
        m_fileEdit->setText(result.file());
}

// Each early return skips QDialog::accept(), which leaves the dialog open with the text as it
// stands. An empty name and a missing folder do so without a message.
void TCreateProjectorForm::accept()
{
    QString file = m_fileEdit->text().trimmed();
    if (file.isEmpty())
        return;
    // "movie" becomes "movie.exe", while "movie.bin" keeps its own suffix.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".exe");
    // Written back before the checks below, so the path tested here is the same one FileName()
    // later hands to the writer.
    m_fileEdit->setText(file);
    if (!platform::isDirectory(QFileInfo(file).absolutePath()))
        return;
    // Any answer other than Yes returns to the dialog, where another name can be entered.
    if (platform::pathExists(file)
        && platform::dialogs().message(
               QFileInfo(file).fileName() + QStringLiteral(" already exists.\nDo you want to replace it?"),
               QStringLiteral("Save As"), platform::MessageIcon::Warning, platform::MessageButtons::YesNo,
               platform::MessageResult::No, this)
               != platform::MessageResult::Yes)
        return;
    QDialog::accept();
}

void TCreateProjectorForm::SelectIconButtonClick()
{
    platform::FileDialogRequest request;
    request.parent = this;
    request.filter = kIconFilter;
    request.filterIndex = 0;
    const platform::FileDialogResult result = platform::dialogs().openFile(request);
    if (!result.accepted())
        return;
    // Cleared before the checks and set again only after a successful load, so a rejected file
    // means the projector is written without a chosen icon.
    IconSelected = false;
    IconFile = result.file();
    // The filter also offers all files, so the suffix is tested here; upper-casing it makes "ico"
    // and "Ico" pass as well.
    if (QFileInfo(IconFile).suffix().toUpper() != QStringLiteral("ICO"))
        return;
    // Loading into a local object first keeps a failed read from leaving the Icon member half
    // changed.
    pe::CIcon icon;
    if (!icon.LoadFromFile(platform::fsPath(IconFile)))
        return;
    Icon.Assign(icon);
    IconSelected = true;
    Image->setPixmap(iconPicture(IconFile));
}

// Shows no boxes and uses no form state, so it can be called without a dialog. A null icon means
// none was chosen, and iconFailed may be null.
bool TCreateProjectorForm::CreateAdvancedProjector(
    const QString& movie, const QString& projector, const pe::CIcon* icon, const QString& dataFolder, bool* iconFailed)
{
    swf::ConvertStatus status;
    const bool ok = swf::CreateAdvancedProjector(
        platform::fsPath(movie), platform::fsPath(projector), platform::fsPath(dataFolder), icon, &status);
    // Written on success too, so the caller never reads a stale value. It is true only when the
    // call failed with the icon's own code.
    if (iconFailed)
        *iconFailed = !ok && status.code == swf::ConvertIconFailed;
    return ok;
}

// A failed icon also makes the result false, so after the box shown here ConvertToProjector adds
// its general one.
bool TCreateProjectorForm::CreateProjectorFile()
{
    bool iconFailed = false;
    const bool ok =
        CreateAdvancedProjector(FlashFilePath, FileName(), IconSelected ? &Icon : nullptr, m_dataFolder, &iconFailed);
    if (iconFailed)
        platform::dialogs().message(QStringLiteral("Cannot update icon for the projector file"),
            QStringLiteral("Mantaro"), platform::MessageIcon::Error);
    return ok;
}

// Runs after the dialog has closed, which is why the report is attached to the owner and not to
// this form.
void TCreateProjectorForm::ConvertToProjector()
{
    if (!CreateProjectorFile())
        platform::dialogs().message(
            QStringLiteral("Cannot create projector file"), QStringLiteral("Mantaro"), platform::MessageIcon::Error);
    else
        ReportWrittenFile(parentWidget(), FileName());
}

bool RunQuickProjector(QWidget* owner, const QString& movie, const QString& dataFolder)
{
    // The form can live on the stack because Execute returns only after the dialog has closed and
    // the conversion is done.
    TCreateProjectorForm form(owner, dataFolder);
    form.SetFlashFilePath(movie);
    return form.Execute();
}

} // namespace mantaro
