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
    return {};
}

} // namespace

void ScriptEngine::installTextFieldProperties()
{
    if (m_version < 6)
        return;
    static const char* const names[] = {"autoSize", "background", "backgroundColor", "border", "borderColor",
        "bottomScroll", "condenseWhite", "embedFonts", "hscroll", "html", "htmlText", "length", "maxChars",
        "maxhscroll", "maxscroll", "multiline", "password", "restrict", "scroll", "selectable", "text",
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
        p.setter = newFunction([k, slot, field](ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a) {
            const std::shared_ptr<DisplayObject> c = field(e, t);
            const Value v = a.empty() ? Value() : a[0];
            if (c && !e.setTextProperty(*c, k, v))
                t->setOwn(slot, slot, v, Property::DontEnum);
            return Value();
        });
        Property& own = textFieldProto->setOwn(k, name, Value(), p.flags);
        own.getter = p.getter;
        own.setter = p.setter;
    }
}

} // namespace flash
