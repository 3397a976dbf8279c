// TextField.StyleSheet: a sheet keeps each style twice, as the script gave
// it (_css, a shallow copy) and as transform() made it into a TextFormat
// (_styles); fields showing the sheet draw with the latter.

#include "Player/Script/Classes/CssSheet.h"
#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/Classes/ScriptCoreClasses.h"
#include "Player/Script/Classes/ScriptFileAndTextClasses.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <tuple>

namespace flash {

namespace {

// Reads CSS text into rules and gives scripts a style sheet object to hold them. parseCss turns
// the text into selectors with their properties, or fails as a whole. parseCssText builds a style
// object for each rule and setStyle copies the one it is given; both hand it to keepStyle, which
// fills _css and then _styles through the sheet's own transform method. getStyle and getStyleNames
// read _css alone. installStyleSheet hangs the constructor on TextField, which must be there
// first.
bool isCssSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The result is a view into the caller's text and lives no longer than that text; text of nothing
// but space gives an empty view.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isCssSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isCssSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

// Each hyphen is dropped and the character after it raised: "font-size" gives "fontSize", "-a-b"
// gives "AB". A hyphen at the very end just goes.
std::string cssFieldName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '-') {
            out += name[i];
        } else if (i + 1 < name.size()) {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(name[i + 1])));
            ++i;
        }
    }
    return out;
}

// One pass over the text, with `pos` shared by the two helpers and never beyond `n`. Any malformed
// part answers nullopt and drops the rules already read. The rules hold copies of the text, as
// parseCssText passes a temporary string.
std::optional<std::vector<CssRule>> parseCss(std::string_view s, std::size_t maxRules)
{
    std::vector<CssRule> rules;
    std::size_t pos = 0;
    const std::size_t n = s.size();
    // Comments count as space; one left open runs to the end.
    auto skipSpace = [&] {
        for (;;) {
            while (pos < n && isCssSpace(s[pos]))
                ++pos;
            if (s.substr(pos, 2) != "/*")
                return;
            const std::size_t end = s.find("*/", pos + 2);
            pos = end == std::string_view::npos ? n : end + 2;
        }
    };
    // Stops on the character sought without taking it, or at `n` when there is none; callers
    // compare `pos` with `n` to tell the two apart.
    auto upTo = [&](auto stop) {
        const std::size_t start = pos;
        while (pos < n && !stop(s[pos]))
            ++pos;
        return s.substr(start, pos - start);
    };
    for (;;) {
        skipSpace();
        // The one successful way out: the text ends between rules. Empty text, or comments alone,
        // gives an empty list and not a failure.
        if (pos == n)
            return rules;
        const std::string_view selectors = upTo([](char c) { return c == '{'; });
        if (pos == n)
            return std::nullopt;
        ++pos;
        std::vector<std::string_view> names;
        // Splits the list at commas: "h1, .big" gives "h1" and ".big". An empty entry, as in
        // "a,,b" or "a,", fails the whole sheet.
        for (std::size_t from = 0;;) {
            const std::size_t comma = std::min(selectors.find(',', from), selectors.size());
            const std::string_view one = trimmed(selectors.substr(from, comma - from));
            // A selector is one word: no descendant or sibling forms.
            if (one.empty() || std::find_if(one.begin(), one.end(), isCssSpace) != one.end())
                return std::nullopt;
            names.push_back(one);
            if (comma == selectors.size())
                break;
            from = comma + 1;
        }
        std::vector<std::pair<std::string, std::string>> properties;
        for (;;) {
            skipSpace();
            if (pos == n)
                break; // a block left open ends with the sheet
            if (s[pos] == '}') {
                ++pos;
                break;
            }
            // A name runs to its colon, semicolons and braces included.
            const std::string_view name = upTo([](char c) { return c == ':'; });
            if (pos == n)
                return std::nullopt;
            ++pos;
            const auto space = std::find_if(name.begin(), name.end(), isCssSpace);
            // Space may follow a name but not divide it: "color :" passes, "font size:" fails the
            // sheet.
            if (std::find_if_not(space, name.end(), isCssSpace) != name.end())
                return std::nullopt;
            skipSpace();
            const std::string_view value = upTo([](char c) { return c == ';' || c == '}'; });
            // A value needs its semicolon or brace, so "a{b:c;" is accepted at the end of the text
            // and "a{b:c" is not.
            if (pos == n)
                return std::nullopt;
            if (!name.empty())
                properties.emplace_back(cssFieldName(name), std::string(value));
            // Steps over the character that ended the value: a brace closes the block, a semicolon
            // leads to the next property.
            if (s[pos++] == '}')
                break;
        }
        for (const std::string_view name : names) {
            // The limit counts selectors, not blocks: "a,b{}" takes two places. Going over it
            // fails the sheet instead of cutting it short.
            if (rules.size() >= maxRules)
                return std::nullopt;
            rules.push_back({std::string(name), properties});
        }
    }
}

