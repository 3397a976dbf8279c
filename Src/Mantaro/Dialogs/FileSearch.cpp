/*
 * Searches a folder tree for files by name, attributes, size, date, content and Flash header
 * values. RunSearch does the walk on the calling thread and reports through hooks; FileSearch runs
 * it on a worker thread. The two sides meet in a shared Run, where the worker adds finds under a
 * lock and a timer on the owner's side takes them out and emits signals. One search runs at a
 * time: Execute refuses while a thread exists, and finish clears it before completed is emitted.
 */
#include "Src/Mantaro/Dialogs/FileSearch.h"
#include "Platform/FileNames.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Engine/SWFParser.h"

namespace mantaro {

namespace advfind {

namespace fs = std::filesystem;

namespace {

// The file's value stands on the left: Less passes when the fact is below the criterion. An
// operator outside the enum matches nothing.
bool compare(std::int64_t fact, const FlashCriterion& c)
{
    switch (c.op) {
    case Compare::Less: return fact < c.value;
    case Compare::Equal: return fact == c.value;
    case Compare::More: return fact > c.value;
    }
    return false;
}

// The facts of one directory entry, read once (the link's target for a link).
struct EntryFacts {
    bool regular = false;
    std::uint64_t size = 0;
    unsigned attributes = 0;
    QDateTime created, modified, accessed;
};

QDateTime fromTimestamp(const struct statx_timestamp& t)
{
    // Whole seconds: the pickers show seconds, and a bound names a whole second.
    return QDateTime::fromSecsSinceEpoch(t.tv_sec);
}

std::optional<EntryFacts> readFacts(const fs::path& path, const std::string& name)
{
    struct statx sx {};
    // Follows a symbolic link, so a dangling one fails here and is left out.
    if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return std::nullopt;
    EntryFacts facts;
    facts.regular = S_ISREG(sx.stx_mode);
    facts.size = sx.stx_size;
    // Looks at the owner's write bit, not at what the current user may do: mode 0444 counts as
    // read-only, 0644 does not.
    if (!(sx.stx_mode & S_IWUSR))
        facts.attributes |= ReadOnly;
    // Taken from the entry's own name, so for a link it is the link's name that counts, not its
    // target's.
    if (!name.empty() && name.front() == '.')
        facts.attributes |= Hidden;
    facts.modified = fromTimestamp(sx.stx_mtime);
    facts.accessed = fromTimestamp(sx.stx_atime);
    // File systems that keep no birth time: the last change stands in.
    facts.created = (sx.stx_mask & STATX_BTIME) ? fromTimestamp(sx.stx_btime) : facts.modified;
    return facts;
}

// Bounds are inclusive, and an unset one passes. Date and time together form one moment, while
// either alone is compared by itself.
bool passesBound(const QDateTime& moment, const DateBound& bound, bool after)
{
    if (!bound.isSet())
        return true;
    auto check = [after](const auto& fact, const auto& limit) { return after ? fact >= limit : fact <= limit; };
    if (bound.date && bound.time)
        return check(
            moment, QDateTime(*bound.date, QTime(bound.time->hour(), bound.time->minute(), bound.time->second())));
    // Whole days are compared, so a file changed at 23:59 still passes an upper bound naming that
    // day.
    if (bound.date)
        return check(moment.date(), *bound.date);
    // A time without a date is a time of day on whatever date: a lower bound of 08:00 passes 09:30
    // of each day.
    const QTime t = moment.time();
    return check(
        QTime(t.hour(), t.minute(), t.second()), QTime(bound.time->hour(), bound.time->minute(), bound.time->second()));
}

// Changes A to Z alone. Bytes of multi-byte UTF-8 characters stay as they are, so other letters
// are still compared with their case.
void asciiLower(std::string& text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
}

// Whether the regular file holds `needle`; anything else (a FIFO, a device,
// a file that went away) does not.
bool fileContains(const fs::path& path, const std::string& needle, bool ignoreCase, const std::atomic<bool>* abort)
{
    // Passes without opening the file, and keeps needle.size() - 1 below from wrapping around.
    if (needle.empty())
        return true;
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang the search.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    // Tests the opened descriptor, so the answer concerns the file that will be read even if the
    // path changes meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    constexpr std::size_t chunk = 64 * 1024;
    const std::size_t keep = needle.size() - 1; // a match may cross a chunk's end
    std::string window;
    std::vector<char> buffer(chunk);
    bool found = false;
    for (;;) {
        if (abort && abort->load(std::memory_order_relaxed))
            break;
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        std::string piece(buffer.data(), std::size_t(n));
        // Lowers the file's side alone; the needle must arrive in lower case, which RunSearch sees
        // to.
        if (ignoreCase)
            asciiLower(piece);
        window += piece;
        if (window.find(needle) != std::string::npos) {
            found = true;
            break;
        }
        // Keeps one byte less than the needle. For "flash" that is 4: a chunk ending in "xfla" and
        // a next one starting with "sh" join to "xflash" and match.
        if (window.size() > keep)
            window.erase(0, window.size() - keep);
    }
    ::close(fd);
    return found;
}

QString withoutTrailingSeparator(QString folder)
{
    // The root folder stays "/", while "/a//" becomes "/a".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

} // namespace

bool MatchesFlashCriteria(const fs::path& file, const FlashCriteria& criteria)
{
    // With no criterion in force the file is not opened, so files that are not Flash pass as well.
    if (!criteria.pageShown || !criteria.anyChecked())
        return true;
    swf::TSWFParser parser(file);
    const swf::TSWFFileKind kind = parser.GetFileKind();
    const bool plain = kind == swf::skSWF && parser.ReadSWFHeader();
    const bool compressed = kind == swf::skCSWF && parser.ReadCSWFHeader();
    // Exactly one header reader runs, chosen by the file kind. Another kind or a header that
    // cannot be read fails, whichever criteria are checked.
    if (!plain && !compressed)
        return false;
    if (criteria.version.on && !compare(parser.GetVersion(), criteria.version))
        return false;
    if (criteria.frames.on && !compare(parser.GetFrameCount(), criteria.frames))
        return false;
    if (criteria.width.on && !compare(parser.GetWidth(), criteria.width))
        return false;
    if (criteria.height.on && !compare(parser.GetHeight(), criteria.height))
        return false;
    if (criteria.frameRate.on && !compare(parser.GetFrameRate(), criteria.frameRate))
        return false;
    if (criteria.compressionOn && (criteria.compressedOnly ? !compressed : !plain))
        return false;
    return true;
}

// An empty result means the options are valid; otherwise it is the message for the first rule
// broken.
QString ValidateOptions(const FindOptions& options)
{
    if (options.location.trimmed().isEmpty())
        return QStringLiteral("Please choose the folder to search.");
    if (options.location.contains(QLatin1Char('*')) || options.location.contains(QLatin1Char('?')))
        return QStringLiteral("The location \"%1\" must not contain wildcards.").arg(options.location);
    // The mask is matched against bare file names, which cannot contain a slash.
    if (options.mask.contains(QLatin1Char('/')) || options.mask.contains(QChar(0)))
        return QStringLiteral("\"%1\" is not a valid file name mask.").arg(options.mask);
    std::error_code ec;
    if (!fs::is_directory(platform::fsPath(options.location), ec))
        return QStringLiteral("The folder \"%1\" does not exist.").arg(options.location);
    return {};
}

QString SizeText(std::uint64_t size)
{
    // Rounds up to whole kilobytes: 0 gives 0KB, 1 and 1024 give 1KB, 1025 gives 2KB.
    return QString::number((size + 1023) / 1024) + QStringLiteral("KB");
}

// Returns how many folders could be opened, the starting one included. Hooks are called on the
// thread that runs this, and the abort flag is checked between folders, entries and file chunks.
int RunSearch(const FindOptions& options, const SearchHooks& hooks)
{
    const QString mask = options.mask.trimmed().isEmpty() ? QStringLiteral("*") : options.mask.trimmed();
    // The mask has to cover the whole name, ignoring case: *.swf finds A.SWF but not a.swf.bak.
    const QRegularExpression pattern(
        QRegularExpression::wildcardToRegularExpression(mask), QRegularExpression::CaseInsensitiveOption);
    std::string needle = options.containing.toStdString();
    if (options.ignoreCase)
        asciiLower(needle);
    constexpr unsigned meaningful = ReadOnly | Hidden;
    const auto aborted = [&] { return hooks.abort && hooks.abort->load(std::memory_order_relaxed); };

    int folders = 0;
    std::vector<fs::path> pending{platform::fsPath(options.location)};
    while (!pending.empty() && !aborted()) {
        const fs::path dir = pending.back();
        pending.pop_back();
        std::error_code ec;
        fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
        if (ec)
            continue; // unreadable: left out, the walk goes on
        ++folders;
        const QString folder = withoutTrailingSeparator(platform::fromFsPath(dir));
        if (hooks.folderEntered)
            hooks.folderEntered(folder);
        // Collected apart and pushed in reverse, because pending is taken from its end: for a, b,
        // c the next folder is a, and its own subfolders come before b.
        std::vector<fs::path> subfolders;
        for (; it != fs::directory_iterator() && !aborted(); it.increment(ec)) {
            const fs::directory_entry& entry = *it;
            std::error_code typeError;
            const bool link = entry.is_symlink(typeError);
            if (!link && entry.is_directory(typeError)) {
                if (options.subfolders)
                    subfolders.push_back(entry.path());
                continue;
            }
            const std::string name = entry.path().filename().string();
            const QString qname = platform::fromFsPath(entry.path().filename());
            // The mask meets the name as it is shown: a regular expression
            // matches nothing in text holding the stand-ins of foreign bytes.
            if (!pattern.match(platform::displayFileName(qname)).hasMatch())
                continue;
            const std::optional<EntryFacts> facts = readFacts(entry.path(), name);
            // Links to folders are never entered, and only regular files are found.
            if (!facts || !facts->regular)
                continue;
            const unsigned wanted = options.attributes & meaningful;
            // Exact means the same set of flags. Otherwise the wanted flags are those allowed:
            // with Hidden wanted, plain and hidden files pass and a read-only one does not.
            if (options.exactAttributes ? facts->attributes != wanted : (facts->attributes & ~wanted) != 0)
                continue;
            // Zero means no limit, and both limits are inclusive.
            if (options.minSize != 0 && facts->size < options.minSize)
                continue;
            if (options.maxSize != 0 && facts->size > options.maxSize)
                continue;
            const QDateTime& moment = options.dateKind == DateKind::Created    ? facts->created
                                      : options.dateKind == DateKind::Modified ? facts->modified
                                                                               : facts->accessed;
            if (!passesBound(moment, options.after, true) || !passesBound(moment, options.before, false))
                continue;
            // Reading the content comes after the tests on name and facts, so files they rule out
            // are not opened.
            if (!fileContains(entry.path(), needle, options.ignoreCase, hooks.abort))
                continue;
            if (!MatchesFlashCriteria(entry.path(), options.flash))
                continue;
            if (hooks.found)
                hooks.found(FoundFile{folder, qname, facts->size, facts->modified});
        }
        // Depth first, in the order the folder listed them.
        pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
    }
    return folders;
}

// What the worker hands over; drained by the owner's timer.
struct FileSearch::Run {
    // Read by the worker without the lock, hence atomic; the remaining members are touched under
    // the lock.
    std::atomic<bool> abort{false};
    std::mutex lock;
    QVector<FoundFile> found;
    QString folder;
    bool folderChanged = false;
    int folders = 0;
};

FileSearch::FileSearch(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<advfind::FoundFile>();
}

// A QThread must not be destroyed while running, so the search is told to stop and waited for
// first.
FileSearch::~FileSearch()
{
    Abort();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

// False with an empty error text means a search is already running.
bool FileSearch::Execute(const FindOptions& options)
{
    m_error = ValidateOptions(options);
    if (!m_error.isEmpty() || m_thread)
        return false;
    m_aborted = false;
    // Shared by the form object, the worker and the timer's handlers, so it lives until the last
    // of them lets go.
    auto run = std::make_shared<Run>();
    m_run = run;
    m_thread = QThread::create([run, options] {
        SearchHooks hooks;
        hooks.abort = &run->abort;
        hooks.found = [&run](const FoundFile& file) {
            const std::lock_guard guard(run->lock);
            run->found.push_back(file);
        };
        hooks.folderEntered = [&run](const QString& folder) {
            const std::lock_guard guard(run->lock);
            run->folder = folder;
            run->folderChanged = true;
        };
        const int folders = RunSearch(options, hooks);
        const std::lock_guard guard(run->lock);
        run->folders = folders;
    });
    // Rows arrive in batches, so a search with many finds leaves the window free.
    auto* drain = new QTimer(this);
    drain->setInterval(50);
    const auto drainNow = [this, run] {
        QVector<FoundFile> batch;
        QString folder;
        bool changed = false;
        {
            // The rows are swapped out under the lock and emitted after it is released, so slow
            // receivers do not hold up the worker. Of several folders entered between two ticks,
            // just the latest is announced.
            const std::lock_guard guard(run->lock);
            batch.swap(run->found);
            folder = run->folder;
            changed = std::exchange(run->folderChanged, false);
        }
        if (changed)
            emit folderEntered(folder);
        if (!batch.isEmpty())
            emit foundFiles(batch);
    };
    connect(drain, &QTimer::timeout, this, drainNow);
    // With this as context, the handler runs in the owner's thread. The extra drain delivers rows
    // found since the last tick, so they arrive before completed.
    connect(m_thread, &QThread::finished, this, [this, run, drain, drainNow] {
        drain->stop();
        drainNow();
        drain->deleteLater();
        int folders = 0;
        {
            const std::lock_guard guard(run->lock);
            folders = run->folders;
        }
        finish(folders);
    });
    drain->start();
    m_thread->start();
    return true;
}

void FileSearch::finish(int folders)
{
    // Cleared before completed is emitted, so that a receiver may call Execute again at once.
    QThread* done = std::exchange(m_thread, nullptr);
    if (done) {
        // finished is sent while the thread is still winding down, so it is waited for before
        // deletion.
        done->wait();
        done->deleteLater();
    }
    m_run.reset();
    emit completed(folders);
}

// Just asks the worker to stop. Rows already found are still delivered, and completed follows when
// the thread ends.
void FileSearch::Abort()
{
    if (m_run && m_thread) {
        m_aborted = true;
        m_run->abort = true;
    }
}

void FileSearch::waitForDone()
{
    while (m_thread) {
        m_thread->wait(10);
        // Needed for the loop to end: m_thread is cleared by finish, which runs from a queued
        // signal and so needs the event loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

} // namespace advfind

} // namespace mantaro
