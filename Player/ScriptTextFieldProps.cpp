// A text field's built-in properties live on TextField.prototype as
// getter/setter pairs from version 6, as the player keeps them: scripts see
// them there (hasOwnProperty), and instances still read and write them.

#include "Player/ScriptEngine.h"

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
    // Until the field scrolls: its first line at the top, nothing to the side.
    if (name == "hscroll" || name == "maxhscroll")
        return Value(0.0);
    if (name == "scroll" || name == "maxscroll" || name == "bottomScroll")
        return Value(1.0);
    return {};
}

// What the field reads back of what a script sets: flags as booleans, and
// scroll positions within what the field can scroll (its text laid out on
// its lines: the first line, no sideways offset).
Value keptValue(ScriptEngine& e, std::string_view name, const Value& v)
{
    if (name == "condenseWhite" || name == "border" || name == "background" || name == "multiline"
        || name == "wordWrap" || name == "password" || name == "selectable" || name == "embedFonts"
        || name == "mouseWheelEnabled")
        return Value(e.toBool(v));
    // autoSize is one of its names; true and false stand for "left" and "none".
    if (name == "autoSize") {
        const std::string mode = v.kind == Value::Kind::Bool ? (v.b ? "left" : "none") : e.toString(v);
        return Value(mode == "left" || mode == "right" || mode == "center" ? mode : std::string("none"));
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
    static const char* const names[] = {"autoSize", "background", "backgroundColor", "border", "borderColor",
        "bottomScroll", "condenseWhite", "embedFonts", "hscroll", "html", "htmlText", "length", "maxChars",
        "maxhscroll", "maxscroll", "mouseWheelEnabled", "multiline", "password", "restrict", "scroll", "selectable", "text",
        "textColor", "textHeight", "textWidth", "type", "variable", "wordWrap"};
    for (const char* name : names) {
        const std::string k = key(name);
        // What the field keeps of a property the player does not act on.
        const std::string slot = std::string("\x01tf.") + name;
        // Held: the text properties read and write variables, whose getters
        // and setters may remove the field.
        const auto field = [](ScriptEngine& e, const ObjectPtr& t) -> std::shared_ptr<DisplayObject> {
            std::shared_ptr<DisplayObject> c = e.heldClip(t);
            return c && c->kind() == DisplayObject::Kind::EditText ? c : nullptr;
        };
        Property p;
        p.flags = Property::DontEnum | Property::DontDelete;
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
            const Value v = keptValue(e, name, a.empty() ? Value() : a[0]);
            if (c && !readOnly(name) && !e.setTextProperty(*c, k, v))
                t->setOwn(slot, slot, v, Property::DontEnum);
            if (c && std::string_view(name) == "autoSize")
                e.autoSizeField(*c);
            if (c && (std::string_view(name) == "border" || std::string_view(name) == "background"
                      || std::string_view(name) == "embedFonts"))
                e.updateFieldLook(*c);
            return Value();
        });
        Property& own = textFieldProto->setOwn(k, name, Value(), p.flags);
        own.getter = p.getter;
        own.setter = p.setter;
    }
}

} // namespace flash
