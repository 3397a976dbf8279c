// Number: the wrapper class of numbers, with its limits as constants.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/Classes/ScriptCoreClasses.h"

#include <cmath>

namespace flash {

namespace {

using Args = std::vector<Value>;

// Number(x) converts and answers a bare number, while new Number(x) makes the object itself the
// wrapper. No argument gives 0, but an undefined one still goes through toNumber.
Value numberConstruct(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    const double v = a.empty() ? 0.0 : e.toNumber(a[0]);
    // Only a still plain object under construction is turned into a wrapper, so a call as a
    // function leaves its this untouched.
    if (t && e.constructing(t) && t->type == Object::Type::Plain) {
        // Type and primitive are set together: toString and valueOf check the type alone before
        // reading the primitive.
        t->type = Object::Type::Number;
        t->primitive = Value(v);
        return Value(t);
    }
    return Value(v);
}

Value numberObjectToString(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    // On an object that is no Number (Number.prototype itself among them) they answer nothing.
    if (!t || t->type != Object::Type::Number)
        return Value();
    int radix = 10;
    if (!a.empty() && !a[0].isUndefined()) {
        const double r = e.toNumber(a[0]);
        // The range is tested before the fraction is cut: 2.9 gives radix 2, while 1.9, 36.5 and
        // NaN keep 10.
        if (r >= 2 && r <= 36)
            radix = static_cast<int>(r);
    }
    return Value(numberToString(t->primitive.n, radix));
}

Value numberValueOf(ScriptEngine&, const ObjectPtr& t, Args&)
{
    return t && t->type == Object::Type::Number ? t->primitive : Value();
}

const ClassMember kNumberClass[] = {
    classConstant("MAX_VALUE", 1.79769313486231e+308),
    classConstant("MIN_VALUE", 4.94065645841247e-324),
    classConstant("NaN", std::nan("")),
    classConstant("POSITIVE_INFINITY", HUGE_VAL),
    classConstant("NEGATIVE_INFINITY", -HUGE_VAL),
};

const ClassMember kNumberPrototype[] = {
    classMethod("toString", numberObjectToString),
    classMethod("valueOf", numberValueOf),
};

} // namespace

void installNumberClass(ScriptEngine& e)
{
    const ObjectPtr numberCtor = installGlobalClass(e, "Number", e.numberProto, numberConstruct);
    // The constants go on the constructor, the methods on the prototype that instances share.
    installMembers(e, numberCtor, kNumberClass);
    installMembers(e, e.numberProto, kNumberPrototype);
}

} // namespace flash
