// Documents keep every byte: line ends of any kind come in, CR LF goes out,
// and bytes above 0x7F pass unchanged through the editor and back.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>

#include "Src/Kelvo/ASDocumentWindow.h"
#include "Tests/Support/ScriptedDialogs.h"
#include "Src/Kelvo/TextFile.h"

namespace {

QByteArray highBytes()
{
    QByteArray b;
    for (int c = 0x80; c <= 0xFF; ++c)
        b.append(char(c));
    return b;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

struct RoundTrip {
    const char* name;
    QByteArray file;
    QByteArray saved;
};

TEST(TextFile, LineEndsAndBytesRoundTripThroughADocument)
{
    const QByteArray high = highBytes();
    const RoundTrip cases[] = {
        {"crlf stays", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"lf becomes crlf", "a\nb\n", "a\r\nb\r\n"},
        {"cr becomes crlf", "a\rb\r", "a\r\nb\r\n"},
        {"mixed", "a\r\n\nb\rc\n\r", "a\r\n\r\nb\r\nc\r\n\r\n"},
        {"last line gets its end", "x = 1;", "x = 1;\r\n"},
        {"empty stays empty", "", ""},
        {"blank lines kept", "\r\n\r\n", "\r\n\r\n"},
        {"bytes above 0x7f", "s = \"" + high + "\";\r\n", "s = \"" + high + "\";\r\n"},
    };
    testsupport::ScriptedDialogs dialogs;
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("t.as"));
        ASSERT_TRUE(writeAll(path, c.file));
        kelvo::TASDocumentForm doc(QStringLiteral("t.as"));
        doc.SetFileName(path);
        ASSERT_TRUE(doc.LoadFromFile(path).ok);
        EXPECT_EQ(doc.text(), kelvo::normaliseLineEnds(c.file));
        const QString out = dir.filePath(QStringLiteral("out.as"));
        ASSERT_TRUE(doc.SaveAs(out));
        EXPECT_EQ(readAll(out), c.saved);
    }
}

TEST(TextFile, AFailedSaveKeepsTheOldFileAndTheDocumentState)
{
    testsupport::ScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.as"));
    ASSERT_TRUE(writeAll(path, "old\r\n"));
    kelvo::TASDocumentForm doc(QStringLiteral("keep.as"));
    doc.SetFileName(path);
    ASSERT_TRUE(doc.LoadFromFile(path).ok);
    doc.upperPane()->append(QStringLiteral("more"));
    ASSERT_TRUE(doc.IsModified());
    // The folder of the target is gone: nothing can be written there.
    doc.SetFileName(dir.filePath(QStringLiteral("missing/keep.as")));
    dialogs.expectMessage(platform::MessageResult::OK, "Kelvo", testsupport::TextMatch::contains("keep.as"));
    EXPECT_FALSE(doc.Save());
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.windowTitle(), QStringLiteral("keep.as*"));
    EXPECT_EQ(readAll(path), QByteArray("old\r\n"));
}

TEST(TextFile, AnUnreadableFileSaysWhy)
{
    QTemporaryDir dir;
    QByteArray text;
    const auto result = kelvo::readTextFile(dir.path(), text); // a folder is no text file
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(dir.path()));
}

} // namespace
