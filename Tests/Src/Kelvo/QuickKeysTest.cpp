// The Esc quick keys: the key sequence, repeats from held keys, and the
// method that replaces the two typed characters.
#include <QTest>
#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>

#include "Src/Kelvo/ASDocumentWindow.h"
#include "Src/Kelvo/QuickKeys.h"

namespace {

using kelvo::QuickKeyState;

// Key events are fed to the quick-key state as tables of presses and releases, and the sequences
// it reports are compared with the expected text; a second test sends key events to a document
// window. In the first, run() passes the steps to keyDown or keyUp and joins what the releases
// return. In the second, FakeHints answers the lookup for GP alone and records the calls, so both
// the question asked and the text left in the pane can be checked.
struct Step {
    bool down;
    int key;
    bool repeat = false;
};

QString run(QuickKeyState& s, std::initializer_list<Step> steps)
{
    // Results are gathered from keyUp alone. The semicolon closes each one, so a pair reported
    // twice would read "GP;GP;" and not pass for "GP;".
    QString found;
    for (const Step& step : steps) {
        if (step.down) {
            s.keyDown(step.key, step.repeat);
        } else {
            const QString q = s.keyUp(step.key, step.repeat);
            if (!q.isEmpty())
                found += q + QLatin1Char(';');
        }
    }
    return found;
}

TEST(QuickKeys, Sequences)
{
    const int Esc = Qt::Key_Escape;
    const int G = Qt::Key_G;
    const int P = Qt::Key_P;
    struct Case {
        const char* name;
        std::initializer_list<Step> steps;
        const char* found;
    };
    // A held key reaches Qt as release and press pairs flagged as repeats. In the row with the
    // repeating Esc such pairs fall between G and P, and GP must still be found.
    const Case cases[] = {
        {"Esc held, G, Esc up, P", {{true, Esc}, {true, G}, {false, G}, {false, Esc}, {true, P}, {false, P}}, "GP;"},
        {"Esc still held", {{true, Esc}, {true, G}, {false, G}, {true, P}, {false, P}, {false, Esc}}, "GP;"},
        {"without Esc nothing", {{true, G}, {false, G}, {true, P}, {false, P}}, ""},
        {"the same key again keeps it armed",
            {{true, Esc}, {true, G}, {false, G}, {true, G}, {false, G}, {true, P}, {false, P}}, "GP;"},
        {"held Esc repeats",
            {{true, Esc}, {true, G}, {false, Esc, true}, {true, Esc, true}, {false, G}, {false, Esc, true},
                {true, Esc, true}, {true, P}, {false, P}},
            "GP;"},
        {"one quick key at a time",
            {{true, Esc}, {true, G}, {false, G}, {true, P}, {false, P}, {false, Esc}, {true, Qt::Key_X},
                {false, Qt::Key_X}},
            "GP;"},
        {"digits", {{true, Esc}, {true, Qt::Key_1}, {false, Qt::Key_1}, {true, Qt::Key_2}, {false, Qt::Key_2}}, "12;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuickKeyState s;
        EXPECT_EQ(run(s, c.steps), QString::fromLatin1(c.found));
        // A found pair uses up the Esc, so the state must end disarmed; in the row without Esc it
        // was never armed.
        EXPECT_FALSE(s.armed());
    }
}

class FakeHints : public kelvo::QuickKeySource {
public:
    QString FindQuickKey(const QString& quickKey) override
    {
        asked << quickKey;
        return quickKey == QLatin1String("GP") ? QStringLiteral("gotoAndPlay") : QString();
    }
    bool CurrentItemHasParameters() const override { return parameters; }
    void MethodInserted(const QString& name) override { inserted << name; }
    QStringList asked;
    QStringList inserted;
    bool parameters = true;
};

TEST(QuickKeys, TheMethodReplacesTheTwoTypedCharacters)
{
    for (const bool parameters : {true, false}) {
        SCOPED_TRACE(parameters ? "with parameters" : "without");
        kelvo::TASDocumentForm doc(QStringLiteral("q.as"));
        FakeHints hints;
        hints.parameters = parameters;
        doc.setQuickKeySource(&hints);
        doc.show();
        QsciScintilla* pane = doc.upperPane();
        doc.setText("a = ;\r\n");
        // Column 4 lies between the blank and the semicolon of "a = ;", so text stands on both
        // sides of what gets replaced.
        pane->setCursorPosition(0, 4);
        pane->setFocus();
        // Esc is pressed but not released until G is typed, so the two keys overlap as in quick
        // typing.
        QTest::keyPress(pane, Qt::Key_Escape);
        QTest::keyClick(pane, Qt::Key_G, Qt::NoModifier);
        QTest::keyRelease(pane, Qt::Key_Escape);
        QTest::keyClick(pane, Qt::Key_P, Qt::NoModifier);
        EXPECT_EQ(hints.asked, QStringList{QStringLiteral("GP")});
        EXPECT_EQ(hints.inserted, QStringList{QStringLiteral("gotoAndPlay")});
        const QString expected =
            parameters ? QStringLiteral("a = gotoAndPlay(;\r\n") : QStringLiteral("a = gotoAndPlay ;\r\n");
        EXPECT_EQ(pane->text(), expected);
        int line = 0;
        int column = 0;
        pane->getCursorPosition(&line, &column);
        // The name starts at column 4, has 11 characters and is followed by one more, a
        // parenthesis or a blank. The caret is at column 16 in both rounds.
        EXPECT_EQ(column, 4 + 11 + 1);
    }
}

} // namespace
