// Accessibility: no screen reader listens here, so it is never active and
// its updates go nowhere.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/Classes/ScriptCoreClasses.h"

namespace flash {

namespace {

const ClassMember kAccessibility[] = {
    classMethod("isActive", answerFalse, 6),
    classMethod("updateProperties", answerUndefined, 6),
    classMethod("sendEvent", answerUndefined, 6),
};

} // namespace

void installAccessibility(ScriptEngine& e)
{
    installGlobalObject(e, "Accessibility", kAccessibility);
}

} // namespace flash
