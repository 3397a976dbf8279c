// TextRenderer keeps its settings; a StyleSheet keeps its styles by name.

#include "Player/ScriptFileAndTextClasses.h"

namespace flash {

namespace {

using Args = std::vector<Value>;

} // namespace

// Two version gates apply: StyleSheet needs 7 and TextRenderer needs 8. The global TextField and
// flash objects are looked up by name and must be in place before this call; where one is not an
// object, the class that belongs in it is quietly left out.
void installFileAndTextClasses(ScriptEngine& e)
{
    auto method = [&e](const ObjectPtr& o, const char* name, NativeFunction f) {
        o->setOwn(e.key(name), name, Value(e.newFunction(std::move(f))), Property::DontEnum);
    };
    // A class whose constructor makes an instance of its prototype.
    auto klass = [&e](const ObjectPtr& into, const char* name) {
        ObjectPtr proto = e.newObject(e.objectProto);
        ObjectPtr c = e.newFunction([](ScriptEngine&, const ObjectPtr& t, Args&) { return Value(t); }, proto);
        into->setOwn(e.key(name), name, Value(c), Property::DontEnum);
        return std::pair{c, proto};
    };

    // ---- TextField.StyleSheet
    if (e.version() >= 7) {
        const Value textField = e.get(e.global, "TextField");
        if (textField.isObject()) {
            auto [styleSheet, proto] = klass(textField.o, "StyleSheet");
            (void)styleSheet;
            // Styles live in a member object of the sheet, one object per name.
            auto stylesOf = [](ScriptEngine& en, const ObjectPtr& t) {
                // The styles object is made on first use and set on the sheet itself, not on the
                // prototype, so that sheets do not share their styles. A _styles that a script has
                // overwritten with a plain value is replaced by an empty object. The callers check
                // t for null first.
                Value styles = en.get(t, "_styles");
                if (!styles.isObject()) {
                    styles = Value(en.newObject(en.objectProto));
                    t->setOwn(en.key("_styles"), "_styles", styles, Property::DontEnum);
                }
                return styles.o;
            };
            method(proto, "setStyle", [stylesOf](ScriptEngine& en, const ObjectPtr& t, Args& a) {
                if (!t || a.empty())
                    return Value();
                const std::string name = en.toString(a[0]);
                // A second argument that is missing or not an object removes the style of that
                // name.
                if (a.size() > 1 && a[1].isObject())
                    en.put(stylesOf(en, t), name, a[1]);
                else
                    en.deleteMember(stylesOf(en, t), name);
                return Value();
            });
            method(proto, "getStyle", [stylesOf](ScriptEngine& en, const ObjectPtr& t, Args& a) {
                if (!t || a.empty())
                    return Value::null();
                const Value v = en.get(stylesOf(en, t), en.toString(a[0]));
                // A member that is not an object is answered as null rather than undefined, the
                // same answer a call without a name gets.
                return v.isObject() ? v : Value::null();
            });
            method(proto, "getStyleNames", [stylesOf](ScriptEngine& en, const ObjectPtr& t, Args&) {
                std::vector<Value> names;
                // Without a this object the loop is skipped and the script still gets an array, an
                // empty one.
                if (t)
                    for (const std::string& n : en.enumerate(stylesOf(en, t)))
                        names.emplace_back(n);
                return Value(en.newArray(std::move(names)));
            });
            // A new empty object takes the place of the old one, so a script that still holds the
            // old _styles object keeps its contents.
            method(proto, "clear", [](ScriptEngine& en, const ObjectPtr& t, Args&) {
                if (t)
                    t->setOwn(en.key("_styles"), "_styles", Value(en.newObject(en.objectProto)), Property::DontEnum);
                return Value();
            });
        }
    }

    if (e.version() < 8)
        return;
    const Value flashPackage = e.get(e.global, "flash");
    if (!flashPackage.isObject())
        return;
    // An existing package object is reused, so classes already in it stay; only a missing one is
    // made.
    auto package = [&e](const ObjectPtr& flash, const char* name) {
        const Value existing = e.get(flash, name);
        if (existing.isObject())
            return existing.o;
        ObjectPtr p = e.newObject(e.objectProto);
        flash->setOwn(e.key(name), name, Value(p));
        return p;
    };

    // ---- flash.text.TextRenderer
    const ObjectPtr text = package(flashPackage.o, "text");
    auto [renderer, rendererProto] = klass(text, "TextRenderer");
    (void)rendererProto;
    // The settings sit on the constructor itself, not on its prototype, so a script reads and
    // writes them as TextRenderer.maxLevel. They are plain properties with no setter, so whatever
    // is assigned is simply kept.
    renderer->setOwn(e.key("maxLevel"), "maxLevel", Value(4));
    renderer->setOwn(e.key("displayMode"), "displayMode", Value("default"));
    // The call is accepted and its arguments are ignored; the answer is undefined.
    method(renderer, "setAdvancedAntialiasingTable", [](ScriptEngine&, const ObjectPtr&, Args&) { return Value(); });
}

} // namespace flash
