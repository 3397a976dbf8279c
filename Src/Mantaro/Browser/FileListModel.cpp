#include "Platform/FileNames.h"
#include "Platform/Core/ThreadPriority.h"
#include "Src/Mantaro/Browser/FileListModel.h"

#include "Src/Mantaro/Browser/ThumbnailCache.h"
#include "Src/Mantaro/Browser/FileOps.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeDatabase>
#include <QPalette>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <cerrno>
#include <filesystem>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace mantaro {

using namespace shelllist;

namespace {

// Names compare as people read them: letter case ignored and runs of digits
// by their value, so "Movie 9" comes before "Movie 10". Unlike a locale's
// collator it gives the same order on every machine.
int naturalCompare(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            // Compare the runs without their leading zeros: longer is larger.
            qsizetype si = i;
            qsizetype sj = j;
            while (si + 1 < ei && a.at(si) == QLatin1Char('0'))
                ++si;
            while (sj + 1 < ej && b.at(sj) == QLatin1Char('0'))
                ++sj;
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            for (; si < ei; ++si, ++sj) {
                if (a.at(si) != b.at(sj))
                    return a.at(si) < b.at(sj) ? -1 : 1;
            }
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a.at(i).toLower();
        const QChar cb = b.at(j).toLower();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

// naturalCompare's order as a key compared unit by unit, so that a sort
// reads every name once: a character is its lower case in the upper 16 bits;
// a run of digits is '0' there with the run's length without leading zeros
// below, then those digits. A character that is no digit lies below or above
// all digits, so it meets a run as it would meet the run's first digit.
// False (and no key) for a name with digits beyond ASCII, which only
// naturalCompare orders.
// Entries one reader of a folder takes at least.
constexpr std::size_t kEntriesPerReader = 2000;
// From this many entries on, a folder's rows come after setFolder returns.
constexpr std::size_t kEntriesOfLargeFolder = 1000;

bool naturalKey(const QString& text, std::vector<quint32>& key)
{
    key.clear();
    key.reserve(static_cast<std::size_t>(text.size()) + 2);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text.at(i);
        if (c.unicode() >= u'0' && c.unicode() <= u'9') {
            qsizetype end = i;
            while (end < n && text.at(end).unicode() >= u'0' && text.at(end).unicode() <= u'9')
                ++end;
            if (end < n && text.at(end).isDigit())
                return false;
            qsizetype start = i;
            while (start + 1 < end && text.at(start) == QLatin1Char('0'))
                ++start;
            key.push_back((quint32(u'0') << 16) | quint32(std::min<qsizetype>(end - start, 0xffff)));
            for (; start < end; ++start)
                key.push_back(text.at(start).unicode());
            i = end;
            continue;
        }
        if (c.isDigit())
            return false;
        key.push_back(quint32(c.toLower().unicode()) << 16);
        ++i;
    }
    return true;
}

QString modifiedText(const QDateTime& time)
{
    return QLocale().toString(time, QLocale::ShortFormat);
}

} // namespace

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent), m_reader(readHeaderFacts)
{
    connect(&m_updater, &HeaderFactsUpdater::factsReady, this, &FileListModel::slotFactsReady);
    const QFileIconProvider icons;
    m_folderIcon = icons.icon(QAbstractFileIconProvider::Folder);
    m_fileIcon = icons.icon(QAbstractFileIconProvider::File);
    m_resortTimer.setSingleShot(true);
    m_resortTimer.setInterval(300);
    connect(&m_resortTimer, &QTimer::timeout, this, &FileListModel::resortKeepingSelection);
}

FileListModel::~FileListModel()
{
    cancelListing();
    m_updater.cancel();
}

void FileListModel::setFactsReader(HeaderFactsReader reader)
{
    m_reader = reader ? reader : HeaderFactsReader(readHeaderFacts);
    m_updater.setReader(m_reader);
}

bool FileListModel::setFolder(const QString& folder)
{
    return list(folder);
}

void FileListModel::refresh()
{
    if (!m_folder.isEmpty())
        list(m_folder);
}

