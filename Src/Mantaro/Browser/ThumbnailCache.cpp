/*
 * Keeps a folder's movie pictures in two files beside the movies: a data file with a creation time
 * followed by the JPEGs one after another, and an index whose records give name, place, size and
 * modification text. load reads the index and hands back the data file open under a shared lock;
 * adopt takes both over, and lookups then read single pictures from it. WriteThumbnailCache gives
 * up that lock, takes an exclusive one and appends. A stored picture is not replaced in place; the
 * last record of a name wins.
 */
#include "Platform/FileNames.h"
#include "Platform/Core/AtomicFile.h"
#include "Src/Mantaro/Browser/ThumbnailCache.h"

#include "Engine/SwfStream.h"

#include <QFile>
#include <QTimeZone>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mantaro {

namespace {

constexpr char kDataName[] = "mzr_thumbs_data.bin";
constexpr char kIndexName[] = "mzr_thumbs_index.bin";
static_assert(std::string_view(kDataName) == THUMBS_DATA_FILE && std::string_view(kIndexName) == THUMBS_INDEX_FILE);

// Closes its descriptor on every way out, which also drops a flock taken through it. release gives
// it away unclosed, as load does to keep the locked data file open for its result.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(int fd)
    {
        reset();
        m_fd = fd;
        return *this;
    }
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// Opens a name inside the folder without following a link planted under it
// and without blocking on a pipe planted there; anything but a regular file
// with one name is refused (errno EINVAL, or ELOOP for a symbolic link): a
// hard link planted under a cache name would have its other file written
// through.
int openRegular(int dirFd, const char* name, int flags, mode_t mode = 0644)
{
    const int fd = ::openat(dirFd, name, flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1) {
        ::close(fd);
        // Set after close, which may change errno; callers tell a missing file (ENOENT) from a
        // refused one by it.
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::uint64_t fileSize(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_size > 0 ? std::uint64_t(st.st_size) : 0;
}

// Reads up to `size` bytes at `offset`; answers how many arrived.
std::size_t preadSome(int fd, void* buffer, std::size_t size, std::uint64_t offset)
{
    std::size_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < size) {
        const ssize_t n = ::pread(fd, out + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    return done;
}

// Cuts back what a failed write left; a failure here leaves bytes that no
// record points to, which a reader never takes for a picture.
void truncateTo(int fd, std::uint64_t size)
{
    if (::ftruncate(fd, off_t(size)) != 0)
        return;
}

using swf::le32;

// Lowest byte first, as le32 reads it: 300 in two bytes becomes 0x2c 0x01.
void putLe(QByteArray& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

// Checks the start and end markers of a JPEG; the end marker catches a picture that was cut short.
bool isJpeg(const QByteArray& bytes)
{
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const qsizetype n = bytes.size();
    return n >= 4 && b[0] == 0xff && b[1] == 0xd8 && b[n - 2] == 0xff && b[n - 1] == 0xd9;
}

} // namespace

bool isThumbnailCacheFile(const QString& fileName)
{
    return fileName == QLatin1String(kDataName) || fileName == QLatin1String(kIndexName);
}

// UTC keeps the text the same when the time zone changes. Milliseconds are cut, not rounded:
// 123999999 ns gives .123. An unreadable file gives an empty text.
QByteArray modificationText(const QString& path)
{
    struct stat st {};
    if (::stat(platform::encodeFileName(path).constData(), &st) != 0)
        return {};
    struct tm t {};
    const time_t secs = st.st_mtim.tv_sec;
    if (!::gmtime_r(&secs, &t))
        return {};
    char text[40];
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900,
        t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, int(st.st_mtim.tv_nsec / 1000000));
    return n > 0 && n <= TThumbnailCache::kMaxTextBytes ? QByteArray(text, n) : QByteArray();
}

TThumbnailCache::TThumbnailCache(QString folder) : m_folder(std::move(folder)) {}

TThumbnailCache::~TThumbnailCache()
{
    CloseCacheStream();
}

void TThumbnailCache::setFolder(const QString& folder)
{
    CloseCacheStream();
    m_index.clear();
    m_renewed = m_damaged = false;
    m_folder = folder;
}

QDateTime TThumbnailCache::now() const
{
    return m_now ? m_now() : QDateTime::currentDateTimeUtc();
}

int TThumbnailCache::openFolder() const
{
    if (m_folder.isEmpty())
        return -1;
    return ::open(platform::encodeFileName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// UTC, so that the text reads back the same in any locale and time zone.
// The closing "Z" tells these files from those of earlier builds, which
// wrote the time without it.
QByteArray TThumbnailCache::creationText(const QDateTime& when)
{
    return when.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + 'Z';
}

bool TThumbnailCache::isEarlierBuildsText(const QByteArray& text)
{
    return text.size() == 19 && parseCreationText(text).isValid();
}

QDateTime TThumbnailCache::parseCreationText(const QByteArray& text)
{
    QString s = QString::fromLatin1(text);
    if (s.size() == 20 && s.endsWith(QLatin1Char('Z')))
        s.chop(1);
    if (s.size() != 19 || s.at(10) != QLatin1Char('T'))
        return {};
    const QDate date = QDate::fromString(s.left(10), Qt::ISODate);
    const QTime time = QTime::fromString(s.mid(11), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, QTimeZone::utc());
}

// Reads records of two bytes name length, name, four bytes offset, four bytes size, one byte text
// length, text: a 5 byte name with a 24 byte text takes 2 + 5 + 9 + 24 = 40 bytes. Answers where
// the last whole record ends, so a caller can tell a damaged tail. A malformed record stops the
// walk, since the next one's start is unknown; one that merely points outside the data file is
// passed over. With out null it only measures.
std::size_t TThumbnailCache::parseIndex(
    std::span<const std::uint8_t> bytes, std::uint64_t dataStart, std::uint64_t dataSize, CACHE_MAP* out)
{
    const std::size_t n = bytes.size();
    const std::uint8_t* b = bytes.data();
    std::size_t pos = 0;
    std::size_t records = 0;
    while (n - pos >= 2 && records < kMaxIndexRecords) {
        const std::size_t nameLen = std::size_t(b[pos]) | std::size_t(b[pos + 1]) << 8;
        if (nameLen == 0 || nameLen > std::size_t(kMaxNameBytes) || n - pos - 2 < nameLen + 9)
            break;
        const QByteArray name(reinterpret_cast<const char*>(b + pos + 2), qsizetype(nameLen));
        if (name.contains('/') || name.contains('\0'))
            break;
        const std::uint8_t* q = b + pos + 2 + nameLen;
        const std::uint32_t offset = le32(q);
        const std::uint32_t size = le32(q + 4);
        const std::size_t textLen = q[8];
        const std::size_t afterFixed = pos + 2 + nameLen + 9;
        if (textLen > std::size_t(kMaxTextBytes) || n - afterFixed < textLen)
            break;
        const QByteArray text(reinterpret_cast<const char*>(b + afterFixed), qsizetype(textLen));
        if (text.contains('\0'))
            break;
        pos = afterFixed + textLen;
        ++records;
        if (!out)
            continue;
        // The sum is made in 64 bits: offset 0xfffffff0 plus 32 would wrap to 16 in 32 bits and
        // pass as inside.
        const bool inside =
            size > 0 && size <= kMaxPictureBytes && offset >= dataStart && std::uint64_t(offset) + size <= dataSize;
        // The last record of a name counts, also when it is unusable.
        if (inside)
            (*out)[name] = FILE_INFO{offset, size, text};
        else
            out->erase(name);
    }
    return pos;
}

// The source is left with -1, so one object at a time owns the descriptor and closes it.
TThumbnailCache::Loaded::Loaded(Loaded&& other) noexcept
    : index(std::move(other.index)), dataFd(std::exchange(other.dataFd, -1)), renewed(other.renewed),
      damaged(other.damaged)
{}

TThumbnailCache::Loaded& TThumbnailCache::Loaded::operator=(Loaded&& other) noexcept
{
    if (this != &other) {
        if (dataFd >= 0)
            ::close(dataFd);
        index = std::move(other.index);
        dataFd = std::exchange(other.dataFd, -1);
        renewed = other.renewed;
        damaged = other.damaged;
    }
    return *this;
}

// Ends the read of an abandoned run: a result that nobody adopts closes its data file and so drops
// the shared lock.
TThumbnailCache::Loaded::~Loaded()
{
    if (dataFd >= 0)
        ::close(dataFd);
}

bool TThumbnailCache::ReadThumbnailCache()
{
    adopt(load(m_folder, now()));
    return isLoaded();
}

void TThumbnailCache::adopt(Loaded&& loaded)
{
    CloseCacheStream();
    m_index = std::move(loaded.index);
    m_renewed = loaded.renewed;
    m_damaged = loaded.damaged;
    m_dataFd = std::exchange(loaded.dataFd, -1);
}

// Touches no member and gets the time handed in, so it can run on another thread. A missing cache,
// or one locked by a writer, gives an empty result without a flag; damaged marks files that cannot
// be opened or parsed, renewed those deleted to be made anew.
TThumbnailCache::Loaded TThumbnailCache::load(const QString& folder, const QDateTime& now)
{
    Loaded out;
    if (folder.isEmpty())
        return out;
    Fd dir(::open(platform::encodeFileName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok())
        return out;
    struct stat indexStat {};
    if (::fstatat(dir.get(), kIndexName, &indexStat, AT_SYMLINK_NOFOLLOW) != 0)
        return out; // no cache here
    Fd data(openRegular(dir.get(), kDataName, O_RDONLY));
    if (!data.ok()) {
        out.damaged = errno != ENOENT;
        return out;
    }
    if (::flock(data.get(), LOCK_SH | LOCK_NB) != 0)
        return out; // another program is appending
    // Measured under the lock, so no append through this class can move the end while the index is
    // checked against it.
    const std::uint64_t dataSize = fileSize(data.get());
    std::uint8_t textLen = 0;
    if (dataSize < 1 || dataSize > kMaxDataBytes || preadSome(data.get(), &textLen, 1, 0) != 1
        || textLen > kMaxTextBytes || dataSize < 1u + textLen) {
        out.damaged = true;
        return out;
    }
    QByteArray text(textLen, '\0');
    if (preadSome(data.get(), text.data(), textLen, 1) != textLen) {
        out.damaged = true;
        return out;
    }
    // A text that does not read back as a time disables renewal.
    const QDateTime created = parseCreationText(text);
    // Earlier builds drew some movies without their pictures over a
    // megabyte (a decode limit set for the whole process), and their files
    // cannot tell which: those files are made anew once.
    if (created.isValid() && (created.secsTo(now) > qint64(kRenewAfterDays) * 24 * 3600 || isEarlierBuildsText(text))) {
        // If the second deletion fails, the index left behind does no harm: load stops at the
        // missing data file, and the next write empties the index.
        data.reset();
        ::unlinkat(dir.get(), kDataName, 0);
        ::unlinkat(dir.get(), kIndexName, 0);
        out.renewed = true;
        return out;
    }
    Fd index(openRegular(dir.get(), kIndexName, O_RDONLY));
    const std::uint64_t indexSize = index.ok() ? fileSize(index.get()) : 0;
    if (!index.ok() || indexSize > kMaxIndexBytes) {
        out.damaged = true;
        return out;
    }
    std::vector<std::uint8_t> bytes(indexSize);
    bytes.resize(preadSome(index.get(), bytes.data(), bytes.size(), 0));
    const std::size_t good = parseIndex(bytes, 1u + textLen, dataSize, &out.index);
    out.damaged = good < bytes.size();
    out.dataFd = data.release();
    return out;
}

// out is filled also when the text differs and the answer is false, so a caller must go by the
// answer.
bool TThumbnailCache::FindCachedThumbnail(const QByteArray& name, const QByteArray& modText, FILE_INFO* out) const
{
    const auto it = m_index.find(name);
    if (it == m_index.end())
        return false;
    if (out)
        *out = it->second;
    return it->second.modText == modText;
}

// The range is checked against the file as it is now, and a short read answers empty because the
// buffer starts uninitialised. After CloseCacheStream this answers empty though the index still
// finds names.
QByteArray TThumbnailCache::LoadCachedThumbnail(const FILE_INFO& info) const
{
    if (m_dataFd < 0 || info.size == 0 || info.size > kMaxPictureBytes
        || std::uint64_t(info.offset) + info.size > fileSize(m_dataFd))
        return {};
    QByteArray bytes(qsizetype(info.size), Qt::Uninitialized);
    if (preadSome(m_dataFd, bytes.data(), info.size, info.offset) != info.size || !isJpeg(bytes))
        return {};
    return bytes;
}

void TThumbnailCache::CloseCacheStream()
{
    if (m_dataFd >= 0)
        ::close(m_dataFd);
    m_dataFd = -1;
}

int TThumbnailCache::WriteThumbnailCache(const QByteArray& name, const QByteArray& modText, const QByteArray& jpeg)
{
    return WriteThumbnailCache(std::vector<CacheAppend>{CacheAppend{name, modText, jpeg}});
}

// Appends a batch without waiting for a lock. The order is: exclusive lock, check of both files,
// rebuild if they cannot be continued, pictures, then records. CACHE_WRITE_ERROR can also mean
// that part of the batch was stored.
int TThumbnailCache::WriteThumbnailCache(const std::vector<CacheAppend>& pictures)
{
    if (pictures.empty())
        return 0;
    // Our own shared lock on the data file would refuse the exclusive one.
    CloseCacheStream();
    Fd dir(openFolder());
    if (!dir.ok())
        return CACHE_WRITE_ERROR;

    bool rebuild = false;
    Fd data(openRegular(dir.get(), kDataName, O_RDWR));
    if (!data.ok()) {
        if (errno != ENOENT)
            return CACHE_WRITE_ERROR;
        // O_EXCL makes the creation fail if another program made the file in between, so a file it
        // has begun is not emptied here.
        data = openRegular(dir.get(), kDataName, O_RDWR | O_CREAT | O_EXCL);
        if (!data.ok())
            return CACHE_WRITE_ERROR;
        rebuild = true;
    }
    // The lock on the data file guards the index as well, so it comes before either is read or
    // changed. Another reader's shared lock refuses it too.
    if (::flock(data.get(), LOCK_EX | LOCK_NB) != 0)
        return CACHE_WRITE_ERROR;

    std::uint64_t dataStart = 0;
    if (!rebuild) {
        const std::uint64_t size = fileSize(data.get());
        std::uint8_t textLen = 0;
        if (size >= 1 && preadSome(data.get(), &textLen, 1, 0) == 1 && textLen <= kMaxTextBytes && size >= 1u + textLen)
            dataStart = 1u + textLen;
        else
            rebuild = true; // a damaged header: both files start again
    }
    Fd index(openRegular(dir.get(), kIndexName, O_RDWR));
    if (!index.ok()) {
        if (errno != ENOENT)
            return CACHE_WRITE_ERROR;
        // A data file without its index is of no use: both start again.
        index = openRegular(dir.get(), kIndexName, O_RDWR | O_CREAT);
        if (!index.ok())
            return CACHE_WRITE_ERROR;
        rebuild = true;
    }

    std::uint64_t indexEnd = 0;
    if (!rebuild) {
        const std::uint64_t size = fileSize(index.get());
        if (size > kMaxIndexBytes || fileSize(data.get()) > kMaxDataBytes) {
            rebuild = true;
        } else {
            std::vector<std::uint8_t> bytes(size);
            // A short read is an error, not damage: cutting the index by what arrived would throw
            // away good records.
            if (preadSome(index.get(), bytes.data(), bytes.size(), 0) != bytes.size())
                return CACHE_WRITE_ERROR;
            indexEnd = parseIndex(bytes, dataStart, fileSize(data.get()), nullptr);
            // Full: the cache starts again rather than grow past its bounds.
            if (indexEnd < size
                && parseIndex(std::span(bytes).subspan(indexEnd), dataStart, fileSize(data.get()), nullptr) > 0)
                rebuild = true;
            // A cut or damaged tail would swallow the records after it.
            if (!rebuild && indexEnd < size && ::ftruncate(index.get(), off_t(indexEnd)) != 0)
                return CACHE_WRITE_ERROR;
        }
    }
    if (rebuild) {
        const QByteArray text = creationText(now());
        QByteArray header;
        header.append(char(text.size()));
        header.append(text);
        // The index is emptied first, so that a failure in between leaves no record pointing into
        // a data file that has been emptied. The header is 21 bytes: the length byte and a 20
        // character time.
        if (::ftruncate(index.get(), 0) != 0 || ::ftruncate(data.get(), 0) != 0
            || !platform::writeAllAt(data.get(), header.constData(), std::size_t(header.size()), 0))
            return CACHE_WRITE_ERROR;
        indexEnd = 0;
    }

    std::uint64_t dataEnd = fileSize(data.get());
    QByteArray records;
    bool failed = false;
    for (const CacheAppend& p : pictures) {
        const auto size = std::uint64_t(p.jpeg.size());
        // Pictures that do not fit the format are left out without counting as a failure. The last
        // test keeps offsets within the index's four bytes.
        if (p.name.isEmpty() || p.name.size() > kMaxNameBytes || p.name.contains('/') || p.name.contains('\0')
            || p.modText.size() > kMaxTextBytes || size == 0 || size > kMaxPictureBytes || dataEnd + size > 0xffffffffu)
            continue;
        // After a failure the batch ends here, but the pictures already written still get their
        // records below.
        if (!platform::writeAllAt(data.get(), p.jpeg.constData(), std::size_t(size), dataEnd)) {
            failed = true;
            truncateTo(data.get(), dataEnd);
            break;
        }
        // Same field order as parseIndex reads. dataEnd is the picture's offset: after a 21 byte
        // header a first picture of 4000 bytes lies at 21 and the next at 4021.
        putLe(records, std::uint64_t(p.name.size()), 2);
        records.append(p.name);
        putLe(records, dataEnd, 4);
        putLe(records, size, 4);
        putLe(records, std::uint64_t(p.modText.size()), 1);
        records.append(p.modText);
        dataEnd += size;
    }
    // The records go in only once their pictures are wholly written.
    if (!records.isEmpty()
        && !platform::writeAllAt(index.get(), records.constData(), std::size_t(records.size()), indexEnd)) {
        // A half written record would end the next parse early, so the index goes back to its old
        // end; the pictures stay in the data file without a record.
        truncateTo(index.get(), indexEnd);
        return CACHE_WRITE_ERROR;
    }
    return failed ? CACHE_WRITE_ERROR : 0;
}

} // namespace mantaro
