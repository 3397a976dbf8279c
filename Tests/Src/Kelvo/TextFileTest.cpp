// Scripts keep their encoding, byte-order mark and line ends: a save with no
// edit writes the bytes that were read, an edit is written in the file's own
// encoding.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>

#include "Src/Kelvo/ASDocumentWindow.h"
#include "Tests/Support/ScriptedDialogs.h"
#include "Src/Kelvo/TextFile.h"
#include "Tools/Fixtures/ScriptGenerator.h"

#include <QLabel>
#include <algorithm>

namespace {

// Script files are checked byte by byte, mostly through a document window: raw bytes are written
// to disk, loaded, perhaps edited, saved and read back. The helpers for files and UTF-16 do not
// use kelvo's own reading and writing, so an error there cannot cancel itself out. loaded() joins
// the first steps and returns null if one fails, which its callers assert before they use the
// window. Where a message is expected, its answer is queued on ScriptedDialogs before the call
// that shows it.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives a text that no test expects. An empty array would pass
    // for the content of an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write counts as a failure. The file is closed when f goes out of scope, so the bytes
    // can be read by name once this returns.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Writes one two-byte unit per QChar and no byte-order mark; callers put the mark in front. "é"
// gives E9 00 in little-endian order and 00 E9 in big-endian.
QByteArray utf16(const QString& text, bool littleEndian)
{
    QByteArray out;
    for (QChar c : text) {
        const char lo = char(c.unicode() & 0xFF);
        const char hi = char(c.unicode() >> 8);
        out.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
    }
    return out;
}

// Every byte from 0x80 up, the five Windows-1252 leaves unassigned included.
QByteArray highBytes()
{
    QByteArray b;
    // The counter is an int because an eight-bit one could not go past 0xFF, and the loop would
    // not end.
    for (int c = 0x80; c <= 0xFF; ++c)
        b.append(char(c));
    return b;
}

// A document window on `path`, which holds `bytes`.
std::unique_ptr<kelvo::TASDocumentForm> loaded(const QString& path, const QByteArray& bytes)
{
    if (!writeAll(path, bytes))
        return nullptr;
    auto doc = std::make_unique<kelvo::TASDocumentForm>(QFileInfo(path).fileName());
    // Save writes to this name, so the full path is needed; the name given to the constructor has
    // no folder.
    doc->SetFileName(path);
    return doc->LoadFromFile(path).ok ? std::move(doc) : nullptr;
}

// A row goes through two saves: the first, with no edit, must give file again, and the second must
// give typed. A null shown means that the editor's text is not compared.
struct Encoded {
    const char* name;
    QByteArray file;
    QByteArray shown; // the editor's text, as UTF-8
    QByteArray typed; // the file after "é" and Enter are typed at its start
};

TEST(TextFile, EachFileIsReadTypedIntoAndSavedInItsOwnEncodingAndLineEnds)
{
    // These are the bytes C3 A9. In Windows-1252 the same character is the single byte E9, so the
    // typed bytes tell which encoding a save used.
    const QByteArray e = QStringLiteral("\u00e9").toUtf8();
    // Without a mark, bytes that are valid UTF-8 are read as UTF-8 and others as Windows-1252; in
    // the mixed row the lone E9 decides, so C3 A9 is shown as two characters. Enter follows the
    // file's line ends, and gives CR LF where they are mixed or there are none. The literal with
    // the UTF-8 mark is split because "a" would be read as another hex digit of the escape.
    const Encoded cases[] = {
        {"utf16le bom crlf", "\xFF\xFE" + utf16(QStringLiteral("a = 1;\r\nb\r\n"), true), "a = 1;\r\nb\r\n",
            "\xFF\xFE" + utf16(QStringLiteral("\u00e9\r\na = 1;\r\nb\r\n"), true)},
        {"utf16be bom lf", "\xFE\xFF" + utf16(QStringLiteral("x\ny"), false), "x\ny",
            "\xFE\xFF" + utf16(QStringLiteral("\u00e9\nx\ny"), false)},
        {"utf8 no bom", "s = \"" + e + "\";\n", "s = \"" + e + "\";\n", e + "\ns = \"" + e + "\";\n"},
        {"utf8 bom cr",
            "\xEF\xBB\xBF"
            "a\rb\r",
            "a\rb\r", "\xEF\xBB\xBF" + e + "\ra\rb\r"},
        {"cp1252", "s = \"\xE9\x80\";\r\n", "s = \"" + e + "\xE2\x82\xAC\";\r\n", "\xE9\r\ns = \"\xE9\x80\";\r\n"},
        {"utf8 and latin1 mixed is cp1252", e + " \xE9", "\xC3\x83\xC2\xA9 " + e, "\xE9\r\n\xC3\xA9 \xE9"},
        {"mixed line ends kept", "a\r\n\nb\rc", "a\r\n\nb\rc", e + "\r\na\r\n\nb\rc"},
        {"every high byte", "h" + highBytes(), {}, "\xE9\r\nh" + highBytes()},
        {"no line end", "x = 1;", "x = 1;", e + "\r\nx = 1;"},
        {"empty", "", "", e + "\r\n"},
    };
    testsupport::ScriptedDialogs dialogs;
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("t.as"));
        const auto opened = loaded(path, c.file);
        ASSERT_NE(opened, nullptr);
        kelvo::TASDocumentForm& doc = *opened;
        // An array made from "" is empty but not null, so the row for the empty file is still
        // compared.
        if (!c.shown.isNull()) {
            EXPECT_EQ(doc.text(), c.shown);
        }