void FileListModel::setMoviesOnly(bool on)
{
    if (m_moviesOnly == on)
        return;
    m_moviesOnly = on;
    refresh();
}

void FileListModel::setShowHidden(bool on)
{
    if (m_showHidden == on)
        return;
    m_showHidden = on;
    refresh();
}

bool FileListModel::passesFilter(const QString& name, bool isFolder, bool moviesOnly)
{
    if (!isFolder && isThumbnailCacheFile(name))
        return false; // the thumbnail cache is the program's own, not the user's
    return isFolder || !moviesOnly || isSwfName(name);
}

// One listing of a folder, shared by the thread reading it and the model:
// the model may move on (another folder, or its end) before the reading
// ends, and then nothing read is delivered.
struct FileListModel::Listing {
    enum class State { Reading, Large, Done, Failed };
    QString path;
    bool showHidden = false;
    bool moviesOnly = false;
    int sortColumn = ColName;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;

    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Reading;
    FileListModel* model = nullptr; // null once the model no longer wants the rows
    QVector<Row> rows;
    QHash<QString, int> index; // when the rows came sorted
    bool sorted = false;
};

bool FileListModel::list(const QString& folder)
{
    // By the name's bytes: a folder whose name is not UTF-8 is listed too.
    const QFileInfo folderInfo(folder);
    if (folder.isEmpty() || !platform::isDirectory(folder) || !platform::isAccessible(folder, R_OK | X_OK))
        return false;
    auto job = std::make_shared<Listing>();
    job->path = QDir::cleanPath(folderInfo.absoluteFilePath());
    job->showHidden = m_showHidden;
    job->moviesOnly = m_moviesOnly;
    job->sortColumn = m_sortColumn;
    job->sortOrder = m_sortOrder;
    job->model = this;
    std::thread(readListing, job).detach();

    // A small folder is waited for, so that its rows are there when this
    // returns; the reader says as soon as a folder turns out large.
    std::unique_lock lock(job->mutex);
    job->changed.wait(lock, [&] { return job->state != Listing::State::Reading; });
    if (job->state == Listing::State::Failed)
        return false;
    if (job->state == Listing::State::Done) {
        lock.unlock();
        cancelListing();
        listed(*job);
        return true;
    }
    lock.unlock();
    cancelListing();
    m_listing = job;
    m_updater.cancel();
    m_resortTimer.stop();
    if (job->path != m_folder) {
        // Another folder's rows must not stay under this one's name.
        beginResetModel();
        m_folder = job->path;
        m_rows.clear();
        m_rowOfPath.clear();
        m_pending = 0;
        endResetModel();
    }
    return true;
}

void FileListModel::cancelListing()
{
    if (!m_listing)
        return;
    const std::lock_guard lock(m_listing->mutex);
    m_listing->model = nullptr;
    m_listing.reset();
}

