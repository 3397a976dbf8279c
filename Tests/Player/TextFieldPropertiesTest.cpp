// A text field's built-in properties are getter/setter pairs on
// TextField.prototype from version 6; instances read and write them as before.

#include "Player/Script/ScriptEngine.h"
#include "Player/PlayerCore.h"
#include "Tools/Fixtures/SwfBuilder.h"
#include "Tests/Player/ScriptPlaySupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace {

using flash::Value;

// A playing movie of one empty frame, its first frame shown.
std::unique_ptr<flash::PlayerCore> emptyMovie(int version)
{
    swf::SwfBuilder b(static_cast<std::uint8_t>(version));
    return playingCore(b);
}

// A text field made by createTextField on the main timeline.
Value createdField(flash::ScriptEngine& e)
{
    // Scripts see the root clip through its script object. The field is looked up by name
    // afterwards, so this works whatever createTextField returns.
    const Value root(e.clipObject(e.root()));
    e.callMethod(root, "createTextField", {Value("tf"), Value(1), Value(0), Value(0), Value(100), Value(20)});
    return e.getMember(root, "tf");
}

TEST(TextFieldProperties, LiveOnThePrototypeFromVersionSix)
{
    // Version 5 lies below the boundary, 6 is on it and 8 above, so each check runs on both sides.
    for (const int version : {5, 6, 8}) {
        const std::unique_ptr<flash::PlayerCore> core = emptyMovie(version);
        ASSERT_TRUE(core);
        flash::ScriptEngine& e = *core->engine();
        const Value proto = e.getMember(e.getMember(Value(e.global), "TextField"), "prototype");
        const Value root(e.clipObject(e.root()));
        e.callMethod(root, "createTextField", {Value("tf"), Value(1), Value(0), Value(0), Value(100), Value(20)});
        const Value tf = e.getMember(root, "tf");
        ASSERT_TRUE(tf.isObject()) << version;

        for (const char* name : {"background", "border", "text", "textColor", "html", "variable", "wordWrap"}) {
            // Before version 6 the same names must be missing from the prototype, so the expected
            // answer turns with the version.
            EXPECT_EQ(e.toBool(e.callMethod(proto, "hasOwnProperty", {Value(name)})), version >= 6)
                << version << " " << name;
            // In no version does the field itself own them, even where the prototype doesn't
            // either.
            EXPECT_FALSE(e.toBool(e.callMethod(tf, "hasOwnProperty", {Value(name)}))) << version << " " << name;
        }
        // Instances keep what they are given, each its own.
        e.setMember(tf, "background", Value(true));
        e.setMember(tf, "text", Value("hello"));
        EXPECT_TRUE(e.toBool(e.getMember(tf, "background"))) << version;
        EXPECT_EQ(e.toString(e.getMember(tf, "text")), "hello") << version;
        EXPECT_EQ(e.toNumber(e.getMember(tf, "length")), 5) << version;
        // A second field at its own depth, 2, so the first one stays. It is made after "tf" was
        // given a background: if that value had landed on the prototype, this field would read it
        // too.
        e.callMethod(root, "createTextField", {Value("other"), Value(2), Value(0), Value(0), Value(100), Value(20)});
        const Value other = e.getMember(root, "other");
        if (version >= 6) {
            // Unset, they read as the field's definition has them.
            EXPECT_FALSE(e.toBool(e.getMember(other, "background")));
            EXPECT_FALSE(e.toBool(e.getMember(other, "embedFonts")));
            EXPECT_TRUE(e.toBool(e.getMember(other, "selectable")));
            EXPECT_EQ(e.toString(e.getMember(other, "type")), "dynamic");
            EXPECT_EQ(e.toNumber(e.getMember(other, "backgroundColor")), 0xffffff);
        }
        // The prototype itself is no field: it reads nothing and keeps nothing.
        if (version >= 6) {
            // The write goes to the accessor with the prototype as its object, where there is no
            // field to change. It must neither stay there as a plain value nor be inherited by
            // "other".
            e.setMember(proto, "background", Value(true));
            EXPECT_TRUE(e.getMember(proto, "background").isUndefined());
            EXPECT_FALSE(e.toBool(e.getMember(other, "background")));
        }
    }
}