        // Saved with no edit: the same bytes.
        ASSERT_TRUE(doc.Save());
        EXPECT_EQ(readAll(path), c.file);

        // The event is built by hand so that its text is the character itself. The caret is at the
        // start after loading, so é and the line end go before the old text.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("\u00e9"));
        QApplication::sendEvent(doc.upperPane(), &press);
        QTest::keyClick(doc.upperPane(), Qt::Key_Return);
        ASSERT_TRUE(doc.IsModified());
        ASSERT_TRUE(doc.Save());
        EXPECT_EQ(readAll(path), c.typed);

        // And read back as it was typed.
        kelvo::TASDocumentForm again(QStringLiteral("t.as"));
        ASSERT_TRUE(again.LoadFromFile(path).ok);
        // The second window detects the format from the saved bytes alone, so this fails if the
        // edit made the file look like another encoding.
        EXPECT_EQ(again.text(), doc.text());
    }
}

TEST(TextFile, OnlyLongLinesAreCutAfterASeparatorAndNeverInsideACharacter)
{
    const QByteArray e = QStringLiteral("\u00e9").toUtf8();
    struct Cut {
        const char* name;
        QByteArray text;
        QByteArray shown;
    };
    // Lines of up to 10 bytes stay whole; longer ones are cut into pieces of at most 8. In
    // "abcdef;ghijk" the cut falls after the semicolon, at 7 bytes, but in "ab;cdefghijk" the
    // separator comes too early and the piece runs to 8. The limit of 10 decides only whether a
    // line is cut: the 17 letters leave 9 after the first piece, and these are still cut into 8
    // and 1.
    const Cut cases[] = {
        {"short lines stay", "abcdefgh\r\nabcdefgh\r\n", "abcdefgh\r\nabcdefgh\r\n"},
        {"a line at the limit stays", "abcdefghij\nx", "abcdefghij\nx"},
        {"cut after a separator near the piece's end", "abcdef;ghijk", "abcdef;\r\nghijk"},
        {"a separator early in the piece is passed by", "ab;cdefghijk", "ab;cdefg\r\nhijk"},
        {"no separator: cut at the piece", "abcdefghijklmnopq", "abcdefgh\r\nijklmnop\r\nq"},
        {"only the long line of several", "x\nabc def ghij\r\ny", "x\nabc def \r\nghij\r\ny"},
        {"two-byte characters stay whole", e.repeated(6), e.repeated(4) + "\r\n" + e.repeated(2)},
        {"three-byte characters stay whole", QByteArray("\xE2\x82\xAC").repeated(4),
            QByteArray("\xE2\x82\xAC").repeated(2) + "\r\n" + QByteArray("\xE2\x82\xAC").repeated(2)},
    };
    // Sizes are in bytes, not characters: of the three-byte characters two fit into 8 bytes, and a
    // third would need 9. The added line end is the one passed here, even where the text itself
    // uses a bare LF.
    for (const Cut& c : cases)
        EXPECT_EQ(kelvo::splitLongLines(c.text, 10, 8, "\r\n"), c.shown) << c.name;
}

