/*
 * Builds a search window from four tabbed pages of criteria and lists what a FileSearch finds
 * below them. Options() reads the widgets into one FindOptions, FindButtonClick hands it to
 * m_search, and the answers come back as signals: files become rows, folders go to the status bar,
 * and completion resets the buttons. m_searching ties this together: set once Execute has
 * succeeded and cleared by FindFileComplete, it decides whether a new search may start and whether
 * the stop button aborts or closes. ShowFor supplies the host's callbacks for the starting folder
 * and for showing a found file.
 */
#include "Src/Mantaro/Dialogs/AdvFind.h"
#include "Src/Mantaro/Model/Text.h"
#include "Src/Mantaro/Dialogs/NumberKeys.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Engine/Constants.h"
#include "Engine/Util.h"
#include "Platform/DialogService.h"
#include "Platform/FileNames.h"
#include "Src/Mantaro/Model/NameText.h"

namespace mantaro {

namespace {

// The window opens at the first height, with the list hidden; the first search that gets past the
// network check grows it to the second.
constexpr int CollapsedHeight = 300;
constexpr int ExpandedHeight = 520;
// A found file's name and folder as they lie on disk.
constexpr int kFileRole = Qt::UserRole + 1;

} // namespace

bool IsNetworkLocation(const QString& location)
{
    // A double backslash counts wherever it stands, not only in front as in "\\server\share";
    // other texts are left to the engine's test.
    return location.contains(QStringLiteral("\\\\")) || swf::IsNetworkPath(location.toStdString());
}

TfrmAdvFind::TfrmAdvFind(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TfrmAdvFind"));
    setWindowTitle(QStringLiteral("Search"));

    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    outer->addLayout(top);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    top->addWidget(m_pages, 1);
    // The order of these calls is the order of the tabs.
    buildKeyPage();
    buildDatePage();
    buildAdvancedPage();
    buildFlashPage();

    auto* buttons = new QVBoxLayout;
    top->addLayout(buttons);
    m_findButton = new QPushButton(QStringLiteral("&Find"), this);
    m_findButton->setObjectName(QStringLiteral("FindButton"));
    m_findButton->setDefault(true);
    m_stopButton = new QPushButton(QStringLiteral("&Cancel"), this);
    m_stopButton->setObjectName(QStringLiteral("StopButton"));
    m_viewButton = new QPushButton(QStringLiteral("&View"), this);
    m_viewButton->setObjectName(QStringLiteral("ViewButton"));
    // Enabled by the first completed search and left so afterwards. A double click on a row does
    // the same as the button and works while the search is still running.
    m_viewButton->setEnabled(false);
    m_animate = new QProgressBar(this);
    m_animate->setObjectName(QStringLiteral("Animate"));
    m_animate->setRange(0, 0); // busy
    m_animate->setTextVisible(false);
    m_animate->setMaximumWidth(90);
    m_animate->hide();
    buttons->addWidget(m_findButton);
    buttons->addWidget(m_stopButton);
    buttons->addWidget(m_viewButton);
    buttons->addWidget(m_animate);
    buttons->addStretch(1);

    m_found = new QTreeWidget(this);
    m_found->setObjectName(QStringLiteral("FoundFiles"));
    m_found->setRootIsDecorated(false);
    m_found->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_found->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_found->setHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Location"), QStringLiteral("Size"), QStringLiteral("Modified")});
    m_found->setColumnWidth(0, kNarrowestName);
    m_found->setColumnWidth(1, 300);
    m_found->setColumnWidth(2, 60);
    m_found->setColumnWidth(3, 120);
    m_found->header()->setSectionsClickable(true);
    m_found->hide();
    outer->addWidget(m_found, 1);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    m_statusBar->setSizeGripEnabled(false);
    outer->addWidget(m_statusBar);

    connect(m_findButton, &QPushButton::clicked, this, &TfrmAdvFind::FindButtonClick);
    connect(m_stopButton, &QPushButton::clicked, this, &TfrmAdvFind::StopButtonClick);
    connect(m_viewButton, &QPushButton::clicked, this, &TfrmAdvFind::ViewButtonClick);
    connect(m_found, &QTreeWidget::itemDoubleClicked, this, &TfrmAdvFind::ViewButtonClick);
    // The column is recognised by its header text, so renaming "Name" in the labels would also end
    // the sorting.
    connect(m_found->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        // Only the names sort; the other columns keep the found order.
        if (m_found->headerItem()->text(column).compare(QStringLiteral("Name"), Qt::CaseInsensitive) == 0)
            m_found->sortItems(column, Qt::AscendingOrder);
    });
    connect(&m_search, &advfind::FileSearch::foundFiles, this, &TfrmAdvFind::FindFileFound);
    connect(&m_search, &advfind::FileSearch::folderEntered, this, &TfrmAdvFind::FindFileNewFolder);
    connect(&m_search, &advfind::FileSearch::completed, this, &TfrmAdvFind::FindFileComplete);

