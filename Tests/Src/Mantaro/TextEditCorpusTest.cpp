// Real movies through the text-field editor: every movie of the shared
// corpus's format and picture sets that has editable texts comes back byte
// for byte when nothing is changed, and with one field changed it still
// parses, holds the new text and shows it on its first frame. Copies are
// worked on; the corpus is only read.
#include "Platform/FileNames.h"
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>

#include "Tests/Support/Corpus.h"
#include "Engine/Convert.h"
#include "Engine/InputScript.h"
#include "Engine/SWFParser.h"
#include "Player/Model/Movie.h"
#include "Player/PlayerCore.h"
#include "Player/Display/Stage.h"
#include "Src/Mantaro/Browser/ToolCommands.h"
#include "Src/Mantaro/Dialogs/TextEdit.h"
#include "Tests/Support/ScriptedDialogs.h"

using namespace mantaro;

namespace {

// Drives the text-field editor over corpus movies, with scripted dialogs pressing its buttons.
// Each movie is copied to its own temporary folder and filtered by file kind and by having
// editable texts, then edited twice: once with a bare OK and once with a new text. The first
// result is compared byte for byte in uncompressed form, the second is parsed and rendered by the
// player. Both passes write the same target name, so the first result is removed before the second
// begins.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives the uncompressed form of a movie, inflating only files that start with the compressed
// signature CWS. A failed read or inflation gives an empty array.
QByteArray plain(const QString& path, const QTemporaryDir& dir)
{
    const QByteArray bytes = readAll(path);
    if (!bytes.startsWith("CWS"))
        return bytes;
    const QString out = dir.filePath(QStringLiteral("inflated.swf"));
    // Several calls share one folder, so the output of an earlier call is cleared before the name
    // is used again.
    QFile::remove(out);
    return swf::DecompressSwf(platform::fsPath(path), platform::fsPath(out)) ? readAll(out) : QByteArray();
}

} // namespace

TEST(TextEditCorpus, MoviesWithEditTextsComeBackUnchangedAndTakeANewText)
{
    MANTARO_REQUIRE_CORPUS();
    const QString root = QString::fromStdString(testsupport::corpusDir().string());
    testsupport::ScriptedDialogs dialogs;
    // One form serves every movie and both passes, so texts left over from an earlier run would
    // show up as a difference.
    TTextEditForm editor;
    const auto edit = [&editor](const QString& working, const QString& target, bool compress, const QString& movie) {
        return editor.Execute(working, target, compress, movie);
    };
    int tried = 0;
    for (const char* set : {"formats", "visual"}) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(set), {QStringLiteral("*.swf")}, QDir::Files);
        while (it.hasNext()) {
            const QString source = it.next();
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString copy = dir.filePath(QStringLiteral("m.swf"));
            ASSERT_TRUE(QFile::copy(source, copy));
            swf::TSWFParser parser(platform::fsPath(copy));
            // Only kinds 1 and 2 go on; the signature check further down ties 2 to compressed and
            // 1 to uncompressed output.
            const int kind = parser.GetFileKind();
            if (kind != 1 && kind != 2)
                continue;
            CInputScript script;
            const QByteArray original = plain(copy, dir);
            // The script parser gets the inflated bytes, and a movie it cannot parse or that has
            // no texts is passed over, not failed.
            if (!script.ParseBuffer(std::vector<std::uint8_t>(original.begin(), original.end()), true)
                || script.TextList().empty())
                continue;
            SCOPED_TRACE(source.toStdString());
            ++tried;
            const QString edited = dir.filePath(QStringLiteral("m_edited.swf"));

            const testsupport::TextMatch written =
                testsupport::TextMatch::contains(QStringLiteral("m_edited.swf written to "));
            // Both answers are queued before the call because the form and then the message box
            // open inside it.
            dialogs.expectModal(
                QDialog::Accepted, [](QDialog& d) { static_cast<TTextEditForm&>(d).OKButton()->click(); });
            dialogs.expectMessage(platform::MessageResult::OK, "Mantaro 2.0", written);
            ASSERT_EQ(mantaro::tools::editTextFields(nullptr, edit, copy, kind), edited);
            // Both sides are inflated first, since compressing the same content again need not
            // give the same bytes.
            EXPECT_EQ(plain(edited, dir), original) << "OK without edits";
            // Without this, a second pass that wrote nothing could be judged by the first pass's
            // file.
            QFile::remove(edited);

            const QString text = QStringLiteral("Mantaro edited this");
            // Capturing text by reference works because the form runs and closes within
            // editTextFields below, while text is still in scope.
            dialogs.expectModal(QDialog::Accepted, [&text](QDialog& d) {
                auto& t = static_cast<TTextEditForm&>(d);
                t.Memo()->setPlainText(text);
                t.OKButton()->click();
            });
            dialogs.expectMessage(platform::MessageResult::OK, "Mantaro 2.0", written);
            ASSERT_EQ(mantaro::tools::editTextFields(nullptr, edit, copy, kind), edited);
            const QByteArray changed = readAll(edited);
            EXPECT_EQ(changed.left(3), kind == 2 ? QByteArray("CWS") : QByteArray("FWS"));
            const auto movie = flash::Movie::parse(
                std::span(reinterpret_cast<const std::uint8_t*>(changed.constData()), std::size_t(changed.size())));
            ASSERT_TRUE(movie);
            // The identifier comes from the original's first text, so this also checks that the
            // edit kept it. The cast gives null for a character of another type.
            const auto* field =
                dynamic_cast<const flash::EditText*>(movie->character(script.TextList().front().m_TextID));
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->initialText, text);
            flash::RenderOptions options;
            options.timeLimitMs = 2000;
            const QImage after = flash::renderFrame(*movie, 0, QSize(200, 150), options);
            EXPECT_FALSE(after.isNull());
            const auto before = flash::Movie::parse(
                std::span(reinterpret_cast<const std::uint8_t*>(original.constData()), std::size_t(original.size())));
            ASSERT_TRUE(before);
            // Size, frame and options match the first rendering, so the edited text is what should
            // make the images differ.
            EXPECT_NE(flash::renderFrame(*before, 0, QSize(200, 150), options), after)
                << "the new text shows on the first frame";
            // A leftover answer would be consumed by the next movie and blur which one failed.
            EXPECT_EQ(dialogs.pending(), 0u);
        }
    }
    // Guards against a pass in which the filters above skipped every movie.
    EXPECT_GT(tried, 0);
    std::printf("[ corpus ] %d movies with editable texts\n", tried);
}