void FileListModel::readListing(const std::shared_ptr<Listing>& job)
{
    const auto finish = [&job](Listing::State state) {
        const std::lock_guard lock(job->mutex);
        if (job->state == Listing::State::Large) {
            // The model returned long ago: hand it the rows on its own thread.
            if (FileListModel* model = job->model)
                QMetaObject::invokeMethod(
                    model,
                    [model, job] {
                        if (model->m_listing == job) {
                            model->m_listing.reset();
                            model->listed(*job);
                        }
                    },
                    Qt::QueuedConnection);
            return;
        }
        job->state = state;
        job->changed.notify_all();
    };
    // One readdir and one fstatat per entry: QFileInfo's local-time
    // conversions cost more than the listing itself in large folders.
    DIR* dir = ::opendir(platform::encodeFileName(job->path).constData());
    if (!dir) {
        finish(Listing::State::Failed);
        return;
    }
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const QString prefix = job->path.endsWith(QLatin1Char('/')) ? job->path : job->path + QLatin1Char('/');
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const char* raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        if (raw[0] == '.' && !job->showHidden)
            continue;
        names.emplace_back(raw);
        if (names.size() == kEntriesOfLargeFolder) {
            const std::lock_guard lock(job->mutex);
            job->state = Listing::State::Large;
            job->changed.notify_all();
        }
    }
    // The model no longer waits for a large folder: the rest of the reading
    // gives way to the window, which must keep answering meanwhile.
    if (names.size() >= kEntriesOfLargeFolder)
        platform::lowerThreadPriority();
    const int fd = ::dirfd(dir);
    // False for an entry that is no item of this list.
    const auto rowFor = [&](const char* raw, Row& row) {
        const bool hidden = raw[0] == '.';
        struct stat st {};
        if (::fstatat(fd, raw, &st, 0) != 0 && ::fstatat(fd, raw, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        // A name that is not valid UTF-8 (Latin-1 bytes) keeps its bytes,
        // so every command reaches the file itself.
        row.name = platform::decodeFileName(raw);
        row.isFolder = S_ISDIR(st.st_mode);
        if (!row.isFolder && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            return false; // devices, pipes and sockets are no items of this list
        if (!passesFilter(row.name, row.isFolder, job->moviesOnly))
            return false;
        row.path = prefix + row.name;
        row.mtimeMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        const bool writable = uid == 0
                              || (st.st_uid == uid   ? (st.st_mode & S_IWUSR) != 0
                                  : st.st_gid == gid ? (st.st_mode & S_IWGRP) != 0
                                                     : (st.st_mode & S_IWOTH) != 0);
        if (!writable)
            row.attributes |= attrReadOnly;
        const mode_t readBits = row.isFolder ? S_IRUSR | S_IXUSR : S_IRUSR;
        const bool readable = uid == 0
                              || (st.st_uid == uid   ? (st.st_mode & readBits) == readBits
                                  : st.st_gid == gid ? (st.st_mode & (readBits >> 3)) == (readBits >> 3)
                                                     : (st.st_mode & (readBits >> 6)) == (readBits >> 6));
        if (!readable)
            row.attributes |= attrNoAccess;
        if (hidden)
            row.attributes |= attrHidden;
        row.record.Size = row.isFolder ? 0 : qint64(st.st_size);
        row.record.DisplayClass = classFromName(row.name, row.isFolder);
        // Facts known from before come with the row: looked up here, a
        // large folder's thousands of look-ups cost the window nothing.
        if (!row.isFolder && mayHoldMovie(row.name)) {
            if (const auto facts = HeaderFactsCache::instance().find(FileStamp{row.path, row.record.Size, row.mtimeMs}))
                applyFacts(row, *facts);
            else
                row.factsPending = true;
        }
        return true;
    };
    // Each entry costs a system call and its texts: a large folder is read by
    // a few threads at once, each into rows of its own. The list is sorted afterwards.
    const std::size_t workers =
        std::clamp<std::size_t>(names.size() / kEntriesPerReader, 1, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<QVector<Row>> parts(workers);
    const auto read = [&](std::size_t part) {
        if (part > 0)
            platform::lowerThreadPriority();
        QVector<Row>& out = parts[part];
        const std::size_t from = names.size() * part / workers, to = names.size() * (part + 1) / workers;
        out.reserve(static_cast<qsizetype>(to - from));
        for (std::size_t i = from; i < to; ++i) {
            Row row;
            if (rowFor(names[i].c_str(), row))
                out.append(std::move(row));
        }
    };
    std::vector<std::thread> readers;
    for (std::size_t part = 1; part < workers; ++part)
        readers.emplace_back(read, part);
    read(0);
    for (std::thread& t : readers)
        t.join();
    ::closedir(dir);
    QVector<Row> rows = std::move(parts[0]);
    for (std::size_t part = 1; part < workers; ++part) {
        rows.reserve(rows.size() + parts[part].size());
        for (Row& row : parts[part])
            rows.append(std::move(row));
    }
    // Orders that need no header facts are made here, off the interface.
    const bool sortable = job->sortColumn == ColName || job->sortColumn == ColSize || job->sortColumn == ColModified;
    QHash<QString, int> index;
    if (sortable) {
        orderRows(rows, job->sortColumn, job->sortOrder, {});
        index = indexOf(rows);
    }
    {
        const std::lock_guard lock(job->mutex);
        job->rows = std::move(rows);
        job->index = std::move(index);
        job->sorted = sortable;
    }
    finish(Listing::State::Done);
}

// The rows of a finished listing become the list's.
void FileListModel::listed(Listing& job)
{
    m_updater.cancel();
    m_resortTimer.stop();
    beginResetModel();
    m_folder = job.path;
    m_rows = std::move(job.rows);
    m_pending = int(std::count_if(m_rows.cbegin(), m_rows.cend(), [](const Row& row) { return row.factsPending; }));
    // The order asked for since the reading began is the one that counts.
    if (job.sorted && job.sortColumn == m_sortColumn && job.sortOrder == m_sortOrder) {
        m_rowOfPath = std::move(job.index);
    } else {
        sortRows();
        rebuildIndex();
    }
    endResetModel();
    // Rows are asked for in the order shown, so the top of the list fills first.
    QVector<FileStamp> wanted;
    wanted.reserve(m_pending);
    for (const Row& row : std::as_const(m_rows)) {
        if (row.factsPending)
            wanted.append(FileStamp{row.path, row.record.Size, row.mtimeMs});
    }
    m_updater.request(wanted);

    emit folderListed(m_folder);
    if (m_pending == 0)
        emit factsComplete();
}

void FileListModel::applyFacts(Row& row, const HeaderFacts& facts)
{
    fillRecord(row.record, row.path, facts);
    if (row.record.FlashInfo.Enabled && row.record.FlashInfo.FileSize <= 0)
        row.record.FlashInfo.FileSize = row.record.Size;
    row.factsPending = false;
}

void FileListModel::slotFactsReady(const QVector<FactsResult>& results)
{
    int first = -1;
    int last = -1;
    for (const FactsResult& result : results) {
        const int r = m_rowOfPath.value(result.stamp.path, -1);
        if (r < 0)
            continue;
        Row& row = m_rows[r];
        if (!row.factsPending || row.record.Size != result.stamp.size || row.mtimeMs != result.stamp.mtimeMs)
            continue;
        applyFacts(row, result.facts);
        --m_pending;
        first = first < 0 ? r : std::min(first, r);
        last = std::max(last, r);
    }
    if (first < 0)
        return;
    emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
    if (m_sortColumn == ColType || m_sortColumn == ColAttributes)
        m_resortTimer.start();
    if (m_pending == 0)
        emit factsComplete();
}

const CustomItemData* FileListModel::recordWithFacts(int row)
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    Row& r = m_rows[row];
    if (r.factsPending) {
        const FileStamp stamp{r.path, r.record.Size, r.mtimeMs};
        HeaderFactsCache& cache = HeaderFactsCache::instance();
        std::optional<HeaderFacts> facts = cache.find(stamp);
        if (!facts) {
            facts = m_reader(r.path);
            cache.insert(stamp, *facts);
        }
        applyFacts(r, *facts);
        --m_pending;
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
        if (m_pending == 0)
            emit factsComplete();
    }
    return &r.record;
}

void FileListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    resortKeepingSelection();
}

void FileListModel::resortKeepingSelection()
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QStringList paths;
    paths.reserve(before.size());
    for (const QModelIndex& i : before)
        paths << m_rows.at(i.row()).path;
    sortRows();
    rebuildIndex();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after << index(m_rowOfPath.value(paths.at(i)), before.at(i).column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FileListModel::sortRows()
{
    QStringList texts;
    if (m_sortColumn == ColType || m_sortColumn == ColAttributes) {
        texts.reserve(m_rows.size());
        for (const Row& row : std::as_const(m_rows))
            texts << (m_sortColumn == ColType ? typeTextOf(row) : lastColumnText(row)).toLower();
    }
    orderRows(m_rows, m_sortColumn, m_sortOrder, texts);
}

// `texts`: per row, what the type and attribute columns sort by (empty for the others).
void FileListModel::orderRows(QVector<Row>& rows, int column, Qt::SortOrder sortOrder, const QStringList& texts)
{
    const qsizetype n = rows.size();

    // Each text's natural key, made once: a large folder's sort compares
    // names hundreds of thousands of times.
    std::vector<std::vector<quint32>> nameKeys(static_cast<std::size_t>(n)),
        textKeys(static_cast<std::size_t>(texts.size()));
    bool keyed = true;
    for (qsizetype i = 0; i < n && keyed; ++i)
        keyed = naturalKey(rows.at(i).name, nameKeys[static_cast<std::size_t>(i)]);
    for (qsizetype i = 0; i < texts.size() && keyed; ++i)
        keyed = naturalKey(texts.at(i), textKeys[static_cast<std::size_t>(i)]);
    const auto natural = [&](const std::vector<std::vector<quint32>>& keys, const QString& ta, const QString& tb, int a,
                             int b) {
        if (!keyed)
            return naturalCompare(ta, tb);
        const std::vector<quint32>& ka = keys[static_cast<std::size_t>(a)];
        const std::vector<quint32>& kb = keys[static_cast<std::size_t>(b)];
        const auto [ia, ib] = std::mismatch(ka.begin(), ka.end(), kb.begin(), kb.end());
        if (ia == ka.end())
            return ib == kb.end() ? 0 : -1;
        return ib == kb.end() || *ia > *ib ? 1 : -1;
    };

    auto ascending = [&](int a, int b) {
        const Row& ra = rows.at(a);
        const Row& rb = rows.at(b);
        if (ra.isFolder != rb.isFolder)
            return ra.isFolder;
        int c = 0;
        switch (column) {
        case ColSize: c = ra.record.Size < rb.record.Size ? -1 : (ra.record.Size > rb.record.Size ? 1 : 0); break;
        case ColModified: c = ra.mtimeMs < rb.mtimeMs ? -1 : (ra.mtimeMs > rb.mtimeMs ? 1 : 0); break;
        // "Flash9" before "Flash10": types and attributes carry numbers too.
        case ColType:
        case ColAttributes: c = natural(textKeys, texts.at(a), texts.at(b), a, b); break;
        default: break;
        }
        if (c == 0)
            c = natural(nameKeys, ra.name, rb.name, a, b);
        if (c == 0)
            c = ra.name.compare(rb.name);
        return c < 0;
    };
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    if (sortOrder == Qt::AscendingOrder)
        std::sort(order.begin(), order.end(), ascending);
    else
        std::sort(order.begin(), order.end(), [&](int a, int b) { return ascending(b, a); });

    QVector<Row> sorted;
    sorted.reserve(n);
    for (int i : order)
        sorted.append(std::move(rows[i]));
    rows = std::move(sorted);
}

void FileListModel::rebuildIndex()
{
    m_rowOfPath = indexOf(m_rows);
}

QHash<QString, int> FileListModel::indexOf(const QVector<Row>& rows)
{
    QHash<QString, int> index;
    index.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        index.insert(rows.at(i).path, i);
    return index;
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString FileListModel::typeTextOf(const Row& row) const
{
    if (row.isFolder)
        return QStringLiteral("File folder");
    const int cls = row.record.DisplayClass;
    if (cls == dcMovie || cls == dcProjector)
        return typeText(row.record.FlashInfo.Kind, row.record.Version, row.record.FlashInfo.ActionScript3);
    const qsizetype dot = row.name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : row.name.mid(dot + 1).toLower();
    auto it = m_typeOfSuffix.constFind(suffix);
    if (it != m_typeOfSuffix.constEnd())
        return *it;
    QString text;
    if (suffix == QLatin1String("as")) {
        // The shared MIME data knows .as only as a spreadsheet format.
        text = QStringLiteral("ActionScript File");
    } else if (!suffix.isEmpty()) {
        const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(row.name);
        text = types.isEmpty() ? suffix.toUpper() + QStringLiteral(" File") : types.first().comment();
    } else {
        text = QStringLiteral("File");
    }
    m_typeOfSuffix.insert(suffix, text);
    return text;
}

QString FileListModel::lastColumnText(const Row& row) const
{
    if (row.isFolder || row.factsPending)
        return {};
    const CustomItemData& r = row.record;
    if (r.DisplayClass == dcMovie || r.DisplayClass == dcProjector)
        return factsText(r.FrameCount, r.FrameRate, r.Width, r.Height);
    return attributesText(row.attributes);
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= ColumnCount)
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColName: return platform::displayFileName(row.name);
        case ColSize: return row.isFolder ? QString() : sizeText(row.record.Size);
        case ColType: return typeTextOf(row);
        case ColModified: return modifiedText(QDateTime::fromMSecsSinceEpoch(row.mtimeMs));
        case ColAttributes: return lastColumnText(row);
        default: return {};
        }
    case Qt::DecorationRole:
        if (index.column() != ColName)
            return {};
        return row.isFolder ? m_folderIcon : m_fileIcon;
    case Qt::ToolTipRole:
        // The views cut long names short in the middle: the whole name.
        return index.column() == ColName ? QVariant(platform::displayFileName(row.name)) : QVariant();
    case Qt::BackgroundRole: {
        const ClassColours colours = classColours(row.record.DisplayClass);
        return colours.row.isValid() ? QVariant(colours.row) : QVariant();
    }
    case Qt::ForegroundRole:
        if (classColours(row.record.DisplayClass).greyText)
            return QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == ColSize)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case PathRole: return row.path;
    case IsFolderRole: return row.isFolder;
    case DisplayClassRole: return row.record.DisplayClass;
    case KindRole: return int(row.record.FlashInfo.Kind);
    case SizeRole: return row.record.Size;
    case FactsPendingRole: return row.factsPending;
    default: return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ColName: return QStringLiteral("Name");
    case ColSize: return QStringLiteral("Size");
    case ColType: return QStringLiteral("Type");
    case ColModified: return QStringLiteral("Modified");
    case ColAttributes: return QStringLiteral("Attributes");
    default: return {};
    }
}

