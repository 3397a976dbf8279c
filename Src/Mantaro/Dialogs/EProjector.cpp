/*
 * Builds an enhanced projector from a standard projector, a host file, a settings text and an
 * optional icon. RunEnhancedProjector creates the form, fills it through FormActivate and shows it
 * modally. OK and Preview then follow the same path: chooseProjector finds or makes the standard
 * projector, BuildEnhancedProjector writes the result, and dropTempProjector removes what was
 * temporary. ProjectorFile and TempProjector carry the state between these steps, so their order
 * matters. OK writes to TargetFile, while Preview writes to a temporary file, runs it and deletes
 * it.
 */
#include "Platform/FileNames.h"
#include "Src/Mantaro/Dialogs/EProjector.h"
#include "Src/Mantaro/Model/WrittenReport.h"
#include "Src/Mantaro/Dialogs/NumberKeys.h"

#include "Engine/Constants.h"
#include "Engine/SWFParser.h"
#include "Engine/Util.h"
#include "Platform/Core/TempArea.h"
#include "Platform/DialogService.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace mantaro {

namespace {

const QString kTitle = QStringLiteral("Mantaro 2.0");

// The box belongs to its parent, which deletes it, and the geometry is relative to that parent,
// here a group box.
QSpinBox* spin(QWidget* parent, const char* name, int min, int max, QRect geometry)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(min, max);
    box->setGeometry(geometry);
    return box;
}

QLabel* label(QWidget* parent, const QString& text, QRect geometry)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    return l;
}

QCheckBox* check(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(geometry);
    return c;
}

} // namespace