TEST(TextFieldProperties, ColoursAndWatchesSeeWhatThePlayerKeeps)
{
    const std::unique_ptr<flash::PlayerCore> core = emptyMovie(8);
    ASSERT_TRUE(core);
    flash::ScriptEngine& e = *core->engine();
    const Value tf = createdField(e);
    ASSERT_TRUE(tf.isObject());
    // Colours are 24-bit RGB, whatever a script gives.
    const std::pair<double, double> colours[] = {
        {0x404040, 0x404040}, {-1, 0xffffff}, {2147483648.0 + 0xffffff, 0xffffff}, {0.0 / 0.0, 0}};
    // Only the low 24 bits stay: -1 is all ones and becomes 0xffffff, 0x80ffffff loses its top
    // byte and gives the same, and NaN becomes 0.
    for (const auto& [given, kept] : colours)
        for (const char* name : {"borderColor", "backgroundColor", "textColor"}) {
            e.setMember(tf, name, Value(given));
            EXPECT_EQ(e.toNumber(e.getMember(tf, name)), kept) << name << " " << given;
        }
    // Flags read back as booleans; a field whose text fits scrolls nowhere.
    const std::tuple<const char*, Value, const char*> kept[] = {{"condenseWhite", Value("test"), "true"},
        {"scroll", Value(5), "1"}, {"hscroll", Value(-10), "0"}, {"maxscroll", Value(7), "1"},
        {"bottomScroll", Value(7), "1"}, {"mouseWheelEnabled", Value(0), "false"}};
    // The starting values are read first, so the writes below can be seen to turn them:
    // mouseWheelEnabled goes from true to false, condenseWhite from false to true.
    EXPECT_EQ(e.toString(e.getMember(tf, "autoSize")), "none");
    EXPECT_EQ(e.toString(e.getMember(tf, "mouseWheelEnabled")), "true");
    EXPECT_EQ(e.toString(e.getMember(tf, "condenseWhite")), "false");
    for (const auto& [name, given, readBack] : kept) {
        e.setMember(tf, name, given);
        EXPECT_EQ(e.toString(e.getMember(tf, name)), readBack) << name;
    }
    // A watch on an accessor property sees undefined as its old value.
    e.setMember(tf, "text", Value("before"));
    std::vector<std::string> seen;
    // A watch callback gets the property's name, the old value and the new one, and what it
    // returns is what gets stored. Returning a[2] lets the write through unchanged.
    const flash::ObjectPtr callback =
        e.newFunction([&seen](flash::ScriptEngine& en, const flash::ObjectPtr&, std::vector<Value>& a) {
            seen.push_back(en.toString(a.size() > 1 ? a[1] : Value()));
            return a.size() > 2 ? a[2] : Value();
        });
    e.callMethod(tf, "watch", {Value("text"), Value(callback)});
    e.setMember(tf, "text", Value("after"));
    // The field held "before", yet the callback is told undefined. The single entry also shows
    // that one write calls it once.
    EXPECT_EQ(seen, std::vector<std::string>{"undefined"});
    EXPECT_EQ(e.toString(e.getMember(tf, "text")), "after");
}

TEST(TextFieldProperties, WidthAndHeightSizeTheBoxNotTheScale)
{
    const std::unique_ptr<flash::PlayerCore> core = emptyMovie(8);
    ASSERT_TRUE(core);
    flash::ScriptEngine& e = *core->engine();
    const Value root(e.clipObject(e.root()));
    // The box starts at 1 by 1, so a width of 12 reached by scaling would show as an _xscale of
    // 1200 instead of 100.
    e.callMethod(root, "createTextField", {Value("tf"), Value(1), Value(5), Value(5), Value(1), Value(1)});
    const Value tf = e.getMember(root, "tf");
    e.setMember(tf, "_width", Value(12));
    e.setMember(tf, "_height", Value(6));
    EXPECT_EQ(e.toNumber(e.getMember(tf, "_width")), 12);
    EXPECT_EQ(e.toNumber(e.getMember(tf, "_height")), 6);
    EXPECT_EQ(e.toNumber(e.getMember(tf, "_xscale")), 100);
    EXPECT_EQ(e.toNumber(e.getMember(tf, "_yscale")), 100);
    // A scale set after scales the box as it now is; a width set then is
    // the box's own, and shows at the field's scale.
    e.setMember(tf, "_xscale", Value(200));
    // The box is 12 wide and shown at 200 percent, so it reads 24. Writing 30 then sets the box
    // itself, which reads back as 60: at any scale but 100, a width read is not the width written.
    EXPECT_EQ(e.toNumber(e.getMember(tf, "_width")), 24);
    e.setMember(tf, "_width", Value(30));
    EXPECT_EQ(e.toNumber(e.getMember(tf, "_width")), 60);
    EXPECT_EQ(e.toNumber(e.getMember(tf, "_xscale")), 200);
    // Turned, the box's corners each land on a whole twip.
    e.setMember(tf, "_xscale", Value(100));
    // The scale is back at 100 before this, so the box really is 100 wide and not just shown so.
    e.setMember(tf, "_width", Value(100));
    e.setMember(tf, "_height", Value(30));
    e.setMember(tf, "_rotation", Value(20));
    // In twips the box is 2000 by 600. Turned by 20 degrees its corners reach from x = -205.2 to
    // 1879.4, rounded to -205 and 1879: 2084 twips, or 104.2 pixels. Rounding only the finished
    // width, 2084.6, would give 104.25. The height runs from 0 to 1247.9, rounded to 1248, which
    // is 62.4.
    EXPECT_EQ(e.toNumber(e.getMember(tf, "_width")), 104.2);
    EXPECT_EQ(e.toNumber(e.getMember(tf, "_height")), 62.4);
}

} // namespace

