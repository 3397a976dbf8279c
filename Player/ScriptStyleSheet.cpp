// TextField.StyleSheet: a sheet keeps its styles by name.

#include "Player/ScriptClassTable.h"
#include "Player/ScriptCoreClasses.h"
#include "Player/ScriptFileAndTextClasses.h"

namespace flash {

namespace {

using Args = std::vector<Value>;

// Styles live in a member object of the sheet, one object per name.
ObjectPtr stylesOf(ScriptEngine& e, const ObjectPtr& t)
{
    // The member may be absent, or a script may have overwritten it with something that is not an
    // object. Either way a new empty object is stored, so callers can use the result untested. The
    // sheet itself must not be null; the callers check that first.
    Value styles = e.get(t, "_styles");
    if (!styles.isObject()) {
        styles = Value(e.newObject(e.objectProto));
        t->setOwn(e.key("_styles"), "_styles", styles, Property::DontEnum);
    }
    return styles.o;
}

Value setStyle(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t || a.empty())
        return Value();
    const std::string name = e.toString(a[0]);
    // Only an object counts as a style. setStyle("p", null), or a call with the name alone,
    // deletes the entry instead of storing one.
    if (a.size() > 1 && a[1].isObject())
        e.put(stylesOf(e, t), name, a[1]);
    else
        e.deleteMember(stylesOf(e, t), name);
    return Value();
}

Value getStyle(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t || a.empty())
        return Value::null();
    const Value v = e.get(stylesOf(e, t), e.toString(a[0]));
    return v.isObject() ? v : Value::null();
}

Value getStyleNames(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    std::vector<Value> names;
    if (t)
        for (const std::string& n : e.enumerate(stylesOf(e, t)))
            names.emplace_back(n);
    return Value(e.newArray(std::move(names)));
}

Value clearStyles(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    // The object is replaced, not emptied, so a script still holding the old one keeps its
    // contents.
    if (t)
        t->setOwn(e.key("_styles"), "_styles", Value(e.newObject(e.objectProto)), Property::DontEnum);
    return Value();
}

const ClassMember kStyleSheetMembers[] = {
    classMethod("setStyle", setStyle),
    classMethod("getStyle", getStyle),
    classMethod("getStyleNames", getStyleNames),
    classMethod("clear", clearStyles),
};

} // namespace

void installStyleSheet(ScriptEngine& e)
{
    if (e.version() < 7)
        return;
    // The class hangs off TextField, so TextField has to be installed before this runs; without it
    // nothing is defined.
    const Value textField = e.get(e.global, "TextField");
    if (!textField.isObject())
        return;
    ObjectPtr proto = e.newObject(e.objectProto);
    ObjectPtr ctor = e.newFunction(answerThis, proto);
    textField.o->setOwn(e.key("StyleSheet"), "StyleSheet", Value(ctor), Property::DontEnum);
    installMembers(e, proto, kStyleSheetMembers);
}

} // namespace flash
