// The resource export dialog: the tree it lists for builder movies, single
// and folder extraction with their questions, previews, the picture fitting,
// and a run over the sample corpus whose every written file must decode.
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QAction>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <mpg123.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "Tests/Support/Corpus.h"
#include "Engine/Constants.h"
#include "Engine/Convert.h"
#include "Platform/Core/TempArea.h"
#include "Platform/SettingsStore.h"
#include "Player/Widget/ShockwaveFlash.h"
#include "Src/Mantaro/Browser/FileListWidget.h"
#include "Src/Mantaro/App/Main.h"
#include "Src/Mantaro/Dialogs/Export.h"
#include "Tests/Src/Mantaro/MainFrameFixture.h"
#include "Tests/Support/ScriptedDialogs.h"
#include "Tools/Fixtures/SwfBuilder.h"

using namespace mantaro;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using exportres::Category;
using platform::MessageResult;
using testsupport::DialogKind;
using testsupport::ScriptedDialogs;

// Exercises resource extraction from the single function up to the main window. everyKind() builds
// the shared movie; the ExportDialog fixture writes it to a temporary folder, loads it into a
// TExportForm and selects tree nodes. Answers are queued in ScriptedDialogs before
// ExtractButtonClick, which then runs through its dialogs and messages without a user. The fixture
// deletes the settings key before and after each of its tests, because the form remembers its last
// folder there. The corpus test skips the form, calls exportres directly and decodes what was
// written, and the last test opens the dialog through the main window's command.
QString registryKey()
{
    // The length is passed along, so the key's characters need not end in a zero.
    return QString::fromUtf8(swf::PRODUCT_REGISTRY_KEY.data(), qsizetype(swf::PRODUCT_REGISTRY_KEY.size()));
}

// Encodes a one-colour picture in memory, so the builder movies carry JPEG data that QImage can
// open again after extraction.
Bytes jpegOf(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    // QImage::save needs a device that is already open for writing.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return Bytes(data.begin(), data.end());
}

