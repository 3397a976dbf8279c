// The folder cache files on their own: layout, round trip, renewal, and
// hostile or damaged files (never trusted, never followed, rebuilt).

#include "Src/Mantaro/Browser/ThumbnailCache.h"
#include "Src/Mantaro/Browser/ThumbnailThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace mantaro;

namespace {

// Checks the two cache files, one holding JPEG pictures behind a creation header and one holding
// index records that point into it. Files are made either by TThumbnailCache itself or byte by
// byte through the helpers, then usually read by a fresh cache object, so only what is on disk
// counts. Reading comes first, then a lookup by name and modification text fills a FILE_INFO,
// which loads the picture. Many tests end with another append, to show that the folder becomes
// usable again. This fixed time feeds the injected clock and matches the header bytes below.
const QDateTime kCreated(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
// A data file's header as this build writes it, and where its first picture lies.
const QByteArray kHeader("\x14"
                         "2026-01-02T03:04:05Z");
// One length byte plus the twenty characters of the creation text.
constexpr std::uint32_t kFirst = 21;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole file; the bytes are flushed when f goes out of scope, before the caller opens
// the file again.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Least significant byte first, whatever the machine: le(60000, 2) gives 0x60 0xEA.
QByteArray le(std::uint64_t v, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
    return out;
}

// Builds an index record independently of the writer under test: two bytes of name length, the
// name, four bytes each of offset and size, one byte of text length, the text. Name "a.swf" with
// text "t" takes 2 + 5 + 4 + 4 + 1 + 1 = 17 bytes. Lengths are not checked, so callers can build
// records that make no sense.
QByteArray record(const QByteArray& name, std::uint32_t offset, std::uint32_t size, const QByteArray& mod)
{
    return le(std::uint64_t(name.size()), 2) + name + le(offset, 4) + le(size, 4) + le(std::uint64_t(mod.size()), 1)
           + mod;
}

// A real thumbnail JPEG, different for each seed.
QByteArray picture(int seed)
{
    // Seed 1 gives hue 37 and seed 99 gives 3663 mod 360 = 63. The seed is also drawn as the
    // title, so pictures differ by more than colour.
    thumbs::Look look;
    look.face = QColor::fromHsv((seed * 37) % 360, 200, 200);
    return thumbs::encodeJpeg(thumbs::composeThumbnail({}, false, QString::number(seed), look));
}

// A temporary folder with the paths of both cache files, deleted with the object.
struct CacheFolder {
    QTemporaryDir dir;
    QString data() const { return dir.filePath(QString::fromLatin1(THUMBS_DATA_FILE)); }
    QString index() const { return dir.filePath(QString::fromLatin1(THUMBS_INDEX_FILE)); }
    // Each call makes a new object on the same folder, so nothing held in memory by an earlier one
    // can help a test pass. The clock keeps its own copy of now.
    std::unique_ptr<TThumbnailCache> cache(const QDateTime& now = kCreated) const
    {
        auto c = std::make_unique<TThumbnailCache>(dir.path());
        c->setClock([now] { return now; });
        return c;
    }
};

} // namespace

TEST(ThumbnailCacheFiles, FirstAppendWritesHeaderThenOneRecord)
{
    CacheFolder folder;
    TThumbnailCache cache(folder.dir.path());
    cache.setClock([] { return kCreated; });
    const QByteArray jpeg = picture(1);
    ASSERT_EQ(cache.WriteThumbnailCache("movie.swf", "2026-01-01T00:00:00.000Z", jpeg), 0);

    // The literal is split after \x14 because a hex escape would otherwise swallow the digits of
    // the year.
    EXPECT_EQ(readAll(folder.data()), QByteArray("\x14"
                                                 "2026-01-02T03:04:05Z")
                                          + jpeg);
    // The offset 21 counts from the start of the data file, header included.
    EXPECT_EQ(readAll(folder.index()), record("movie.swf", 21, std::uint32_t(jpeg.size()), "2026-01-01T00:00:00.000Z"));
}

TEST(ThumbnailCacheFiles, RoundTripKeepsEveryPictureAndTheLastRecordWins)
{
    CacheFolder folder;
    TThumbnailCache writer(folder.dir.path());
    std::vector<CacheAppend> batch;
    for (int i = 0; i < 12; ++i)
        batch.push_back({"m" + QByteArray::number(i) + ".swf", "t" + QByteArray::number(i), picture(i)});
    ASSERT_EQ(writer.WriteThumbnailCache(batch), 0);
    // A file drawn again after it changed: a second record of its name.
    const QByteArray newer = picture(99);
    // This record goes behind the twelve others, and the old one for m3.swf stays in the file.
    ASSERT_EQ(writer.WriteThumbnailCache("m3.swf", "t3-new", newer), 0);

    TThumbnailCache reader(folder.dir.path());
    ASSERT_TRUE(reader.ReadThumbnailCache());
    EXPECT_FALSE(reader.wasDamaged());
    // Thirteen records were written, but the two for m3.swf share one entry.
    EXPECT_EQ(reader.index().size(), 12u);
    for (int i = 0; i < 12; ++i) {
        const QByteArray name = "m" + QByteArray::number(i) + ".swf";
        FILE_INFO info;
        if (i == 3) {
            EXPECT_FALSE(reader.FindCachedThumbnail(name, "t3", &info)) << "the old text no longer matches";
            ASSERT_TRUE(reader.FindCachedThumbnail(name, "t3-new", &info));
            // Getting the newer picture proves that the offset and size come from the last record,
            // not just the text.
            EXPECT_EQ(reader.LoadCachedThumbnail(info), newer);
        } else {
            ASSERT_TRUE(reader.FindCachedThumbnail(name, "t" + QByteArray::number(i), &info)) << i;
            EXPECT_EQ(reader.LoadCachedThumbnail(info), batch[std::size_t(i)].jpeg) << i;
        }
    }
    EXPECT_FALSE(reader.FindCachedThumbnail("M0.SWF", "t0")) << "names compare with their letter case";
}

// Renewed when more than sixty days old, and at once when an earlier build
// wrote the files (its creation text has no zone mark): those may hold movie
// thumbnails drawn without their larger pictures. Either way the next append
// starts files of this build.
TEST(ThumbnailCacheFiles, RenewedWhenMoreThanSixtyDaysOldOrWrittenByAnEarlierBuild)
{
    struct Case {
        const char* name;
        QByteArray earlierText; // empty: the files this build writes
        qint64 ageSeconds;
        bool renewed;
    };
    // The same moment without the final Z has 19 characters, so the picture behind that header
    // starts at 20 instead of 21.
    const QByteArray earlier = kCreated.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
    // The limit itself still counts as fresh: 5184000 seconds are kept, 5184001 are not. The last
    // row is only a minute old, so its missing zone mark alone must cause the renewal.
    const Case cases[] = {
        {"59 days", {}, 59LL * 86400, false},
        {"exactly 60 days", {}, 60LL * 86400, false},
        {"60 days and 1 s", {}, 60LL * 86400 + 1, true},
        {"61 days", {}, 61LL * 86400, true},
        {"an earlier build's, a minute old", earlier, 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CacheFolder folder;
        const QByteArray jpeg = picture(1);
        if (c.earlierText.isEmpty()) {
            ASSERT_EQ(folder.cache(kCreated)->WriteThumbnailCache("a.swf", "t", jpeg), 0);
        } else {
            // Written by hand, because the current writer would put its own form of the creation
            // text into the header.
            writeAll(folder.data(), char(c.earlierText.size()) + c.earlierText + jpeg);
            writeAll(folder.index(),
                record("a.swf", std::uint32_t(1 + c.earlierText.size()), std::uint32_t(jpeg.size()), "t"));
        }
        const QDateTime now = kCreated.addSecs(c.ageSeconds);
        auto later = folder.cache(now);
        // A renewal reports false, as there is nothing left to read, and both files are gone
        // before any append.
        EXPECT_EQ(later->ReadThumbnailCache(), !c.renewed);
        EXPECT_EQ(later->wasRenewed(), c.renewed);
        EXPECT_EQ(QFile::exists(folder.data()), !c.renewed);
        EXPECT_EQ(QFile::exists(folder.index()), !c.renewed);
        // The object that did the renewal also writes, which shows that it kept no offsets from
        // the deleted files.
        ASSERT_EQ(later->WriteThumbnailCache("b.swf", "t", jpeg), 0);
        auto again = folder.cache(now);
        ASSERT_TRUE(again->ReadThumbnailCache()) << "the files are this build's now";
        // The old entry survives next to the new one only where nothing was renewed.
        EXPECT_EQ(again->FindCachedThumbnail("a.swf", "t"), !c.renewed);
        EXPECT_TRUE(again->FindCachedThumbnail("b.swf", "t"));
    }
}

TEST(ThumbnailCacheFiles, UnreadableCreationTextNeverRenews)
{
    CacheFolder folder;
    const QByteArray jpeg = picture(1);
    // The header is well formed, a length of 5 and five characters, but holds no date. The picture
    // therefore starts at 6.
    writeAll(folder.data(), QByteArray("\x05"
                                       "hello")
                                + jpeg);
    writeAll(folder.index(), record("a.swf", 6, std::uint32_t(jpeg.size()), "t"));
    // Five years is far past the sixty days, so a date taken from this header by mistake would
    // show as a renewal.
    auto cache = folder.cache(kCreated.addYears(5));
    ASSERT_TRUE(cache->ReadThumbnailCache());
    FILE_INFO info;
    ASSERT_TRUE(cache->FindCachedThumbnail("a.swf", "t", &info));
    EXPECT_EQ(cache->LoadCachedThumbnail(info), jpeg);
}

// Index records as a hostile folder may hold them. Every row keeps the good
// record before the damage and never reads a picture from outside the data.
TEST(ThumbnailCacheFiles, HostileIndexRecordsAreMissesAndEndTheReading)
{
    const QByteArray jpeg = picture(7);
    const auto size = std::uint32_t(jpeg.size());
    const QByteArray good = record("good.swf", kFirst, size, "t");
    struct Case {
        const char* name;
        QByteArray tail;
        bool damaged; // the reading stopped at the tail
    };
    // Two kinds of damage are told apart. Where the record itself cannot be accepted, as with a
    // cut, a bad length or a slash in the name, reading stops and damage is reported. Where the
    // record is well formed but its range cannot be a picture, it is dropped without that report.
    // The cut row keeps 9 bytes, just the length field and the name; the row with size + 1 is a
    // single byte too long.
    const Case cases[] = {
        {"cut record", record("cut.swf", kFirst, size, "t").left(9), true},
        {"name length 60000", le(60000, 2) + QByteArray(300, 'x'), true},
        {"name length 0", le(0, 2) + QByteArray(20, 'x'), true},
        {"text length 200", le(5, 2) + "x.swf" + le(kFirst, 4) + le(size, 4) + le(200, 1) + QByteArray(200, 't'), true},
        {"name with a slash", record("../x.swf", kFirst, size, "t"), true},
        {"offset beyond the data", record("far.swf", 1u << 30, size, "t"), false},
        {"offset inside the header", record("hdr.swf", 3, size, "t"), false},
        {"size 0", record("zero.swf", kFirst, 0, "t"), false},
        {"size 50 MB", record("huge.swf", kFirst, 50u << 20, "t"), false},
        {"size past the end", record("long.swf", kFirst, size + 1, "t"), false},
        {"garbage", QByteArray(64, '\xff'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CacheFolder folder;
        writeAll(folder.data(), kHeader + jpeg);
        // The good record stands first, so it must survive whatever follows it.
        writeAll(folder.index(), good + c.tail);
        auto cache = folder.cache();
        ASSERT_TRUE(cache->ReadThumbnailCache());
        EXPECT_EQ(cache->wasDamaged(), c.damaged);
        // Records with an impossible range do not enter the index at all, so they cannot be found
        // and loaded later.
        EXPECT_EQ(cache->index().size(), 1u);
        FILE_INFO info;
        ASSERT_TRUE(cache->FindCachedThumbnail("good.swf", "t", &info));
        EXPECT_EQ(cache->LoadCachedThumbnail(info), jpeg);

        // The next append cuts a damaged tail off, so its record is read.
        ASSERT_EQ(cache->WriteThumbnailCache("new.swf", "n", jpeg), 0);
        // A fresh reader shows that the repair reached the disk and is not just known to the
        // object that made it.
        auto again = folder.cache();
        ASSERT_TRUE(again->ReadThumbnailCache());
        EXPECT_FALSE(again->wasDamaged());
        EXPECT_TRUE(again->FindCachedThumbnail("new.swf", "n"));
        EXPECT_TRUE(again->FindCachedThumbnail("good.swf", "t"));
    }
}

TEST(ThumbnailCacheFiles, DamagedFilesAreIgnoredAndRebuiltByTheNextAppend)
{
    const QByteArray jpeg = picture(3);
    struct Case {
        const char* name;
        std::function<void(const CacheFolder&)> damage;
    };
    // Cutting at 40 bytes leaves the 21 of the header and 19 of the picture. The header row claims
    // 200 characters (0xC8) but has five. The last two rows remove one file of the pair, since
    // neither is of use alone.
    const Case cases[] = {
        {"data cut in the middle of a picture",
            [](const CacheFolder& f) { ASSERT_EQ(::truncate(QFile::encodeName(f.data()).constData(), 40), 0); }},
        {"data header length 200", [](const CacheFolder& f) { writeAll(f.data(), QByteArray(1, '\xc8') + "short"); }},
        {"empty data file", [](const CacheFolder& f) { writeAll(f.data(), {}); }},
        {"garbage data file", [](const CacheFolder& f) { writeAll(f.data(), QByteArray(5000, '\x5a')); }},
        {"garbage index file", [](const CacheFolder& f) { writeAll(f.index(), QByteArray(5000, '\x5a')); }},
        {"index without data", [](const CacheFolder& f) { QFile::remove(f.data()); }},
        {"data without index", [](const CacheFolder& f) { QFile::remove(f.index()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CacheFolder folder;
        ASSERT_EQ(folder.cache()->WriteThumbnailCache("a.swf", "t", jpeg), 0);
        c.damage(folder);

        auto cache = folder.cache();
        // The result is left open, because some kinds of damage only come to light when the
        // picture is loaded.
        cache->ReadThumbnailCache();
        FILE_INFO info;
        const bool listed = cache->FindCachedThumbnail("a.swf", "t", &info);
        // Either the entry is missing or loading it gives nothing; info is read only when the
        // lookup has filled it.
        EXPECT_TRUE(!listed || cache->LoadCachedThumbnail(info).isEmpty()) << "a damaged picture is never handed out";

        // The same name and text are stored again, so the new record has to win over any damaged
        // one still listed.
        ASSERT_EQ(cache->WriteThumbnailCache("a.swf", "t", jpeg), 0);
        auto rebuilt = folder.cache();
        ASSERT_TRUE(rebuilt->ReadThumbnailCache());
        ASSERT_TRUE(rebuilt->FindCachedThumbnail("a.swf", "t", &info));
        EXPECT_EQ(rebuilt->LoadCachedThumbnail(info), jpeg);
    }
}

TEST(ThumbnailCacheFiles, LinksPlantedAsCacheFilesAreNotFollowed)
{
    // Both kinds of link are needed: a symbolic link can be recognised by its type, but a hard
    // link looks like an ordinary file apart from its link count.
    for (const bool hardLink : {false, true}) {
        for (const bool linkData : {true, false}) {
            SCOPED_TRACE(
                std::string(hardLink ? "hard link: " : "symbolic link: ") + (linkData ? "data file" : "index file"));
            CacheFolder folder;
            QTemporaryDir elsewhere;
            const QString victim = elsewhere.filePath(QStringLiteral("victim"));
            const QByteArray victimBytes = "precious bytes";
            writeAll(victim, victimBytes);
            // When the index is the link, a proper data file must exist, or the cache could give
            // up before it ever reaches the link.
            if (!linkData)
                writeAll(folder.data(), kHeader);
            const QByteArray planted = QFile::encodeName(linkData ? folder.data() : folder.index());
            const QByteArray target = QFile::encodeName(victim);
            ASSERT_EQ(hardLink ? ::link(target.constData(), planted.constData())
                               : ::symlink(target.constData(), planted.constData()),
                0);

            auto cache = folder.cache();
            EXPECT_FALSE(cache->ReadThumbnailCache());
            EXPECT_EQ(cache->WriteThumbnailCache("a.swf", "t", picture(1)), CACHE_WRITE_ERROR);
            EXPECT_EQ(readAll(victim), victimBytes);
            struct stat st {};
            // lstat looks at the link itself, where stat would report on the file it points to.
            ASSERT_EQ(::lstat(planted.constData(), &st), 0);
            // The planted name must also be left in place: a count of 2 means that it still shares
            // the victim's file, as replacing it would have lowered the count to 1.
            EXPECT_TRUE(hardLink ? st.st_nlink == 2 : S_ISLNK(st.st_mode));
        }
    }
}

TEST(ThumbnailCacheFiles, OvergrownFilesAreIgnoredAndStartedAnewByTheNextAppend)
{
    const QByteArray jpeg = picture(5);
    const QByteArray& header = kHeader;
    const auto size = std::uint32_t(jpeg.size());
    struct Case {
        const char* name;
        std::function<void(const CacheFolder&)> grow;
    };
    const Case cases[] = {
        {"index past its byte bound",
            [&](const CacheFolder& f) {
                // A valid record comes before the padding, so the file is past the bound by that
                // record's length and begins plausibly.
                writeAll(f.index(),
                    record("a.swf", kFirst, size, "t") + QByteArray(qsizetype(TThumbnailCache::kMaxIndexBytes), '\0'));
            }},
        {"index past its record bound",
            [&](const CacheFolder& f) {
                // One real record plus kMaxIndexRecords small ones makes exactly one too many.
                QByteArray many = record("a.swf", kFirst, size, "t");
                // An empty text keeps the record at 2 + 1 + 4 + 4 + 1 = 12 bytes.
                const QByteArray tiny = record("b", kFirst, size, "");
                for (std::size_t i = 0; i < TThumbnailCache::kMaxIndexRecords; ++i)
                    many += tiny;
                writeAll(f.index(), many);
            }},
        {"data past its bound",
            [&](const CacheFolder& f) {
                writeAll(f.index(), record("a.swf", kFirst, size, "t"));
                // Here truncate makes the file longer: the added part reads as zeros, without the
                // test writing all those bytes.
                ASSERT_EQ(
                    ::truncate(QFile::encodeName(f.data()).constData(), off_t(TThumbnailCache::kMaxDataBytes + 1)), 0);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CacheFolder folder;
        writeAll(folder.data(), header + jpeg);
        c.grow(folder);
        auto cache = folder.cache();
        // Refusing the files and reading up to the bound are both accepted, but the second must
        // report damage.
        if (cache->ReadThumbnailCache()) {
            EXPECT_TRUE(cache->wasDamaged());
            // The small records all carry the name "b", so at most that entry and a.swf can be
            // listed.
            EXPECT_LE(cache->index().size(), 2u);
        }
        ASSERT_EQ(cache->WriteThumbnailCache("new.swf", "n", jpeg), 0);
        // One record for new.swf takes 19 bytes, so a size under 1000 shows that the overgrown
        // content is gone and was not merely appended to.
        EXPECT_LT(QFileInfo(folder.index()).size(), 1000) << "started anew";
        EXPECT_LT(QFileInfo(folder.data()).size(), 1000 + jpeg.size());
        auto again = folder.cache();
        ASSERT_TRUE(again->ReadThumbnailCache());
        EXPECT_TRUE(again->FindCachedThumbnail("new.swf", "n"));
    }
}

TEST(ThumbnailCacheFiles, AppendThatCannotOpenItsFilesReports1002AndChangesNothing)
{
    CacheFolder folder;
    // A folder in the place of the data file cannot be opened for writing,
    // whoever runs the test.
    ASSERT_TRUE(QDir(folder.dir.path()).mkdir(QString::fromLatin1(THUMBS_DATA_FILE)));
    EXPECT_EQ(folder.cache()->WriteThumbnailCache("a.swf", "t", picture(1)), CACHE_WRITE_ERROR);
    // An index record without its picture would point at nothing, so a failed data file must keep
    // the index from being created.
    EXPECT_FALSE(QFile::exists(folder.index()));
}

TEST(ThumbnailCacheFiles, AppendInAReadOnlyFolderReports1002)
{
    // Root passes the permission check, so the append would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: a read-only folder is still writable";
    CacheFolder readOnly;
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly.dir.path()).constData(), 0555), 0);
    // EXPECT lets the test go on after a failure, so the folder always gets its write permission
    // back before QTemporaryDir cleans up.
    EXPECT_EQ(readOnly.cache()->WriteThumbnailCache("a.swf", "t", picture(1)), CACHE_WRITE_ERROR);
    ::chmod(QFile::encodeName(readOnly.dir.path()).constData(), 0755);
}

TEST(ThumbnailCacheFiles, OverlongFieldsAreNotAppended)
{
    CacheFolder folder;
    const QByteArray jpeg = picture(1);
    // The first three entries each break one rule: a name of 256 bytes, a text of 32 where a real
    // one has 24, and an empty picture. The valid entry comes last to show that the batch goes on
    // past them.
    const std::vector<CacheAppend> batch = {
        {QByteArray(256, 'n'), "t", jpeg},
        {"a.swf", QByteArray(32, 't'), jpeg},
        {"b.swf", "t", QByteArray()},
        {"c.swf", "t", jpeg},
    };
    // Skipped entries do not count as an error, so a caller cannot tell from the result that
    // something was left out.
    ASSERT_EQ(folder.cache()->WriteThumbnailCache(batch), 0);
    auto cache = folder.cache();
    ASSERT_TRUE(cache->ReadThumbnailCache());
    EXPECT_FALSE(cache->wasDamaged());
    ASSERT_EQ(cache->index().size(), 1u);
    EXPECT_TRUE(cache->FindCachedThumbnail("c.swf", "t"));
}

TEST(ThumbnailCacheFiles, CacheFileNamesAndModificationTexts)
{
    EXPECT_TRUE(isThumbnailCacheFile(QStringLiteral("mzr_thumbs_data.bin")));
    EXPECT_TRUE(isThumbnailCacheFile(QStringLiteral("mzr_thumbs_index.bin")));
    // The whole name has to match, so a copy with a further ending is treated as an ordinary file.
    EXPECT_FALSE(isThumbnailCacheFile(QStringLiteral("mzr_thumbs_data.bin.bak")));
    EXPECT_FALSE(isThumbnailCacheFile(QStringLiteral("movie.swf")));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.swf"));
    writeAll(path, "x");
    QFile f(path);
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7, 89), QTimeZone::utc());
    // Qt sets file times only through an open file, which is why it is opened here without writing
    // anything.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    f.close();
    // Milliseconds are padded to three digits, 89 becoming 089, which keeps the text at a fixed
    // length.
    EXPECT_EQ(modificationText(path), QByteArray("2026-03-04T05:06:07.089Z"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when.addMSecs(1), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(modificationText(path), QByteArray("2026-03-04T05:06:07.090Z")) << "an edit in the same second shows";
    // A file that does not exist gives an empty text instead of an invented time.
    EXPECT_TRUE(modificationText(dir.filePath(QStringLiteral("missing"))).isEmpty());
}