    resize(640, CollapsedHeight);
}

TfrmAdvFind::~TfrmAdvFind() = default;

void TfrmAdvFind::buildKeyPage()
{
    auto* page = new QWidget(m_pages);
    auto* form = new QFormLayout(page);
    m_filename = new QComboBox(page);
    m_filename->setObjectName(QStringLiteral("Filename"));
    m_filename->setEditable(true);
    m_filename->addItems({QStringLiteral("*.swf"), QStringLiteral("*.fla")});
    m_filename->setEditText(QStringLiteral("*.swf"));
    form->addRow(QStringLiteral("File&name:"), m_filename);
    m_containing = new QLineEdit(page);
    m_containing->setObjectName(QStringLiteral("Containing"));
    form->addRow(QStringLiteral("&Containing Text:"), m_containing);
    m_ignoreCase = new QCheckBox(QStringLiteral("C&ase Insensitive"), page);
    m_ignoreCase->setObjectName(QStringLiteral("IgnoreCase"));
    m_ignoreCase->setChecked(true);
    form->addRow(QString(), m_ignoreCase);
    auto* locationRow = new QHBoxLayout;
    m_location = new QLineEdit(page);
    m_location->setObjectName(QStringLiteral("Location"));
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), page);
    browse->setObjectName(QStringLiteral("BrowseButton"));
    locationRow->addWidget(m_location, 1);
    locationRow->addWidget(browse);
    // The field of this row is a layout, for which QFormLayout sets no buddy; the label is made by
    // hand so that its shortcut reaches the edit box.
    auto* locationLabel = new QLabel(QStringLiteral("&Location:"), page);
    locationLabel->setBuddy(m_location);
    form->addRow(locationLabel, locationRow);
    m_subfolders = new QCheckBox(QStringLiteral("&Include subfolders"), page);
    m_subfolders->setObjectName(QStringLiteral("Subfolders"));
    m_subfolders->setChecked(true);
    form->addRow(QString(), m_subfolders);
    m_pages->addTab(page, QStringLiteral("Key && Location"));

    connect(browse, &QPushButton::clicked, this, &TfrmAdvFind::BrowseButtonClick);
    // Connected only after the initial text is set: FilenameChange works on the Flash page, which
    // is built later. The starting "*.swf" needs no call, as a new tab is visible anyway. Picking
    // an entry can fire both signals; the second run just sets the same visibility again.
    connect(m_filename, &QComboBox::editTextChanged, this, &TfrmAdvFind::FilenameChange);
    connect(m_filename, &QComboBox::currentIndexChanged, this, &TfrmAdvFind::FilenameChange);
}