// Replaces a file that is already there. The stream is a temporary that closes at the end of the
// statement, so the bytes are on disk when the function returns.
void writeFile(const QString& path, const Bytes& bytes)
{
    std::ofstream(path.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads the file byte for byte, in binary mode, so its result also serves for MP3 and WAV sizes. A
// file that cannot be opened gives an empty string.
std::string readText(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// MP3 frame headers of 417 bytes (MPEG-1 layer III, 128 kbit/s, 44.1 kHz), silent.
Bytes mp3Frames(int count)
{
    Bytes out;
    for (int i = 0; i < count; ++i) {
        // The length follows from the layer III formula 144 * bit rate / sample rate: 144 * 128000
        // / 44100 is 417.9, cut to 417 for a frame without padding. A decoder looks for the next
        // header exactly that far on, so another size would break the chain of frames.
        Bytes frame(417, 0);
        frame[0] = 0xFF;
        frame[1] = 0xFB;
        frame[2] = 0x90;
        frame[3] = 0x64;
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

// An MP3 event sound in a SWF starts with a two-byte seek count ahead of its frames. Extraction
// has to drop these two bytes, which the size check on Sound 4.mp3 relies on.
Bytes seekThen(const Bytes& frames)
{
    Bytes out{0, 0};
    out.insert(out.end(), frames.begin(), frames.end());
    return out;
}

// Images in every listing order, two kinds of event sound, three stream
// heads of which the second (inside a clip, with no block of its own) fails,
// a shape, a clip and a video.
swf::SwfBuilder everyKind()
{
    swf::SwfBuilder b(6);
    b.stage(200, 100);
    // The definition order here differs from the listing order. The tree puts the picture from
    // defineBits first as Image 0, then the defineBitsJPEG2 one as Image 1 and the lossless one as
    // Image 2. Image names count positions, whereas shapes, sprites and event sounds carry their
    // character id, as in Shape 7.
    b.defineBitsJPEG2(1, jpegOf(8, 8, Qt::red));
    b.defineBitsLossless(2, swf::LosslessImage::solid(4, 4, 0xFF00FF00));
    b.defineBits(3, jpegOf(8, 8, Qt::blue)); // no JPEGTables: cannot be written
    b.defineShape(7, swf::Shape::rectangle({0, 400, 0, 400}, swf::Fill::solid(0xFFFF0000)));
    // The third argument from the left decides nothing about the extension; the second does: this
    // sound is written as .mp3, the next one, with 3 in that place, as .wav.
    b.defineSound(4, 2, 3, true, true, 1152, seekThen(mp3Frames(3)));
    b.defineSound(5, 3, 1, true, false, 100, Bytes(200, 1));
    // Of the three stream heads, this is the one listed, as Sound stream 1 with the extension
    // .mp3.
    b.soundStreamHead(2, 3, true, true, 1152);
    // The first two bytes are 0x0480, low byte first, or 1152: the sample count given to the
    // stream head above and the length of one frame. The two zeros are the seek count, and the
    // frame itself follows.
    Bytes block{0x80, 0x04, 0, 0};
    const Bytes frame = mp3Frames(1);
    block.insert(block.end(), frame.begin(), frame.end());
    b.soundStreamBlock(block).showFrame();
    // The clip has its own timeline, which must be complete before defineSprite takes it. It
    // places shape 7, defined earlier.
    swf::Timeline inner;
    inner.soundStreamHead(3, 1, true, false, 100);
    inner.placeObject2(swf::Place::of(7, 1));
    inner.showFrame();
    b.defineSprite(9, inner);
    b.placeObject2(swf::Place::of(9, 2));
    b.soundStreamHead(3, 1, true, false, 100);
    b.soundStreamBlock(Bytes(200, 2)).showFrame();
    b.defineVideoStream(3, 1, 16, 16);
    b.videoFrame(3, 0, Bytes(20, 0));
    b.showFrame();
    return b;
}

// Gives each test a fresh temporary folder and an empty settings key, plus helpers to write a
// movie and to select nodes the way a user would.
class ExportDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder remembered from an earlier run would otherwise appear as the save dialog's
        // initial folder, which the tests expect to be empty.
        platform::SettingsStore::deleteKey(registryKey());
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override { platform::SettingsStore::deleteKey(registryKey()); }

    // Writes the movie and returns its path. Calls with the same name replace the file before, so
    // a test that needs two movies at once must name them.
    QString movie(const Bytes& bytes, const QString& name = QStringLiteral("intro.swf"))
    {
        const QString path = m_dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }
    static QStringList leafTexts(const TExportForm& form, Category c)
    {
        QStringList texts;
        for (int i = 0; i < form.categoryNode(c)->childCount(); ++i)
            texts << form.categoryNode(c)->child(i)->text(0);
        return texts;
    }
    // Replaces the tree's selection with these nodes, in the order given; the last one ends up as
    // the current item. The tree's signals fire along the way, so the form reacts as it does to
    // clicks.
    static void select(TExportForm& form, std::initializer_list<QTreeWidgetItem*> nodes)
    {
        form.ResTreeView()->clearSelection();
        for (QTreeWidgetItem* node : nodes) {
            // The explicit Select flag adds the node. Without it the tree's selection mode
            // decides, which can drop the nodes selected just before.
            form.ResTreeView()->setCurrentItem(node, 0, QItemSelectionModel::Select);
            node->setSelected(true);
        }
    }

    // Removed with its contents when the fixture object of the test is destroyed.
    QTemporaryDir m_dir;
};

TEST_F(ExportDialog, TreeListsEachKindWithItsNameAndExtension)
{
    struct Leaf {
        Category category;
        const char* text;
    };
    struct Case {
        const char* name;
        Bytes movie;
        std::vector<Leaf> leaves;
    };
    // A stream head without a sound block has nothing to extract, so it must not become a leaf.
    swf::SwfBuilder headsOnly;
    headsOnly.soundStreamHead(2, 3, true, true, 1152);
    headsOnly.showFrame();
    const Case cases[] = {
        {"every kind", everyKind().bytes(),
            {{exportres::Images, "Image 0"}, {exportres::Images, "Image 1"}, {exportres::Images, "Image 2"},
                {exportres::Shapes, "Shape 7"}, {exportres::MovieClips, "Sprite 9"}, {exportres::Sounds, "Sound 4"},
                {exportres::Sounds, "Sound 5"}, {exportres::Sounds, "Sound stream 1"},
                {exportres::Videos, "Stream 3"}}},
        {"stream heads without blocks", headsOnly.bytes(), {}},
        {"not a movie", Bytes(100, 'x'), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExportForm form;
        // Load succeeds even for bytes that are no movie; the dialog then opens with an empty
        // tree. The path in the first argument is read, while the second is just the text shown at
        // the root.
        ASSERT_TRUE(form.Load(movie(c.movie), QStringLiteral("/shown/intro.swf"), false));
        EXPECT_EQ(form.ResTreeView()->topLevelItem(0)->text(0), QStringLiteral("/shown/intro.swf"));
        const exportres::ResourceTree& tree = form.Tree();
        // Must hold before the loop, which indexes both lists with the same number.
        ASSERT_EQ(tree.leaves.size(), c.leaves.size());
        for (std::size_t i = 0; i < c.leaves.size(); ++i) {
            EXPECT_EQ(tree.leaves[i].category, c.leaves[i].category) << i;
            EXPECT_EQ(tree.leaves[i].text, QLatin1String(c.leaves[i].text));
        }
        // Category nodes exist even when they are empty and then show a count of 0; everyKind()
        // gives 3 for images.
        for (int cat = 0; cat < exportres::CategoryCount; ++cat) {
            const auto category = Category(cat);
            EXPECT_EQ(form.categoryNode(category)->text(0),
                QStringLiteral("%1 (%2)").arg(exportres::categoryName(category)).arg(tree.count(category)));
        }
    }
}

TEST_F(ExportDialog, ExtensionsAndSaveFiltersFollowTheStoredFormat)
{
    CInputScript script;
    // No form is involved here: the parsed script and the tree built from it are enough to choose
    // extension and filter.
    ASSERT_TRUE(script.ParseBuffer(everyKind().bytes(), true, true));
    const exportres::ResourceTree tree = exportres::BuildResourceTree(script);
    // One pair for each leaf, in tree order: three images, the shape, the sprite, two event
    // sounds, the sound stream and the video. Image 2 is stored lossless and becomes a bitmap,
    // while shape, sprite and video are each wrapped in a movie of their own.
    const std::pair<const char*, const char*> expected[] = {{".jpg", "JPEG Files (*.jpg)|*.jpg"},
        {".jpg", "JPEG Files (*.jpg)|*.jpg"}, {".bmp", "Bitmap Files (*.bmp)|*.bmp"},
        {".swf", "Macromedia Flash files (*.swf)|*.swf"}, {".swf", "Macromedia Flash files (*.swf)|*.swf"},
        {".mp3", "Audio files (*.mp3)|*.mp3"}, {".wav", "Audio files (*wav)|*.wav"},
        {".mp3", "Audio files (*.mp3)|*.mp3"}, {".swf", "Macromedia Flash files (*.swf)|*.swf"}};
    ASSERT_EQ(tree.leaves.size(), std::size(expected));
    for (std::size_t i = 0; i < tree.leaves.size(); ++i) {
        EXPECT_EQ(exportres::NodeFileExt(script, tree, tree.leaves[i]), QLatin1String(expected[i].first)) << i;
        const exportres::SaveChoice choice = exportres::SaveChoiceFor(script, tree, tree.leaves[i]);
        EXPECT_EQ(choice.filter, QLatin1String(expected[i].second)) << i;
        // The default extension comes without its dot, the way a save dialog wants it, so the dot
        // is added for the comparison.
        EXPECT_EQ(QStringLiteral(".") + choice.defaultExt, QLatin1String(expected[i].first)) << i;
    }
}

TEST_F(ExportDialog, OneLeafGoesThroughTheSaveDialogAndAsksBeforeReplacing)
{
    const QString target = m_dir.filePath(QStringLiteral("out/red.jpg"));
    // The scripted save dialog only returns a path, so the folder has to exist already.
    QDir().mkpath(m_dir.filePath(QStringLiteral("out")));
    {
        // The form is gone at the end of this block. The settings check after it therefore reads
        // what was really stored, not what the form still holds.
        TExportForm form;
        ASSERT_TRUE(form.Load(movie(everyKind().bytes()), QStringLiteral("intro.swf"), false));
        select(form, {form.leafNode(QStringLiteral("Image 1"))});
        EXPECT_TRUE(form.ExtractButton()->isEnabled());
        {
            // Each extraction gets its own ScriptedDialogs, so the expectations and recorded calls
            // of one step cannot mix with those of the next.
            ScriptedDialogs dialogs;
            // The one file is said as the folder extraction says its files.
            dialogs.expectSaveFile(target).expectMessage(MessageResult::OK, "Mantaro 2.0",
                QStringLiteral("red.jpg written to %1").arg(m_dir.filePath(QStringLiteral("out"))));
            form.ExtractButtonClick();
            const auto saves = dialogs.callsOf(DialogKind::SaveFile);
            ASSERT_EQ(saves.size(), 1u);
            // The suggested name is the leaf's text without an extension; the suffix travels
            // separately in defaultSuffix.
            EXPECT_EQ(saves[0].file.fileName, QStringLiteral("Image 1"));
            EXPECT_EQ(saves[0].file.filter, QStringLiteral("JPEG Files (*.jpg)|*.jpg"));
            EXPECT_EQ(saves[0].file.defaultSuffix, QStringLiteral("jpg"));
            EXPECT_EQ(saves[0].file.initialDir, QString());
        }
        // Opening the picture proves more than the file's existence: the bytes must form a
        // complete JPEG.
        EXPECT_FALSE(QImage(target).isNull());
        EXPECT_EQ(form.ExtractDir(), m_dir.filePath(QStringLiteral("out")));

        // Four bytes that are no picture make both outcomes visible: after No they must still be
        // there, after Yes the file must open as an image again.
        writeFile(target, Bytes{'k', 'e', 'e', 'p'});
        {
            ScriptedDialogs dialogs;
            dialogs.expectSaveFile(target).expectMessage(
                MessageResult::No, "Question", "File already exists. Overwrite?");
            // The selection is unchanged since the first extraction, so the same leaf is written
            // to the same path and meets the file just placed there.
            form.ExtractButtonClick();
            EXPECT_EQ(dialogs.calls().back().icon, platform::MessageIcon::Question);
            EXPECT_EQ(dialogs.calls().back().buttons, platform::MessageButtons::YesNo);
        }
        EXPECT_EQ(readText(target), "keep");
        {
            ScriptedDialogs dialogs;
            dialogs.expectSaveFile(target).expectMessage(MessageResult::Yes, "Question");
            dialogs.expectMessage(MessageResult::OK, "Mantaro 2.0",
                testsupport::TextMatch::contains(QStringLiteral("red.jpg written to ")));
            form.ExtractButtonClick();
        }
        EXPECT_FALSE(QImage(target).isNull());

        // A resource that cannot be written says so once.
        select(form, {form.leafNode(QStringLiteral("Image 0"))});
        ScriptedDialogs dialogs;
        // blue.jpg does not exist yet, so no overwrite question comes first. One error message is
        // expected and no success message after it.
        dialogs.expectSaveFile(m_dir.filePath(QStringLiteral("out/blue.jpg")))
            .expectMessage(MessageResult::OK, "Error", "Operation failed!");
        form.ExtractButtonClick();
        // A failed extraction must not leave an empty or partial file behind.
        EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("out/blue.jpg"))));
    }
    const platform::SettingsStore settings(registryKey());
    EXPECT_EQ(settings.readString(QStringLiteral("ExtractDir")), m_dir.filePath(QStringLiteral("out")));
}

TEST_F(ExportDialog, SeveralLeavesOrACategoryGoIntoAFolderReplacingWithoutAsking)
{
    TExportForm form;
    ASSERT_TRUE(form.Load(movie(everyKind().bytes()), QStringLiteral("intro.swf"), false));
    const QString folder = m_dir.filePath(QStringLiteral("all"));
    QDir().mkpath(folder);
    // Has the very name the extraction will use for Image 1. No question is scripted below, so the
    // file has to be replaced silently.
    writeFile(folder + QStringLiteral("/Image 1.jpg"), Bytes{'o', 'l', 'd'});

    // Selecting the category node stands for its three images, without selecting them one by one.
    select(form, {form.categoryNode(exportres::Images)});
    {
        ScriptedDialogs dialogs;
        dialogs.expectFolder(folder, "Please select a folder to extract to")
            .expectMessage(MessageResult::OK, "Error", "Operation failed!") // Image 0 only
            .expectMessage(MessageResult::OK, "Mantaro 2.0",
                QStringLiteral("2 files written to %1:\n\nImage 1.jpg\nImage 2.bmp").arg(folder));
        form.ExtractButtonClick();
        EXPECT_EQ(dialogs.callsOf(testsupport::DialogKind::MessageBox).back().icon, platform::MessageIcon::Information);
    }
    // The three old bytes could not open as a picture, so this shows that the file was replaced.
    EXPECT_FALSE(QImage(folder + QStringLiteral("/Image 1.jpg")).isNull());
    EXPECT_FALSE(QImage(folder + QStringLiteral("/Image 2.bmp")).isNull());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Image 0.jpg")));
    EXPECT_EQ(form.ExtractDir(), QString()); // a folder extraction does not change it

    // Two leaves of another category; a node of another level drops out of the selection.
    const QString second = m_dir.filePath(QStringLiteral("two"));
    QDir().mkpath(second);
    // The category is selected first and the two sounds after it. Category and leaf nodes cannot
    // stay selected together, so the category drops out and two items remain.
    select(form, {form.categoryNode(exportres::Shapes), form.leafNode(QStringLiteral("Sound 4")),
                     form.leafNode(QStringLiteral("Sound stream 1"))});
    EXPECT_EQ(form.ResTreeView()->selectedItems().size(), 2);
    {
        ScriptedDialogs dialogs;
        dialogs.expectFolder(second, "Please select a folder to extract to")
            .expectMessage(MessageResult::OK, "Mantaro 2.0",
                testsupport::TextMatch::contains(QStringLiteral("2 files written to ") + second));
        form.ExtractButtonClick();
    }
    // QDir sorts by name unless told otherwise, so the fixed order of the expected list is
    // reliable.
    EXPECT_EQ(QDir(second).entryList(QDir::Files),
        (QStringList{QStringLiteral("Sound 4.mp3"), QStringLiteral("Sound stream 1.mp3")}));
    // Three frames of 417 bytes make 1251; the two seek bytes that preceded them in the movie are
    // gone.
    EXPECT_EQ(readText(second + QStringLiteral("/Sound 4.mp3")).size(), 3u * 417u);
}

TEST_F(ExportDialog, PreviewsBuildOnceAndNeverShowAStaleFile)
{
    swf::SwfBuilder b = everyKind();
    // A fourth picture, larger than the preview area. Although its id is 20, it is listed by
    // position as Image 3.
    b.defineBitsLossless(20, swf::LosslessImage::solid(640, 480, 0xFF0000FF));
    TExportForm form;
    ASSERT_TRUE(form.Load(movie(b.bytes()), QStringLiteral("intro.swf"), true));
    EXPECT_EQ(form.height(), 529);
    QTreeWidgetItem* sound = form.leafNode(QStringLiteral("Sound 4"));
    select(form, {sound});
    // The selection above has already built the preview. Handing the form the same node again must
    // not build a second one, so the count stays at 1.
    form.ResTreeViewChange(sound);
    EXPECT_EQ(form.PreviewBuilds(), 1);
    // A sound is previewed as a movie too, hence the .swf ending. The name is put together from
    // the shown movie name and the leaf's text, so each leaf gets a preview file of its own.
    const QString soundPreview =
        QString::fromStdString(platform::TempArea::file("M_Z_R_intro.swf_Sound 4.swf").string());
    EXPECT_EQ(form.LastPreviewFile(), soundPreview);
    EXPECT_EQ(form.PreviewFlash()->Movie(), soundPreview);
    EXPECT_TRUE(QFileInfo::exists(soundPreview));

    select(form, {form.leafNode(QStringLiteral("Sprite 9"))});
    EXPECT_EQ(form.PreviewBuilds(), 2);
    EXPECT_FALSE(QFileInfo::exists(soundPreview)); // the one before is gone once the next plays
    // A child widget does not count as visible while its window is hidden, so the second half
    // covers a form that was never shown.
    EXPECT_TRUE(form.PreviewFlash()->isVisible() || !form.isVisible());

    // The big picture, fitted and centred; then one that cannot be written shows nothing.
    QTreeWidgetItem* big = form.leafNode(QStringLiteral("Image 3"));
    ASSERT_NE(big, nullptr);
    select(form, {big});
    const QPixmap shown = form.Image()->pixmap();
    ASSERT_FALSE(shown.isNull());
    const QImage picture = shown.toImage();
    // The pixmap has the size of the whole area, not of the picture. The picture is scaled to 353
    // x 264 inside it and starts at y = 12.
    EXPECT_EQ(picture.size(), QSize(353, 289));
    // This point lies well inside the picture, while y = 5 on the next line is still in the
    // margin.
    EXPECT_EQ(picture.pixelColor(176, 150), QColor(Qt::blue));
    EXPECT_NE(picture.pixelColor(176, 5), QColor(Qt::blue)); // 12 pixels of margin above
    // Showing a picture also unloads the movie, so the last clip does not play on behind it.
    EXPECT_EQ(form.PreviewFlash()->Movie(), QString());
    select(form, {form.leafNode(QStringLiteral("Image 0"))});
    EXPECT_TRUE(form.Image()->pixmap().isNull());

    // Preview off: the dialog ends above the player.
    form.PreviewBox()->setChecked(false);
    // setChecked does not emit clicked, so the handler is called by hand after each change of the
    // box.
    form.PreviewBoxClick();
    EXPECT_EQ(form.height(), 232);
    form.PreviewBox()->setChecked(true);
    form.PreviewBoxClick();
    EXPECT_EQ(form.height(), 529);
}

TEST(ExportFit, SmallerFactorCentred)
{
    struct Case {
        QSize picture;
        QRect expected;
    };
    // The factor is the smallest of 1, 353 / width and 289 / height; sizes and offsets are cut to
    // whole pixels. For 640 x 480 the width decides: 353 / 640 = 0.5516, so the height is 264.75,
    // cut to 264, and the top is (289 - 264) / 2 = 12. For 300 x 290 the height decides: 289 / 290
    // gives a width of 298.97, cut to 298, and the left edge is (353 - 298) / 2 = 27.
    const Case cases[] = {
        {{640, 480}, {0, 12, 353, 264}},  // wide: full width
        {{100, 50}, {126, 119, 100, 50}}, // small: its own size
        {{300, 290}, {27, 0, 298, 289}},  // nearly square: held by the height
        {{353, 100}, {0, 94, 353, 100}},  // as wide as the area
        {{100, 1000}, {162, 0, 28, 289}}, // tall
    };
    for (const Case& c : cases)
        EXPECT_EQ(exportres::FitPictureRect(c.picture, QSize(353, 289)), c.expected)
            << c.picture.width() << "x" << c.picture.height();
}

// --------------------------------------------------------------- corpus

using testsupport::corpusDir;

// Decodes the whole file and throws the samples away. True means that the decoder reached the end
// without an error and produced at least some sound, so an empty result fails.
bool mp3Decodes(const QString& path)
{
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (!handle)
        return false;
    bool ok = false;
    if (mpg123_open(handle, path.toLocal8Bit().constData()) == MPG123_OK) {
        std::vector<unsigned char> out(1 << 16);
        std::size_t total = 0, done = 0;
        int rc = MPG123_OK;
        // MPG123_NEW_FORMAT merely announces the sample format, as happens at the start of a
        // stream, so reading goes on. Another code ends the loop.
        while ((rc = mpg123_read(handle, out.data(), out.size(), &done)) == MPG123_OK || rc == MPG123_NEW_FORMAT)
            total += done;
        // The call that ends the loop can still have delivered bytes, which the loop body did not
        // add.
        total += done;
        ok = rc == MPG123_DONE && total > 0;
        mpg123_close(handle);
    }
    mpg123_delete(handle);
    return ok;
}

// Why a written file does not decode, or "" when it does.
std::string checkWritten(const QString& file)
{
    // The extension picks the check, in lower case so that the spelling does not matter.
    const QString ext = QFileInfo(file).suffix().toLower();
    if (ext == QLatin1String("jpg") || ext == QLatin1String("png") || ext == QLatin1String("gif")
        || ext == QLatin1String("bmp"))
        return QImage(file).isNull() ? "picture does not open" : "";
    if (ext == QLatin1String("wav")) {
        const std::string wav = readText(file);
        // Looks at the minimum length and the two RIFF markers, at offsets 0 and 8; the samples
        // themselves are not examined.
        return wav.size() >= 46 && wav.compare(0, 4, "RIFF") == 0 && wav.compare(8, 4, "WAVE") == 0 ? "" : "bad WAV";
    }
    if (ext == QLatin1String("mp3"))
        return mp3Decodes(file) ? "" : "MP3 does not decode";
    if (ext == QLatin1String("swf")) {
        CInputScript script;
        // Parsing alone is not enough: the walk over the tags must also stay within the data.
        return script.ParseFile(file.toStdString(), true) && !script.m_walkOverrun ? "" : "movie does not walk";
    }
    // Counts as a fault, so a new extension from NodeFileExt needs a branch here before the corpus
    // test can pass.
    return "unknown extension";
}

TEST(ExportCorpus, EveryMovieListsAndEverythingExtractedDecodes)
{
    MANTARO_REQUIRE_CORPUS();
    const fs::path corpus = corpusDir();
    QTemporaryDir work;
    int movies = 0, written = 0, skipped = 0;
    // Faults are collected and reported after the loop, so one bad resource does not hide those in
    // later movies.
    std::vector<std::string> faults;
    for (const char* part : {"formats", "visual"}) {
        QDirIterator it(QString::fromStdString((corpus / part).string()), {QStringLiteral("*.swf")}, QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            // The counter rises here, so the first movie is movie0.swf and its folder below is
            // out1. Both names differ for each movie, which matters because leaf names such as
            // "Image 0" repeat from movie to movie.
            const QString plain = work.filePath(QStringLiteral("movie%1.swf").arg(movies++));
            std::ifstream in(source.toStdString(), std::ios::binary);
            char signature[3] = {};
            in.read(signature, 3);
            // A signature starting with C marks a zlib-compressed movie, which is unpacked first;
            // other files are copied as they are. A movie that cannot be unpacked is passed over,
            // but it is already part of the count.
            if (signature[0] == 'C') {
                if (!swf::DecompressSwf(source.toStdString(), plain.toStdString()))
                    continue;
            } else {
                QFile::copy(source, plain);
            }
            CInputScript script;
            script.ParseFileKeep(plain.toStdString());
            const exportres::ResourceTree tree = exportres::BuildResourceTree(script);
            const QString out = work.filePath(QStringLiteral("out%1").arg(movies));
            QDir().mkpath(out);
            for (const exportres::ResourceLeaf& leaf : tree.leaves) {
                const QString file = out + QLatin1Char('/') + leaf.text + exportres::NodeFileExt(script, tree, leaf);
                const DumpResult r =
                    exportres::ExtractLeaf(script, tree, leaf, plain.toStdString(), file.toStdString());
                const std::string name = QFileInfo(source).fileName().toStdString() + " " + leaf.text.toStdString();
                // A skipped leaf is neither a success nor a fault; it is counted and its file is
                // not checked.
                if (r.isSkipped()) {
                    ++skipped;
                } else if (r.isFailed()) {
                    faults.push_back(name + ": extraction failed, code " + std::to_string(r.code));
                } else if (const std::string why = checkWritten(file); !why.empty()) {
                    faults.push_back(name + ": " + why);
                } else {
                    ++written;
                }
            }
        }
    }
    // These floors keep the test from passing when the folders turn up empty or nearly nothing is
    // extracted.
    EXPECT_GT(movies, 10);
    EXPECT_GT(written, 10);
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
    std::cout << "[ corpus ] " << movies << " movies, " << written << " files written and decoded, " << skipped
              << " skipped\n";
}

// --------------------------------------------------------- main window

using frametest::MainFrameTest;

TEST_F(MainFrameTest, ExportCommandOpensTheDialogOnTheSelectedMovieAndKeepsThePreviewSwitch)
{
    TMainForm form;
    form.FormActivate();
    ASSERT_TRUE(form.ShowFolder(moviesFolder()));
    // Created before the file is selected, so the signal cannot slip by unrecorded.
    QSignalSpy settled(&form, &TMainForm::selectionSettled);
    // Selecting is retried until it succeeds, because the list may not hold the file yet right
    // after ShowFolder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.FileListView()->selectFileByName(QStringLiteral("movie.swf")); }));
    ASSERT_TRUE(settled.wait(5000));
    QAction* command = form.action(MainCommand::ExportButton);
    ASSERT_TRUE(command->isEnabled());
    EXPECT_EQ(form.previewOnExtract(), 0);

    QString root;
    // Must be queued before the command is triggered, since the dialog is answered while trigger()
    // is still running. The callback acts as the user and switches the preview on before the
    // dialog closes.
    dialogs().expectModal(
        QDialog::Rejected,
        [&root](QDialog& dialog) {
            // The cast depends on the class name "TExportForm" given below as the expected dialog.
            auto& exportForm = static_cast<TExportForm&>(dialog);
            root = exportForm.ResTreeView()->topLevelItem(0)->text(0);
            EXPECT_FALSE(exportForm.PreviewBox()->isChecked());
            exportForm.PreviewBox()->setChecked(true);
            exportForm.PreviewBoxClick();
        },
        "TExportForm");
    command->trigger();
    // root is filled in by the callback alone, so this also fails if the dialog never opened.
    EXPECT_EQ(root, moviesFolder() + QStringLiteral("/movie.swf"));
    // The switch is kept even though the dialog ended as Rejected.
    EXPECT_EQ(form.previewOnExtract(), 1);
}

} // namespace