namespace {

using Args = std::vector<Value>;

// One of the sheet's two tables, made on first use.
ObjectPtr tableOf(ScriptEngine& e, const ObjectPtr& t, const char* name)
{
    Value table = e.get(t, name);
    // Anything but an object under this name, say a number a script wrote there, is replaced by a
    // new table.
    if (!table.isObject()) {
        table = Value(e.newObject(e.objectProto));
        t->setOwn(e.key(name), name, table, Property::DontEnum);
    }
    return table.o;
}

// A shallow copy of a style object, or null for anything else.
Value copyOf(ScriptEngine& e, const Value& v)
{
    if (!v.isObject())
        return Value::null();
    ObjectPtr copy = e.newObject(e.objectProto);
    // Only the first level is copied: an object held in a field is shared by both. The copy lets a
    // script change its own style object later without changing the sheet.
    for (const std::string& name : e.enumerate(v.o))
        e.put(copy, name, e.get(v.o, name));
    return Value(copy);
}

// Keeps `style` under `name` and the TextFormat the sheet's transform makes of it.
void keepStyle(ScriptEngine& e, const ObjectPtr& t, const std::string& name, const Value& style)
{
    e.put(tableOf(e, t, "_css"), name, style);
    // Called by name, so a transform supplied by a script is the one that runs. `_styles` is
    // looked up only afterwards, so if that script replaced the table, the format goes into the
    // new one.
    const Value format = e.callMethod(Value(t), "transform", {style});
    e.put(tableOf(e, t, "_styles"), name, format);
}

Value setStyle(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t)
        return Value();
    // A style that is not an object is kept as null under its name, so the name stays listed in
    // getStyleNames.
    keepStyle(e, t, e.toString(a.empty() ? Value() : a[0]), copyOf(e, a.size() > 1 ? a[1] : Value()));
    return Value();
}

Value getStyle(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    const Value css = t ? e.get(t, "_css") : Value();
    if (!css.isObject())
        return Value::null();
    return copyOf(e, e.get(css.o, e.toString(a.empty() ? Value() : a[0])));
}

Value getStyleNames(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    std::vector<Value> names;
    const Value css = t ? e.get(t, "_css") : Value();
    if (css.isObject())
        for (const std::string& n : e.enumerate(css.o))
            names.emplace_back(n);
    return Value(e.newArray(std::move(names)));
}

Value clearStyles(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    if (!t)
        return Value();
    // New tables take the place of the old ones, which are not emptied: a script still holding an
    // old table keeps its contents.
    t->setOwn(e.key("_css"), "_css", Value(e.newObject(e.objectProto)), Property::DontEnum);
    t->setOwn(e.key("_styles"), "_styles", Value(e.newObject(e.objectProto)), Property::DontEnum);
    return Value();
}

Value parseCssText(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t)
        return Value(false);
    // The whole text is parsed before any style is kept, so a malformed sheet leaves the existing
    // styles as they were.
    const auto rules = parseCss(e.toString(a.empty() ? Value() : a[0]));
    if (!rules)
        return Value(false);
    // A later rule for the same selector replaces the earlier style and is not merged with it:
    // after "a{color:red} a{display:none}" only display is left.
    for (const CssRule& rule : *rules) {
        ObjectPtr style = e.newObject(e.objectProto);
        for (const auto& [name, value] : rule.properties)
            e.put(style, name, Value(value));
        keepStyle(e, t, rule.selector, Value(style));
    }
    return Value(true);
}

