/*
 * Shows the movies of a page that have a local copy, previews the current one and copies the
 * checked ones to a folder. The constructor builds the widgets and reads the settings; the first
 * show queues FormActivate(), which looks each URL up in the cache, fills the list and starts the
 * preview. From then on a row's URL text is the key: preview and saving look the local file up
 * from it again. CurrentFile holds the path meant for the preview. The destructor writes the
 * settings back, however the dialog was closed.
 */
#include "Src/Pellum/SaveDlg.h"

#include "Src/Pellum/Helper.h"
#include "Src/Pellum/MovieCache.h"

#include "Platform/Core/AtomicFile.h"

#include <QStandardPaths>

#include <optional>
#include "Platform/DialogService.h"
#include "Player/Widget/ShockwaveFlash.h"
#include "Platform/SettingsStore.h"

#include "Platform/FileNames.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace pellum {

namespace {

constexpr int kNameColumn = 0;
constexpr int kSizeColumn = 1;
constexpr int kUrlColumn = 2;

void info(const QString& text, const QString& caption)
{
    platform::dialogs().message(text, caption, platform::MessageIcon::Information);
}

} // namespace

// Copies in pieces of 1 MiB, so memory use does not grow with the movie. The target is committed
// only after the whole source was read without error; each earlier return leaves without a commit.
// An empty source gives an empty target.
bool CopyMovieFile(const QString& source, const QString& target, QString* error)
{
    // Returns false, so that a caller can store the reason and leave in one statement.
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    QFile in;
    // Cleared first, because errno keeps its value from earlier calls. If it is still 0 after a
    // refusal, no system call failed and the file was of the wrong kind.
    errno = 0;
    if (!MovieCache::openRegularFile(in, source))
        return fail(errno ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("not a regular file"));
    platform::AtomicFile out(platform::fsPath(target));
    if (!out.open(platform::fsPath(source)))
        return fail(QString::fromStdString(out.error()));
    QByteArray chunk;
    for (;;) {
        chunk = in.read(qint64(1) << 20);
        // read() gives an empty array both at the end and on an error; only the device's error
        // state tells them apart. Without this test a read error would commit a cut-off movie.
        if (chunk.isEmpty()) {
            if (in.error() != QFileDevice::NoError)
                return fail(in.errorString());
            break;
        }
        if (!out.write(chunk.constData(), static_cast<std::size_t>(chunk.size())))
            return fail(QString::fromStdString(out.error()));
    }
    return out.commit() || fail(QString::fromStdString(out.error()));
}