void TfrmAdvFind::buildDatePage()
{
    auto* page = new QWidget(m_pages);
    auto* layout = new QVBoxLayout(page);
    auto* group = new QGroupBox(QStringLiteral(" Find files "), page);
    auto* kinds = new QHBoxLayout(group);
    // The button ids 0 to 2 are cast straight to DateKind in Options(), so the captions must stay
    // in the order of that enum.
    m_dateKind = new QButtonGroup(this);
    m_dateKind->setObjectName(QStringLiteral("DateRangeChoice"));
    const char* captions[] = {"&Created", "&Modified", "&Accessed"};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(captions[i]), group);
        m_dateKind->addButton(radio, i);
        kinds->addWidget(radio);
    }
    m_dateKind->button(0)->setChecked(true);
    layout->addWidget(group);

    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    // Read once, so that the After and Before rows start from the same moment.
    const QDate today = QDate::currentDate();
    const QTime now = QTime::currentTime();
    // The members come in by reference and are filled here. Dates take grid columns 0 and 1, times
    // 2 and 3, which lets a date and a time share a row. Each editor follows its check box, and
    // Options() reads an editor only while its box is ticked.
    const auto dateRow = [&](int row, const char* name, const char* caption, QCheckBox*& box, QDateEdit*& edit) {
        box = new QCheckBox(QString::fromLatin1(caption), page);
        box->setObjectName(QString::fromLatin1(name));
        edit = new QDateEdit(today, page);
        edit->setCalendarPopup(true);
        edit->setEnabled(false);
        grid->addWidget(box, row, 0);
        grid->addWidget(edit, row, 1);
        connect(box, &QCheckBox::toggled, edit, &QWidget::setEnabled);
    };
    const auto timeRow = [&](int row, const char* name, const char* caption, QCheckBox*& box, QTimeEdit*& edit) {
        box = new QCheckBox(QString::fromLatin1(caption), page);
        box->setObjectName(QString::fromLatin1(name));
        edit = new QTimeEdit(now, page);
        edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        edit->setEnabled(false);
        grid->addWidget(box, row, 2);
        grid->addWidget(edit, row, 3);
        connect(box, &QCheckBox::toggled, edit, &QWidget::setEnabled);
    };
    dateRow(0, "AD", "After Date:", m_ad, m_afterDate);
    timeRow(0, "AT", "After Time:", m_at, m_afterTime);
    dateRow(1, "BD", "Before Date:", m_bd, m_beforeDate);
    timeRow(1, "BT", "Before Time:", m_bt, m_beforeTime);
    layout->addStretch(1);
    m_pages->addTab(page, QStringLiteral("Date"));
}

void TfrmAdvFind::buildAdvancedPage()
{
    auto* page = new QWidget(m_pages);
    auto* layout = new QHBoxLayout(page);
    auto* attributes = new QGroupBox(QStringLiteral(" Attributes "), page);
    auto* attrLayout = new QGridLayout(attributes);
    // Each attribute starts ticked, so a first search passes on all four flags.
    const auto attr = [&](const char* name, const char* caption, int row, int column) {
        auto* box = new QCheckBox(QString::fromLatin1(caption), attributes);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(true);
        attrLayout->addWidget(box, row, column);
        return box;
    };
    m_readonly = attr("Readonly", "&Readonly", 0, 0);
    m_hidden = attr("Hidden", "&Hidden", 0, 1);
    m_archive = attr("Archive", "&Archive", 1, 0);
    m_system = attr("System", "Sys&tem", 1, 1);
    // No file here carries these two: ticking them changes nothing.
    m_archive->setToolTip(QStringLiteral("Files on Linux have no archive attribute"));
    m_system->setToolTip(QStringLiteral("Files on Linux have no system attribute"));
    m_exactAttr = new QCheckBox(QStringLiteral("Select files only if attribute &exactly matched "), attributes);
    m_exactAttr->setObjectName(QStringLiteral("ExactAttr"));
    attrLayout->addWidget(m_exactAttr, 2, 0, 1, 2);
    layout->addWidget(attributes);

    auto* size = new QGroupBox(QStringLiteral("Size"), page);
    auto* sizeLayout = new QGridLayout(size);
    const auto sizeRow = [&](const char* name, const char* caption, int row) {
        auto* spin = new QSpinBox(size);
        spin->setObjectName(QString::fromLatin1(name));
        spin->setRange(0, 999999);
        // Sends the box's key presses through eventFilter, which drops those that do not belong in
        // a number.
        spin->installEventFilter(this);
        sizeLayout->addWidget(new QLabel(QString::fromLatin1(caption), size), row, 0);
        sizeLayout->addWidget(spin, row, 1);
        sizeLayout->addWidget(new QLabel(QStringLiteral("KB"), size), row, 2);
        return spin;
    };
    m_sizeMin = sizeRow("SizeMin", "At &Least:", 0);
    m_sizeMax = sizeRow("SizeMax", "At &Most:", 1);
    layout->addWidget(size);
    m_pages->addTab(page, QStringLiteral("Advanced"));
}

