// A text field's built-in properties live on TextField.prototype as
// getter/setter pairs from version 6, as the player keeps them: scripts see
// them there (hasOwnProperty), and instances still read and write them.

#include "Player/Script/ScriptEngine.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <vector>

namespace flash {

namespace {

// What a field shows of its definition until a script sets the property.
Value definitionValue(const EditText& d, std::string_view name)
{
    if (name == "embedFonts")
        return Value(d.useOutlines);
    if (name == "border" || name == "background")
        return Value(d.border);
    if (name == "backgroundColor")
        return Value(static_cast<double>(0xffffff));
    if (name == "borderColor")
        return Value(0.0);
    if (name == "type")
        return Value(std::string(d.readOnly ? "dynamic" : "input"));
    if (name == "selectable")
        return Value(!d.noSelect);
    if (name == "multiline")
        return Value(d.multiline);
    if (name == "wordWrap")
        return Value(d.wordWrap);
    if (name == "password")
        return Value(d.password);
    if (name == "maxChars")
        return d.maxLength > 0 ? Value(static_cast<double>(d.maxLength)) : Value::null();
    if (name == "condenseWhite")
        return Value(false);
    if (name == "mouseWheelEnabled")
        return Value(true);
    if (name == "autoSize")
        return Value(std::string(d.autoSize ? "left" : "none"));
    if (name == "restrict")
        return Value::null();
    if (name == "antiAliasType")
        return Value(std::string(d.advancedAntiAlias ? "advanced" : "normal"));
    if (name == "gridFitType")
        return Value(std::string(d.gridFit == 0 ? "none" : d.gridFit == 2 ? "subpixel" : "pixel"));
    if (name == "thickness")
        return Value(d.thickness);
    if (name == "sharpness")
        return Value(d.sharpness);
    // Until the field scrolls: its first line at the top, nothing to the side.
    if (name == "hscroll" || name == "maxhscroll")
        return Value(0.0);
    if (name == "scroll" || name == "maxscroll" || name == "bottomScroll")
        return Value(1.0);
    return {};
}

// What the field reads back of what a script sets: flags as booleans, and
// scroll positions within what the field can scroll (its text laid out on
// its lines: the first line, no sideways offset). Nothing for a name the
// property does not take: the field keeps what it had.
std::optional<Value> keptValue(ScriptEngine& e, std::string_view name, const Value& v)
{
    if (name == "antiAliasType" || name == "gridFitType") {
        const std::string mode = e.toString(v);
        const bool known = name == "antiAliasType" ? mode == "normal" || mode == "advanced"
                                                   : mode == "none" || mode == "pixel" || mode == "subpixel";
        return known ? std::optional<Value>(Value(mode)) : std::nullopt;
    }
    if (name == "thickness" || name == "sharpness")
        return Value(e.toNumber(v));
    if (name == "condenseWhite" || name == "border" || name == "background" || name == "multiline" || name == "wordWrap"
        || name == "password" || name == "selectable" || name == "embedFonts" || name == "mouseWheelEnabled")
        return Value(e.toBool(v));
    // Names are taken in any letter case and kept in small letters.
    const auto lowered = [&e](const Value& x) {
        std::string text = e.toString(x);
        for (char& ch : text)
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch - 'A' + 'a');
        return text;
    };
    // autoSize is one of its names; true and false stand for "left" and "none".
    if (name == "autoSize") {
        const std::string mode = v.kind == Value::Kind::Bool ? (v.b ? "left" : "none") : lowered(v);
        return Value(mode == "left" || mode == "right" || mode == "center" ? mode : std::string("none"));
    }
    // A field takes typing or it does not: anything but "input" is dynamic.
    if (name == "type")
        return Value(std::string(lowered(v) == "input" ? "input" : "dynamic"));
    // The characters allowed, as text; none given (or none at all) lifts it.
    if (name == "restrict") {
        if (v.isNullish())
            return Value::null();
        std::string allowed = e.toString(v);
        return allowed.empty() ? Value::null() : Value(std::move(allowed));
    }
    // A whole number of characters; none (zero or no number) lifts the limit.
    if (name == "maxChars") {
        const double n = e.toNumber(v);
        const double whole = std::isfinite(n) ? static_cast<double>(toInt32(n)) : 0;
        return whole == 0 ? Value::null() : Value(whole);
    }
    return v;
}

// Measures of the laid-out text that scripts only read.
bool readOnly(std::string_view name)
{
    return name == "maxscroll" || name == "maxhscroll" || name == "bottomScroll" || name == "textWidth"
           || name == "textHeight" || name == "length";
}

} // namespace