// Sets up the controls but no file data; FormActivate has to follow before the dialog is of use.
TEProjectorForm::TEProjectorForm(QWidget* owner, QString dataFolder)
    : QDialog(owner), m_dataFolder(std::move(dataFolder))
{
    setObjectName(QStringLiteral("TEProjectorForm"));
    setWindowTitle(QStringLiteral("Create Projector"));
    setFixedSize(310, 387);

    label(this, QStringLiteral("Title"), {8, 12, 40, 20});
    TitleEdit = new QLineEdit(this);
    TitleEdit->setObjectName(QStringLiteral("TitleEdit"));
    TitleEdit->setGeometry(50, 10, 252, 22);

    label(this, QStringLiteral("File"), {8, 42, 40, 20});
    ProjectorFileNameEdit = new QLineEdit(this);
    ProjectorFileNameEdit->setObjectName(QStringLiteral("ProjectorFileNameEdit"));
    // The path changes only through FormActivate and BrowseButtonClick, which set TargetFile and
    // this field together. Typing here would let the two drift apart.
    ProjectorFileNameEdit->setReadOnly(true);
    ProjectorFileNameEdit->setBackgroundRole(QPalette::Button);
    ProjectorFileNameEdit->setGeometry(50, 40, 220, 22);
    BrowseButton = new QPushButton(QStringLiteral("..."), this);
    BrowseButton->setObjectName(QStringLiteral("BrowseButton"));
    BrowseButton->setGeometry(274, 40, 28, 22);

    GeneralGroupBox = new QGroupBox(QStringLiteral("General"), this);
    GeneralGroupBox->setObjectName(QStringLiteral("GeneralGroupBox"));
    GeneralGroupBox->setGeometry(8, 70, 294, 118);
    FullScreenCheck = check(GeneralGroupBox, "FullScreenCheck", QStringLiteral("Full screen"), {10, 20, 130, 20});
    ResolutionCheck = check(GeneralGroupBox, "ResolutionCheck", QStringLiteral("Change resolution"), {26, 42, 140, 20});
    ResolutionCombo = new QComboBox(GeneralGroupBox);
    ResolutionCombo->setObjectName(QStringLiteral("ResolutionCombo"));
    // Settings() passes the position in this list as resolutionIndex, for example 2 for 1024x768,
    // so reordering the entries changes the value passed on.
    ResolutionCombo->addItems({QStringLiteral("640x480"), QStringLiteral("800x600"), QStringLiteral("1024x768"),
        QStringLiteral("1152x864"), QStringLiteral("1280x1024")});
    // No entry is selected until ResolutionCheckClick picks the first; Settings() turns the -1
    // into 0.
    ResolutionCombo->setCurrentIndex(-1);
    ResolutionCombo->setGeometry(170, 40, 114, 22);
    BorderCheck = check(GeneralGroupBox, "BorderCheck", QStringLiteral("Borderless window"), {10, 66, 150, 20});
    ResizeCheck = check(GeneralGroupBox, "ResizeCheck", QStringLiteral("Allow resize"), {10, 88, 150, 20});
    // Matches the unticked Full screen box. The click handlers do not run at start-up, so the
    // initial state is set by hand.
    ResolutionCheck->setEnabled(false);
    ResolutionCombo->setEnabled(false);

    PositionGroupBox = new QGroupBox(QStringLiteral("Position"), this);
    PositionGroupBox->setObjectName(QStringLiteral("PositionGroupBox"));
    PositionGroupBox->setGeometry(8, 194, 142, 110);
    label(PositionGroupBox, QStringLiteral("Top"), {10, 24, 40, 20});
    TopEdit = spin(PositionGroupBox, "TopEdit", 0, 1536, {56, 22, 76, 22});
    label(PositionGroupBox, QStringLiteral("Left"), {10, 52, 40, 20});
    LeftEdit = spin(PositionGroupBox, "LeftEdit", 0, 2048, {56, 50, 76, 22});
    CenterCheck = check(PositionGroupBox, "CenterCheck", QStringLiteral("Screen center"), {10, 80, 126, 20});

    SizeGroupBox = new QGroupBox(QStringLiteral("Size"), this);
    SizeGroupBox->setObjectName(QStringLiteral("SizeGroupBox"));
    SizeGroupBox->setGeometry(160, 194, 142, 110);
    label(SizeGroupBox, QStringLiteral("Width"), {10, 24, 44, 20});
    // Sizes start at 1 and positions at 0, so a window of no width or height cannot be entered.
    WidthEdit = spin(SizeGroupBox, "WidthEdit", 1, 2048, {56, 22, 76, 22});
    label(SizeGroupBox, QStringLiteral("Height"), {10, 52, 44, 20});
    HeightEdit = spin(SizeGroupBox, "HeightEdit", 1, 1536, {56, 50, 76, 22});

    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::Panel);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(8, 312, 64, 64);
    IconImage = new QLabel(this);
    IconImage->setObjectName(QStringLiteral("IconImage"));
    // The 48 pixel picture sits in the 64 pixel bevel with 8 pixels on each side: 8 + 8 = 16
    // across and 312 + 8 = 320 down.
    IconImage->setGeometry(16, 320, 48, 48);
    IconImage->setScaledContents(true);
    ChangeIconButton = new QPushButton(QStringLiteral("Change Icon"), this);
    ChangeIconButton->setObjectName(QStringLiteral("ChangeIconButton"));
    ChangeIconButton->setGeometry(80, 330, 90, 25);

    Preview = new QPushButton(QStringLiteral("Preview"), this);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->setGeometry(222, 312, 80, 22);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    OKButton->setGeometry(222, 336, 80, 22);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(222, 360, 80, 22);

    // The clicked signal comes from user action, not from setChecked, so code that ticks a box
    // must call the matching handler itself.
    connect(CenterCheck, &QCheckBox::clicked, this, &TEProjectorForm::CenterCheckClick);
    connect(FullScreenCheck, &QCheckBox::clicked, this, &TEProjectorForm::FullScreenCheckClick);
    connect(BorderCheck, &QCheckBox::clicked, this, &TEProjectorForm::BorderCheckClick);
    connect(ResolutionCheck, &QCheckBox::clicked, this, &TEProjectorForm::ResolutionCheckClick);
    connect(OKButton, &QPushButton::clicked, this, &TEProjectorForm::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TEProjectorForm::reject);
    connect(BrowseButton, &QPushButton::clicked, this, &TEProjectorForm::BrowseButtonClick);
    connect(ChangeIconButton, &QPushButton::clicked, this, &TEProjectorForm::ChangeIconButtonClick);
    connect(Preview, &QPushButton::clicked, this, &TEProjectorForm::PreviewClick);
    // Routes the key presses of the four number fields through eventFilter.
    for (QSpinBox* box : {TopEdit, LeftEdit, WidthEdit, HeightEdit})
        box->installEventFilter(this);
}

