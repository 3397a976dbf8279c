// flash.text.TextRenderer: keeps its settings; the player's own text
// rendering has no tables to tune.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/Classes/ScriptCoreClasses.h"
#include "Player/Script/Classes/ScriptFileAndTextClasses.h"

namespace flash {

namespace {

using Args = std::vector<Value>;

// The arguments go unread and the script gets undefined back, whatever table it passes.
Value setAdvancedAntialiasingTable(ScriptEngine&, const ObjectPtr&, Args&)
{
    return Value();
}

const ClassMember kTextRendererStatics[] = {
    classMethod("setAdvancedAntialiasingTable", setAdvancedAntialiasingTable),
};

// flash.<name>, made when no class put it there yet.
ObjectPtr package(ScriptEngine& e, const ObjectPtr& flash, const char* name)
{
    // A package object already there is reused, so classes put into it earlier stay; any other
    // value gives way to a new object.
    const Value existing = e.get(flash, name);
    if (existing.isObject())
        return existing.o;
    ObjectPtr p = e.newObject(e.objectProto);
    flash->setOwn(e.key(name), name, Value(p));
    return p;
}

} // namespace

void installTextRenderer(ScriptEngine& e)
{
    // Movies below version 8 get neither the class nor a flash.text package from here.
    if (e.version() < 8)
        return;
    // Unlike text, flash is not made here: it must already be in global, or nothing is installed.
    const Value flashPackage = e.get(e.global, "flash");
    if (!flashPackage.isObject())
        return;
    const ObjectPtr text = package(e, flashPackage.o, "text");
    ObjectPtr proto = e.newObject(e.objectProto);
    ObjectPtr renderer = e.newFunction(answerThis, proto);
    text->setOwn(e.key("TextRenderer"), "TextRenderer", Value(renderer), Property::DontEnum);
    // The settings and the method sit on the constructor, not on proto, so scripts reach them as
    // TextRenderer.maxLevel, not through an instance.
    renderer->setOwn(e.key("maxLevel"), "maxLevel", Value(4));
    renderer->setOwn(e.key("displayMode"), "displayMode", Value("default"));
    installMembers(e, renderer, kTextRendererStatics);
}

} // namespace flash
