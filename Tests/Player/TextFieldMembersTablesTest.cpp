// Which members a text field shows scripts, per movie version: the type of
// each name read on a field and on TextField.prototype, whose own it is,
// whether for..in lists it, and what a fresh field reads for it — a field
// placed on the timeline (the only kind a version 5 movie has) and one made
// by createTextField.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"
#include "Tests/Player/TextFieldTableCode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace objtables;

constexpr std::uint8_t Not = 0x12;

// The names probed: the field's own properties and methods, the clip
// properties every display object answers, and clip and object members a
// field may or may not share.
const std::vector<std::string>& probedNames()
{
    static const std::vector<std::string> names = {"_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes",
        "_alpha", "_visible", "_width", "_height", "_rotation", "_target", "_framesloaded", "_name", "_droptarget",
        "_url", "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse", "_parent", "_lockroot",
        "text", "htmlText", "html", "variable", "type", "length", "maxChars", "restrict", "autoSize", "multiline",
        "wordWrap", "password", "selectable", "border", "borderColor", "background", "backgroundColor", "textColor",
        "embedFonts", "condenseWhite", "mouseWheelEnabled", "styleSheet", "scroll", "maxscroll", "hscroll",
        "maxhscroll", "bottomScroll", "textWidth", "textHeight", "tabIndex", "tabEnabled", "menu", "filters",
        "sharpness", "thickness", "antiAliasType", "gridFitType", "blendMode", "cacheAsBitmap", "opaqueBackground",
        "scrollRect", "transform", "enabled", "focusEnabled", "useHandCursor", "getTextFormat", "setTextFormat",
        "getNewTextFormat", "setNewTextFormat", "replaceSel", "replaceText", "removeTextField", "getDepth",
        "swapDepths", "addListener", "removeListener", "broadcastMessage", "_listeners", "getFontList", "getBounds",
        "hitTest", "onChanged", "onScroller", "onSetFocus", "onKillFocus", "toString", "valueOf", "constructor",
        "__proto__"};
    return names;
}

// Clip properties whose value depends on where the movie or pointer is.
bool placeDependent(const std::string& name)
{
    return name == "_url" || name == "_xmouse" || name == "_ymouse";
}

Expr negated(Expr x)
{
    return [x](Code& a) {
        x(a);
        a.op(Not);
    };
}
Expr equal(Expr x, Expr y)
{
    return [x, y](Code& a) {
        x(a);
        y(a);
        a.op(Equals2);
    };
}
// Whether `list` (",a,b,") holds `name`.
Expr listed(const std::string& list, const std::string& name)
{
    return negated(equal(method(var(list), "indexOf", {text("," + name + ",")}), num(-1)));
}

const BehaviourTable kTextFieldMembers{
    "text-members", {6, 7, 8}, [](swf::SwfBuilder& movie, int) {
        fieldtables::placeField(movie, "f");
        Code a;
        fieldtables::makeField(a, "c", 2);
        const Expr proto = mem(var("TextField"), "prototype");
        set(a, "inField", cat(text(","), enumerated(var("f"))));
        set(a, "inProto", cat(text(","), enumerated(proto)));
        trace(a, "TextField", typeOf(var("TextField")));
        trace(a, "placed", typeOf(var("f")));
        trace(a, "created", typeOf(var("c")));
        trace(a, "TextField.getFontList", typeOf(mem(var("TextField"), "getFontList")));
        trace(a, "f instanceof TextField",
            [](Code& c) { c.push("f").op(GetVariable).push("TextField").op(GetVariable).op(0x54); });
        for (const std::string& n : probedNames()) {
            Expr line = cat(text(n + ": field "), typeOf(mem(var("f"), n)));
            line = cat(line, cat(text(" proto "), typeOf(mem(proto, n))));
            line = cat(line, cat(text(" own "), method(var("f"), "hasOwnProperty", {text(n)})));
            line = cat(line, cat(text(" protoOwn "), method(proto, "hasOwnProperty", {text(n)})));
            line = cat(line, cat(text(" for-in "), listed("inField", n)));
            line = cat(line, cat(text(" protoFor-in "), listed("inProto", n)));
            if (!placeDependent(n)) {
                line = cat(line, cat(text(" placed "), mem(var("f"), n)));
                line = cat(line, cat(text(" created "), mem(var("c"), n)));
            }
            line(a);
            a.trace();
        }
        movie.doAction(a.actions()).showFrame();
    }};

TEST(BehaviourTables, TextFieldMembers)
{
    expectTableMatches(kTextFieldMembers);
}

} // namespace