// A 3 MB script of one line in UTF-16 (a minified one): shown cut, read-only,
// under the notice, never wrapped; a save writes the file's own bytes; the
// next file the window reads is an ordinary one again.
// A write-protected script opens marked and shut to edits; Save leaves the
// file and its protection alone and says to use Save As, which works. The
// protection is read from the mode bits, as an editor on Linux does, so the
// check holds for the superuser too.
TEST(TextFile, AWriteProtectedScriptOpensReadOnlyAndKeepsItsProtection)
{
    testsupport::ScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("locked.as"));
    const QByteArray file = "stop();\r\n";
    ASSERT_TRUE(writeAll(path, file));
    // The protection is set after the content is written, since an ordinary user could not write
    // the file afterwards.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    kelvo::TASDocumentForm doc(QStringLiteral("locked.as"));
    doc.SetFileName(path);
    ASSERT_TRUE(doc.LoadFromFile(path).ok);
    EXPECT_TRUE(doc.isFileReadOnly());
    EXPECT_TRUE(doc.upperPane()->isReadOnly());
    EXPECT_EQ(doc.windowTitle(), QStringLiteral("locked.as [Read Only]"));
    // The keys go to the pane as a user's would. They must change nothing, or the window would
    // hold an edit it cannot save.
    QTest::keyClicks(doc.upperPane(), QStringLiteral("typed"));
    EXPECT_FALSE(doc.IsModified());
    dialogs.expectMessage(platform::MessageResult::OK, QStringLiteral("Kelvo"),
        QStringLiteral("\"locked.as\" is read-only. Use Save As to save it under another name."));
    EXPECT_FALSE(doc.Save());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(readAll(path), file);
    ASSERT_TRUE(doc.SaveAs(dir.filePath(QStringLiteral("copy.as"))));
    // After Save As the window belongs to the copy, which is not protected, so both the mark in
    // the title and the lock on the pane go.
    EXPECT_FALSE(doc.upperPane()->isReadOnly());
    EXPECT_EQ(doc.windowTitle(), QStringLiteral("copy.as"));
}

// The gutter grows with the line count: a six-digit line number is shown
// whole in each pane, in the widest digit of the margin's font and at the
// pane's own zoom (Ctrl+wheel).
TEST(TextFile, TheGutterHoldsTheLastLinesNumber)
{
    QTemporaryDir dir;
    // The last line end opens one more line, so 9 gives 10 lines and two digits, and 99999 gives
    // 100000 and six. The zooms differ between the panes to show that each gutter is sized by its
    // own.
    const struct {
        int lines;
        int upperZoom;
        int lowerZoom;
    } cases[] = {{9, 0, 0}, {123456, 0, 0}, {123456, 8, 0}, {123456, 0, 12}, {99999, -3, 5}};
    for (const auto& c : cases) {
        const auto opened = loaded(dir.filePath(QStringLiteral("long.as")), QByteArray("x;\n").repeated(c.lines));
        ASSERT_NE(opened, nullptr);
        opened->toggleSplit();
        opened->upperPane()->zoomTo(c.upperZoom);
        opened->lowerPane()->zoomTo(c.lowerZoom);
        for (QsciScintilla* pane : {opened->upperPane(), opened->lowerPane()}) {
            long widest = 0;
            for (char digit = '0'; digit <= '9'; ++digit) {
                // The number is one digit repeated to the length of the line count, for 0 to 9 in
                // turn, because digits may differ in width in a proportional font.
                const QByteArray number(QByteArray::number(pane->lines()).size(), digit);
                // The width is measured in the pane itself and so includes its zoom.
                widest = std::max(widest, pane->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH,
                                              QsciScintillaBase::STYLE_LINENUMBER, number.constData()));
            }
            EXPECT_GT(pane->marginWidth(0), widest + 4) << c.lines << " lines, zoom " << c.upperZoom << "/"
                                                        << c.lowerZoom << ", " << pane->objectName().toStdString();
        }
    }
}

