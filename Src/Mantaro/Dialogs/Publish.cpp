/*
 * Runs the web publishing dialog, which makes either one HTML page around a movie or an album of
 * pages with a picture for each movie. ShowFor stores the source, FormActivate refills the widgets
 * from it, and the form then runs modally. PublishButtonClick checks the output name and, by the
 * current tab, calls PublishPage or GenerateAlbum; the album calls albumMovie for its files, which
 * for one template goes back to PublishPage. Finished files are gathered in m_written for the
 * closing report. While an album is made events are still handled, so m_running and setRunning
 * lock the form.
 */
#include "Platform/FileNames.h"
#include "Src/Mantaro/Model/Text.h"
#include "Src/Mantaro/Dialogs/Publish.h"
#include "Src/Mantaro/Dialogs/NumberKeys.h"
#include "Src/Mantaro/Model/WrittenReport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <future>

#include "Engine/Constants.h"
#include "Engine/SWFParser.h"
#include "Platform/Core/AppPaths.h"
#include "Platform/Core/AtomicFile.h"
#include "Platform/DialogService.h"

namespace mantaro {

namespace {

QString productTitle()
{
    return fromView(swf::PRODUCT_TITLE);
}

const QString kOccured = QStringLiteral("An error has occured!");
const QString kOverwrite = QStringLiteral("File already exists. Overwrite?");
constexpr int kMaxSnapshotSide = 999; // the item edits hold three digits

// The folder part of a path, with its trailing "/".
QString folderOf(const QString& path)
{
    // "site/index.html" gives "site/" and "index.html" gives an empty string. Callers append file
    // names directly, so the slash must stay.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

// Whether two folders are one, whatever path leads there.
bool sameFolder(const QString& a, const QString& b)
{
    // The canonical path follows links and is empty for a folder that does not exist, so two
    // missing folders do not count as one.
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

QPushButton* button(const char* name, const char* caption, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QLatin1String(name));
    // A dialog's push buttons are auto-default unless told otherwise, and Enter would then press
    // the focused one. With that off, Enter stays with Publish, the default button.
    b->setAutoDefault(false);
    return b;
}

QComboBox* list(const char* name, std::initializer_list<const char*> items, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    for (const char* item : items)
        c->addItem(QString::fromUtf8(item));
    // Adding the first item selects it, so the selection is taken back afterwards. FormActivate
    // reads -1 as "nothing chosen yet" and then sets its own default.
    c->setCurrentIndex(-1);
    return c;
}

QCheckBox* check(const char* name, const char* caption, QWidget* parent)
{
    auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

QLineEdit* edit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

} // namespace

TPublishForm::TPublishForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TPublishForm"));
    setWindowTitle(QStringLiteral("Web publish"));
    resize(488, 575);

    // Names and values go together by position, so the values start as placeholders in equal
    // number. FillTemplateVariables replaces the whole list before a page is written.
    TemplateVariableNames = publish::variableNames();
    for (qsizetype i = 0; i < TemplateVariableNames.size(); ++i)
        TemplateVariableValues.append(QByteArrayLiteral("uninitialised"));

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    m_pages->addTab(buildPagePage(), QStringLiteral("Publish swf file"));
    m_pages->addTab(buildAlbumPage(), QStringLiteral("Album generator"));
    // Connected only after both tabs are in. Adding the first tab already signals a change, and
    // PageControlChange would then reach for m_publishButton, which is made further down.
    connect(m_pages, &QTabWidget::currentChanged, this, &TPublishForm::PageControlChange);

    auto* output = new QGroupBox(QStringLiteral("Output"), this);
    auto* outputLayout = new QGridLayout(output);
    m_fileNameEdit = edit("FileNameEdit", output);
    m_browseButton = button("BrowseButton", "Browse", output);
    m_previewCheck = check("PreviewCheck", "Launch web browser to view output when done", output);
    m_previewCheck->setChecked(true);
    outputLayout->addWidget(new QLabel(QStringLiteral("File"), output), 0, 0);
    outputLayout->addWidget(m_fileNameEdit, 0, 1);
    outputLayout->addWidget(m_browseButton, 0, 2);
    outputLayout->addWidget(m_previewCheck, 1, 0, 1, 3);
    connect(m_browseButton, &QPushButton::clicked, this, &TPublishForm::BrowseButtonClick);
    // An overwrite answer holds for one name, so editing the text drops it.
    connect(m_fileNameEdit, &QLineEdit::textChanged, this, [this] { m_confirmedOverwrite.clear(); });

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar"));
    m_progressBar->setRange(0, 100);
    m_progressBar->hide();
    m_publishButton = button("PublishButton", "Publish", this);
    m_publishButton->setDefault(true);
    m_cancelButton = button("CancelButton", "Cancel", this);
    connect(m_publishButton, &QPushButton::clicked, this, &TPublishForm::PublishButtonClick);
    // Goes to this class's own reject, which refuses while an album is being made.
    connect(m_cancelButton, &QPushButton::clicked, this, &TPublishForm::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_progressBar, 1);
    buttons->addStretch(0);
    buttons->addWidget(m_publishButton);
    buttons->addWidget(m_cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addWidget(output);
    layout->addLayout(buttons);

    // albumMovie runs this function on a worker thread, so whatever is put here must not touch
    // widgets.
    m_snapshotter = [](const QString& movie, const QString& jpeg, QSize size) {
        return publish::MakeSnapshotJpeg(movie, jpeg, size);
    };
}

TPublishForm::~TPublishForm() = default;

QWidget* TPublishForm::buildPagePage()
{
    // Made without a parent; addTab in the constructor hands it to the tab widget, which owns it
    // from then on.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("WebPublishSheet"));
    auto* settings = new QGroupBox(QStringLiteral("Page Settings"), page);
    auto* grid = new QGridLayout(settings);

    m_titleEdit = edit("TitleEdit", settings);
    m_colorsButton = button("ColorsButton", "BG Color", settings);
    grid->addWidget(new QLabel(QStringLiteral("Title"), settings), 0, 0);
    grid->addWidget(m_titleEdit, 0, 1, 1, 3);
    grid->addWidget(m_colorsButton, 0, 4);

    m_formatCombo = list("FormatCombo", {"Default", "PocketPC"}, settings);
    grid->addWidget(new QLabel(QStringLiteral("Format"), settings), 1, 0);
    grid->addWidget(m_formatCombo, 1, 1, 1, 2);

    m_dimensionsCombo = list("DimensionsCombo", {"Match Movie", "Pixels", "Percent"}, settings);
    grid->addWidget(new QLabel(QStringLiteral("Dimensions"), settings), 2, 0);
    grid->addWidget(m_dimensionsCombo, 2, 1, 1, 2);

    // The boxes start disabled, in line with "Match Movie"; DimensionsComboClick opens them for
    // Pixels and Percent and moves their maximum between 9000 and 100.
    const auto spin = [settings](const char* name) {
        auto* s = new QSpinBox(settings);
        s->setObjectName(QLatin1String(name));
        s->setRange(1, 9000);
        s->setValue(1);
        s->setEnabled(false);
        return s;
    };
    m_widthEdit = spin("WidthEdit");
    m_heightEdit = spin("HeightEdit");
    m_widthEdit->installEventFilter(this);
    m_heightEdit->installEventFilter(this);
    grid->addWidget(new QLabel(QStringLiteral("Width"), settings), 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Height"), settings), 3, 3);
    grid->addWidget(m_widthEdit, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("X"), settings), 4, 2, Qt::AlignCenter);
    grid->addWidget(m_heightEdit, 4, 3);

    auto* playback = new QGroupBox(QStringLiteral("Playback"), settings);
    auto* playbackLayout = new QVBoxLayout(playback);
    m_autoPlayCheck = check("AutoPlayCheck", "AutoPlay", playback);
    m_loopCheck = check("LoopCheck", "Loop", playback);
    m_menuCheck = check("MenuCheck", "Display Menu", playback);
    playbackLayout->addWidget(m_autoPlayCheck);
    playbackLayout->addWidget(m_loopCheck);
    playbackLayout->addWidget(m_menuCheck);
    grid->addWidget(playback, 5, 0, 1, 5);

    m_qualityCombo = list("QualityCombo", {"High", "Medium", "Low"}, settings);
    m_scaleCombo = list("ScaleCombo", {"Show All", "No border", "Exact fit"}, settings);
    grid->addWidget(new QLabel(QStringLiteral("Quality"), settings), 6, 0);
    grid->addWidget(m_qualityCombo, 6, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Scale"), settings), 7, 0);
    grid->addWidget(m_scaleCombo, 7, 1, 1, 2);

    auto* alignment = new QGroupBox(QStringLiteral("Flash Alignment"), settings);
    auto* alignLayout = new QFormLayout(alignment);
    m_horizCombo = list("HorizCombo", {"Left", "Center", "Right"}, alignment);
    m_vertCombo = list("VertCombo", {"Top", "Middle", "Bottom"}, alignment);
    alignLayout->addRow(QStringLiteral("Horizontal"), m_horizCombo);
    alignLayout->addRow(QStringLiteral("Vertical"), m_vertCombo);
    grid->addWidget(alignment, 8, 0, 1, 5);
    grid->setRowStretch(9, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(settings);

    // The combo boxes signal activated for a choice by the user, not for setCurrentIndex. Code
    // that sets an index therefore calls the handler itself, as FormActivate and FormatComboClick
    // do.
    connect(m_colorsButton, &QPushButton::clicked, this, &TPublishForm::ColorsButtonClick);
    connect(m_formatCombo, &QComboBox::activated, this, &TPublishForm::FormatComboClick);
    connect(m_dimensionsCombo, &QComboBox::activated, this, &TPublishForm::DimensionsComboClick);
    // valueChanged also comes when code sets the value, so MovieWidth and MovieHeight follow the
    // boxes in both cases.
    connect(m_widthEdit, &QSpinBox::valueChanged, this, [this](int v) { MovieWidth = v; });
    connect(m_heightEdit, &QSpinBox::valueChanged, this, [this](int v) { MovieHeight = v; });
    return page;
}

QWidget* TPublishForm::buildAlbumPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("AlbumGeneratorSheet"));

    auto* options = new QGroupBox(QStringLiteral("Options"), page);
    auto* grid = new QGridLayout(options);
    // Digits and "." only, three at most; other keys are dropped.
    auto* numbers = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]{0,3}")), this);
    const auto number = [options, numbers](const char* name, const char* text) {
        QLineEdit* e = edit(name, options);
        e->setMaxLength(3);
        e->setFixedWidth(48);
        e->setValidator(numbers);
        e->setText(QString::fromUtf8(text));
        return e;
    };
    m_columnsEdit = number("ColumnsEdit", "4");
    m_linesEdit = number("LinesEdit", "3");
    m_itemWidthEdit = number("ItemWidthEdit", "150");
    m_itemHeightEdit = number("ItemHeightEdit", "150");
    grid->addWidget(new QLabel(QStringLiteral("Columns"), options), 0, 0);
    grid->addWidget(m_columnsEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Lines"), options), 1, 0);
    grid->addWidget(m_linesEdit, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Item Width"), options), 2, 0);
    grid->addWidget(m_itemWidthEdit, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Item Height"), options), 3, 0);
    grid->addWidget(m_itemHeightEdit, 3, 1);

    static const char* const panelNames[5] = {"BgPanel", "TextPanel", "LinkPanel", "VLinkPanel", "ALinkPanel"};
    static const char* const buttonNames[5] = {
        "BgColorButton", "TextButton", "LinkButton", "VLinkButton", "ALinkButton"};
    static const char* const captions[5] = {"Background", "Text", "Links", "Visited Links", "Active Links"};
    // The tag is the one key to all these arrays: 0 background, 1 text, 2 links, 3 visited links,
    // 4 active links. paintPanels and BgColorButtonClick list the colours in the same order, so a
    // change here must be made there too.
    for (int tag = 0; tag < 5; ++tag) {
        m_panels[tag] = new QFrame(options);
        m_panels[tag]->setObjectName(QLatin1String(panelNames[tag]));
        m_panels[tag]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        m_panels[tag]->setFixedSize(20, 20);
        m_panels[tag]->setAutoFillBackground(true);
        QPushButton* b = button(buttonNames[tag], captions[tag], options);
        grid->addWidget(m_panels[tag], tag, 2);
        grid->addWidget(b, tag, 3);
        // The tag is captured by value, since the loop variable is gone by the time the button is
        // clicked.
        connect(b, &QPushButton::clicked, this, [this, tag] { BgColorButtonClick(tag); });
    }

    auto* files = new QGroupBox(QStringLiteral("SWF Files"), page);
    auto* filesLayout = new QGridLayout(files);
    m_listBox = new QListWidget(files);
    m_listBox->setObjectName(QStringLiteral("ListBox"));
    // Lets eventFilter catch the Delete key for the list.
    m_listBox->installEventFilter(this);
    m_listBox->setMinimumWidth(170);
    m_addButton = button("AddButton", "Add", files);
    m_clearButton = button("ClearButton", "Clear", files);
    filesLayout->addWidget(m_listBox, 0, 0, 3, 1);
    filesLayout->addWidget(m_addButton, 0, 1);
    filesLayout->addWidget(m_clearButton, 1, 1);
    connect(m_addButton, &QPushButton::clicked, this, &TPublishForm::AddButtonClick);
    connect(m_clearButton, &QPushButton::clicked, this, &TPublishForm::ClearButtonClick);

    auto* album = new QGroupBox(QStringLiteral("Album"), page);
    auto* albumLayout = new QGridLayout(album);
    m_templatesCombo = new QComboBox(album);
    m_templatesCombo->setObjectName(QStringLiteral("TemplatesComboBox"));
    m_templatesCombo->setEditable(true);
    m_templatesCombo->setInsertPolicy(QComboBox::InsertAlphabetically);
    m_templateButton = button("TemplateButton", "Browse", album);
    m_pgTitleEdit = edit("PgTitleEdit", album);
    m_albumTitleEdit = edit("AlbumTitleEdit", album);
    albumLayout->addWidget(new QLabel(QStringLiteral("Template"), album), 0, 0);
    albumLayout->addWidget(m_templatesCombo, 0, 1);
    albumLayout->addWidget(m_templateButton, 0, 2);
    albumLayout->addWidget(new QLabel(QStringLiteral("Page Title"), album), 1, 0);
    albumLayout->addWidget(m_pgTitleEdit, 1, 1, 1, 2);
    albumLayout->addWidget(new QLabel(QStringLiteral("Title"), album), 2, 0);
    albumLayout->addWidget(m_albumTitleEdit, 2, 1, 1, 2);
    connect(m_templateButton, &QPushButton::clicked, this, &TPublishForm::TemplateButtonClick);
    // This signal comes for typed text as well as for a picked entry, so the handler runs at each
    // edit of the template name.
    connect(m_templatesCombo, &QComboBox::currentTextChanged, this, &TPublishForm::TemplatesComboBoxChange);

    auto* layout = new QGridLayout(page);
    layout->addWidget(options, 0, 0);
    layout->addWidget(files, 0, 1);
    layout->addWidget(album, 1, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(2, 1);
    return page;
}

// The result ends in "/" whichever branch is taken. Callers append file names to it, and
// isSpecialTemplate compares whole strings built from it.
QString TPublishForm::templatesDir() const
{
    if (!m_templatesDir.isEmpty())
        return QDir(m_templatesDir).absolutePath() + QLatin1Char('/');
    return platform::decodeFileName(platform::AppPaths::templatesDir().string().c_str()) + QLatin1Char('/');
}

void TPublishForm::message(const QString& text)
{
    platform::dialogs().message(text, productTitle(), platform::MessageIcon::None, platform::MessageButtons::OK,
        platform::MessageResult::None, this);
}

// The source must be stored first, because FormActivate reads the movie, its size and the
// selection from it.
int TPublishForm::ShowFor(const TPublishSource& source)
{
    Source = source;
    FormActivate();
    return platform::dialogs().runModal(*this);
}

// ---------------------------------------------------------------------------
// Opening

void TPublishForm::FormActivate()
{
    // The page is proposed beside the movie under the movie's name up to its last dot:
    // "/a/intro.v2.swf" gives "/a/intro.v2.html". Without a selected file the proposal is empty.
    const QFileInfo selected(Source.SelectedFile);
    const QString pageName = Source.SelectedFile.isEmpty()
                                 ? QString()
                                 : folderOf(Source.SelectedFile) + selected.completeBaseName() + QLatin1String(".html");
    // The place of the last finished album comes first here; if fewer than two movies are
    // selected, the page name is put back further down.
    m_fileNameEdit->setText(AlbumLocation.isEmpty() ? pageName : AlbumLocation);
    m_titleEdit->setText(selected.completeBaseName());

    // -1 differs from the index set next, so DimensionsComboClick does not return early and loads
    // the size of the new movie even if "Match Movie" was chosen before.
    LastDimensionsIndex = -1;
    m_dimensionsCombo->setCurrentIndex(0);
    DimensionsComboClick();

    // Fills only combos that have no choice yet, so what the user picked at an earlier showing
    // stays. The first showing gets Default, High, Show All, Center and Middle.
    const auto choose = [](QComboBox* combo, int index) {
        if (combo->currentIndex() < 0)
            combo->setCurrentIndex(index);
    };
    choose(m_formatCombo, 0);
    choose(m_qualityCombo, 0);
    choose(m_scaleCombo, 0);
    choose(m_horizCombo, 1);
    choose(m_vertCombo, 1);
    // Setting an index does not run the handler, and the boxes must be enabled or locked to suit
    // the format.
    FormatComboClick();

    AlbumColours = publish::BodyColours{};
    paintPanels();
    findTemplates();

    // The list box and AlbumFiles are cleared together, because row n of the one stands for entry
    // n of the other.
    m_listBox->clear();
    AlbumFiles.clear();
    for (const QString& path : std::as_const(Source.SelectedPaths)) {
        // Compared in upper case, so "intro.swf" and "INTRO.SWF" are both taken.
        if (QFileInfo(path).suffix().toUpper() == QLatin1String("SWF"))
            addAlbumFile(path);
    }
    m_addButton->setEnabled(true);
    m_clearButton->setEnabled(true);

    // One movie or none opens the single page tab; two or more open the album tab.
    if (AlbumFiles.size() < 2) {
        m_pages->setCurrentIndex(0);
        m_fileNameEdit->setText(pageName);
    } else {
        m_pages->setCurrentIndex(1);
    }
    // Called by hand, since setCurrentIndex signals nothing when the tab was already the current
    // one.
    PageControlChange();
    m_publishButton->setEnabled(true);
    m_progressBar->hide();
    m_pgTitleEdit->setText(QStringLiteral("My Page"));
    m_albumTitleEdit->setText(QStringLiteral("My Gallery"));
    // The text signal is silent when a name is set that the box already shows, so an answer from
    // an earlier showing has to be dropped here.
    m_confirmedOverwrite.clear();
}

void TPublishForm::findTemplates()
{
    // Clearing, filling and selecting each change the text, and each change would run
    // TemplatesComboBoxChange on a half-made list. The signals are held back and the handler is
    // called once at the end.
    m_templatesCombo->blockSignals(true);
    m_templatesCombo->clear();
    QStringList found;
    const QByteArray marker(swf::ALBUM_TABLE_BEGIN.data(), qsizetype(swf::ALBUM_TABLE_BEGIN.size()));
    QDirIterator it(templatesDir(), {QStringLiteral("*.html")}, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A file counts as an album template when the marker is found in its first 4 MiB (4 << 20
        // is 4194304 bytes). A file that cannot be opened is passed over without a word.
        if (publish::templateText(file.read(qint64(4) << 20)).contains(marker) && !found.contains(it.fileName()))
            found.append(it.fileName());
    }
    found.sort();
    m_templatesCombo->addItems(found);
    m_templatesCombo->setCurrentIndex(found.isEmpty() ? -1 : 0);
    m_templatesCombo->blockSignals(false);
    TemplatesComboBoxChange();
}

void TPublishForm::paintPanels()
{
    // The order must match the tags given out in buildAlbumPage, or a button would change one
    // colour and its neighbour's panel would show it.
    const QColor colours[5] = {AlbumColours.background, AlbumColours.text, AlbumColours.link, AlbumColours.visitedLink,
        AlbumColours.activeLink};
    for (int tag = 0; tag < 5; ++tag) {
        // The panels fill their own background, which takes the palette's Window colour; that is
        // why this role is set.
        QPalette palette = m_panels[tag]->palette();
        palette.setColor(QPalette::Window, colours[tag]);
        m_panels[tag]->setPalette(palette);
    }
}

// ---------------------------------------------------------------------------
// First page

void TPublishForm::FormatComboClick()
{
    // Entry 1 is "PocketPC", which allows no choice of size or scale: it goes back to "Match
    // Movie" and "Show All" and locks those fields.
    if (m_formatCombo->currentIndex() == 1) {
        m_widthEdit->setEnabled(false);
        m_heightEdit->setEnabled(false);
        m_scaleCombo->setEnabled(false);
        m_dimensionsCombo->setCurrentIndex(0);
        // Called by hand because setCurrentIndex does not signal activated. Coming from Percent,
        // this puts the movie's own size back in the boxes; at index 0 it also leaves them
        // disabled.
        DimensionsComboClick();
        m_dimensionsCombo->setEnabled(false);
        m_scaleCombo->setCurrentIndex(0);
    } else {
        // Back on the default format, the boxes open only if a dimension other than "Match Movie"
        // is chosen.
        m_widthEdit->setEnabled(m_dimensionsCombo->currentIndex() != 0);
        m_heightEdit->setEnabled(m_dimensionsCombo->currentIndex() != 0);
        m_scaleCombo->setEnabled(true);
        m_dimensionsCombo->setEnabled(true);
    }
}

void TPublishForm::DimensionsComboClick()
{
    const int index = m_dimensionsCombo->currentIndex();
    // Enabling comes before the early return, so it is brought up to date even when the entry has
    // not changed.
    m_widthEdit->setEnabled(index == 1 || index == 2);
    m_heightEdit->setEnabled(index == 1 || index == 2);
    // Picking the same entry again must not throw away the numbers typed since.
    if (index == LastDimensionsIndex)
        return;
    LastDimensionsIndex = index;
    if (index == 2) {
        m_widthEdit->setMaximum(100);
        m_heightEdit->setMaximum(100);
        m_widthEdit->setValue(100);
        m_heightEdit->setValue(100);
    } else {
        // The maximum must be raised before the value is set. After Percent it is still 100, and a
        // movie 550 wide would be cut to 100.
        m_widthEdit->setMaximum(9000);
        m_heightEdit->setMaximum(9000);
        m_widthEdit->setValue(Source.MovieWidth);
        m_heightEdit->setValue(Source.MovieHeight);
    }
    // The boxes signal only real changes, and albumMovie may have put another movie's size in
    // these two fields, so they are copied here in any case.
    MovieWidth = m_widthEdit->value();
    MovieHeight = m_heightEdit->value();
}

void TPublishForm::ColorsButtonClick()
{
    // Without a chosen colour the old one stays. It reaches the page through
    // FillTemplateVariables.
    if (const auto colour = platform::dialogs().chooseColour(this, PageColour))
        PageColour = *colour;
}

void TPublishForm::BrowseButtonClick()
{
    platform::FileDialogRequest request;
    request.parent = this;
    request.filter = QStringLiteral("HTML Document (*.html)|*.html");
    request.defaultSuffix = QStringLiteral("html");
    request.fileName = m_fileNameEdit->text();
    const platform::FileDialogResult chosen = platform::dialogs().saveFile(request);
    if (!chosen.accepted())
        return;
    const QString before = m_fileNameEdit->text();
    if (platform::pathExists(chosen.file())) {
        if (platform::dialogs().message(kOverwrite, before, platform::MessageIcon::Question,
                platform::MessageButtons::YesNo, platform::MessageResult::None, this)
            != platform::MessageResult::Yes)
            return;
        // The text goes in before the confirmation is stored: its change signal clears
        // m_confirmedOverwrite, so the other order would lose the answer.
        m_fileNameEdit->setText(chosen.file());
        // Asked once: publishing to this name does not ask again.
        m_confirmedOverwrite = chosen.file();
        return;
    }
    m_fileNameEdit->setText(chosen.file());
}

void TPublishForm::PageControlChange()
{
    // The single page tab can be published at once; the album tab needs at least one movie in the
    // list.
    m_publishButton->setEnabled(m_pages->currentIndex() == 0 || !AlbumFiles.isEmpty());
}

void TPublishForm::PublishButtonClick()
{
    // An album run keeps handling events, so another call can arrive before the first has ended.
    if (m_running)
        return;
    const QString path = m_fileNameEdit->text();
    switch (publish::checkOutputName(path)) {
    case publish::NameCheck::InvalidDirectory: message(QStringLiteral("Invalid output directory!")); return;
    case publish::NameCheck::InvalidFile: message(QStringLiteral("Invalid file!")); return;
    case publish::NameCheck::Ok: break;
    }
    bool done = false;
    // Emptied for each run, so the report names this run's files only.
    m_written.clear();
    if (m_pages->currentIndex() == 1) {
        done = GenerateAlbum();
        // Remembered only after success; the next showing for two or more movies proposes it
        // again.
        if (done)
            AlbumLocation = path;
    } else {
        // OutputFile is what the browser opens below. Here it is the page itself, while
        // GenerateAlbum sets it to the album's first page.
        OutputFile = path;
        done = PublishPage(OutputFile, Source.SelectedFile);
    }
    m_addButton->setEnabled(true);
    m_clearButton->setEnabled(true);
    // Every file was written without waiting for the disk: one wait for all.
    platform::syncFileSystemOf(platform::fsPath(QFileInfo(path).absolutePath()));
    // After a failure or a refused overwrite the dialog stays open, so the settings can be changed
    // and tried again.
    if (!done)
        return;
    // Named from the output's folder, so the album's Flash/ and Images/ files read as such.
    const QDir outputFolder = QFileInfo(path).absoluteDir();
    QStringList names;
    // A path can be in m_written twice: with the template that gives each movie its own page,
    // albumMovie copies the movie to Flash/ and PublishPage copies it there again. For an output
    // "/site/index.html" the file "/site/Flash/a.swf" is named "Flash/a.swf".
    for (const QString& file : std::as_const(m_written))
        if (!names.contains(outputFolder.relativeFilePath(file)))
            names << outputFolder.relativeFilePath(file);
    if (!names.isEmpty())
        ReportWritten(this, outputFolder.absolutePath(), names);
    // The browser's early end is heard after this form has closed: its box
    // then belongs to the window beneath.
    QWidget* owner = parentWidget() ? parentWidget() : this;
    // If the browser does not start, that is reported, but the publishing itself has succeeded and
    // the form closes all the same.
    if (m_previewCheck->isChecked()
        && !platform::dialogs().openFileWithDesktop(
            OutputFile, ReportEndedAtOnce(owner, QStringLiteral("The web browser"), OutputFile)))
        ReportNotStarted(this, QStringLiteral("The web browser"), OutputFile);
    accept();
}

// The target is added to m_written only after the commit. When source and target are one file the
// answer is true as well, but nothing is added, since nothing was written.
bool TPublishForm::copyInto(const QString& source, const QString& target, bool readOnly)
{
    // The movie already lies there (whatever path leads to it): nothing to copy.
    if (platform::sameFile(platform::fsPath(source), platform::fsPath(target)))
        return true;
    QFile in;
    if (!platform::openForReading(in, source))
        return false;
    platform::AtomicFile out(platform::fsPath(target));
    // A read-only copy left by an earlier run is replaced like any other.
    out.setMode(readOnly ? 0444 : 0644);
    out.setSync(false); // one sync when the publishing ends
    if (!out.open(platform::fsPath(source)))
        return false;
    QByteArray chunk;
    // Read in pieces of 1 MiB, so a large movie is never held in memory as a whole. An empty
    // source skips the loop and gives an empty copy.
    while (!in.atEnd()) {
        chunk = in.read(qint64(1) << 20);
        // An empty piece alone is no failure; it stops the copy only together with a device error.
        // The return comes before the commit.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return false;
        if (!out.write(chunk.constData(), std::size_t(chunk.size())))
            return false;
    }
    if (!out.commit())
        return false;
    m_written << target;
    return true;
}

bool TPublishForm::PublishPage(const QString& outputFile, const QString& movieFile)
{
    // The question belongs to the first tab and is left out for a name already confirmed in the
    // Browse dialog. Movie pages made during an album run come here with the second tab current
    // and are replaced without asking.
    if (platform::pathExists(outputFile) && m_pages->currentIndex() == 0 && outputFile != m_confirmedOverwrite) {
        if (platform::dialogs().message(kOverwrite, outputFile, platform::MessageIcon::Question,
                platform::MessageButtons::YesNo, platform::MessageResult::None, this)
            != platform::MessageResult::Yes)
            return false;
    }
    // Must come before WriteTemplatePage, which puts these values into the template.
    FillTemplateVariables(movieFile);
    if (!WriteTemplatePage(outputFile))
        return false;
    const QString pageFolder = folderOf(outputFile);
    const bool pocketPC = m_formatCombo->currentIndex() == 1;
    // The page names its movie by file name alone, so the movie has to lie in the page's folder.
    // For "PocketPC" the copy is made read-only. A failed copy is reported, yet the answer stays
    // true because the page has been written.
    if (!sameFolder(folderOf(movieFile), pageFolder)) {
        const QString target = pageFolder + QFileInfo(movieFile).fileName();
        if (!copyInto(movieFile, target, pocketPC))
            platform::dialogs().message(QStringLiteral("Error copying file!"), productTitle(),
                platform::MessageIcon::Error, platform::MessageButtons::OK, platform::MessageResult::None, this);
    }
    return true;
}

// Builds the values by position, so their order is a contract with publish::variableNames and the
// substitution: a new value must go in at the place of its name.
void TPublishForm::FillTemplateVariables(const QString& movieFile)
{
    const bool percent = m_dimensionsCombo->currentIndex() == 2;
    const auto word = [](bool on) {
        return QByteArray(swf::BOOL_TEXTS[on ? 1 : 0].data(), qsizetype(swf::BOOL_TEXTS[on ? 1 : 0].size()));
    };
    // A combo without a choice has index -1; the clamp turns it into 0, so the text table is not
    // read out of range.
    const int scale = std::clamp(m_scaleCombo->currentIndex(), 0, 2);
    // In percent the boxes are used, with the sign added: 80 gives "80%". Otherwise MovieWidth and
    // MovieHeight go in as plain numbers, which lets albumMovie supply each movie's own size.
    // Title and combo texts are escaped for HTML, the movie's name for a link.
    TemplateVariableValues = {
        publish::htmlEscape(m_titleEdit->text()).toUtf8(),
        publish::ColorToHtml(PageColour).toUtf8(),
        percent ? QByteArray::number(m_widthEdit->value()) + '%' : QByteArray::number(MovieWidth),
        percent ? QByteArray::number(m_heightEdit->value()) + '%' : QByteArray::number(MovieHeight),
        publish::htmlUrl(QFileInfo(movieFile).fileName()).toUtf8(),
        word(m_menuCheck->isChecked()),
        publish::htmlEscape(m_qualityCombo->currentText()).toUtf8(),
        QByteArray(swf::SCALE_TEXTS[std::size_t(scale)].data(), qsizetype(swf::SCALE_TEXTS[std::size_t(scale)].size())),
        word(m_autoPlayCheck->isChecked()),
        word(m_loopCheck->isChecked()),
        publish::htmlEscape(m_horizCombo->currentText()).toUtf8(),
        publish::htmlEscape(m_vertCombo->currentText()).toUtf8(),
    };
}

bool TPublishForm::WriteTemplatePage(const QString& outputFile)
{
    const auto& names = swf::PAGE_TEMPLATE_FILES;
    const std::size_t format = m_formatCombo->currentIndex() == 1 ? 1 : 0;
    const QString templateName = fromView(names[format]);
    QFile file(templatesDir() + templateName);
    // A missing template gets its own message with the file's name; trouble in reading or writing
    // gets the general one below.
    if (!file.exists()) {
        platform::dialogs().message(fromView(swf::MSG_REQUIRED_FILE_MISSING), templateName,
            platform::MessageIcon::Error, platform::MessageButtons::OK, platform::MessageResult::None, this);
        return false;
    }
    bool ok = file.open(QIODevice::ReadOnly);
    QByteArray bytes;
    if (ok) {
        bytes = file.readAll();
        ok = file.error() == QFileDevice::NoError;
    }
    // A failed read leaves ok false, and replaceWrite is then not called, so an existing page is
    // not replaced by one made from half a template.
    ok = ok && publish::replaceWrite(outputFile, publish::substituteTemplate(bytes, TemplateVariableValues));
    if (!ok)
        platform::dialogs().message(kOccured, productTitle(), platform::MessageIcon::Error,
            platform::MessageButtons::OK, platform::MessageResult::None, this);
    else
        m_written << outputFile;
    return ok;
}

// ---------------------------------------------------------------------------
// Album page

void TPublishForm::addAlbumFile(const QString& path)
{
    // Giving the list box as the parent already appends the item, so the list and AlbumFiles grow
    // by one entry each and keep the same order. The list shows the bare name, the tool tip the
    // full path.
    auto* item = new QListWidgetItem(QFileInfo(path).fileName(), m_listBox);
    item->setToolTip(path);
    AlbumFiles.append(path);
}

void TPublishForm::AddButtonClick()
{
    platform::FileDialogRequest request;
    request.parent = this;
    request.filter = QStringLiteral("Flash file (*.swf)|*.swf");
    request.multiSelect = true;
    const platform::FileDialogResult chosen = platform::dialogs().openFile(request);
    for (const QString& path : chosen.files)
        addAlbumFile(path);
    // The first movie added turns Publish on for the album tab.
    PageControlChange();
}

void TPublishForm::ClearButtonClick()
{
    m_listBox->clear();
    AlbumFiles.clear();
    PageControlChange();
}

void TPublishForm::ListBoxDelete()
{
    const int row = m_listBox->currentRow();
    // currentRow is -1 when no row is current; Delete then does nothing.
    if (row < 0 || row >= AlbumFiles.size())
        return;
    // takeItem gives the item up to the caller, which must delete it. The same index goes from
    // AlbumFiles, so rows and paths stay matched.
    delete m_listBox->takeItem(row);
    AlbumFiles.removeAt(row);
    PageControlChange();
}

bool TPublishForm::eventFilter(QObject* watched, QEvent* event)
{
    // Delete acts when the key is let go. During a run it is ignored, since GenerateAlbum goes
    // through AlbumFiles by an index and a count taken at the start.
    if (watched == m_listBox && event->type() == QEvent::KeyRelease
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && !m_running) {
        ListBoxDelete();
        return true;
    }
    if (event->type() == QEvent::KeyPress && (watched == m_widthEdit || watched == m_heightEdit)
        && dropNonNumberKey(*static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TPublishForm::BgColorButtonClick(int tag)
{
    // Pointers, so that the chosen colour lands in AlbumColours itself, in the order of the tags.
    QColor* colours[5] = {&AlbumColours.background, &AlbumColours.text, &AlbumColours.link, &AlbumColours.visitedLink,
        &AlbumColours.activeLink};
    // Tested before the array is indexed.
    if (tag < 0 || tag > 4)
        return;
    if (const auto colour = platform::dialogs().chooseColour(this, *colours[tag])) {
        *colours[tag] = *colour;
        paintPanels();
    }
}

void TPublishForm::TemplateButtonClick()
{
    platform::FileDialogRequest request;
    request.parent = this;
    request.filter = QStringLiteral("HTML Document (*.html)|*.html");
    request.fileName = AlbumTemplate;
    const platform::FileDialogResult chosen = platform::dialogs().openFile(request);
    if (!chosen.accepted())
        return;
    AlbumTemplate = chosen.file();
    m_templatesCombo->setEditText(AlbumTemplate);
    // setEditText signals only when the text changes. The direct call makes the settings fit the
    // template even when the same file is picked again.
    TemplatesComboBoxChange();
}

void TPublishForm::TemplatesComboBoxChange()
{
    const QString text = m_templatesCombo->currentText();
    const auto special = [](std::size_t i) { return fromView(swf::ALBUM_TEMPLATE_FILES[i]); };
    // The first two special templates work with pictures of 150 by 150 only, so the size is set
    // and its boxes are locked.
    const bool polaroid = text == special(0) || text == special(1);
    if (polaroid) {
        m_itemWidthEdit->setText(QStringLiteral("150"));
        m_itemHeightEdit->setText(QStringLiteral("150"));
    }
    m_itemWidthEdit->setEnabled(!polaroid);
    m_itemHeightEdit->setEnabled(!polaroid);
    // The third special template shows its movies in one line: 500 columns and 1 line, both
    // locked. Other templates start at 3 by 3, which is 9 movies a page; numbers typed earlier are
    // replaced at each change of template.
    const bool top = text == special(2);
    m_columnsEdit->setText(top ? QStringLiteral("500") : QStringLiteral("3"));
    m_linesEdit->setText(top ? QStringLiteral("1") : QStringLiteral("3"));
    m_columnsEdit->setEnabled(!top);
    m_linesEdit->setEnabled(!top);
    // This may be a bare name from the templates folder or a full path; GenerateAlbum tells them
    // apart by the slash.
    AlbumTemplate = text;
}

// The validator lets through texts that are no whole number, such as an empty box or "1.5". For
// those the box is reset and the fallback returned. A "0" can be read and comes back as 0, so
// callers must deal with it.
int TPublishForm::numberFrom(QLineEdit* edit, int fallback, const char* resetText)
{
    bool ok = false;
    const int value = edit->text().toInt(&ok);
    if (ok)
        return value;
    edit->setText(QString::fromUtf8(resetText));
    return fallback;
}

QSize TPublishForm::snapshotSize()
{
    bool ok = false;
    int width = m_itemWidthEdit->text().toInt(&ok);
    int height = 150;
    if (!ok) {
        width = 150;
        m_itemWidthEdit->setText(QStringLiteral("150"));
        m_itemHeightEdit->setText(QStringLiteral("150"));
    } else {
        height = m_itemHeightEdit->text().toInt(&ok);
        if (!ok) {
            height = 150;
            m_itemWidthEdit->setText(QStringLiteral("150"));
            m_itemHeightEdit->setText(QStringLiteral("150"));
        }
    }
    // Zero is a readable number, so it gets this far; the clamp raises it to 1 and no picture is
    // asked for with an empty side.
    return QSize(std::clamp(width, 1, kMaxSnapshotSide), std::clamp(height, 1, kMaxSnapshotSide));
}

bool TPublishForm::isSpecialTemplate(const QString& templatePath, std::string_view name) const
{
    // The whole path is compared, so a file of the same name in another folder is treated as an
    // ordinary template.
    return templatePath == templatesDir() + fromView(name);
}

void TPublishForm::setRunning(bool running)
{
    m_running = running;
    // Only the progress moves while the album is made: no second run, no
    // change of the list or the settings under it.
    m_pages->setEnabled(!running);
    m_publishButton->setEnabled(!running);
    m_cancelButton->setEnabled(!running);
    m_browseButton->setEnabled(!running);
    m_fileNameEdit->setEnabled(!running);
    m_addButton->setEnabled(!running);
    m_clearButton->setEnabled(!running);
    // Publish was just enabled with the rest; this sets it again by the current tab and the length
    // of the list.
    if (!running)
        PageControlChange();
}

// Esc and the window's close button end up here too, so during a run they do nothing. Otherwise
// the form would close while GenerateAlbum is still working in it.
void TPublishForm::reject()
{
    if (!m_running)
        QDialog::reject();
}

// Does all the work for one movie and appends its cell to the page. Only a failed copy answers
// false and ends the album; a picture that cannot be drawn or a header that cannot be read lets it
// go on. The folder must end in "/" and already hold Flash/ and Images/.
bool TPublishForm::albumMovie(const QString& movie, const QString& folder, bool polaroidEx, QByteArray& page)
{
    const QString fileName = QFileInfo(movie).fileName();
    publish::AlbumItem item;

    const QString copy = folder + QLatin1String("Flash/") + fileName;
    if (!copyInto(movie, copy, false)) {
        message(QStringLiteral("Invalid folder!"));
        return false;
    }

    const QString jpegName = platform::replaceExtension(fileName, QStringLiteral(".jpg"));
    // Read here and not on the worker, because snapshotSize reads and may reset the edit boxes,
    // which belong to the main thread.
    const QSize size = snapshotSize();
    // Drawn on a worker; the dialog keeps painting its progress meanwhile.
    std::future<publish::SnapshotResult> snapshot =
        std::async(std::launch::async, m_snapshotter, copy, folder + QLatin1String("Images/") + jpegName, size);
    // Waits in steps of 10 ms with a round of event handling between them. User input can arrive
    // in those rounds, which is why setRunning locks the form first.
    while (snapshot.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (snapshot.get() != publish::SnapshotResult::Failed)
        m_written << folder + QLatin1String("Images/") + jpegName;

    swf::TSWFParser parser(platform::fsPath(movie));
    const swf::TSWFFileKind kind = parser.GetFileKind();
    // Each kind has its own header reader. When neither applies or the reading fails, the item
    // keeps its default numbers.
    const bool read =
        (kind == swf::skSWF && parser.ReadSWFHeader()) || (kind == swf::skCSWF && parser.ReadCSWFHeader());
    if (read) {
        item.width = parser.GetWidth();
        item.height = parser.GetHeight();
        item.frameRate = parser.GetFrameRate();
        item.frameCount = parser.GetFrameCount();
        item.size = publish::FormatSize(parser.GetFileSize());
    }

    const QString stem = platform::fileStem(fileName);
    // This template gives each movie a page of its own in Flash/. The movie's size goes through
    // MovieWidth and MovieHeight because FillTemplateVariables takes it from there. The result is
    // not looked at, so a failed page does not stop the album.
    if (polaroidEx) {
        MovieWidth = item.width;
        MovieHeight = item.height;
        PublishPage(folder + QLatin1String("Flash/") + publish::shortName(stem) + QLatin1String(".html"), movie);
    }

    // Both paths are relative to the album page, so the folder can be moved as a whole.
    item.swf = QLatin1String("Flash/") + fileName;
    item.jpg = QLatin1String("Images/") + jpegName;
    item.name = publish::shortName(QFileInfo(movie).completeBaseName());
    page += publish::BuildAlbumItem(m_albumTemplateText, item);
    return true;
}

// Checks everything it can before it writes: template, movies, overwriting and the template's
// structure come first, then style files and folders, then page after page. The answer is false
// after a refusal or a failure.
bool TPublishForm::GenerateAlbum()
{
    // The single movie pages take their title from the first tab's box, so the album's title is
    // put there.
    m_titleEdit->setText(m_albumTitleEdit->text());
    if (AlbumTemplate.isEmpty()) {
        message(QStringLiteral("Please choose a template file in order to generate the album."));
        return false;
    }
    if (AlbumFiles.isEmpty()) {
        // An album without movies would be a page that links nowhere.
        message(QStringLiteral("Please add the movies of the album first."));
        return false;
    }
    const QString templatePath =
        AlbumTemplate.contains(QLatin1Char('/')) ? AlbumTemplate : templatesDir() + AlbumTemplate;
    const QString outputPath = m_fileNameEdit->text();
    const QString folder = folderOf(outputPath);

    QFile templateFile(templatePath);
    if (!templateFile.open(QIODevice::ReadOnly)) {
        message(QStringLiteral("Template file not found!"));
        return false;
    }
    // Kept in a member, because albumMovie builds each cell from it.
    m_albumTemplateText = publish::templateText(templateFile.readAll());
    templateFile.close();

    int columns = numberFrom(m_columnsEdit, 4, "4");
    int lines = numberFrom(m_linesEdit, 4, "4");
    // numberFrom lets a 0 through, and columns is the divisor of the row arithmetic below, so zero
    // must not get that far.
    if (columns <= 0)
        columns = 4;
    if (lines <= 0)
        lines = 4;
    const bool top = isSpecialTemplate(templatePath, swf::ALBUM_TEMPLATE_FILES[2]);
    const bool polaroidEx = isSpecialTemplate(templatePath, swf::ALBUM_TEMPLATE_FILES[1]);
    const bool polaroid = polaroidEx || isSpecialTemplate(templatePath, swf::ALBUM_TEMPLATE_FILES[0]);
    const int count = int(AlbumFiles.size());
    // The frame set shows one page only: every movie goes on it.
    const int perPage = top ? count : columns * lines;
    const int pageCount = publish::albumPageCount(count, perPage);

    // An album of one page takes the chosen name; several pages take numbered names. Only the
    // first page is asked about, and the later ones are replaced without a question.
    const QString firstPage = pageCount == 1 ? outputPath : folder + publish::AlbumPageFileName(outputPath, 1);
    if (platform::pathExists(firstPage)
        && platform::dialogs().message(firstPage + QLatin1String(" already exists. Do you want to replace it?"),
               QStringLiteral("Album generator"), platform::MessageIcon::Question, platform::MessageButtons::YesNo,
               platform::MessageResult::None, this)
               != platform::MessageResult::Yes)
        return false;

    // Checked before the first write, so a file that is no album template leaves the folder as it
    // was.
    if (!publish::splitAlbumTemplate(m_albumTemplateText).valid) {
        message(QLatin1Char('\'') + templatePath + QLatin1String("' is not a valid template file!"));
        return false;
    }

    const QString templates = templatesDir();
    // The results of these copies are not looked at: an album without its style sheet is still
    // made.
    if (polaroid)
        copyInto(templates + QLatin1String("style.css"), folder + QLatin1String("style.css"), false);
    if (top) {
        copyInto(templates + QLatin1String("style2.css"), folder + QLatin1String("style2.css"), false);
        copyInto(templates + QLatin1String("blank.html"), folder + QLatin1String("blank.html"), false);
        // With this template the chosen name goes to the frame set, and the album page itself is
        // written beside it under the template's own name.
        copyInto(templates + QLatin1String("frame.html"), outputPath, false);
    }
    // mkdir just answers false for a folder that is already there, so a second run works too. If
    // Flash/ could not be made, the first copy in albumMovie fails and reports it.
    QDir(folder).mkdir(QStringLiteral("Flash"));
    QDir(folder).mkdir(QStringLiteral("Images"));

    // Head and tail are the same for all pages and are built once.
    const QByteArray head =
        publish::BuildAlbumHead(m_albumTemplateText, m_pgTitleEdit->text(), m_albumTitleEdit->text(), AlbumColours);
    const QByteArray tail = publish::BuildAlbumTail(m_albumTemplateText);

    m_progressBar->setValue(0);
    m_progressBar->show();
    OutputFile = outputPath;
    // From here on a failure leaves the loops by break and not by return, so that
    // setRunning(false) is reached and the form is unlocked.
    setRunning(true);
    bool ok = true;
    for (int i = 1; i <= pageCount && ok; ++i) {
        QString pagePath = pageCount == 1 ? outputPath : folder + publish::AlbumPageFileName(outputPath, unsigned(i));
        // Taken before the name is changed below, so with the frame set the browser opens the
        // frames and not the page inside them.
        if (i == 1)
            OutputFile = pagePath;
        if (top)
            pagePath = folder + fromView(swf::ALBUM_TEMPLATE_FILES[2]);
        QByteArray page = publish::albumFirstLine() + head;
        // The index runs on over all pages. With 9 movies a page and 20 in all, page 3 starts at
        // 18 and stops after 19.
        for (int j = (i - 1) * perPage; j < i * perPage && j < count; ++j) {
            // With 3 columns a row opens at 0, 3, 6 and closes at 2, 5, 8. A page holds whole
            // rows, so the next page starts with a new row as well.
            if (j % columns == 0)
                page += "\n<TR>";
            if (!albumMovie(AlbumFiles.at(j), folder, polaroidEx, page)) {
                ok = false;
                break;
            }
            if (j % columns == columns - 1)
                page += "\n</TR>";
            // Whole percent, rounded down: the third of 8 movies gives 37, the last one 100.
            m_progressBar->setValue((j + 1) * 100 / count);
        }
        // The unfinished page is dropped here; pages written before it stay on disk.
        if (!ok)
            break;
        if (pageCount >= 2)
            page += publish::navigationBlock(outputPath, i, pageCount);
        page += tail;
        // The page is gathered in memory and written in one go, after its line ends are converted.
        if (!publish::replaceWrite(pagePath, publish::toCrLf(page))) {
            platform::dialogs().message(kOccured, productTitle(), platform::MessageIcon::Error,
                platform::MessageButtons::OK, platform::MessageResult::None, this);
            ok = false;
        } else {
            m_written << pagePath;
        }
    }
    setRunning(false);
    return ok;
}

} // namespace mantaro