void TfrmAdvFind::buildFlashPage()
{
    m_flashPage = new QWidget(m_pages);
    auto* grid = new QGridLayout(m_flashPage);
    const QStringList lessMore{QStringLiteral("less than"), QStringLiteral("equal to"), QStringLiteral("more than")};
    // Makes one criterion: check box, comparison and value, the last two disabled until the first
    // is ticked. Object names are built from the given one, so "Width" gives WidthCheck,
    // WidthCombo and WidthEdit. The returned Criterion only carries pointers; the page owns the
    // widgets.
    const auto row = [&](int r, const char* name, const char* caption, const QStringList& ops, int lo, int hi,
                         int initial) {
        Criterion c;
        c.check = new QCheckBox(QString::fromLatin1(caption), m_flashPage);
        c.check->setObjectName(QString::fromLatin1(name) + QStringLiteral("Check"));
        c.op = new QComboBox(m_flashPage);
        c.op->setObjectName(QString::fromLatin1(name) + QStringLiteral("Combo"));
        // The position in this list is cast to Compare in Options(): each list must keep the order
        // less, equal, more, whatever its wording.
        c.op->addItems(ops);
        c.value = new QSpinBox(m_flashPage);
        c.value->setObjectName(QString::fromLatin1(name) + QStringLiteral("Edit"));
        // Set before the value, because setValue clamps to the range in force at that moment.
        c.value->setRange(lo, hi);
        c.value->setValue(initial);
        c.value->installEventFilter(this);
        c.op->setEnabled(false);
        c.value->setEnabled(false);
        grid->addWidget(c.check, r, 0);
        grid->addWidget(c.op, r, 1);
        grid->addWidget(c.value, r, 2);
        connect(c.check, &QCheckBox::toggled, c.op, &QWidget::setEnabled);
        connect(c.check, &QCheckBox::toggled, c.value, &QWidget::setEnabled);
        return c;
    };
    m_version = row(0, "Version", "Flash version",
        {QStringLiteral("lower than"), QStringLiteral("equal to"), QStringLiteral("higher than ")}, 3, 6, 6);
    m_frames = row(1, "Frames", "Frames", lessMore, 1, 3000, 1);
    m_width = row(2, "Width", "Width", lessMore, 1, 4000, 1);
    m_height = row(3, "Height", "Height", lessMore, 1, 4000, 1);
    m_framerate = row(4, "Framerate", "Frame rate", lessMore, 1, 100, 12);
    m_compressedCheck = new QCheckBox(QStringLiteral("Compression"), m_flashPage);
    m_compressedCheck->setObjectName(QStringLiteral("CompressedSwfCheck"));
    m_compressionCombo = new QComboBox(m_flashPage);
    m_compressionCombo->setObjectName(QStringLiteral("CompressionComboBox"));
    // Options() goes by the index, not the text: 1 stands for normal movies, anything else for
    // compressed ones.
    m_compressionCombo->addItems({QStringLiteral("compressed only"), QStringLiteral("normal only")});
    m_compressionCombo->setEnabled(false);
    grid->addWidget(m_compressedCheck, 5, 0);
    grid->addWidget(m_compressionCombo, 5, 1);
    connect(m_compressedCheck, &QCheckBox::toggled, m_compressionCombo, &QWidget::setEnabled);
    m_pages->addTab(m_flashPage, QStringLiteral("Flash"));
}