// transform(style): the TextFormat a style stands for. Only set, non-empty
// fields count, each read as the CSS property it comes from.
Value transformStyle(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    if (a.empty() || a[0].isNullish())
        return Value::null();
    // Looked up in the global object at each call, so a script may have replaced it; hence the
    // check on what it constructs.
    const Value format = e.construct(e.get(e.global, "TextFormat"), {});
    if (!format.isObject())
        return Value::null();
    const ObjectPtr tf = format.o;
    bool kerning = false;
    if (a[0].isObject()) {
        const ObjectPtr style = a[0].o;
        // A field whose value converts to false counts as missing.
        auto field = [&](const char* name) -> std::optional<Value> {
            const Value v = e.get(style, name);
            return e.toBool(v) ? std::optional<Value>(v) : std::nullopt;
        };
        // A missing field reads as empty text, which matches none of the words compared below and
        // so leaves the format's field alone.
        auto text = [&](const char* name) { return field(name) ? e.toString(*field(name)) : std::string(); };
        if (const auto v = field("fontFamily")) {
            // A list of names, each without its leading space; empty ones go.
            const std::string list = e.toString(*v);
            std::string fonts;
            // " Arial, Times New Roman,,serif" becomes "Arial,Times New Roman,serif". The last
            // name ends at the list's size, which puts `from` one past it and stops the loop.
            for (std::size_t from = 0; from <= list.size();) {
                const std::size_t comma = std::min(list.find(',', from), list.size());
                std::string_view one = std::string_view(list).substr(from, comma - from);
                while (!one.empty() && isCssSpace(one.front()))
                    one.remove_prefix(1);
                if (!one.empty()) {
                    if (!fonts.empty())
                        fonts += ',';
                    fonts += one;
                }
                from = comma + 1;
            }
            e.put(tf, "font", Value(fonts));
        }
        if (const auto v = field("fontSize")) {
            const double size = parseIntText(e.toString(*v));
            // NaN fails this test too, so text without a number leaves the size unset.
            if (size > 0)
                e.put(tf, "size", Value(size));
        }
        const std::string color = text("color");
        // Just a # and six hex digits: "#FF8000" gives 16744448, while "#F80" and "red" set
        // nothing. The check also keeps std::stoul from meeting text it would throw on.
        if (color.size() == 7 && color[0] == '#' && std::all_of(color.begin() + 1, color.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c));
            }))
            e.put(tf, "color", Value(static_cast<double>(std::stoul(color.substr(1), nullptr, 16))));
        if (const auto v = field("display"))
            e.put(tf, "display", *v);
        const std::string fontStyle = text("fontStyle");
        if (fontStyle == "normal" || fontStyle == "italic")
            e.put(tf, "italic", Value(fontStyle == "italic"));
        const std::string weight = text("fontWeight");
        if (weight == "normal" || weight == "bold")
            e.put(tf, "bold", Value(weight == "bold"));
        if (const auto v = field("kerning")) {
            const double n = parseIntText(e.toString(*v));
            // The word "true" counts only as a string; otherwise a number other than 0 is needed.
            kerning = (v->isString() && e.toString(*v) == "true") || (!std::isnan(n) && n != 0);
        }
        // Leading and indents are whole numbers; letter spacing keeps NaN.
        for (const auto& [css, name, nanAsZero] : {std::tuple{"leading", "leading", true},
                 std::tuple{"letterSpacing", "letterSpacing", false}, std::tuple{"marginLeft", "leftMargin", true},
                 std::tuple{"marginRight", "rightMargin", true}, std::tuple{"textIndent", "indent", true}}) {
            // Negative numbers pass here, unlike for fontSize.
            if (const auto v = field(css)) {
                const double n = parseIntText(e.toString(*v));
                e.put(tf, name, Value(std::isnan(n) && nanAsZero ? 0.0 : n));
            }
        }
        std::string align = text("textAlign");
        // Alignment alone ignores case: "CENTER" is taken, but "Bold" as a weight is not.
        std::transform(align.begin(), align.end(), align.begin(),
            [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        if (align == "left" || align == "center" || align == "right" || align == "justify")
            e.put(tf, "align", Value(align));
        const std::string decoration = text("textDecoration");
        if (decoration == "none" || decoration == "underline")
            e.put(tf, "underline", Value(decoration == "underline"));
    }
    // Written for every style, even one that is not an object, so the format always has a definite
    // true or false.
    e.put(tf, "kerning", Value(kerning));
    return format;
}

// A loaded sheet replaces what its rules name, then onLoad hears whether it read.
Value styleSheetOnData(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t)
        return Value();
    bool ok = false;
    // Undefined data skips the parser and is reported to onLoad as false.
    if (!a.empty() && !a[0].isUndefined()) {
        Args text{a[0]};
        // Calls the native parser directly, so a parseCSS replaced by a script is not used here.
        ok = e.toBool(parseCssText(e, t, text));
    }
    e.callMethod(Value(t), "onLoad", {Value(ok)});
    return Value();
}

Value styleSheetLoad(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t || a.empty())
        return Value(false);
    // The answer is queueLoad's and says nothing of whether the sheet will parse.
    return Value(e.queueLoad(t, e.toString(a[0]), false));
}

// parse and parseCSS are one function under two names. No onLoad is given here; styleSheetOnData
// calls it by name.
const ClassMember kStyleSheetMembers[] = {
    classMethod("transform", transformStyle, 5, kConstantFlags),
    classMethod("setStyle", setStyle, 5, kConstantFlags),
    classMethod("parseCSS", parseCssText, 5, kConstantFlags),
    classMethod("parse", parseCssText, 5, kConstantFlags),
    classMethod("load", styleSheetLoad, 5, kConstantFlags),
    classMethod("getStyleNames", getStyleNames, 5, kConstantFlags),
    classMethod("getStyle", getStyle, 5, kConstantFlags),
    classMethod("clear", clearStyles, 5, kConstantFlags),
    classMethod("onData", styleSheetOnData),
};

} // namespace

void installStyleSheet(ScriptEngine& e)
{
    if (e.version() < 7)
        return;
    const Value textField = e.get(e.global, "TextField");
    if (!textField.isObject())
        return;
    ObjectPtr proto = e.newObject(e.objectProto);
    // The constructor only answers its `this`; the two tables appear when tableOf or clearStyles
    // first makes them.
    ObjectPtr ctor = e.newFunction(answerThis, proto);
    textField.o->setOwn(e.key("StyleSheet"), "StyleSheet", Value(ctor), Property::DontEnum);
    installMembers(e, proto, kStyleSheetMembers);
}

} // namespace flash