// Call this once the form is built and before it is shown. It sets the source, the default target
// and the icon state that the buttons rely on.
void TEProjectorForm::FormActivate(const QString& sourceFile, int movieWidth, int movieHeight)
{
    SourceFile = sourceFile;
    // The spin boxes clamp what they are given: a movie 2500 wide shows as 2048, and a width of 0
    // as 1.
    WidthEdit->setValue(movieWidth);
    HeightEdit->setValue(movieHeight);
    IconFile = QDir(m_dataFolder).filePath(QString::fromUtf8(swf::DEFAULT_ICON_FILE.data()));
    // The default icon is only previewed. While this is false, BuildEnhancedProjector loads no
    // icon and passes none.
    IconChanged = false;
    IconImage->setPixmap(QPixmap(IconFile, "ICO"));
    const QString title = platform::fileStem(SourceFile);
    TitleEdit->setText(title);
    // With the title "intro" the target becomes "intro_projected.exe" beside the source. The added
    // ending keeps it apart from the source when that is itself "intro.exe".
    TargetFile = QFileInfo(SourceFile).dir().filePath(title + QStringLiteral("_projected.exe"));
    ProjectorFileNameEdit->setText(TargetFile);
}

void TEProjectorForm::CenterCheckClick()
{
    TopEdit->setEnabled(!CenterCheck->isChecked());
    LeftEdit->setEnabled(!CenterCheck->isChecked());
}

// Recomputes each dependent control from both conditions that govern it. If Full screen is
// unticked while Screen center is ticked, Top and Left stay disabled. Values and ticks are left
// alone, so they are still there when a control is enabled again.
void TEProjectorForm::FullScreenCheckClick()
{
    const bool fs = FullScreenCheck->isChecked();
    CenterCheck->setEnabled(!fs);
    TopEdit->setEnabled(!fs && !CenterCheck->isChecked());
    LeftEdit->setEnabled(!fs && !CenterCheck->isChecked());
    WidthEdit->setEnabled(!fs);
    HeightEdit->setEnabled(!fs);
    BorderCheck->setEnabled(!fs);
    ResizeCheck->setEnabled(!fs && !BorderCheck->isChecked());
    ResolutionCheck->setEnabled(fs);
    ResolutionCombo->setEnabled(fs && ResolutionCheck->isChecked());
}

// Changes just the enabled state; a tick in Allow resize is kept.
void TEProjectorForm::BorderCheckClick()
{
    ResizeCheck->setEnabled(!BorderCheck->isChecked());
}

void TEProjectorForm::ResolutionCheckClick()
{
    ResolutionCombo->setEnabled(ResolutionCheck->isChecked());
    // The first click selects entry 0, 640x480. Later clicks find an index of 0 or more and keep
    // the user's choice.
    if (ResolutionCombo->currentIndex() < 0)
        ResolutionCombo->setCurrentIndex(0);
}

