// Scripts as authors write them open, colour and save back byte for byte.
#include <Qsci/qsciscintilla.h>

#include <QFileInfo>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "Src/Kelvo/ASTokenizer.h"
#include "Src/Kelvo/TextFile.h"
#include "Tests/Src/Kelvo/KelvoFixture.h"
#include "Tools/Fixtures/ScriptGenerator.h"

namespace {

using Sci = QsciScintillaBase;

// Scripts are opened in an editor frame, coloured and saved under another name, and the bytes of
// the copy are compared with the source. Styles are read back from the pane by byte position in
// its UTF-8 text, with the tokenizer's runs or a known style as the expected value. Scintilla
// styles text lazily, so the tests force colouring before they read a style. The tests that run
// make_samples find it through MANTARO_BIN_DIR and are skipped when it is not there.
int styleAt(QsciScintilla& pane, qsizetype pos)
{
    return int(pane.SendScintilla(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(pos)));
}

TEST_F(KelvoFrameTest, ALongScriptOpensColoursAndSavesBackUnchanged)
{
    const QByteArray script = generatedScript(5 * 1024 * 1024);
    const QString path = writeFile(QStringLiteral("long.as"), script);
    auto& f = makeFrame();
    kelvo::TASDocumentForm* doc = f.OpenDocument(path);
    ASSERT_NE(doc, nullptr);
    QsciScintilla& pane = *doc->upperPane();
    // An end of -1 means the end of the document. Without this call the text far below the visible
    // lines could still be unstyled.
    pane.SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);

    // The script is Windows-1252: the editor holds it as UTF-8.
    const QByteArray shown = kelvo::decodeText(script, kelvo::detectFormat(script));
    EXPECT_EQ(kelvo::detectFormat(script).encoding, kelvo::TextEncoding::Windows1252);
    EXPECT_EQ(doc->text(), shown);

    // Styles near the end agree with the tokenizer, block comments included.
    const qsizetype tail = shown.lastIndexOf("/* Menu");
    // The tokenizer starts afresh at a comment opener, where it needs nothing from the text
    // before; a start inside a comment or string would give other runs than the pane has. Its
    // offsets count from tail, which is added back for the pane.
    const auto expected = kelvo::tokenize(std::string_view(shown.constData() + tail, std::size_t(shown.size() - tail)));
    for (const auto& run : expected.runs)
        EXPECT_EQ(styleAt(pane, tail + qsizetype(run.start)), int(run.style)) << "at " << tail + qsizetype(run.start);
    EXPECT_EQ(styleAt(pane, shown.lastIndexOf("spans lines")), int(kelvo::AsStyle::BlockComment));

    // The answer must be queued before the command runs, since the command asks for the file name
    // at once.
    dialogs->expectSaveFile(dir.filePath(QStringLiteral("copy.as")));
    f.FileSaveAs1Execute();
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("copy.as"))), script);
}

TEST_F(KelvoFrameTest, TypingInsideAScriptRecoloursWhatFollows)
{
    const QString path = writeFile(QStringLiteral("t.as"), "a = 1;\r\nstop();\r\nb = 'x';\r\n");
    auto& f = makeFrame();
    kelvo::TASDocumentForm* doc = f.OpenDocument(path);
    QsciScintilla& pane = *doc->upperPane();
    pane.SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
    // The first line takes 8 bytes with its line end, so stop() begins at position 8.
    const qsizetype stop = QByteArray("a = 1;\r\n").size();
    EXPECT_EQ(styleAt(pane, stop), int(kelvo::AsStyle::Method));
    pane.insertAt(QStringLiteral("/*"), 0, 0);
    pane.SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
    // The two inserted characters move stop() to position 10. The comment is still open, so it
    // runs over the line end and covers the call.
    EXPECT_EQ(styleAt(pane, stop + 2), int(kelvo::AsStyle::BlockComment));
    pane.insertAt(QStringLiteral("*/"), 0, 8);
    pane.SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
    EXPECT_EQ(styleAt(pane, stop + 4), int(kelvo::AsStyle::Method));
}
} // namespace

namespace {

// The sample folder's script, as the sample maker writes it, opens and saves
// back byte for byte.
TEST_F(KelvoFrameTest, TheSampleFoldersScriptSavesBackUnchanged)
{
    const QString maker = qEnvironmentVariable("MANTARO_BIN_DIR") + QStringLiteral("/make_samples");
    if (!QFileInfo(maker).isExecutable())
        GTEST_SKIP() << "make_samples is not built";
    const QString samples = dir.filePath(QStringLiteral("samples"));
    ASSERT_EQ(QProcess::execute(maker, {samples}), 0);
    const QString path = samples + QStringLiteral("/intro.as");
    const QByteArray original = readFile(path);
    // Two empty arrays would compare equal at the end, so an empty source would prove nothing.
    ASSERT_FALSE(original.isEmpty());
    auto& f = makeFrame();
    kelvo::TASDocumentForm* doc = f.OpenDocument(path);
    ASSERT_NE(doc, nullptr);
    dialogs->expectSaveFile(dir.filePath(QStringLiteral("intro copy.as")));
    f.FileSaveAs1Execute();
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("intro copy.as"))), original);
}

// Options are answered, never taken for the folder to fill.
TEST(MakeSamples, OptionsMakeNoFolder)
{
    const QString maker = qEnvironmentVariable("MANTARO_BIN_DIR") + QStringLiteral("/make_samples");
    if (!QFileInfo(maker).isExecutable())
        GTEST_SKIP() << "make_samples is not built";
    QTemporaryDir work;
    // The last two rows differ in order: with --help first the word after it is ignored, while an
    // option after a folder name is an error. Neither may create the folder.
    const struct {
        QStringList args;
        int exitCode;
    } cases[] = {
        {{"--help"}, 0},
        {{"-h"}, 0},
        {{"--bogus"}, 2},
        {{"--help", "Data"}, 0},
        {{"samples", "--help"}, 2},
    };
    for (const auto& c : cases) {
        QProcess p;
        // Relative names such as Data and samples would be created in this empty folder, where the
        // last check finds them.
        p.setWorkingDirectory(work.path());
        p.start(maker, c.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), c.exitCode) << c.args.join(' ').toStdString();
        if (c.exitCode == 0) {
            EXPECT_TRUE(p.readAllStandardOutput().startsWith("usage:"));
        }
        EXPECT_TRUE(QDir(work.path()).isEmpty()) << c.args.join(' ').toStdString() << " made a folder";
    }
}

} // namespace
