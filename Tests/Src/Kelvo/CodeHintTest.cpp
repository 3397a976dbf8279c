// The hint engine on a fake view: words before the caret, object types by
// pattern, member and pattern lists, insertion, prototype windows with the
// parameter marked, closing them, and the quick keys.

#include "Src/Kelvo/CodeHint.h"

#include <gtest/gtest.h>

using namespace kelvo;

namespace {

// Holds one line of text, so the line number passed in is ignored. An open hint window is just an
// entry in two vectors, its caption and its place at the same index, and a test reads there what
// the engine did.
class FakeView : public CodeHintView {
public:
    QString line;
    int caret = 0;
    std::vector<QString> windows;
    std::vector<QPoint> places;

    // Puts the caret at the "|" of `text`.
    void type(const QString& text)
    {
        // The column is taken while the bar is still in the text, and it stays right after the
        // removal because only what follows the bar moves. "clip.|" gives column 5 in the line
        // "clip.". Each text needs a bar, since without one the column would be -1.
        caret = int(text.indexOf(QLatin1Char('|')));
        line = QString(text).remove(QLatin1Char('|'));
    }
    QString lineText(int) const override { return line; }
    int caretLine() const override { return 0; }
    int caretColumn() const override { return caret; }
    QPoint caretScreenPos() const override { return {100, 50}; }
    // Negative, while the placement test expects 12 to be added below the caret, so the engine has
    // to use the size without its sign.
    int fontHeight() const override { return -12; }
    int openHintWindow(QPoint at, const QString& text) override
    {
        windows.push_back(text);
        places.push_back(at);
        // The engine moves the next window down by the value returned here.
        return 20;
    }
    void closeHintWindows() override
    {
        windows.clear();
        places.clear();
    }
    // An index without a window makes at() throw, and a negative one turns into a huge
    // std::size_t, so a wrong index fails the test rather than reading past the vector.
    QString hintCaption(int index) const override { return windows.at(std::size_t(index)); }
    void setHintCaption(int index, const QString& text) override { windows.at(std::size_t(index)) = text; }
};

// Builds a working engine from literal data, without any file. Tests that loop over cases make a
// new one for each, so that no open window or pending prototype is carried over.
struct Rig {
    Rig()
    {
        data.readTypeInfo(R"X(<type object="MovieClip" pattern="*_mc"/><type object="MovieClip" pattern="_root"/>
            <type object="Sound" pattern="s[0-9]*"/><type object="Broken" pattern="[oops"/>)X");
        // The raw string needs its delimiter X: forms such as "play()" contain a bracket followed
        // by a quote, which would end a plain raw string.
        data.readHintInfo(R"X(<object name="MovieClip">
              <property name="_x"/>
              <method name="gotoAndPlay"><proto form="gotoAndPlay(frame)"/><proto form="gotoAndPlay(scene, frame)"/><quickey string="gp"/></method>
              <method name="play"><proto form="play()"/><quickey string="pl"/></method>
              <method name="lineTo"><proto form="lineTo(x, y)"/></method>
              <method name="attach"><proto form="attach(a, b, c)"/></method>
              <method name="bare"><proto form="bare"/><quickey string="BA"/></method>
              <event name="onLoad"/>
            </object>
            <object name="Sound"><method name="start"><proto form="start()"/></method></object>)X");
        data.readPatterns(R"X(<codehint pattern="fscommand"><hint name="&quot;quit&quot;"/></codehint>)X");
        // The loader would set this; the readers alone leave it off.
        hint.SetDataSource(&data);
        hint.SetEnabled(true);
    }
    // The order of these members matters. The engine holds pointers to the view and the data, so
    // it is declared last and destroyed first.
    FakeView view;
    TCodeHintDataSource data;
    TCodeHint hint{&view};
};

} // namespace

TEST(CodeHint, WordsBeforeTheCaret)
{
    struct Case {
        const char* text;
        const char* wordBefore;
        const char* first;
        const char* second;
    };
    // Digits end a word for the word helpers but belong to identifiers.
    const Case cases[] = {
        {"clip.|", "clip", "", "clip"},
        {"  _clip2.|", "_clip", "", "_clip2"},
        {"clip.gotoAndPlay|", "gotoAndPlay", "gotoAndPlay", "clip"},
        {"new Sound|", "Sound", "Sound", "new"},
        {"a_mc . play  |", "play", "play", "a_mc"},
        {"|", "", "", ""},
        {"x = 12|", "x", "12", "x"},
    };
    // The two helpers treat the caret differently. GetWordBeforeCaret goes back over dots, blanks
    // and digits to the nearest word, so "x = 12" gives "x". GetPreviousWords gives an empty first
    // word right after a dot, and for "x = 12" it gives "12" and then "x".
    for (const Case& c : cases) {
        Rig rig;
        rig.view.type(QString::fromLatin1(c.text));
        SCOPED_TRACE(c.text);
        EXPECT_EQ(rig.hint.GetWordBeforeCaret(), QString::fromLatin1(c.wordBefore));
        const auto [first, second] = rig.hint.GetPreviousWords(0, rig.view.caret);
        EXPECT_EQ(first, QString::fromLatin1(c.first));
        EXPECT_EQ(second, QString::fromLatin1(c.second));
    }
}