QString FileListModel::widestSample(int column)
{
    switch (column) {
    case ColModified: return modifiedText(QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)));
    case ColAttributes: return factsText(65535, 120, 2880, 2880);
    default: return {};
    }
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren | Qt::ItemIsDragEnabled;
}

QStringList FileListModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData* FileListModel::mimeData(const QModelIndexList& indexes) const
{
    QStringList paths;
    QSet<int> rows;
    for (const QModelIndex& index : indexes) {
        if (index.isValid() && index.row() < m_rows.size() && !rows.contains(index.row())) {
            rows.insert(index.row());
            paths << m_rows.at(index.row()).path;
        }
    }
    return paths.isEmpty() ? nullptr : fileops::clipboardData(paths, false);
}

int FileListModel::rowOfPath(const QString& path) const
{
    return m_rowOfPath.value(path, -1);
}

int FileListModel::rowOfName(const QString& fileName) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).name == fileName)
            return i;
    }
    // The name as shown, for a name with foreign bytes.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (platform::hasForeignBytes(m_rows.at(i).name) && platform::displayFileName(m_rows.at(i).name) == fileName)
            return i;
    }
    return -1;
}

QString FileListModel::pathAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).path : QString();
}

QString FileListModel::nameAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).name : QString();
}

bool FileListModel::isFolderAt(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows.at(row).isFolder;
}

QStringList FileListModel::filePaths() const
{
    QStringList files;
    for (const auto& row : m_rows)
        if (!row.isFolder)
            files << row.path;
    return files;
}

const CustomItemData* FileListModel::recordAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows.at(row).record : nullptr;
}

int FileListModel::fileCount() const
{
    return int(std::count_if(m_rows.cbegin(), m_rows.cend(), [](const Row& r) { return !r.isFolder; }));
}

qint64 FileListModel::totalSize() const
{
    qint64 total = 0;
    for (const Row& r : m_rows)
        total += r.record.Size;
    return total;
}

QString FileListModel::totalsText() const
{
    return shelllist::totalsText(fileCount(), totalSize());
}

} // namespace mantaro