bool TfrmAdvFind::flashPageShown() const
{
    // Asks for the tab's own visibility flag, so the answer is the same whichever page is in
    // front. Looking the page up by its widget keeps this independent of the tab order.
    return m_pages->isTabVisible(m_pages->indexOf(m_flashPage));
}

void TfrmAdvFind::FilenameChange()
{
    // Upper-casing makes the test ignore case: "*.swf" and "*.Swf" show the page, "*.fla" and
    // "*.*" hide it. Hiding leaves the ticks and values as they are; Options() reports the page's
    // state separately.
    m_pages->setTabVisible(
        m_pages->indexOf(m_flashPage), m_filename->currentText().toUpper().contains(QStringLiteral(".SWF")));
}

// Each opening looks in the folder shown now, also when the window was
// still open on another one.
void TfrmAdvFind::ShowFor(const TAdvFindHost& host)
{
    // Replaces the host of an earlier opening, so View reports to the latest caller even for rows
    // found before.
    m_host = host;
    // Without this callback the location box keeps its former text.
    if (m_host.currentFolder)
        setLocation(m_host.currentFolder());
    show();
    // For a window that is already open, show() changes nothing; these two calls bring it to the
    // front.
    raise();
    activateWindow();
}

// Reads the widgets without changing them. A typed location is trimmed, but the remembered folder
// is not, because blanks at its ends may belong to its real name.
advfind::FindOptions TfrmAdvFind::Options() const
{
    advfind::FindOptions o;
    o.mask = m_filename->currentText();
    // The box shows a folder's name as a person reads it; unchanged, it
    // stands for the folder's own bytes.
    o.location = m_location->text() == m_locationShown ? m_locationFolder : m_location->text().trimmed();
    o.subfolders = m_subfolders->isChecked();
    o.containing = m_containing->text();
    o.ignoreCase = m_ignoreCase->isChecked();
    o.attributes = (m_readonly->isChecked() ? advfind::ReadOnly : 0u) | (m_hidden->isChecked() ? advfind::Hidden : 0u)
                   | (m_archive->isChecked() ? advfind::Archive : 0u) | (m_system->isChecked() ? advfind::System : 0u);
    o.exactAttributes = m_exactAttr->isChecked();
    // The boxes count in KB and the options in bytes: 5 becomes 5120. Untouched boxes pass 0 for
    // both bounds.
    o.minSize = std::uint64_t(m_sizeMin->value()) * 1024;
    o.maxSize = std::uint64_t(m_sizeMax->value()) * 1024;
    // checkedId() is -1 when no button is ticked; max turns that into the first kind.
    o.dateKind = static_cast<advfind::DateKind>(std::max(0, m_dateKind->checkedId()));
    // An unticked box leaves its field as FindOptions made it, so date and time can be limited
    // separately, at either end.
    if (m_ad->isChecked())
        o.after.date = m_afterDate->date();
    if (m_at->isChecked())
        o.after.time = m_afterTime->time();
    if (m_bd->isChecked())
        o.before.date = m_beforeDate->date();
    if (m_bt->isChecked())
        o.before.time = m_beforeTime->time();
    o.flash.pageShown = flashPageShown();
    // The comparison and value are copied even when the box is unticked; the on flag tells whether
    // they count. An index of -1 becomes the first comparison.
    const auto criterion = [](const Criterion& c) {
        advfind::FlashCriterion f;
        f.on = c.check->isChecked();
        f.op = static_cast<advfind::Compare>(std::max(0, c.op->currentIndex()));
        f.value = c.value->value();
        return f;
    };
    o.flash.version = criterion(m_version);
    o.flash.frames = criterion(m_frames);
    o.flash.width = criterion(m_width);
    o.flash.height = criterion(m_height);
    o.flash.frameRate = criterion(m_framerate);
    o.flash.compressionOn = m_compressedCheck->isChecked();
    o.flash.compressedOnly = m_compressionCombo->currentIndex() != 1;
    return o;
}