TEST(TextFile, AOneLineScriptOfMegabytesIsShownCutAndReadOnlyAndSavesUnchanged)
{
    testsupport::ScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.as"));
    // The 5000 two-byte characters at the end make the cuts there fall among them, where one at a
    // fixed byte count could split a character.
    const QByteArray line = generatedOneLineScript(3 * 1024 * 1024) + QStringLiteral("\u00e9").toUtf8().repeated(5000);
    const QByteArray file = "\xFF\xFE" + utf16(QString::fromUtf8(line), true);
    const auto opened = loaded(path, file);
    ASSERT_NE(opened, nullptr);
    kelvo::TASDocumentForm& doc = *opened;
    QsciScintilla& pane = *doc.upperPane();
    // Wrapping is asked for before the checks: the cut view must override it, and the ordinary
    // file loaded at the end must get it back.
    doc.setWordWrap(true);
    ASSERT_TRUE(doc.showsLongLinesCut());
    // The window is never shown, so isVisible() would be false; isVisibleTo() tells whether the
    // notice would appear with it.
    EXPECT_TRUE(doc.longLineNotice()->isVisibleTo(&doc));
    EXPECT_TRUE(pane.isReadOnly());
    EXPECT_EQ(pane.wrapMode(), QsciScintilla::WrapNone);
    EXPECT_GT(pane.lines(), 3000);
    long longest = 0;
    for (int l = 0; l < pane.lines(); ++l)
        longest =
            std::max(longest, pane.SendScintilla(QsciScintillaBase::SCI_LINELENGTH, static_cast<unsigned long>(l)));
    // SCI_LINELENGTH counts the line end as well, hence the 2 for CR LF.
    EXPECT_LE(longest, kelvo::TASDocumentForm::SHOWN_PIECE + 2);
    // The script is one line, so the line ends in the shown text are those of the cuts, and
    // removing them must give the script again.
    EXPECT_EQ(doc.text().replace("\r\n", ""), line);

    QTest::keyClicks(&pane, QStringLiteral("typed"));
    QTest::keyClick(&pane, Qt::Key_Return);
    EXPECT_FALSE(doc.IsModified());
    ASSERT_TRUE(doc.Save());
    // A save of the shown text would put the added line ends into the file. Both Save and Save As
    // must write the bytes that were read.
    EXPECT_EQ(readAll(path), file);
    ASSERT_TRUE(doc.SaveAs(dir.filePath(QStringLiteral("copy.as"))));
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("copy.as"))), file);

    // The same window reads a short file next, so whatever the long line switched has to be
    // switched back.
    ASSERT_TRUE(writeAll(path, "a = 1;\r\n"));
    ASSERT_TRUE(doc.LoadFromFile(path).ok);
    EXPECT_FALSE(doc.showsLongLinesCut());
    EXPECT_FALSE(doc.longLineNotice()->isVisibleTo(&doc));
    EXPECT_FALSE(pane.isReadOnly());
    EXPECT_EQ(pane.wrapMode(), QsciScintilla::WrapWord);
    EXPECT_EQ(doc.text(), "a = 1;\r\n");
}

TEST(TextFile, ACharacterWindows1252CannotHoldAsksToSaveAsUtf8)
{
    testsupport::ScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.as"));
    // E9 followed by CR is not valid UTF-8, so the file is taken as Windows-1252, which has no
    // place for the character inserted below.
    const auto opened = loaded(path, "caf\xE9\r\n");
    ASSERT_NE(opened, nullptr);
    kelvo::TASDocumentForm& doc = *opened;
    doc.upperPane()->insertAt(QStringLiteral("\u4e2d"), 0, 0);

    dialogs.expectMessage(platform::MessageResult::No, "Kelvo", testsupport::TextMatch::contains("UTF-8"));
    // No leaves the file untouched and the edit in the window, so the next save asks again.
    EXPECT_FALSE(doc.Save());
    EXPECT_EQ(readAll(path), QByteArray("caf\xE9\r\n"));

    dialogs.expectMessage(platform::MessageResult::Yes, "Kelvo", testsupport::TextMatch::contains("UTF-8"));
    EXPECT_TRUE(doc.Save());
    // Yes changes the encoding of the whole file: the old é goes from E9 to C3 A9, and no
    // byte-order mark is added.
    EXPECT_EQ(readAll(path), QStringLiteral("\u4e2dcaf\u00e9\r\n").toUtf8());
}

