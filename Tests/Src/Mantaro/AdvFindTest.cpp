// The advanced find: a table of criteria against the names found in a
// generated tree (with a directory link loop and a FIFO, both of which must
// end the walk normally), the size texts, the status line, abort, and the
// network-location refusal.
#include "Tools/Fixtures/SwfBuilder.h" // before Qt: its writer has a function named emit

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "Engine/Constants.h"
#include "Src/Mantaro/Dialogs/AdvFind.h"
#include "Tests/Support/ScriptedDialogs.h"

using namespace mantaro;

namespace {

using Names = std::set<std::string>;

// ASSERT macros return from the function they stand in, which must be void. A failure here ends
// this helper while SetUp carries on with the next file.
void writeFile(const QString& path, const QByteArray& bytes, const QDateTime& modified)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.flush(); // a later flush would set the time anew
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Builds a one-frame movie with just the header values the criteria look at. QByteArray copies the
// bytes it is given, so the vector may go when the function returns.
QByteArray movie(std::uint8_t version, double fps, bool compressed)
{
    swf::SwfBuilder builder(version);
    builder.frameRate(fps).compressed(compressed);
    builder.showFrame();
    const std::vector<std::uint8_t> bytes = builder.bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

class AdvFindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QDir root(m_dir.path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("sub")));
        // Every file but v5.swf gets this time. That one is older by date and earlier by hour, so
        // a date limit and a time-of-day limit each pick it alone.
        const QDateTime afternoon(QDate(2020, 6, 1), QTime(15, 0, 0));
        writeFile(root.filePath("v5.swf"), movie(5, 10, false), QDateTime(QDate(2001, 1, 1), QTime(3, 0, 0)));
        writeFile(root.filePath("v6.swf"), movie(6, 12, false), afternoon);
        writeFile(root.filePath("v6c.swf"), movie(6, 12, true), afternoon);
        writeFile(root.filePath("sub/deep.swf"), movie(6, 10, false), afternoon);
        // A projector: a player stub, the movie, the trailer.
        QByteArray projector("MZ");
        // Two letters and 4094 zeros make a 4096-byte stub, which also makes proj.swf the one file
        // of 1024 bytes or more.
        projector += QByteArray(4094, '\0');
        const QByteArray inner = movie(6, 12, false);
        projector += inner;
        // The length covers the movie alone, without stub or trailer. Both numbers are copied as
        // they lie in memory, so the byte order is the host's: 56 34 12 FA for the first on a
        // little-endian machine.
        const quint32 magic = 0xFA123456u, length = quint32(inner.size());
        projector.append(reinterpret_cast<const char*>(&magic), 4).append(reinterpret_cast<const char*>(&length), 4);
        writeFile(root.filePath("proj.swf"), projector, afternoon);
        // The g after \x06 is no hex digit, so the escape ends there and the count is 3 + 1 + 7 =
        // 11. The file starts like a movie but goes on as nonsense, so it meets the mask and fails
        // the movie criteria.
        writeFile(root.filePath("damaged.swf"), QByteArray("FWS\x06garbage", 11), afternoon);
        writeFile(root.filePath(".hidden.swf"), movie(6, 12, false), afternoon);
        writeFile(root.filePath("a.fla"), QByteArray("authoring"), afternoon);
        writeFile(root.filePath("notes.txt"), QByteArray("Some text\nHello World\n"), afternoon);
        // A link back up (a loop if followed) and a FIFO named like a movie.
        ASSERT_EQ(::symlink("..", root.filePath("sub/loop").toLocal8Bit().constData()), 0);
        // An ordinary open of a FIFO for reading waits until someone writes, so a walk that opened
        // this one would hang instead of failing.
        ASSERT_EQ(::mkfifo(root.filePath("pipe.swf").toLocal8Bit().constData(), 0600), 0);
    }

    // Starting options for one search. The movie page counts as shown, otherwise the version,
    // frame rate and compression settings would be ignored.
    advfind::FindOptions base() const
    {
        advfind::FindOptions o;
        o.location = m_dir.path();
        o.flash.pageShown = true;
        return o;
    }

    // The set drops order and repeats, which suits comparing against expected names; a caller that
    // needs folders or times passes rows and gets the full records in the order found.
    static Names run(const advfind::FindOptions& options, std::vector<advfind::FoundFile>* rows = nullptr)
    {
        Names names;
        advfind::SearchHooks hooks;
        hooks.found = [&](const advfind::FoundFile& f) {
            names.insert(f.name.toStdString());
            if (rows)
                rows->push_back(f);
        };
        // The names are returned right after this call, so the search must have reported its last
        // file by the time it returns. The hook refers to local variables, which also rules out a
        // later report.
        advfind::RunSearch(options, hooks);
        return names;
    }

    QTemporaryDir m_dir;
};