void ScriptEngine::installTextFieldProperties()
{
    if (m_version < 6)
        return;
    // In the order the player lists them; tabIndex and (from version 8)
    // filters come from their own areas and are only put in place here.
    static const char* const order[] = {"styleSheet", "mouseWheelEnabled", "condenseWhite", "restrict", "textHeight",
        "textWidth", "bottomScroll", "length", "selectable", "multiline", "password", "wordWrap", "background",
        "border", "html", "embedFonts", "maxChars", "maxhscroll", "hscroll", "variable", "htmlText", "type", "text",
        "autoSize", "tabIndex", "textColor", "backgroundColor", "borderColor", "maxscroll", "scroll", "filters",
        "sharpness", "thickness", "antiAliasType", "gridFitType"};
    // The text settings came with version 8: an older movie finds their
    // names on the prototype with nothing behind them, as plain slots.
    const auto laterSetting = [](std::string_view name) {
        return name == "filters" || name == "sharpness" || name == "thickness" || name == "antiAliasType"
               || name == "gridFitType";
    };
    for (const char* name : order) {
        const std::string k = key(name);
        if (std::string_view(name) == "tabIndex" || (std::string_view(name) == "filters" && m_version >= 8))
            continue;
        if (m_version < 8 && laterSetting(name)) {
            textFieldProto->setOwn(k, name, Value(), 0) = Property{};
            continue;
        }
        // What the field keeps of a property the player does not act on.
        const std::string slot = std::string("\x01tf.") + name;
        // Held: the text properties read and write variables, whose getters
        // and setters may remove the field.
        const auto field = [](ScriptEngine& e, const ObjectPtr& t) -> std::shared_ptr<DisplayObject> {
            std::shared_ptr<DisplayObject> c = e.heldClip(t);
            return c && c->kind() == DisplayObject::Kind::EditText ? c : nullptr;
        };
        Property p;
        p.getter = newFunction([k, slot, field, name](ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&) {
            Value out;
            const std::shared_ptr<DisplayObject> c = field(e, t);
            if (c && e.getTextProperty(*c, k, out))
                return out;
            if (!c)
                return Value();
            if (const Property* kept = t->findOwn(slot))
                return kept->value;
            const auto* def = static_cast<const EditText*>(c->character());
            return def ? definitionValue(*def, name) : Value();
        });
        p.setter = newFunction([k, slot, field, name](ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a) {
            const std::shared_ptr<DisplayObject> c = field(e, t);
            const std::optional<Value> v = keptValue(e, name, a.empty() ? Value() : a[0]);
            if (!v)
                return Value();
            if (c && !readOnly(name) && !e.setTextProperty(*c, k, *v))
                t->setOwn(slot, slot, *v, Property::DontEnum);
            if (c && std::string_view(name) == "autoSize")
                e.autoSizeField(*c);
            if (c
                && (std::string_view(name) == "border" || std::string_view(name) == "background"
                    || std::string_view(name) == "embedFonts"))
                e.updateFieldLook(*c);
            return Value();
        });
        // Listed by for-in and deletable, as the player keeps them.
        Property& own = textFieldProto->setOwn(k, name, Value(), 0);
        own.getter = p.getter;
        own.setter = p.setter;
    }
    // Fields broadcast to their listeners (themselves first, from their own
    // list): the prototype holds the methods and an empty list of its own.
    const char* const broadcasting[] = {"addListener", "removeListener", "broadcastMessage"};
    for (std::size_t i = 0; i < std::size(broadcasting); ++i)
        if (broadcasterMethods[i])
            textFieldProto->setOwn(
                key(broadcasting[i]), broadcasting[i], Value(broadcasterMethods[i]), Property::DontEnum);
    textFieldProto->setOwn(key("_listeners"), "_listeners", Value(newArray()), Property::DontEnum);
    // A field's filters are listed with its other properties.
    if (Property* filters = textFieldProto->findOwn(key("filters")); filters && m_version >= 8)
        filters->flags &= static_cast<std::uint16_t>(~Property::DontEnum);
    // replaceText came with version 7: older movies find its name with nothing behind it.
    if (Property* replaceText = textFieldProto->findOwn(key("replaceText")))
        replaceText->flags |= Property::OnlyV7;
    // The names of the device's fonts, asked of the class itself: the faces
    // this player draws device text in (sans, serif, typewriter), whatever
    // else the machine has, so a movie sees the same list everywhere.
    if (const Value textField = get(global, "TextField"); textField.isObject())
        textField.o->setOwn(key("getFontList"), "getFontList",
            Value(newFunction([](ScriptEngine& e, const ObjectPtr&, std::vector<Value>&) {
                return Value(e.newArray({Value(std::string("Noto Sans")), Value(std::string("DejaVu Serif")),
                    Value(std::string("DejaVu Sans Mono"))}));
            })),
            Property::DontEnum);
    // A field answers getDepth as a clip does, from its own prototype.
    const Value clipDepth = get(clipProto, "getDepth");
    if (clipDepth.isObject() && clipDepth.o->native)
        textFieldProto->setOwn(
            key("getDepth"), "getDepth", Value(newFunction(clipDepth.o->native)), Property::DontEnum);
    std::vector<std::pair<std::string, Property>>& props = textFieldProto->props;
    // Each property's place in the list, found once, not per comparison.
    std::unordered_map<std::string, std::size_t> place;
    for (std::size_t i = 0; i < std::size(order); ++i)
        place.emplace(key(order[i]), i);
    std::vector<std::size_t> rank(props.size(), std::size(order));
    for (std::size_t i = 0; i < props.size(); ++i)
        if (const auto it = place.find(key(props[i].first)); it != place.end())
            rank[i] = it->second;
    // for-in lists the newest first: the first listed goes last.
    std::vector<std::size_t> sequence(props.size());
    for (std::size_t i = 0; i < sequence.size(); ++i)
        sequence[i] = i;
    std::stable_sort(
        sequence.begin(), sequence.end(), [&rank](std::size_t a, std::size_t b) { return rank[a] > rank[b]; });
    std::vector<std::pair<std::string, Property>> ordered;
    ordered.reserve(props.size());
    for (const std::size_t i : sequence)
        ordered.push_back(std::move(props[i]));
    props = std::move(ordered);
    textFieldProto->reindex();
}

} // namespace flash