namespace {

// The text settings: names outside their lists leave the field as it was,
// numbers are kept as given; before version 8 the names are empty slots.
TEST(TextFieldProperties, TextSettingsTakeOnlyTheirOwnValues)
{
    const std::unique_ptr<flash::PlayerCore> core = emptyMovie(8);
    ASSERT_TRUE(core);
    flash::ScriptEngine& e = *core->engine();
    const Value tf = createdField(e);
    ASSERT_TRUE(tf.isObject());
    EXPECT_EQ(e.toString(e.getMember(tf, "antiAliasType")), "normal");
    EXPECT_EQ(e.toString(e.getMember(tf, "gridFitType")), "pixel");
    EXPECT_EQ(e.toNumber(e.getMember(tf, "sharpness")), 0);

    const std::tuple<const char*, Value, const char*> cases[] = {
        {"antiAliasType", Value("advanced"), "advanced"},
        {"antiAliasType", Value("aaaaa"), "advanced"},
        {"antiAliasType", Value("normal"), "normal"},
        {"gridFitType", Value("subpixel"), "subpixel"},
        {"gridFitType", Value("none"), "none"},
        {"gridFitType", Value("Pixel"), "none"},
        {"thickness", Value(-539), "-539"},
        {"sharpness", Value(0.0 / 0.0), "NaN"},
        {"sharpness", Value("300"), "300"},
    };
    // The cases run in order on one field, and a refused name must leave the value of the case
    // before it. "aaaaa" follows "advanced" and still reads "advanced"; "Pixel" follows "none" and
    // still reads "none", so the names are matched by case too. Numbers have no such list: -539
    // and NaN are both kept.
    for (const auto& [name, given, kept] : cases) {
        e.setMember(tf, name, given);
        EXPECT_EQ(e.toString(e.getMember(tf, name)), kept) << name << " " << e.toString(given);
    }

    const std::unique_ptr<flash::PlayerCore> older = emptyMovie(7);
    ASSERT_TRUE(older);
    flash::ScriptEngine& o = *older->engine();
    const Value proto = o.getMember(o.getMember(Value(o.global), "TextField"), "prototype");
    EXPECT_TRUE(o.toBool(o.callMethod(proto, "hasOwnProperty", {Value("antiAliasType")})));
    // In version 7 the name is there but has no accessor behind it, so even the prototype keeps a
    // word that a version 8 field would refuse. "text" below does have one and reads undefined.
    o.setMember(proto, "antiAliasType", Value("test"));
    EXPECT_EQ(o.toString(o.getMember(proto, "antiAliasType")), "test") << "a plain slot before version 8";
    o.setMember(proto, "text", Value("test"));
    EXPECT_TRUE(o.getMember(proto, "text").isUndefined()) << "the prototype is no field";
}

TEST(TextFieldProperties, ReplaceTextCutsTheRangeToTheText)
{
    // The range runs from the first index up to, but not including, the second: 1 to 3 replaces
    // "bc". Ends past the text are drawn back to its length, 5, so 3 to 99 replaces "de" and 9 to
    // 12 appends. A range that runs backwards or starts below 0 changes nothing.
    const std::tuple<Value, Value, const char*> cases[] = {
        {Value(1), Value(3), "aXde"},
        {Value(0), Value(0), "Xabcde"},
        {Value(3), Value(99), "abcX"},
        {Value(9), Value(12), "abcdeX"},
        {Value(3), Value(1), "abcde"},
        {Value(-1), Value(2), "abcde"},
    };
    // Each case gets a player and a field of its own, because a replacement changes the text the
    // next case would start from.
    for (const auto& [from, to, shown] : cases) {
        const std::unique_ptr<flash::PlayerCore> core = emptyMovie(8);
        ASSERT_TRUE(core);
        flash::ScriptEngine& e = *core->engine();
        const Value tf = createdField(e);
        e.setMember(tf, "text", Value("abcde"));
        e.callMethod(tf, "replaceText", {from, to, Value("X")});
        EXPECT_EQ(e.toString(e.getMember(tf, "text")), shown) << e.toString(from) << ".." << e.toString(to);
    }
}

} // namespace