void TfrmAdvFind::FindButtonClick()
{
    if (m_searching)
        return;
    m_foldersSearched = 0;
    // Taken once, so the network check and the search go by the same location.
    const advfind::FindOptions options = Options();
    // Returning here leaves the list of the previous search untouched.
    if (IsNetworkLocation(options.location)) {
        platform::dialogs().message(fromView(swf::MSG_MAP_NETWORK_DRIVE), QString(), platform::MessageIcon::None,
            platform::MessageButtons::OK, platform::MessageResult::None, this);
        return;
    }
    // Only ever grows the window: one the user has made taller keeps its height.
    if (height() < ExpandedHeight)
        resize(width(), ExpandedHeight);
    m_found->show();
    m_found->clear();
    // fitNameColumn only widens, so without this reset a long name from the last search would go
    // on setting the width.
    m_found->setColumnWidth(0, kNarrowestName);
    // Rows stay in the order they are found until the user clicks the Name header.
    m_found->setSortingEnabled(false);
    // A refused search has already cleared the old rows, but m_searching and the buttons are
    // unchanged, so Find can be pressed again at once.
    if (!m_search.Execute(options)) {
        platform::dialogs().message(m_search.lastError(), QStringLiteral("Error"), platform::MessageIcon::Error,
            platform::MessageButtons::OK, platform::MessageResult::None, this);
        return;
    }
    // The running state is set only after Execute has returned, which relies on completed arriving
    // later: a completion from inside the call would be overwritten here and leave m_searching on.
    m_searchStart.start();
    m_findButton->setEnabled(false);
    m_stopButton->setEnabled(true);
    m_animate->show();
    m_stopButton->setText(QStringLiteral("Stop"));
    m_searching = true;
}

