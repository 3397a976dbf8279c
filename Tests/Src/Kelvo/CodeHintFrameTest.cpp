// Code hints in the editor: typing brings the member list and the
// prototype windows; the frame's switch and a failed load turn them off.

#include "Tests/Src/Kelvo/KelvoFixture.h"

#include "Src/Kelvo/CodeHint.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <Qsci/qsciscintilla.h>

namespace {

// Looks for the prototype windows from outside the document, by object name among the
// application's top-level widgets. Hidden ones are left out, so an empty result means that none is
// on screen.
QStringList hintWindowTexts()
{
    QStringList texts;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("CodeHintWindow") && w->isVisible())
            texts << w->property("caption").toString();
    texts.sort(); // top-level widgets come in no fixed order
    return texts;
}

} // namespace

TEST_F(KelvoFrameTest, ALineTooLongForHintsListsNothing)
{
    auto& f = makeFrame();
    f.show();
    f.FileNew1Execute();
    kelvo::TASDocumentForm* doc = f.activeDocument();
    QsciScintilla* pane = doc->upperPane();
    pane->setFocus();
    // One space more than HINT_LINE_LIMIT puts the line over the limit before the first key is
    // typed.
    doc->setText(QByteArray(kelvo::TASDocumentForm::HINT_LINE_LIMIT + 1, ' '));
    pane->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QTest::keyClicks(pane, QStringLiteral("_root.gotoAndPlay("));
    EXPECT_TRUE(doc->shownHintList().isEmpty());
    EXPECT_FALSE(pane->isListActive());
    EXPECT_TRUE(hintWindowTexts().isEmpty());
}

TEST_F(KelvoFrameTest, TypingAfterTheRootClipListsItsMembersAndShowsThePrototypes)
{
    auto& f = makeFrame();
    f.show();
    f.FileNew1Execute();
    kelvo::TASDocumentForm* doc = f.activeDocument();
    QsciScintilla* pane = doc->upperPane();
    pane->setFocus();
    QTest::keyClicks(pane, QStringLiteral("_root."));
    EXPECT_TRUE(doc->shownHintList().contains(QStringLiteral("~gotoAndPlay~ |method")));
    EXPECT_TRUE(pane->isListActive());

    // The choice from the list is made by emitting its signal. The bare name goes in with "("
    // added, and the two prototypes of gotoAndPlay open.
    emit pane->userListActivated(1, QStringLiteral("gotoAndPlay"));
    EXPECT_EQ(doc->text(), QByteArray("_root.gotoAndPlay("));
    EXPECT_EQ(hintWindowTexts(), (QStringList{"gotoAndPlay(frame)", "gotoAndPlay(scene, frame)"}));

    QTest::keyClicks(pane, QStringLiteral("1)"));
    EXPECT_TRUE(hintWindowTexts().isEmpty()) << "closing the call closes its windows";

    // The frame's switch turns every document's hints off.
    f.action(kelvo::KelvoCommand::CodeHintsMenuItem)->trigger();
    QTest::keyClicks(pane, QStringLiteral("; _root."));
    // Either is enough: nothing listed, or no popup open.
    EXPECT_TRUE(doc->shownHintList().isEmpty() || !pane->isListActive());
    doc->closeWithoutQuery();
}

TEST_F(KelvoFrameTest, WithoutTheHintFilesTheSwitchIsOffForTheRun)
{
    // The data folder is looked for under MANTARO_HOME first.
    QDir(dir.path()).mkpath(QStringLiteral("Data"));
    // The variable belongs to the whole process, so its value is kept here and put back once the
    // frame is made. Unset and empty look the same to qgetenv, and both end as unset.
    const QByteArray before = qgetenv("MANTARO_HOME");
    qputenv("MANTARO_HOME", dir.path().toUtf8());
    // The message must be expected before makeFrame, because loading fails while the frame is
    // being made.
    dialogs->expectMessage(platform::MessageResult::OK, "Kelvo 2.0", "Unable to open typeinfo file!");
    auto& f = makeFrame();
    if (before.isEmpty())
        qunsetenv("MANTARO_HOME");
    else
        qputenv("MANTARO_HOME", before);
    QAction* hints = f.action(kelvo::KelvoCommand::CodeHintsMenuItem);
    EXPECT_FALSE(hints->isChecked());
    EXPECT_FALSE(hints->isEnabled());
    EXPECT_FALSE(f.codeHintData().IsLoaded());
}
