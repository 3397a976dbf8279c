// What the file list shows for each kind of item: size, type and facts
// texts, attribute words, display classes and their colours.

#include "Tests/Src/Mantaro/FileListTestFixtures.h" // first: see its note on the builder
#include "Tests/Support/MovieBytes.h"
#include "Src/Mantaro/Browser/FileListModel.h"
#include "Src/Mantaro/Model/ShellListHelpers.h"

#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

using namespace mantaro;

using namespace filelisttest;
using namespace shelllist;

// Checks the file list's wording and colours at two levels. The first tests feed tables of inputs
// to free functions such as sizeText, typeText, classFromName and classColours and compare the
// results. The later ones write files into a MovieFolder, point a FileListModel at it and read the
// cells and roles back, so they show the same texts arriving through the model. There the order
// matters: the files are written and closed first, then setFolder lists them, and waitForFacts
// must return before a test reads classes and texts that depend on a file's header.
TEST(DisplayTexts, SizeTextKeepsOneTruncatedDecimalAndStaysPositiveAboveTwoGigabytes)
{
    // The decimal is cut, not rounded: 1048575 bytes are 1023.999 KB and show as 1023.9, and
    // 1572863 bytes are 1.4999 MB and show as 1.4. Rounding would give 1024.0 KB and 1.5 MB.
    // 2147483648 is one more than a signed 32-bit number holds, so that row fails if the size is
    // narrowed on the way. MB is the largest unit, hence 5120.5 MB for a little over 5 GB.
    const struct {
        qint64 size;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1023.9 KB"},
        {1048576, "1.0 MB"},
        {1572863, "1.4 MB"},
        {2147483647, "2047.9 MB"},
        {2147483648LL, "2048.0 MB"},
        {5LL * 1024 * 1024 * 1024 + 512 * 1024, "5120.5 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sizeText(c.size), QString::fromLatin1(c.text)) << c.size;
}

TEST(DisplayTexts, TypeAndFactsTextsByKindVersionAndFrameCount)
{
    // Kinds 1 and 2 differ just by the word "compressed", and so do 3 and 4. Kind 5 has the
    // projector wording without that word, and kind 0 gives an empty text even though a version is
    // passed. Version 10 checks that two digits are kept.
    const struct {
        int kind, version;
        const char* type;
    } types[] = {
        {1, 6, "Flash6"},
        {2, 6, "Flash6 compressed"},
        {3, 5, "Projector5"},
        {4, 7, "Projector7 compressed"},
        {5, 6, "Projector6"},
        {1, 10, "Flash10"},
        {0, 6, ""},
    };
    for (const auto& t : types)
        EXPECT_EQ(typeText(t.kind, t.version), QString::fromLatin1(t.type)) << t.kind << "/" << t.version;

    EXPECT_EQ(factsText(120, 12, 550, 400), QStringLiteral("[ 120 frames - 12fps - W:550 X H:400 ]"));
    // Exactly one frame takes the singular; zero, below, goes back to the plural.
    EXPECT_EQ(factsText(1, 24, 100, 50), QStringLiteral("[ 1 frame - 24fps - W:100 X H:50 ]"));
    EXPECT_EQ(factsText(0, 0, 0, 0), QStringLiteral("[ 0 frames - 0fps - W:0 X H:0 ]"));
}

TEST(DisplayTexts, AttributeWordsInTheirOrderAndArchiveOnlyWithoutOthers)
{
    // "Archive" stands in when no bit is set and disappears as soon as another word applies. The
    // words keep a fixed order, ReadOnly, Hidden, System. attrNoAccess comes first and suppresses
    // ReadOnly, while Hidden is still added after it.
    const struct {
        unsigned attributes;
        const char* text;
    } cases[] = {
        {0, "Archive"},
        {attrReadOnly, "ReadOnly"},
        {attrHidden, "Hidden"},
        {attrSystem, "System"},
        {attrReadOnly | attrHidden, "ReadOnly, Hidden"},
        {attrHidden | attrSystem, "Hidden, System"},
        {attrReadOnly | attrHidden | attrSystem, "ReadOnly, Hidden, System"},
        {attrNoAccess | attrReadOnly, "No access"},
        {attrNoAccess | attrHidden, "No access, Hidden"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(attributesText(c.attributes), QString::fromLatin1(c.text)) << c.attributes;
}

TEST(DisplayTexts, ClassColoursAreTheBgrTableReadAsRgb)
{
    // Rows whose red and blue differ are the ones that prove the byte order: with the two swapped,
    // dcMovie's FF F2 F2 would come out as F2 F2 FF. dcAuthoring and dcSplash catch this too,
    // whereas dcProjector or dcScript look the same either way.
    const struct {
        int cls;
        QColor row; // invalid: the window's own colour
        bool grey;
    } cases[] = {
        {dcFolder, QColor(), false},
        {dcMovie, QColor(0xFF, 0xF2, 0xF2), false},     // pale red
        {dcProjector, QColor(0xF2, 0xFF, 0xF2), false}, // pale green
        {dcAuthoring, QColor(0xF2, 0xF7, 0xFF), false}, // pale blue
        {dcScript, QColor(0xF2, 0xF2, 0xF2), false},
        {dcTemplate, QColor(0xFF, 0xF1, 0xFF), false},
        {dcSplash, QColor(0xFF, 0xFF, 0xF1), false},
        {dcVector, QColor(0xF2, 0xF7, 0xF2), false},
        {dcOther, QColor(), true},
        {dcUnclassified, QColor(), false},
    };
    for (const auto& c : cases) {
        const ClassColours colours = classColours(c.cls);
        // Two default-constructed QColor values compare equal, so this also holds for classes
        // without a row colour; a valid black would not match them.
        EXPECT_EQ(colours.row, c.row) << "class " << c.cls;
        EXPECT_EQ(colours.greyText, c.grey) << "class " << c.cls;
    }
}

TEST(DisplayTexts, ClassesFromNamesIgnoreLetterCase)
{
    // The folder flag wins over the name, so a folder called pack.swf stays dcFolder. Names ending
    // in .swf or .exe give dcUnclassified because the name does not settle them: in the model test
    // below, movie.swf becomes dcMovie but bad.swf dcOther. A bare "swf" has no dot and therefore
    // no extension.
    const struct {
        const char* name;
        bool folder;
        int cls;
    } cases[] = {
        {"Movies", true, dcFolder},
        {"pack.swf", true, dcFolder},
        {"a.FLA", false, dcAuthoring},
        {"s.As", false, dcScript},
        {"t.swt", false, dcTemplate},
        {"x.SPL", false, dcSplash},
        {"y.svg", false, dcVector},
        {"m.SWF", false, dcUnclassified},
        {"p.Exe", false, dcUnclassified},
        {"readme.txt", false, dcOther},
        {"noextension", false, dcOther},
        {"swf", false, dcOther},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classFromName(QString::fromLatin1(c.name), c.folder), c.cls) << c.name;
}

TEST(DisplayTexts, WindowTitleNamesTheFolderUnlessItIsTheRoot)
{
    // The root has no last path part to show, so the title is the program name alone. A trailing
    // slash must not produce an empty folder name.
    EXPECT_EQ(windowTitleForFolder(QStringLiteral("/")), QStringLiteral("Mantaro 2.0"));
    EXPECT_EQ(windowTitleForFolder(QStringLiteral("/home/ann/Movies")), QStringLiteral("Mantaro 2.0 - Movies"));
    EXPECT_EQ(windowTitleForFolder(QStringLiteral("/home/ann/Movies/")), QStringLiteral("Mantaro 2.0 - Movies"));
    // The total uses the same format as the size column: 1536 bytes give 1.5 KB.
    EXPECT_EQ(totalsText(3, 1536), QStringLiteral("Total 3 files (1.5 KB)"));
    EXPECT_EQ(selectedCountText(3), QStringLiteral("3 files selected"));
}

TEST(DisplayTexts, ViewStyleButtonStepsThumbnailsListDetailsIcons)
{
    // The four steps form a closed ring, so repeated presses visit each style once before coming
    // back to thumbnails.
    EXPECT_EQ(nextViewStyle(vsThumbnails), vsList);
    EXPECT_EQ(nextViewStyle(vsList), vsDetails);
    EXPECT_EQ(nextViewStyle(vsDetails), vsIcons);
    EXPECT_EQ(nextViewStyle(vsIcons), vsThumbnails);
}

// The rows of a folder holding one item of every kind, as the details view
// shows them once every header has been read.
TEST(DisplayTexts, EveryKindOfItemGetsItsClassTypeAndFactsInTheList)
{
    MovieFolder folder;
    // Kept in a variable because its length is compared with the size column at the end.
    const Bytes plain6 = movie(6, 120, 12, 550, 400);
    folder.write(QStringLiteral("movie.swf"), plain6);
    folder.write(QStringLiteral("SHOUT.SWF"), movie(8, 3, 30, 320, 240));
    folder.write(QStringLiteral("one.swf"), movie(5, 1, 24, 100, 50));
    folder.write(QStringLiteral("packed.swf"), movie(6, 10, 15, 640, 480, true));
    folder.write(QStringLiteral("lzma.swf"), testsupport::LzmaPackMovie(movie(10, 6, 30, 800, 600)));
    folder.write(QStringLiteral("player.exe"), projector(movie(5, 2, 12, 200, 100)));
    folder.write(QStringLiteral("cplayer.exe"), projector(movie(7, 4, 20, 300, 200, true)));
    folder.write(QStringLiteral("enhanced.exe"), enhancedProjector(movie(6, 5, 25, 400, 300)));
    // An .exe without a movie in it must end as dcOther, not as dcProjector.
    folder.writeText(QStringLiteral("tool.exe"), QByteArray(4096, 'x'));
    folder.writeText(QStringLiteral("bad.swf"), QByteArray("this is no movie, only words and more words"));
    folder.writeText(QStringLiteral("scene.fla"), "fla");
    folder.writeText(QStringLiteral("code.as"), "stop();");
    folder.writeText(QStringLiteral("tpl.swt"), "swt");
    folder.writeText(QStringLiteral("intro.spl"), "spl");
    folder.writeText(QStringLiteral("logo.svg"), "<svg/>");
    folder.writeText(QStringLiteral("readme.txt"), "hello");
    folder.makeFolder(QStringLiteral("sub"));
    {
        // The block closes the file before the model lists the folder. Its 3 GB are beyond a
        // signed 32-bit size, which tests the size column and the total.
        QFile big(folder.file(QStringLiteral("huge.bin")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(3LL * 1024 * 1024 * 1024)); // sparse: no disk used
    }

    FileListModel model;
    ASSERT_TRUE(model.setFolder(folder.path()));
    ASSERT_TRUE(waitForFacts(model));

    const char* facts120 = "[ 120 frames - 12fps - W:550 X H:400 ]";
    const struct {
        const char* name;
        int cls;
        const char* type;  // nullptr: the file's ordinary type, not checked
        const char* facts; // the fifth column
    } rows[] = {
        {"movie.swf", dcMovie, "Flash6", facts120},
        {"SHOUT.SWF", dcMovie, "Flash8", "[ 3 frames - 30fps - W:320 X H:240 ]"},
        {"one.swf", dcMovie, "Flash5", "[ 1 frame - 24fps - W:100 X H:50 ]"},
        {"packed.swf", dcMovie, "Flash6 compressed", "[ 10 frames - 15fps - W:640 X H:480 ]"},
        {"lzma.swf", dcMovie, "Flash10 compressed", "[ 6 frames - 30fps - W:800 X H:600 ]"},
        {"player.exe", dcProjector, "Projector5", "[ 2 frames - 12fps - W:200 X H:100 ]"},
        {"cplayer.exe", dcProjector, "Projector7 compressed", "[ 4 frames - 20fps - W:300 X H:200 ]"},
        {"enhanced.exe", dcProjector, "Projector6", "[ 5 frames - 25fps - W:400 X H:300 ]"},
        {"tool.exe", dcOther, nullptr, "Archive"},
        {"bad.swf", dcOther, nullptr, "Archive"},
        {"scene.fla", dcAuthoring, nullptr, "Archive"},
        {"code.as", dcScript, nullptr, "Archive"},
        {"tpl.swt", dcTemplate, nullptr, "Archive"},
        {"intro.spl", dcSplash, nullptr, "Archive"},
        {"logo.svg", dcVector, nullptr, "Archive"},
        {"readme.txt", dcOther, nullptr, "Archive"},
        {"huge.bin", dcOther, nullptr, "Archive"},
        {"sub", dcFolder, "File folder", ""},
    };
    // Checked before the loop: a missing or extra row would otherwise show up just as confusing
    // single failures.
    ASSERT_EQ(model.rowCount(), int(std::size(rows)));
    for (const auto& r : rows) {
        const QString name = QString::fromLatin1(r.name);
        // Rows are looked up by name, so the table above need not follow the model's sort order.
        const int row = model.rowOfName(name);
        ASSERT_GE(row, 0) << r.name;
        const QModelIndex first = model.index(row, FileListModel::ColName);
        EXPECT_EQ(first.data(FileListModel::DisplayClassRole).toInt(), r.cls) << r.name;
        if (r.type) {
            EXPECT_EQ(cell(model, name, FileListModel::ColType), QString::fromLatin1(r.type)) << r.name;
        }
        EXPECT_EQ(cell(model, name, FileListModel::ColAttributes), QString::fromLatin1(r.facts)) << r.name;
        const ClassColours colours = classColours(r.cls);
        // For a class without a row colour the role may hold nothing at all, since an empty
        // QVariant also converts to an invalid QColor.
        EXPECT_EQ(first.data(Qt::BackgroundRole).value<QColor>(), colours.row) << r.name;
        if (colours.greyText) {
            EXPECT_EQ(first.data(Qt::ForegroundRole).value<QColor>(),
                QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text))
                << r.name;
        } else {
            // With no value for this role the view falls back to its normal text colour, so the
            // model must not return one for classes that are not grey.
            EXPECT_FALSE(first.data(Qt::ForegroundRole).isValid()) << r.name;
        }
    }

    EXPECT_EQ(cell(model, QStringLiteral("huge.bin"), FileListModel::ColSize), QStringLiteral("3072.0 MB"));
    EXPECT_EQ(cell(model, QStringLiteral("sub"), FileListModel::ColSize), QString());
    EXPECT_EQ(cell(model, QStringLiteral("movie.swf"), FileListModel::ColSize), sizeText(qint64(plain6.size())));
    // The count leaves out the folder "sub": 18 rows, 17 files.
    EXPECT_EQ(model.fileCount(), int(std::size(rows)) - 1);
    EXPECT_GT(model.totalSize(), 3LL * 1024 * 1024 * 1024);
    // The text stops before the decimal, which depends on the sizes of the built movies.
    EXPECT_TRUE(model.totalsText().startsWith(QStringLiteral("Total 17 files (3072.")));

    // The record of a movie caches what the header said, for tool tips and the selection.
    const CustomItemData* record = model.recordAt(model.rowOfName(QStringLiteral("movie.swf")));
    // The pointer is used right below, so the test has to stop here if there is no record.
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Version, 6);
    EXPECT_EQ(record->FrameCount, 120);
    // Kind 1 is the one typeText words as plain "Flash6".
    EXPECT_EQ(record->FlashInfo.Kind, 1);
    EXPECT_TRUE(record->FlashInfo.Enabled);
    EXPECT_EQ(record->FlashInfo.FileName, folder.file(QStringLiteral("movie.swf")));
    // A .swf that is no movie keeps nothing, so a later selection reads it again.
    EXPECT_TRUE(model.recordAt(model.rowOfName(QStringLiteral("bad.swf")))->FlashInfo.FileName.isEmpty());
}

TEST(DisplayTexts, DotFilesAreHiddenItemsShownOnlyOnRequest)
{
    MovieFolder folder;
    folder.writeText(QStringLiteral(".secret.txt"), "s");
    folder.writeText(QStringLiteral("open.txt"), "o");
    FileListModel model;
    ASSERT_TRUE(model.setFolder(folder.path()));
    EXPECT_EQ(model.rowCount(), 1);
    // The model lists the folder again on its own; setFolder is not called a second time.
    model.setShowHidden(true);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(cell(model, QStringLiteral(".secret.txt"), FileListModel::ColAttributes), QStringLiteral("Hidden"));
    EXPECT_EQ(cell(model, QStringLiteral("open.txt"), FileListModel::ColAttributes), QStringLiteral("Archive"));
}