// The file the user opened is written: a link stays a link, a hard link
// keeps sharing the file, and its mode and owner stay.
TEST(TextFile, ASaveWritesTheFileItselfThroughLinksAndKeepsModeAndOwner)
{
    testsupport::ScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real.as"));
    const QString symlink = dir.filePath(QStringLiteral("link.as"));
    const QString hardlink = dir.filePath(QStringLiteral("hard.as"));
    const QByteArray realName = QFile::encodeName(real);
    ASSERT_TRUE(writeAll(real, "a();\n"));
    ASSERT_TRUE(QFile::link(real, symlink));
    ASSERT_EQ(::chmod(realName.constData(), 0640), 0);
    // Changing the owner takes root's rights, so for other users the check covers a file of their
    // own.
    if (::geteuid() == 0) { // another user's file, as root edits it
        ASSERT_EQ(::chown(realName.constData(), 4321, 4321), 0);
    }
    // Taken after the mode and owner are set, as the state that the saves have to keep.
    struct stat before {};
    ASSERT_EQ(::stat(realName.constData(), &before), 0);

    // A new window is opened for each save, and it puts one x at the start, so the number of x's
    // tells how many saves reached the file. A failed ASSERT leaves only this lambda, and the
    // checks after the call still run.
    const auto saveThrough = [&](const QString& opened) {
        kelvo::TASDocumentForm doc(QFileInfo(opened).fileName());
        doc.SetFileName(opened);
        ASSERT_TRUE(doc.LoadFromFile(opened).ok);
        doc.upperPane()->insertAt(QStringLiteral("x"), 0, 0);
        ASSERT_TRUE(doc.Save());
    };
    const auto check = [&](nlink_t links) {
        EXPECT_TRUE(QFileInfo(symlink).isSymLink());
        struct stat after {};
        ASSERT_EQ(::stat(realName.constData(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        // A save that put a new file in the old one's place would separate the two names and bring
        // the count down to 1.
        EXPECT_EQ(after.st_nlink, links);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
    };
    {
        SCOPED_TRACE("through a symbolic link");
        saveThrough(symlink);
        EXPECT_EQ(readAll(real), QByteArray("xa();\n"));
        check(1);
    }
    {
        SCOPED_TRACE("through a hard link");
        // The second name is made only now, so that the save above works on a file with one link
        // and this one on a file with two.
        ASSERT_EQ(::link(realName.constData(), QFile::encodeName(hardlink).constData()), 0);
        saveThrough(hardlink);
        EXPECT_EQ(readAll(real), QByteArray("xxa();\n"));
        check(2);
        saveThrough(real);
        // Saved under one name and read under the other: the third x shows that both still lead to
        // the same file.
        EXPECT_EQ(readAll(hardlink), QByteArray("xxxa();\n"));
        check(2);
    }
}

TEST(TextFile, AFailedSaveKeepsTheOldFileAndTheDocumentState)
{
    testsupport::ScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.as"));
    const auto opened = loaded(path, "old\r\n");
    ASSERT_NE(opened, nullptr);
    kelvo::TASDocumentForm& doc = *opened;
    doc.upperPane()->append(QStringLiteral("more"));
    ASSERT_TRUE(doc.IsModified());
    // The folder of the target is gone: nothing can be written there.
    doc.SetFileName(dir.filePath(QStringLiteral("missing/keep.as")));
    dialogs.expectMessage(platform::MessageResult::OK, "Kelvo", testsupport::TextMatch::contains("keep.as"));
    EXPECT_FALSE(doc.Save());
    // The edit is not on disk, so the document must stay modified and keep the star in its title;
    // otherwise it could be closed without a warning.
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.windowTitle(), QStringLiteral("keep.as*"));
    EXPECT_EQ(readAll(path), QByteArray("old\r\n"));
}

TEST(TextFile, AnUnreadableFileSaysWhy)
{
    QTemporaryDir dir;
    QByteArray bytes;
    kelvo::TextFormat format;
    const auto result = kelvo::readTextFile(dir.path(), bytes, format); // a folder is no text file
    EXPECT_FALSE(result.ok);
    // The path has to be in the message, so that the user can tell which file could not be read.
    EXPECT_TRUE(result.error.contains(dir.path()));
}

} // namespace