// The settings are read last, because readSettings() writes into the combo box and the check box
// and may resize the dialog.
TSaveForm::TSaveForm(const MovieCache& cache, QWidget* parent) : QDialog(parent), m_cache(cache)
{
    setObjectName(QStringLiteral("SaveForm"));
    setWindowTitle(QStringLiteral("Save SWF"));
    // Drawn at its smallest size; larger, the list takes the room and the
    // buttons keep to the right edge, the preview to the bottom.
    setMinimumSize(DESIGN_SIZE);
    resize(DESIGN_SIZE);
    // The layout is drawn for a small 8-point dialog font.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    Label1 = new QLabel(QStringLiteral("Save to"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(8, 20);
    Label1->adjustSize();

    LocationComboBox = new QComboBox(this);
    LocationComboBox->setObjectName(QStringLiteral("LocationComboBox"));
    LocationComboBox->setEditable(true);
    // Pressing Enter on a typed folder does not add it to the list; the history changes only
    // through setHistory().
    LocationComboBox->setInsertPolicy(QComboBox::NoInsert);

    BrowseButton = new QToolButton(this);
    BrowseButton->setObjectName(QStringLiteral("BrowseButton"));
    BrowseButton->setText(QStringLiteral("..."));
    BrowseButton->setFocusPolicy(Qt::NoFocus);

    Label2 = new QLabel(QStringLiteral("Detected flash files:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(8, 54);
    Label2->adjustSize();

    FilesListView = new QTreeWidget(this);
    FilesListView->setObjectName(QStringLiteral("FilesListView"));
    FilesListView->setColumnCount(3);
    FilesListView->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Url")});
    FilesListView->headerItem()->setTextAlignment(kSizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    FilesListView->setRootIsDecorated(false);
    FilesListView->setItemsExpandable(false);
    FilesListView->setUniformRowHeights(true);
    FilesListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FilesListView->setSelectionMode(QAbstractItemView::SingleSelection);
    FilesListView->header()->setStretchLastSection(false);
    // Mouse and keyboard take separate ways to the preview: clicks come through itemClicked, key
    // releases through this event filter.
    FilesListView->installEventFilter(this);
    connect(FilesListView, &QTreeWidget::itemClicked, this, [this] { FilesListViewClick(); });

    BevelShape = new QFrame(this);
    BevelShape->setObjectName(QStringLiteral("BevelShape"));
    BevelShape->setFrameShape(QFrame::Box);
    BevelShape->setFrameShadow(QFrame::Plain);

    PreviewFlash = new TShockwaveFlash(this);
    PreviewFlash->setObjectName(QStringLiteral("PreviewFlash"));
    PreviewFlash->setFocusPolicy(Qt::StrongFocus);

    CurFileLabel = new QLabel(this);
    CurFileLabel->setObjectName(QStringLiteral("CurFileLabel"));
    CurFileLabel->setGeometry(8, 198, 58, 13);
    CurFileLabel->hide();

    auto button = [this](const char* name, const QString& caption, int top) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(280, top, 97, 25); // moved with the right edge by placeControls()
        // Push buttons in a QDialog are auto-default otherwise, and Enter in the folder box would
        // press one of them.
        b->setAutoDefault(false);
        return b;
    };
    Save = button("Save", QStringLiteral("&Save"), 206);
    SelectAllButton = button("SelectAllButton", QStringLiteral("Select All"), 240);
    UnselectAllButton = button("UnselectAllButton", QStringLiteral("Unselect All"), 275);
    CloseButton = button("CloseButton", QStringLiteral("Close"), 310);

    CloseBox = new QCheckBox(QStringLiteral("Close after save"), this);
    CloseBox->setObjectName(QStringLiteral("CloseBox"));
    CloseBox->setGeometry(280, 352, 97, 17);
    CloseBox->adjustSize();
    placeControls();

    connect(Save, &QPushButton::clicked, this, &TSaveForm::SaveClick);
    connect(SelectAllButton, &QPushButton::clicked, this, &TSaveForm::SelectAllButtonClick);
    connect(UnselectAllButton, &QPushButton::clicked, this, &TSaveForm::UnselectAllButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(BrowseButton, &QToolButton::clicked, this, &TSaveForm::BrowseButtonClick);

    // Each call puts its second widget right after its first, so the calls have to follow the
    // chain from start to end.
    setTabOrder(Save, CloseButton);
    setTabOrder(CloseButton, PreviewFlash);
    setTabOrder(PreviewFlash, FilesListView);
    setTabOrder(FilesListView, LocationComboBox);
    setTabOrder(LocationComboBox, CloseBox);
    setTabOrder(CloseBox, SelectAllButton);
    setTabOrder(SelectAllButton, UnselectAllButton);

    readSettings();
}

TSaveForm::~TSaveForm()
{
    // The child widgets are deleted later, by the base class destructor, so their state can still
    // be read here.
    FormDestroy();
}

void TSaveForm::readSettings()
{
    // The first run proposes the folder where the desktop's downloads go.
    if (LastPath.isEmpty())
        LastPath = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    platform::SettingsStore store(PELLUM_KEY);
    if (!store.isOpen()) {
        LocationComboBox->setEditText(LastPath);
        return;
    }
    if (const auto close = store.read(settings::CloseAfterSave))
        CloseAfterSave = *close;
    if (const auto last = store.read(settings::LastPath))
        LastPath = *last;
    QStringList folders;
    // Gaps are closed: with slots 0 and 2 filled, the list holds two folders, which FormDestroy()
    // writes back as slots 0 and 1 before it deletes slot 2.
    for (int i = 0; i < HISTORY_SIZE; ++i) {
        if (const auto folder = store.readString(settings::History.nameAt(i)))
            folders << *folder;
    }
    setHistory(folders);
    // The size counts only when both numbers are stored. Each one is raised to the design's
    // minimum on its own, so a width that is too small does not spoil a good height.
    const auto width = store.read(settings::SaveDialogWidth), height = store.read(settings::SaveDialogHeight);
    if (width && height)
        resize(QSize(*width, *height).expandedTo(DESIGN_SIZE));
    // Shown at once, so that a dialog closed before it was filled writes
    // back what it read instead of forgetting it.
    LocationComboBox->setEditText(LastPath);
    CloseBox->setChecked(CloseAfterSave);
}

QStringList TSaveForm::history() const
{
    QStringList folders;
    for (int i = 0; i < LocationComboBox->count(); ++i)
        folders << LocationComboBox->itemText(i);
    return folders;
}

void TSaveForm::setHistory(const QStringList& folders)
{
    // Clearing an editable combo box empties its text, and adding items selects the first one. The
    // text is therefore kept aside and put back, so that a new history does not change the chosen
    // folder.
    const QString text = LocationComboBox->currentText();
    LocationComboBox->clear();
    LocationComboBox->addItems(folders);
    LocationComboBox->setEditText(text);
}

void TSaveForm::placeControls()
{
    if (!CloseBox)
        return; // resized while being built
    // Extra room beyond the design size, never negative. With a dialog 100 wider and 50 higher,
    // the list grows from 369 x 110 to 469 x 160, the buttons move from x 280 to 380, and the
    // preview keeps its size and moves down from y 192 to 242.
    const int dx = std::max(0, width() - DESIGN_SIZE.width());
    const int dy = std::max(0, height() - DESIGN_SIZE.height());
    LocationComboBox->setGeometry(56, 16, 289 + dx, 21);
    BrowseButton->setGeometry(352 + dx, 16, 23, 22);
    FilesListView->setGeometry(8, 70, 369 + dx, 110 + dy);
    // The frame is 4 pixels larger than the preview each way and starts 2 before it, which leaves
    // an even 2-pixel border. Change both lines together.
    BevelShape->setGeometry(6, 190 + dy, 268, 186);
    PreviewFlash->setGeometry(8, 192 + dy, 264, 182);
    CurFileLabel->move(8, 198 + dy);
    const std::pair<QPushButton*, int> buttons[] = {
        {Save, 206}, {SelectAllButton, 240}, {UnselectAllButton, 275}, {CloseButton, 310}};
    for (const auto& [button, top] : buttons)
        button->move(280 + dx, top + dy);
    // Wider fonts than the design's would push the caption past the edge.
    CloseBox->move(std::min(280 + dx, width() - 4 - CloseBox->width()), 352 + dy);
}

void TSaveForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placeControls();
}

void TSaveForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A zero timer runs FormActivate() from the event loop after this event is done, so the
    // lookups and a possible message box do not hold up the showing itself.
    if (!m_activated)
        QTimer::singleShot(0, this, &TSaveForm::FormActivate);
}

bool TSaveForm::eventFilter(QObject* watched, QEvent* event)
{
    // At key release the list has already moved its current row, which it has not when the filter
    // sees the press. The event is passed on, so the list still handles it.
    if (watched == FilesListView && event->type() == QEvent::KeyRelease)
        FilesListViewKeyUp(static_cast<QKeyEvent*>(event)->key());
    return QDialog::eventFilter(watched, event);
}

void TSaveForm::FormActivate()
{
    // Several shows may queue this call before the first one runs; the flag lets only one of them
    // fill the list.
    if (m_activated)
        return;
    m_activated = true;
    // One look on disk per distinct movie, and the list filtered in one
    // pass: a page may name the same movie tens of thousands of times.
    if (UrlList) {
        // Empty results are remembered too, so a missing movie is also looked up once. For the
        // URLs A, B, A with B not in the cache there are two lookups and two rows, both for A:
        // duplicates keep their own rows.
        QHash<QString, QString> localFiles;
        QStringList kept;
        QList<QTreeWidgetItem*> items;
        for (const QString& url : std::as_const(*UrlList)) {
            auto known = localFiles.constFind(url);
            if (known == localFiles.cend())
                known = localFiles.insert(url, LocalFileForUrl(url));
            if (known->isEmpty())
                continue;
            auto* item = new QTreeWidgetItem;
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(kNameColumn, Qt::Checked);
            // A file found under its Latin-1 name is saved under that name.
            QString name = FileNameFromUrl(url);
            // The slash makes the whole last part of the path match; without it, a longer file
            // name that merely ends the same way would pass.
            if (const QString old = Latin1FileName(name); !old.isEmpty() && known->endsWith(QLatin1Char('/') + old))
                name = old;
            item->setText(kNameColumn, platform::displayFileName(name));
            // The real name is kept beside the displayed one, which may differ from it.
            // SaveClick() builds the target path from this value, not from the visible text.
            item->setData(kNameColumn, Qt::UserRole, name);
            item->setText(kSizeColumn, FormatFileSize(GetFileSizeOf(*known)));
            item->setTextAlignment(kSizeColumn, Qt::AlignRight | Qt::AlignVCenter);
            // The click and key handlers and SaveClick() read the URL back from this cell, so it
            // has to stay complete and unformatted.
            item->setText(kUrlColumn, url);
            items << item;
            kept << url;
        }
        // The tree takes ownership of the rows here. They stand in the same order as the filtered
        // URL list, so row 0 and entry 0, both used below, are the same movie.
        FilesListView->addTopLevelItems(items);
        *UrlList = std::move(kept);
    }
    for (int c = 0; c < FilesListView->columnCount(); ++c)
        FilesListView->resizeColumnToContents(c);

    if (!UrlList || UrlList->isEmpty()) {
        info(QStringLiteral("Mantaro detected flash files on this page\nbut was unable to retrieve them."),
            QStringLiteral("Sorry"));
        // Queued, so the dialog is closed from the event loop after this function has returned.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    // Making a row current does not emit itemClicked, so the label, CurrentFile and the preview
    // are set by hand below.
    FilesListView->setCurrentItem(FilesListView->topLevelItem(0));
    FilesListView->setFocus();
    CurFileLabel->setText(UrlList->at(0));
    LocationComboBox->setEditText(LastPath);
    if (CloseAfterSave)
        CloseBox->setChecked(true);
    CurrentFile = LocalFileForUrl(UrlList->at(0));
    PreviewCurrentFile();
}

void TSaveForm::FormDestroy()
{
    // The settings are written at most once. The flag is set before the store is opened, so a
    // failed attempt is not repeated either.
    if (m_settingsWritten)
        return;
    m_settingsWritten = true;
    platform::SettingsStore store(PELLUM_KEY);
    if (!store.isOpen())
        return;
    // The first write that fails ends the whole attempt, history included. The folder is taken
    // from the box as it stands, so a typed one is remembered even if nothing was saved to it.
    if (!store.write(settings::CloseAfterSave, CloseBox->isChecked())
        || !store.write(settings::LastPath, LocationComboBox->currentText())
        || !store.write(settings::SaveDialogWidth, width()) || !store.write(settings::SaveDialogHeight, height()))
        return;
    const QStringList folders = history();
    for (int i = 0; i < HISTORY_SIZE; ++i) {
        const QString name = settings::History.nameAt(i);
        // Slots past the end of the list are deleted. Otherwise folders from a longer, older
        // history would come back at the next start.
        if (i < folders.size()) {
            if (!store.writeString(name, folders[i]))
                return;
        } else if (store.valueExists(name)) {
            store.deleteValue(name);
        }
    }
}

QString TSaveForm::LocalFileForUrl(const QString& url) const
{
    return m_cache.lookup(url);
}

QString TSaveForm::GetCacheFileName(const QString& url) const
{
    return m_cache.lookup(url);
}

QString TSaveForm::FileNameFromUrl(const QString& url)
{
    return pellum::FileNameFromUrl(url);
}

qint64 TSaveForm::GetFileSizeOf(const QString& path)
{
    return path.isEmpty() ? 0 : MovieCache::fileSize(path);
}

QString TSaveForm::FormatFileSize(qint64 size)
{
    return pellum::FormatFileSize(size);
}

bool TSaveForm::SaveFromCache(const QString& url, const QString& destination, QString* error) const
{
    // Looked up again at the time of saving, since the file may have left the cache after the list
    // was filled.
    const QString local = LocalFileForUrl(url);
    if (local.isEmpty()) {
        if (error)
            *error = url + QStringLiteral(" to ") + platform::displayFileName(destination)
                     + QStringLiteral(": its copy on this computer is gone");
        return false;
    }
    QString reason;
    if (CopyMovieFile(local, destination, &reason))
        return true;
    if (error)
        *error = platform::displayFileName(local) + QStringLiteral(" to ") + platform::displayFileName(destination)
                 + QStringLiteral(": ") + reason;
    return false;
}

void TSaveForm::PreviewCurrentFile()
{
    // A movie that is already loaded is left alone, so clicking its row again does not load it
    // anew.
    if (PreviewFlash->Movie() == CurrentFile)
        return;
    PreviewFlash->setBackgroundColor(0);
    PreviewFlash->setBackgroundColor(-1);
    // The player opens files by Qt's names, which not every name has.
    if (platform::encodeFileName(CurrentFile) == QFile::encodeName(CurrentFile)) {
        PreviewFlash->setMovie(CurrentFile);
        return;
    }
    QFile file;
    PreviewFlash->setMovieData(
        MovieCache::openRegularFile(file, CurrentFile) ? file.readAll() : QByteArray(), CurrentFile);
}

void TSaveForm::FilesListViewClick()
{
    const QTreeWidgetItem* item = FilesListView->currentItem();
    // A row can be current without being selected, for instance after a Ctrl+click that deselects
    // it.
    if (!item || !item->isSelected())
        return;
    const QString url = item->text(kUrlColumn);
    CurFileLabel->setText(url);
    CurrentFile = LocalFileForUrl(url);
    // If the local copy is gone, the label changes but the movie shown so far stays.
    if (!CurrentFile.isEmpty())
        PreviewCurrentFile();
}

void TSaveForm::FilesListViewKeyUp(int key)
{
    // Only keys that move the current row matter; Space, for one, toggles a check box and leaves
    // the preview as it is.
    if (key != Qt::Key_PageUp && key != Qt::Key_PageDown && key != Qt::Key_Up && key != Qt::Key_Down)
        return;
    const QTreeWidgetItem* item = FilesListView->currentItem();
    if (!item || !item->isSelected())
        return;
    const QString file = LocalFileForUrl(item->text(kUrlColumn));
    // At the first or last row an arrow key moves nothing, and the file stays the same, so there
    // is nothing to update.
    if (file != CurrentFile) {
        CurrentFile = file;
        CurFileLabel->setText(platform::displayFileName(file));
        PreviewCurrentFile();
    }
}

void TSaveForm::CheckAllItems(bool checked)
{
    for (int i = 0; i < FilesListView->topLevelItemCount(); ++i)
        FilesListView->topLevelItem(i)->setCheckState(kNameColumn, checked ? Qt::Checked : Qt::Unchecked);
}

void TSaveForm::SaveClick()
{
    QString folder = LocationComboBox->currentText();
    // The folder may have been typed, so it is tested here. A missing one is refused, not created.
    if (folder.isEmpty() || !MovieCache::isFolder(folder)) {
        platform::dialogs().message(QStringLiteral("Please select a valid directory!"), QStringLiteral("Warning"),
            platform::MessageIcon::Warning);
        return;
    }
    // Needed because the name is simply appended below. The root folder "/" already ends in a
    // slash and stays as it is.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');

    int saved = 0;
    QStringList failures;
    bool skipped = false;
    // Set by "Yes to All" or "No to All": the answer for every later file.
    std::optional<bool> overwriteAll;
    for (int j = 0; j < FilesListView->topLevelItemCount(); ++j) {
        QTreeWidgetItem* item = FilesListView->topLevelItem(j);
        if (item->checkState(kNameColumn) != Qt::Checked)
            continue;
        const QString name = item->data(kNameColumn, Qt::UserRole).toString();
        // A URL that gives no usable name has nowhere to go in the folder.
        if (!IsUsableFileName(name)) {
            failures << item->text(kUrlColumn) + QStringLiteral(": its address gives no file name to save under");
            continue;
        }
        const QString destination = folder + name;
        // Tested as each row is reached, not beforehand. When two rows share a name, the second
        // therefore finds the file the first has just written and asks about it.
        if (MovieCache::exists(destination)) {
            // This asks whether an answer for all files exists, not what it is. After a plain Yes
            // it stays unset, so the next existing file asks again; after "Yes to All" the later
            // ones are replaced without a question.
            if (!overwriteAll) {
                const auto answer = platform::dialogs().message(QStringLiteral("File ")
                                                                    + platform::displayFileName(name)
                                                                    + QStringLiteral(" already exists! Overwrite?"),
                    QStringLiteral("Question"), platform::MessageIcon::Question, platform::MessageButtons::YesNoToAll);
                if (answer == platform::MessageResult::YesToAll || answer == platform::MessageResult::NoToAll)
                    overwriteAll = answer == platform::MessageResult::YesToAll;
                else if (answer != platform::MessageResult::Yes) {
                    skipped = true;
                    continue;
                }
            }
            // An unset optional does not equal false, so a plain Yes passes through to the copy.
            // "No to All" is caught here, for the file just asked about as well as for later ones.
            if (overwriteAll == false) {
                skipped = true;
                continue;
            }
        }
        QString failure;
        if (SaveFromCache(item->text(kUrlColumn), destination, &failure)) {
            // Saved rows lose their check mark while failed and skipped ones keep it, so pressing
            // Save again takes only what is left.
            item->setCheckState(kNameColumn, Qt::Unchecked);
            ++saved;
        } else {
            failures << failure;
        }
    }

    // Declining every overwrite shows no message, as the user already knows. The hint about
    // checking boxes appears only when no row was saved, failed or skipped. After a partial
    // success both this box and the error box below are shown.
    if (saved > 0)
        info(QString::number(saved) + QStringLiteral(" file(s) successfully saved!"), PRODUCT_TITLE);
    else if (failures.isEmpty() && !skipped)
        info(QStringLiteral("There are no files selected to save!\n"
                            "Select files by checking the boxes on the left of the items!"),
            PRODUCT_TITLE);
    if (!failures.isEmpty()) {
        platform::dialogs().message(QStringLiteral("An error occured! One or more files could not be saved!\n\n")
                                        + failures.join(QLatin1Char('\n')),
            QString(), platform::MessageIcon::Error);
    } else if (CloseBox->isChecked() && !skipped) {
        // A failure or a declined overwrite keeps the dialog open even with the box checked, so
        // that the remaining rows can go to another folder.
        accept();
    }
}

void TSaveForm::BrowseButtonClick()
{
    // Cancelling gives an empty path and leaves both the text and the history as they were.
    const QString chosen = platform::dialogs().chooseFolder(this, QString(), LocationComboBox->currentText());
    if (chosen.isEmpty())
        return;
    const QString old = LocationComboBox->currentText();
    if (!old.isEmpty()) {
        // The folder being replaced goes into the history, not the new one: with /a in the box and
        // /b chosen, /a is added and the box shows /b. The new text is set last, because
        // setHistory() puts the old one back.
        QStringList folders = history();
        AddToHistory(folders, old);
        setHistory(folders);
    }
    LocationComboBox->setEditText(chosen);
}

} // namespace pellum
