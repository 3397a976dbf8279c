// Math: its constants and functions.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/Classes/ScriptCoreClasses.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace flash {

namespace {

using Args = std::vector<Value>;

// The one-argument functions (and random) read a second argument too, in
// every version: its valueOf runs.
void readSecond(ScriptEngine& e, Args& a)
{
    if (a.size() > 1)
        e.toNumber(a[1]);
}

template <double (*F)(double)> Value unary(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    if (a.empty())
        return Value(std::nan(""));
    const double x = e.toNumber(a[0]);
    readSecond(e, a);
    return Value(F(x));
}

double absOf(double x)
{
    return std::fabs(x);
}

double acosOf(double x)
{
    return std::acos(x);
}

double asinOf(double x)
{
    return std::asin(x);
}

double atanOf(double x)
{
    return std::atan(x);
}

double ceilOf(double x)
{
    return std::ceil(x);
}

double cosOf(double x)
{
    return std::cos(x);
}

double expOf(double x)
{
    return std::exp(x);
}

double floorOf(double x)
{
    return std::floor(x);
}

double logOf(double x)
{
    return std::log(x);
}

double roundOf(double x)
{
    return std::floor(x + 0.5);
}

double sinOf(double x)
{
    return std::sin(x);
}

double sqrtOf(double x)
{
    return std::sqrt(x);
}

double tanOf(double x)
{
    return std::tan(x);
}

// The two-argument functions given one read it all the same.
Value mathAtan2(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    if (a.size() < 2) {
        if (!a.empty())
            e.toNumber(a[0]);
        return Value(std::nan(""));
    }
    const double y = e.toNumber(a[0]);
    return Value(std::atan2(y, e.toNumber(a[1])));
}

Value mathPow(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    // A missing exponent is NaN (so pow(1) is 1).
    if (a.empty())
        return Value(std::nan(""));
    const double x = e.toNumber(a[0]);
    return Value(std::pow(x, a.size() < 2 ? std::nan("") : e.toNumber(a[1])));
}

Value mathMin(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    if (a.empty())
        return Value(HUGE_VAL);
    if (a.size() < 2) {
        e.toNumber(a[0]);
        return Value(std::nan(""));
    }
    const double x = e.toNumber(a[0]), y = e.toNumber(a[1]);
    // Zeros of either sign are equal: the second one is the answer.
    return Value(std::isnan(x) || std::isnan(y) ? std::nan("") : x < y ? x : y);
}

Value mathMax(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    if (a.empty())
        return Value(-HUGE_VAL);
    if (a.size() < 2) {
        e.toNumber(a[0]);
        return Value(std::nan(""));
    }
    const double x = e.toNumber(a[0]), y = e.toNumber(a[1]);
    // Zeros of either sign are equal: the second one is the answer.
    return Value(std::isnan(x) || std::isnan(y) ? std::nan("") : x > y ? x : y);
}

Value mathRandom(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    if (!a.empty())
        e.toNumber(a[0]);
    readSecond(e, a);
    e.randomState = e.randomState * 1103515245u + 12345u;
    return Value(static_cast<double>(e.randomState >> 8) / 16777216.0);
}

const ClassMember kMath[] = {
    classConstant("PI", std::numbers::pi),
    classConstant("E", std::numbers::e),
    classConstant("LN2", std::numbers::ln2),
    classConstant("LN10", std::numbers::ln10),
    classConstant("LOG2E", std::numbers::log2e),
    classConstant("LOG10E", std::numbers::log10e),
    classConstant("SQRT2", std::numbers::sqrt2),
    classConstant("SQRT1_2", std::numbers::sqrt2 / 2),
    classMethod("abs", unary<absOf>),
    classMethod("acos", unary<acosOf>),
    classMethod("asin", unary<asinOf>),
    classMethod("atan", unary<atanOf>),
    classMethod("ceil", unary<ceilOf>),
    classMethod("cos", unary<cosOf>),
    classMethod("exp", unary<expOf>),
    classMethod("floor", unary<floorOf>),
    classMethod("log", unary<logOf>),
    classMethod("round", unary<roundOf>),
    classMethod("sin", unary<sinOf>),
    classMethod("sqrt", unary<sqrtOf>),
    classMethod("tan", unary<tanOf>),
    classMethod("atan2", mathAtan2),
    classMethod("pow", mathPow),
    classMethod("min", mathMin),
    classMethod("max", mathMax),
    classMethod("random", mathRandom),
};

} // namespace

// A Math function ASnative(200, n) has no entry for: it reads its
// arguments as the others do and answers NaN.
Value mathMissingFunction(ScriptEngine& e, const ObjectPtr&, std::vector<Value>& a)
{
    if (!a.empty())
        e.toNumber(a[0]);
    readSecond(e, a);
    return Value(std::nan(""));
}

void installMathObject(ScriptEngine& e)
{
    ObjectPtr math = e.newObject(e.objectProto);
    e.global->setOwn(e.key("Math"), "Math", Value(math), Property::DontEnum);
    installMembers(e, math, kMath);
    // Math's functions cannot be deleted.
    for (const ClassMember& m : kMath)
        if (m.kind == ClassMember::Kind::Method)
            math->findOwn(e.key(m.name))->flags |= Property::DontDelete;
    e.mathObject = math;
}

} // namespace flash