TEST_F(AdvFindTest, CriteriaSelectTheExpectedFiles)
{
    using advfind::Compare;
    struct Case {
        const char* name;
        // Edits a fresh copy of base(), so a case states just what differs and leaves nothing
        // behind for the next.
        std::function<void(advfind::FindOptions&)> set;
        Names expected;
    };
    // Seven names, though eight entries end in .swf: pipe.swf is missing because it is no regular
    // file.
    const Names allMovies{"v5.swf", "v6.swf", "v6c.swf", "deep.swf", "proj.swf", "damaged.swf", ".hidden.swf"};
    const std::vector<Case> cases = {
        {"the mask alone (no FIFO, no link followed)", [](auto&) {}, allMovies},
        {"the mask ignores letter case", [](auto& o) { o.mask = "*.SWF"; }, allMovies},
        {"the movie page hidden ignores its criteria",
            [](auto& o) {
                o.mask = "*.fla";
                o.flash.pageShown = false;
                // The criterion is switched on although a.fla holds no movie, so the file is found
                // just because the hidden page takes it out of play.
                o.flash.version = {true, Compare::More, 5};
            },
            {"a.fla"}},
        {"version higher than 5",
            [](auto& o) {
                // Higher means strictly higher, so v5.swf drops out. So does proj.swf, although
                // the movie inside it is version 6: a file that begins with a player stub does not
                // meet the movie criteria.
                o.flash.version = {true, Compare::More, 5};
            },
            {"v6.swf", "v6c.swf", "deep.swf", ".hidden.swf"}},
        {"version equal to 5",
            [](auto& o) {
                o.flash.version = {true, Compare::Equal, 5};
            },
            {"v5.swf"}},
        {"frame rate less than 12",
            [](auto& o) {
                o.flash.frameRate = {true, Compare::Less, 12};
            },
            {"v5.swf", "deep.swf"}},
        {"compressed only", [](auto& o) { o.flash.compressionOn = true; }, {"v6c.swf"}},
        {"normal only",
            [](auto& o) {
                o.flash.compressionOn = true;
                o.flash.compressedOnly = false;
            },
            {"v5.swf", "v6.swf", "deep.swf", ".hidden.swf"}},
        {"no subfolders", [](auto& o) { o.subfolders = false; },
            {"v5.swf", "v6.swf", "v6c.swf", "proj.swf", "damaged.swf", ".hidden.swf"}},
        {"hidden files left out", [](auto& o) { o.attributes &= ~unsigned(advfind::Hidden); },
            {"v5.swf", "v6.swf", "v6c.swf", "deep.swf", "proj.swf", "damaged.swf"}},
        {"exactly hidden",
            [](auto& o) {
                o.attributes = advfind::Hidden;
                // With exact matching the attribute set must be met as it stands, so files without
                // the hidden mark fall out; the case before this one used the set to leave hidden
                // files out.
                o.exactAttributes = true;
            },
            {".hidden.swf"}},
        {"containing text, any case",
            [](auto& o) {
                o.mask = "*";
                o.containing = "hello world";
            },
            {"notes.txt"}},
        {"containing text, exact case",
            [](auto& o) {
                o.mask = "*";
                o.containing = "hello world";
                o.ignoreCase = false;
            },
            {}},
        {"modified before a date",
            [](auto& o) {
                o.dateKind = advfind::DateKind::Modified;
                o.before.date = QDate(2002, 1, 1);
            },
            {"v5.swf"}},
        {"modified before a time of day, any date",
            [](auto& o) {
                o.dateKind = advfind::DateKind::Modified;
                // With no date set, the hour is compared by itself: 03:00 is before noon, while
                // 15:00 is not, whatever the day.
                o.before.time = QTime(12, 0, 0);
            },
            {"v5.swf"}},
        {"modified after a moment",
            [](auto& o) {
                o.dateKind = advfind::DateKind::Modified;
                o.after.date = QDate(2020, 6, 1);
                // v6.swf and v6c.swf carry exactly this moment, so the lower limit includes it.
                // v5.swf meets the mask below as well and fails on its 2001 date.
                o.after.time = QTime(15, 0, 0);
                o.mask = "v*.swf";
            },
            {"v6.swf", "v6c.swf"}},
        {"at least 1 KB", [](auto& o) { o.minSize = 1024; }, {"proj.swf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        advfind::FindOptions options = base();
        c.set(options);
        EXPECT_EQ(run(options), c.expected);
    }
}

TEST_F(AdvFindTest, RowsNameTheirFolderWithoutATrailingSeparator)
{
    std::vector<advfind::FoundFile> rows;
    advfind::FindOptions options = base();
    // The location ends in a slash on purpose; joined carelessly, it would give a folder with two
    // slashes or one at its end.
    options.location = m_dir.path() + QStringLiteral("/");
    run(options, &rows);
    const auto deep = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.name == "deep.swf"; });
    ASSERT_NE(deep, rows.end());
    EXPECT_EQ(deep->folder, m_dir.path() + QStringLiteral("/sub"));
    const auto top = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.name == "v6.swf"; });
    ASSERT_NE(top, rows.end());
    EXPECT_EQ(top->folder, m_dir.path());
    EXPECT_EQ(top->modified, QDateTime(QDate(2020, 6, 1), QTime(15, 0, 0)));
}

