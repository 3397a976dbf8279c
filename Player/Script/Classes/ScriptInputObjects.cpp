// Key, Mouse, Stage and Selection as every movie finds them before the
// player's input and focus code fills them in: broadcasters with their
// constants and answers for a player nobody types into.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/Classes/ScriptCoreClasses.h"

namespace flash {

namespace {

const ClassMember kKey[] = {
    classConstant("BACKSPACE", 8),
    classConstant("CAPSLOCK", 20),
    classConstant("CONTROL", 17),
    classConstant("DELETEKEY", 46),
    classConstant("DOWN", 40),
    classConstant("END", 35),
    classConstant("ENTER", 13),
    classConstant("ESCAPE", 27),
    classConstant("HOME", 36),
    classConstant("INSERT", 45),
    classConstant("LEFT", 37),
    classConstant("PGDN", 34),
    classConstant("PGUP", 33),
    classConstant("RIGHT", 39),
    classConstant("SHIFT", 16),
    classConstant("SPACE", 32),
    classConstant("TAB", 9),
    classConstant("UP", 38),
    classConstant("ALT", 18),
    classMethod("isDown", answerFalse),
    classMethod("isToggled", answerFalse),
    classMethod("getCode", answerZero),
    classMethod("getAscii", answerZero),
};

const ClassMember kMouse[] = {
    classMethod("show", answerOne),
    classMethod("hide", answerOne),
};

const ClassMember kSelection[] = {
    classMethod("getFocus", answerNull),
    classMethod("setFocus", answerFalse),
    classMethod("getBeginIndex", answerMinusOne),
    classMethod("getCaretIndex", answerMinusOne),
    classMethod("getEndIndex", answerMinusOne),
    classMethod("setSelection", answerUndefined),
};

} // namespace

void installInputObjects(ScriptEngine& e)
{
    ObjectPtr keyObj = installGlobalObject(e, "Key", kKey);
    ObjectPtr mouse = installGlobalObject(e, "Mouse", kMouse);
    ObjectPtr stageObj = installGlobalObject(e, "Stage", {});
    ObjectPtr selection = installGlobalObject(e, "Selection", kSelection);
    for (const ObjectPtr& o : {keyObj, mouse, stageObj, selection})
        initializeBroadcaster(e, o);
}

} // namespace flash