TEST(CodeHint, TypesComeFromMasks)
{
    Rig rig;
    // Masks ignore letter case, so "*_mc" takes "ball_MC". "s[0-9]*" needs a digit after the s:
    // "s7x" fits and "sx" does not.
    EXPECT_EQ(rig.hint.GetObjectType(QStringLiteral("ball_MC")), QStringLiteral("MovieClip"));
    EXPECT_EQ(rig.hint.GetObjectType(QStringLiteral("_root")), QStringLiteral("MovieClip"));
    EXPECT_EQ(rig.hint.GetObjectType(QStringLiteral("s7x")), QStringLiteral("Sound"));
    EXPECT_EQ(rig.hint.GetObjectType(QStringLiteral("sx")), QString());
    EXPECT_EQ(rig.hint.GetObjectType(QStringLiteral("[oops")), QString()); // an open set matches nothing
    // The set takes one character outside a to c, "?" takes one more and "*" may take none. "dx"
    // fits exactly, while "bx" fails at its first character.
    EXPECT_TRUE(maskMatches(QStringLiteral("[!a-c]?*"), QStringLiteral("dx")));
    EXPECT_FALSE(maskMatches(QStringLiteral("[!a-c]?*"), QStringLiteral("bx")));
}

TEST(CodeHint, MemberListAndItsInsertionForms)
{
    Rig rig;
    rig.view.type(QStringLiteral("ball_mc.|"));
    QStringList list;
    bool show = false;
    ASSERT_TRUE(rig.hint.HintPopup(list, show));
    EXPECT_TRUE(show);
    EXPECT_TRUE(rig.hint.memberListMode());
    // The rows are not sorted by name, or "play" would come after "onLoad". The property leads and
    // the event ends the list.
    EXPECT_EQ(list.front(), QStringLiteral("~_x~ |property"));
    EXPECT_EQ(list.back(), QStringLiteral("~onLoad~ |event"));

    struct Case {
        const char* chosen;
        const char* inserted;
        bool pending;
    };
    const Case cases[] = {
        {"~_X~ |property", "_x", false},                 // letter case ignored
        {"~gotoAndPlay~ |method", "gotoAndPlay(", true}, // prototypes follow
        {"~play~ |method", "play()", false},             // one prototype without parameters
        {"~bare~ |method", "bare(", true},               // a prototype without "(" changes nothing
        {"~onLoad~ |event", "onLoad", false},
        {"not in the list", "not in the list", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        Rig fresh;
        fresh.view.type(QStringLiteral("ball_mc.|"));
        QStringList l;
        bool s = false;
        fresh.hint.HintPopup(l, s);
        QString text = QString::fromLatin1(c.chosen);
        // HintInsert changes its argument in place: the row of the list goes in and the text for
        // the editor comes out.
        fresh.hint.HintInsert(text);
        EXPECT_EQ(text, QString::fromLatin1(c.inserted));
        EXPECT_EQ(fresh.hint.prototypePending(), c.pending);
    }
}

TEST(CodeHint, UnknownTypesAndPatternLists)
{
    Rig rig;
    QStringList list;
    bool show = false;
    // "nothing" fits no mask, so it has no type and there is no list to offer.
    rig.view.type(QStringLiteral("nothing.|"));
    EXPECT_FALSE(rig.hint.HintPopup(list, show));
    rig.view.type(QStringLiteral("fscommand(|"));
    ASSERT_TRUE(rig.hint.HintPopup(list, show));
    EXPECT_EQ(list, QStringList{QStringLiteral("\"quit\"")});
    EXPECT_FALSE(rig.hint.memberListMode());
    QString text = list.front();
    rig.hint.HintInsert(text);
    // An entry of a pattern list also closes the call: "quit" in its quotes comes back with ")"
    // after it.
    EXPECT_EQ(text, QStringLiteral("\"quit\")"));

    rig.hint.SetEnabled(false);
    // The same text gives a list while the engine is enabled, so only the switch can account for
    // the refusal.
    rig.view.type(QStringLiteral("ball_mc.|"));
    EXPECT_FALSE(rig.hint.HintPopup(list, show));
}

TEST(CodeHint, TypedTextIsALiteralPrefixInTheList)
{
    Rig rig;
    const QStringList list{
        QStringLiteral("~_x~ |property"), QStringLiteral("~[a]~ |method"), QStringLiteral("~gotoAndPlay~ |method")};
    int index = 0;
    // The search starts after the leading "~" and ignores case, so "GOTO" finds row 2. "[" and "*"
    // stand for themselves here, unlike in the masks, and a miss sets the index to -1.
    EXPECT_TRUE(rig.hint.FindStringInPopup(list, QStringLiteral("GOTO"), index));
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(rig.hint.FindStringInPopup(list, QStringLiteral("["), index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(rig.hint.FindStringInPopup(list, QStringLiteral("*"), index));
    EXPECT_EQ(index, -1);
}

TEST(CodeHint, PrototypeWindowsStackUnderTheCaretAndMarkTheParameter)
{
    Rig rig;
    rig.view.type(QStringLiteral("ball_mc.gotoAndPlay(|"));
    QStringList list;
    bool show = false;
    ASSERT_TRUE(rig.hint.HintPopup(list, show));
    // After "(" HintPopup still succeeds, but it opens windows and leaves the list empty.
    EXPECT_TRUE(list.isEmpty());
    ASSERT_EQ(rig.view.windows.size(), 2u);
    // Caret y 50, font size 12 and a gap of 2 put the first window at 64. The second follows 20
    // lower, at 84.
    EXPECT_EQ(rig.view.places[0], QPoint(100, 50 + 12 + 2));
    EXPECT_EQ(rig.view.places[1], QPoint(100, 50 + 12 + 2 + 20));
    // The call column is the one just after the "(", which itself stands at column 19.
    EXPECT_EQ(rig.hint.callColumn(), 20);
    rig.hint.KeyUp('A');
    EXPECT_EQ(rig.view.windows.size(), 2u) << "marks only with one window";
    EXPECT_EQ(rig.view.windows[0], QStringLiteral("gotoAndPlay(frame)"));

    struct Case {
        const char* typed;
        const char* caption;
    };
    const Case cases[] = {
        {"_root.attach(|", "attach(~a~, b, c)"}, // nothing typed after the "(" yet
        {"_root.attach(1|", "attach(~a~, b, c)"},
        {"_root.attach(1, 2|", "attach(a~, b~, c)"},
        {"_root.attach(1, 2, 3|", "attach(a, b~, c)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Rig one;
        one.view.type(QStringLiteral("_root.attach(|"));
        one.hint.HintPopup(list, show);
        ASSERT_EQ(one.view.windows.size(), 1u);
        // Only the line changes here and nothing is opened again. KeyUp has to find the parameter
        // from the new text and rewrite the caption already open.
        one.view.type(QString::fromLatin1(c.typed));
        one.hint.KeyUp('X');
        one.hint.KeyUp('X'); // marking twice changes nothing more
        EXPECT_EQ(one.view.windows[0], QString::fromLatin1(c.caption));
    }
}

TEST(CodeHint, CallsCloseTheirWindows)
{
    struct Case {
        const char* after;
        bool open;
    };
    // Brackets are balanced from the call on. "(1, (2)" still has the outer one open, so the
    // window stays, and "(1, 2)" closes it.
    const Case cases[] = {
        {"a_mc.lineTo(1, (2|", true}, {"a_mc.lineTo(1, (2)|", true}, {"a_mc.lineTo(1, 2)|", false},
        {"a_mc.line|", false}, // the caret went back before the call
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        Rig rig;
        rig.view.type(QStringLiteral("a_mc.lineTo(|"));
        QStringList list;
        bool show = false;
        rig.hint.HintPopup(list, show);
        ASSERT_TRUE(rig.hint.IsHintVisible());
        rig.view.type(QString::fromLatin1(c.after));
        rig.hint.KeyUp('X');
        EXPECT_EQ(rig.hint.IsHintVisible(), c.open);
    }
    Rig rig;
    rig.view.type(QStringLiteral("a_mc.lineTo(|"));
    QStringList list;
    bool show = false;
    rig.hint.HintPopup(list, show);
    // 27 is Escape. It closes the windows and also forgets the call, which the column -1 shows.
    rig.hint.KeyPress(QChar(27));
    EXPECT_FALSE(rig.hint.IsHintVisible());
    EXPECT_EQ(rig.hint.callColumn(), -1);
}

TEST(CodeHint, QuickKeysFindTheMethodAndItsParameters)
{
    Rig rig;
    EXPECT_EQ(rig.hint.FindQuickKey(QStringLiteral("GP")), QStringLiteral("gotoAndPlay"));
    // FindQuickKey also remembers the method it found, and this question is answered for that
    // method. Letter case does not count: "GP" finds "gp" and "ba" finds "BA".
    EXPECT_TRUE(rig.hint.CurrentItemHasParameters());
    rig.view.type(QStringLiteral("gotoAndPlay(|"));
    rig.hint.MethodInserted(QStringLiteral("gotoAndPlay"));
    EXPECT_EQ(rig.view.windows.size(), 2u);

    EXPECT_EQ(rig.hint.FindQuickKey(QStringLiteral("ba")), QStringLiteral("bare"));
    // The form "bare" has no "(", so it counts as having no parameters.
    EXPECT_FALSE(rig.hint.CurrentItemHasParameters());
    EXPECT_EQ(rig.hint.FindQuickKey(QStringLiteral("zz")), QString());

    rig.hint.FindQuickKey(QStringLiteral("pl"));
    // The windows of gotoAndPlay are still open from above. Left there, they would make the last
    // check fail whatever MethodInserted does.
    rig.hint.HideHints();
    rig.hint.MethodInserted(QStringLiteral("play"));
    EXPECT_FALSE(rig.hint.IsHintVisible()); // "play()" needs no prototype window
}