// Gathers the whole batch before touching the list, so the rows go in with one insertion and the
// name column is measured once per batch, not once per file.
void TfrmAdvFind::FindFileFound(const QVector<advfind::FoundFile>& files)
{
    QList<QTreeWidgetItem*> rows;
    rows.reserve(files.size());
    const QLocale locale;
    for (const advfind::FoundFile& file : files) {
        auto* row = new QTreeWidgetItem;
        // Shown as a person reads them; kept with their bytes for View.
        row->setText(0, platform::displayFileName(file.name));
        row->setToolTip(0, platform::displayFileName(file.name));
        row->setText(1, platform::displayFileName(file.folder));
        // The name sits on column 0 and the folder on column 1 under the same role;
        // ViewButtonClick reads them back from these places.
        row->setData(0, kFileRole, file.name);
        row->setData(1, kFileRole, file.folder);
        row->setText(2, advfind::SizeText(file.size));
        // The time format is fixed because a locale's short form may leave out the seconds.
        row->setText(3, locale.toString(file.modified.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                            + locale.toString(file.modified.time(), QStringLiteral("HH:mm:ss")));
        rows.push_back(row);
    }
    // The list takes ownership of the rows, and clear() deletes them when the next search starts.
    m_found->addTopLevelItems(rows);
    fitNameColumn();
}

// The names found so far decide the name column's width, as the main list's
// names decide its own; it only grows during a search, so that it does not
// jump about, and leaves the locations a little room.
void TfrmAdvFind::fitNameColumn()
{
    // Measures every row in the list, not just the new batch, with the font the list draws in.
    const int widest = nametext::widestName(
        m_found->topLevelItemCount(), [this](int row) { return m_found->topLevelItem(row)->text(0); },
        QFontMetrics(m_found->font()));
    // A hidden list has no useful viewport width yet, so the window's width stands in.
    const int shown = m_found->isVisible() ? m_found->viewport()->width() : width();
    // With 640 pixels shown, the names may take 520: a widest name of 300 asks for 324 and gets
    // it, one of 600 is held at 520. In a very narrow window kNarrowestName wins over the room
    // left for the locations.
    const int room = std::max(kNarrowestName, shown - 120);
    const int wanted = std::min(widest + 24, room); // the cell's padding
    if (wanted > m_found->columnWidth(0))
        m_found->setColumnWidth(0, wanted);
}

void TfrmAdvFind::FindFileNewFolder(const QString& folder)
{
    setStatus(folder);
}

void TfrmAdvFind::FindFileComplete(int folders)
{
    // Runs for an aborted search too, as the Aborted() test below shows, so the return to the idle
    // state is done here and not in StopButtonClick.
    m_foldersSearched = folders;
    m_animate->hide();
    m_searching = false;
    m_stopButton->setText(QStringLiteral("&Cancel"));
    m_findButton->setEnabled(true);
    m_viewButton->setEnabled(true);
    // The file count is taken from the list, the folder count from the signal and the time from
    // the timer started in FindButtonClick, for example "12 files found in 3 folders (40 ms)".
    QString line = QStringLiteral("%1 files found in %2 folders (%3 ms)")
                       .arg(m_found->topLevelItemCount())
                       .arg(m_foldersSearched)
                       .arg(m_searchStart.elapsed());
    if (m_search.Aborted())
        line.prepend(QStringLiteral("Search aborted - "));
    setStatus(line);
}

void TfrmAdvFind::StopButtonClick()
{
    // While a search runs this only asks it to stop; the button keeps its "Stop" caption until
    // FindFileComplete arrives.
    if (m_searching)
        m_search.Abort();
    else
        close();
}

void TfrmAdvFind::BrowseButtonClick()
{
    const QString chosen =
        platform::dialogs().chooseFolder(this, QStringLiteral("Browse for Folder"), m_location->text());
    // An empty answer means that nothing was chosen, and the location stays as it was.
    if (!chosen.isEmpty())
        setLocation(platform::resolveReplacedName(chosen));
}

// Keeps the folder in two forms, and Options() uses the real one only while the box still shows
// the other. The three assignments belong together: a text put into the box by another way would
// be taken as typed by hand.
void TfrmAdvFind::setLocation(const QString& folder)
{
    m_locationFolder = QDir::toNativeSeparators(folder);
    m_locationShown = platform::displayFileName(m_locationFolder);
    m_location->setText(m_locationShown);
}

void TfrmAdvFind::ViewButtonClick()
{
    const QTreeWidgetItem* row = m_found->currentItem();
    // Does nothing without a current row, as in an empty list, or when the host gave no callback.
    if (!row || !m_host.showFile)
        return;
    // The folder goes first and the name second, the reverse of the column order.
    m_host.showFile(row->data(1, kFileRole).toString(), row->data(0, kFileRole).toString());
}

void TfrmAdvFind::closeEvent(QCloseEvent* event)
{
    // Keeps a search from running on behind a closed window; it is called whether or not one is
    // running.
    m_search.Abort();
    QWidget::closeEvent(event);
}

void TfrmAdvFind::keyPressEvent(QKeyEvent* event)
{
    // Acts like the stop button, so during a search the first Esc aborts it and one pressed after
    // its completion closes the window.
    if (event->key() == Qt::Key_Escape) {
        StopButtonClick();
        return;
    }
    // Default buttons take Enter only inside a QDialog, and this window is a plain QWidget, so the
    // key is handled here. A disabled Find button means a search is running, and the key then goes
    // on to QWidget.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_findButton->isEnabled()) {
        FindButtonClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TfrmAdvFind::eventFilter(QObject* watched, QEvent* event)
{
    // Answering true swallows the key before the spin box sees it. Only spin boxes are affected,
    // and keys that dropNonNumberKey lets through take the normal way.
    if (event->type() == QEvent::KeyPress && qobject_cast<QSpinBox*>(watched)
        && dropNonNumberKey(*static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

QString TfrmAdvFind::statusText() const
{
    return m_statusBar->currentMessage();
}

void TfrmAdvFind::setStatus(const QString& text)
{
    // Given without a timeout, the text stays until the next one replaces it, so statusText() can
    // read the result line long after the search.
    m_statusBar->showMessage(text);
}

} // namespace mantaro
