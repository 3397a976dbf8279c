#pragma once
// The thumbnail cache of one folder: two files in the folder itself,
// "mzr_thumbs_data.bin" ([N:u8][creation text][JPEG][JPEG]...) and
// "mzr_thumbs_index.bin" (records [L:u16][name][offset:u32][size:u32]
// [M:u8][modification text], no header). Little-endian and append-only; the
// last record of a name is the one that counts, and a cached picture holds
// while the file's modification text is unchanged. Both files are deleted
// when a read finds them more than 60 days old, and made anew by the next
// append.
//
// The files lie in folders anyone may have written, so they are hostile
// input: every length is checked against its limit and against the bytes
// really there before anything is read, a damaged file is ignored (and
// rebuilt by the next append), and a link planted under either name is never
// followed. An append writes the JPEG first and its index record afterwards
// in one write, cutting back whatever a failed write left, and cuts a damaged
// index tail off before appending, so a later read never takes a
// half-written record for good.
//
// One owner, one thread (the thumbnail manager in the user-interface thread);
// only load() runs elsewhere.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string_view>
#include <vector>

namespace mantaro {

inline constexpr std::string_view THUMBS_DATA_FILE = "mzr_thumbs_data.bin";
inline constexpr std::string_view THUMBS_INDEX_FILE = "mzr_thumbs_index.bin";
// The error an append reports when either file cannot be opened or written.
inline constexpr int CACHE_WRITE_ERROR = 1002;

// True for the two cache file names, which the file list does not show.
bool isThumbnailCacheFile(const QString& fileName);

// A file's last-modification time as the cache compares it: UTC with
// milliseconds ("2026-12-14T05:35:31.123Z", 24 bytes), so that an edit
// within the same minute still makes a new picture. Empty when unreadable.
QByteArray modificationText(const QString& path);

struct FILE_INFO {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    QByteArray modText;
};

// File name (bytes as on disk, compared case-sensitively) -> its last record.
using CACHE_MAP = std::map<QByteArray, FILE_INFO>;

// One picture to append.
struct CacheAppend {
    QByteArray name;    // file name without folder
    QByteArray modText; // modificationText() of the file when it was drawn
    QByteArray jpeg;
};

class TThumbnailCache {
public:
    static constexpr int kMaxNameBytes = 255;
    static constexpr int kMaxTextBytes = 31;
    static constexpr std::uint32_t kMaxPictureBytes = 256 * 1024;
    // Bounds on what a folder's cache may hold, so that a planted or
    // overgrown file cannot stall the list or fill the memory: past them the
    // cache is ignored by a read and started anew by the next append.
    static constexpr std::uint64_t kMaxIndexBytes = std::uint64_t(4) << 20;
    static constexpr std::size_t kMaxIndexRecords = 50000;
    static constexpr std::uint64_t kMaxDataBytes = std::uint64_t(256) << 20;
    static constexpr int kRenewAfterDays = 60;

    explicit TThumbnailCache(QString folder = {});
    ~TThumbnailCache();
    TThumbnailCache(const TThumbnailCache&) = delete;
    TThumbnailCache& operator=(const TThumbnailCache&) = delete;

    // Closes what is open and forgets the loaded index.
    void setFolder(const QString& folder);
    const QString& folder() const { return m_folder; }
    // The clock of the renewal check and of new creation texts (tests).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    // Loads the index and keeps the data file open for LoadCachedThumbnail
    // until CloseCacheStream. False when there is no usable cache: no index
    // file, a damaged data file, or files renewed for their age (then both
    // are gone). A damaged index tail ends the reading; the records before
    // it are kept.
    bool ReadThumbnailCache();

    // ReadThumbnailCache in two halves, so that the reading (which may take
    // a while on a slow disk) runs on a worker thread: load() touches nothing
    // of a cache object, adopt() takes its result over (a result never
    // adopted closes its data file when dropped).
    struct Loaded {
        CACHE_MAP index;
        int dataFd = -1;
        bool renewed = false;
        bool damaged = false;
        Loaded() = default;
        Loaded(Loaded&& other) noexcept;
        Loaded& operator=(Loaded&& other) noexcept;
        Loaded(const Loaded&) = delete;
        Loaded& operator=(const Loaded&) = delete;
        ~Loaded();
    };
    static Loaded load(const QString& folder, const QDateTime& now);
    void adopt(Loaded&& loaded);
    // The clock's time, taken on the owner's thread for load().
    QDateTime clockNow() const { return now(); }
    bool isLoaded() const { return m_dataFd >= 0; }
    bool wasRenewed() const { return m_renewed; }
    // The last read met a damaged or hostile file (or part of one).
    bool wasDamaged() const { return m_damaged; }
    const CACHE_MAP& index() const { return m_index; }

    // The record of `name` when its modification text equals `modText`.
    bool FindCachedThumbnail(const QByteArray& name, const QByteArray& modText, FILE_INFO* out = nullptr) const;
    // The record's JPEG bytes, or empty when they cannot be read or are no
    // complete JPEG (start and end markers).
    QByteArray LoadCachedThumbnail(const FILE_INFO& info) const;
    void CloseCacheStream();

    // Appends the pictures (skipping any whose fields exceed the format's
    // limits). 0, or CACHE_WRITE_ERROR when the files cannot be opened,
    // locked or written; the files then hold what they held before.
    int WriteThumbnailCache(const std::vector<CacheAppend>& pictures);
    int WriteThumbnailCache(const QByteArray& name, const QByteArray& modText, const QByteArray& jpeg);

    // The creation text written into a new data file, and its reading back.
    static QByteArray creationText(const QDateTime& when);
    static QDateTime parseCreationText(const QByteArray& text);
    // True for the creation text earlier builds wrote, whose files are renewed.
    static bool isEarlierBuildsText(const QByteArray& text);

    // Reads index records from `bytes` into `out`: records whose picture
    // does not lie wholly inside [dataStart, dataSize) or is too large make
    // their name a miss. Answers the length of the well-formed records; a
    // damaged or cut record ends the reading there, and so does the
    // kMaxIndexRecords-th record.
    static std::size_t parseIndex(
        std::span<const std::uint8_t> bytes, std::uint64_t dataStart, std::uint64_t dataSize, CACHE_MAP* out);

private:
    QDateTime now() const;
    int openFolder() const;

    QString m_folder;
    std::function<QDateTime()> m_now;
    int m_dataFd = -1;
    CACHE_MAP m_index;
    bool m_renewed = false;
    bool m_damaged = false;
};

} // namespace mantaro