TEST(AdvFindText, SizesAndRefusedOptions)
{
    // Sizes round up to whole kilobytes, so 1025 bytes give 2KB and one byte gives 1KB, while zero
    // stays 0KB. There is no step to a larger unit: 1048576 is 1024KB.
    for (const auto& [size, text] : std::vector<std::pair<std::uint64_t, const char*>>{
             {0, "0KB"}, {1, "1KB"}, {1024, "1KB"}, {1025, "2KB"}, {1048576, "1024KB"}})
        EXPECT_EQ(advfind::SizeText(size), QString::fromLatin1(text));

    advfind::FindOptions o;
    o.location = QStringLiteral("/tmp/*");
    EXPECT_FALSE(advfind::ValidateOptions(o).isEmpty());
    o.location = QStringLiteral("/no/such/folder/here");
    EXPECT_FALSE(advfind::ValidateOptions(o).isEmpty());
    // A folder that exists, so that the refusal comes from the separator in the mask.
    o.location = QDir::tempPath();
    o.mask = QStringLiteral("a/b.swf");
    EXPECT_FALSE(advfind::ValidateOptions(o).isEmpty());

    for (const char* network : {"\\\\server\\share", "//server/share", "smb://host/share"})
        EXPECT_TRUE(IsNetworkLocation(QString::fromLatin1(network))) << network;
    EXPECT_FALSE(IsNetworkLocation(QStringLiteral("/home/user/movies")));
}

TEST_F(AdvFindTest, TheWindowSearchesReportsAndAborts)
{
    // Declared before the form, so it outlives it: locals are destroyed in reverse order.
    testsupport::ScriptedDialogs dialogs;
    TfrmAdvFind form;
    QString shownFolder, shownName;
    form.ShowFor({[this] { return m_dir.path(); },
        [&](const QString& folder, const QString& name) {
            shownFolder = folder;
            shownName = name;
        }});
    EXPECT_EQ(form.Location()->text(), m_dir.path());
    // Opened again on another folder while still open: it looks there.
    const QString other = m_dir.path() + QStringLiteral("/elsewhere");
    form.ShowFor({[&] { return other; }, {}});
    EXPECT_EQ(form.Location()->text(), other);
    // The call before passed no second callback, so both are given again; View needs it further
    // down.
    form.ShowFor({[this] { return m_dir.path(); },
        [&](const QString& folder, const QString& name) {
            shownFolder = folder;
            shownName = name;
        }});

    // The movie page follows the mask.
    form.Filename()->setEditText(QStringLiteral("*.fla"));
    EXPECT_FALSE(form.flashPageShown());
    form.Filename()->setEditText(QStringLiteral("*.SWF"));
    EXPECT_TRUE(form.flashPageShown());

    form.FramerateCriterion().check->setChecked(true);
    form.FramerateCriterion().op->setCurrentIndex(0); // less than
    form.FramerateCriterion().value->setValue(12);
    form.FindButtonClick();
    EXPECT_TRUE(form.Searching());
    EXPECT_EQ(form.StopButton()->text(), QStringLiteral("Stop"));
    // The search is still going when the click returns. Waiting here lets it finish and hand over
    // its rows before the list and the status are read.
    form.Search().waitForDone();
    EXPECT_FALSE(form.Searching());
    // A frame rate below 12 leaves v5.swf and deep.swf; the two folders are the top one and sub,
    // with the link not counted.
    EXPECT_EQ(form.FoundFiles()->topLevelItemCount(), 2);
    EXPECT_TRUE(form.statusText().startsWith(QStringLiteral("2 files found in 2 folders (")));
    EXPECT_TRUE(form.ViewButton()->isEnabled());

    // Sorted by name, the first row is deep.swf; View shows it in the main window.
    form.FoundFiles()->sortItems(0, Qt::AscendingOrder);
    form.FoundFiles()->setCurrentItem(form.FoundFiles()->topLevelItem(0));
    form.ViewButtonClick();
    EXPECT_EQ(shownName, QStringLiteral("deep.swf"));
    EXPECT_EQ(shownFolder, m_dir.path() + QStringLiteral("/sub"));
    EXPECT_EQ(form.FoundFiles()->topLevelItem(0)->text(2), QStringLiteral("1KB"));

    // Stopped at once: the line says so.
    form.FindButtonClick();
    form.StopButtonClick();
    form.Search().waitForDone();
    EXPECT_TRUE(form.statusText().startsWith(QStringLiteral("Search aborted - "))) << form.statusText().toStdString();
    EXPECT_EQ(form.StopButton()->text(), QStringLiteral("&Cancel"));

    // A network place starts nothing.
    dialogs.expectMessage(platform::MessageResult::OK, {}, "Please map the network resource to a drive first!");
    // The message can come up during the click, so it is announced beforehand.
    form.Location()->setText(QStringLiteral("\\\\server\\share"));
    form.FindButtonClick();
    EXPECT_FALSE(form.Searching());
}

} // namespace