// Returning true swallows the key press, so the number field never sees it. Other events go on to
// the base class.
bool TEProjectorForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && dropNonNumberKey(*static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

// Picks a path and writes nothing. Whether an existing file may be replaced is asked in
// OKButtonClick, which also covers the default path.
void TEProjectorForm::BrowseButtonClick()
{
    platform::FileDialogRequest request;
    request.parent = this;
    request.caption = QStringLiteral("Save projector as");
    request.filter = QStringLiteral("Projector Files (*.exe)|*.exe");
    request.defaultSuffix = QStringLiteral("exe");
    request.fileName = TargetFile;
    const platform::FileDialogResult result = platform::dialogs().saveFile(request);
    if (!result.accepted())
        return;
    TargetFile = result.file();
    ProjectorFileNameEdit->setText(TargetFile);
}

void TEProjectorForm::ChangeIconButtonClick()
{
    platform::FileDialogRequest request;
    request.parent = this;
    request.filter = QStringLiteral("Icons (*.ico)|*.ico");
    const platform::FileDialogResult result = platform::dialogs().openFile(request);
    if (!result.accepted())
        return;
    IconFile = result.file();
    IconImage->setPixmap(QPixmap(IconFile, "ICO"));
    // Set as soon as a file is picked. The icon itself is read in BuildEnhancedProjector, which
    // reports one that cannot be loaded.
    IconChanged = true;
}

// Reads the controls whether or not they are enabled: with Full screen ticked, position and size
// are still filled in from the fields.
swf::EnhancedSettings TEProjectorForm::Settings() const
{
    swf::EnhancedSettings s;
    s.title = TitleEdit->text().toStdString();
    s.fullScreen = FullScreenCheck->isChecked();
    s.changeResolution = ResolutionCheck->isChecked();
    // With no resolution selected the index is -1, which becomes 0, the first entry.
    s.resolutionIndex = std::max(0, ResolutionCombo->currentIndex());
    s.borderless = BorderCheck->isChecked();
    s.allowResize = ResizeCheck->isChecked();
    s.center = CenterCheck->isChecked();
    s.top = TopEdit->value();
    s.left = LeftEdit->value();
    s.width = WidthEdit->value();
    s.height = HeightEdit->value();
    return s;
}

// The caller passes the projector's bare file name, without its folder, for use in the text.
QString TEProjectorForm::MakeSettingsText(const QString& projectorFileName) const
{
    return QString::fromStdString(swf::MakeSettingsText(Settings(), projectorFileName.toStdString()));
}

bool TEProjectorForm::MakeStandardProjector(const QString& movie, const QString& projector)
{
    return swf::MakeProjector(platform::fsPath(movie), platform::fsPath(projector), platform::fsPath(m_dataFolder));
}

// Names the file after the movie, so "intro.swf" becomes "intro.exe" in the temporary area. That
// name also reaches the settings text through BuildEnhancedProjector.
QString TEProjectorForm::MakeTempProjector(const QString& movie)
{
    const QString name = platform::replaceExtension(QFileInfo(movie).fileName(), QStringLiteral(".exe"));
    const QString path = QString::fromStdString(platform::TempArea::file(name.toStdString()).string());
    // Without a temporary folder the test stops before anything is written.
    if (platform::TempArea::dir().empty() || !MakeStandardProjector(movie, path))
        return {};
    return path;
}

// Sets ProjectorFile and TempProjector for the two callers. A movie is first turned into a
// temporary projector, while a projector is used where it lies. On failure it shows the message,
// closes the dialog and returns false, so the callers must return at once.
bool TEProjectorForm::chooseProjector()
{
    const swf::TSWFFileKind kind = swf::TSWFParser(platform::fsPath(SourceFile)).GetFileKind();
    if (kind == swf::skSWF || kind == swf::skCSWF) {
        TempProjector = true;
        ProjectorFile = MakeTempProjector(SourceFile);
    } else if (kind == swf::skProjector || kind == swf::skCSWFProjector) {
        TempProjector = false;
        ProjectorFile = SourceFile;
    } else {
        // An empty path is the shared failure mark: it stands for an unsupported kind here and for
        // a failed MakeTempProjector above.
        ProjectorFile.clear();
    }
    if (!ProjectorFile.isEmpty())
        return true;
    platform::dialogs().message(
        QStringLiteral("An unexpected error has occured!"), kTitle, platform::MessageIcon::Error);
    done(QDialog::Accepted);
    return false;
}

// When the source is a projector, ProjectorFile is the user's own file. The TempProjector test is
// what keeps it from being deleted.
void TEProjectorForm::dropTempProjector()
{
    if (TempProjector && !ProjectorFile.isEmpty())
        QFile::remove(ProjectorFile);
}

// Returns false only when no projector could be built. An icon that could not be set gives a
// message but still counts as success.
bool TEProjectorForm::BuildEnhancedProjector(const QString& projectorPath, const QString& targetPath)
{
    const QString host = QDir(m_dataFolder).filePath(QString::fromUtf8(swf::ENHANCED_HOST_FILE.data()));
    pe::CIcon icon;
    // Short-circuits when the icon was not changed, so no file is read. A chosen icon that fails
    // to load is passed as null, and the build goes ahead without it.
    const bool iconLoaded = IconChanged && icon.LoadFromFile(platform::fsPath(IconFile));
    const swf::EnhancedResult result = swf::BuildEnhancedProjector(platform::fsPath(projectorPath),
        platform::fsPath(targetPath), platform::fsPath(host),
        MakeSettingsText(QFileInfo(projectorPath).fileName()).toStdString(), iconLoaded ? &icon : nullptr);
    if (!result.ok) {
        platform::dialogs().message(QString::fromStdString(result.error), kTitle, platform::MessageIcon::Error,
            platform::MessageButtons::OK, platform::MessageResult::None, this);
        return false;
    }
    // Covers both ways a chosen icon can fail: it could not be loaded, or the builder could not
    // put it into the projector.
    if (IconChanged && (!iconLoaded || result.iconFailed))
        platform::dialogs().message(QStringLiteral("Mantaro was unable to set the specified icon"), kTitle,
            platform::MessageIcon::Error, platform::MessageButtons::OK, platform::MessageResult::None, this);
    return true;
}

void TEProjectorForm::OKButtonClick()
{
    // Asked before any work starts, so declining leaves no temporary file behind and returns to
    // the open dialog.
    if (platform::pathExists(TargetFile)
        && platform::dialogs().message(TargetFile + QStringLiteral(" already exists, would you like to replace it?"),
               kTitle, platform::MessageIcon::Question, platform::MessageButtons::YesNo)
               != platform::MessageResult::Yes)
        return;
    if (!chooseProjector())
        return;
    const bool built = BuildEnhancedProjector(ProjectorFile, TargetFile);
    // Runs before the result is tested, so the temporary projector is removed after a failed build
    // too.
    dropTempProjector();
    // A failed build has already been reported and leaves the dialog open for another try, unlike
    // a failure in chooseProjector.
    if (!built)
        return;
    ReportWrittenFile(this, TargetFile);
    done(QDialog::Accepted);
}

// Builds with the current settings into a temporary file and waits for it to end. TargetFile is
// not touched, and the dialog stays open after a completed preview.
void TEProjectorForm::PreviewClick()
{
    const std::filesystem::path preview = platform::TempArea::file("MZR_Eproj.exe");
    std::error_code ec;
    // The name is fixed, so a file from an earlier preview has to go first. If it cannot be
    // removed, for instance because it is still running, the preview ends here without a message.
    if (preview.empty() || (std::filesystem::exists(preview, ec) && !std::filesystem::remove(preview, ec)))
        return;
    if (!chooseProjector())
        return;
    const QString previewPath = QString::fromStdString(preview.string());
    const bool built = BuildEnhancedProjector(ProjectorFile, previewPath);
    dropTempProjector();
    if (!built)
        return;
    // RunAndWait processes events during the wait, so the window still receives clicks. With the
    // form and these buttons disabled, a second preview or OK cannot start inside the first.
    const QList<QWidget*> controls{OKButton, CancelButton, Preview, ChangeIconButton};
    setEnabled(false);
    for (QWidget* w : controls)
        w->setEnabled(false);
    const bool started = swf::RunAndWait(preview, {}, false, [] { QApplication::processEvents(); });
    setEnabled(true);
    // The buttons were disabled one by one, so enabling the form alone would not bring them back.
    // Controls that were off because of a tick box stay off.
    for (QWidget* w : controls)
        w->setEnabled(true);
    if (!started)
        ReportNotStarted(this, QStringLiteral("The preview"), previewPath);
    // Done whether or not the preview started. An error here is ignored, and the next preview
    // tries the removal again.
    std::filesystem::remove(preview, ec);
    // The preview's window may have covered the dialog or taken the focus, so it is brought back
    // to the front.
    raise();
    activateWindow();
}

// The dialog's result is not passed on, because the form has already shown its reports and errors
// itself.
void RunEnhancedProjector(
    QWidget* owner, const QString& sourceFile, int movieWidth, int movieHeight, const QString& dataFolder)
{
    TEProjectorForm form(owner, dataFolder);
    form.FormActivate(sourceFile, movieWidth, movieHeight);
    platform::dialogs().runModal(form);
}

} // namespace mantaro
