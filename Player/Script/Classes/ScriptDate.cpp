// The Date class: a time in milliseconds since 1970 (UTC), read and set in
// local time or in UTC.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/ScriptEngine.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>

namespace flash {

namespace {

using Args = std::vector<Value>;

struct Fields {
    double year = 1970, month = 0, date = 1, hours = 0, minutes = 0, seconds = 0, ms = 0;
    int day = 4; // day of the week
};

bool validTime(double t)
{
    return std::isfinite(t) && std::fabs(t) <= 8.64e15;
}

constexpr double kMsPerDay = 86400000;
// Years past this are outside any valid time, whatever the other fields.
constexpr double kYearLimit = 1e6;

// The day number (days since 1970-01-01) of the first of `month` (0-11) of
// `year`, on the proleptic Gregorian calendar.
double daysFromCivil(std::int64_t year, std::int64_t month)
{
    const std::int64_t y = year - (month < 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * ((month + 10) % 12) + 2) / 5;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<double>(era * 146097 + doe - 719468);
}

// Days since 1970 of a date; months and days past their range carry over.
double makeDay(double year, double month, double date)
{
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date))
        return std::nan("");
    const double m = std::floor(month);
    const double y = std::floor(year) + std::floor(m / 12);
    if (std::fabs(y) > kYearLimit)
        return std::nan("");
    const double mn = m - std::floor(m / 12) * 12;
    return daysFromCivil(static_cast<std::int64_t>(y), static_cast<std::int64_t>(mn)) + std::floor(date) - 1;
}

double makeTime(double h, double m, double s, double ms)
{
    if (!std::isfinite(h) || !std::isfinite(m) || !std::isfinite(s) || !std::isfinite(ms))
        return std::nan("");
    return std::floor(h) * 3600000 + std::floor(m) * 60000 + std::floor(s) * 1000 + std::floor(ms);
}

double timeClip(double t)
{
    return validTime(t) ? std::trunc(t) + 0.0 : std::nan("");
}

// How far local time is ahead of UTC at the UTC time `t`, in milliseconds.
double localOffset(double t)
{
    if (!std::isfinite(t))
        return 0;
    const auto tt = static_cast<std::time_t>(std::floor(t / 1000));
    std::tm tm{};
    if (!localtime_r(&tt, &tm))
        return 0;
    return static_cast<double>(tm.tm_gmtoff) * 1000;
}

double toLocal(double t)
{
    return t + localOffset(t);
}
double fromLocal(double local)
{
    return local - localOffset(local - localOffset(local));
}

// The fields of a time, in UTC or local time.
Fields split(double t, bool utc)
{
    if (!utc)
        t = toLocal(t);
    Fields f;
    const double day = std::floor(t / kMsPerDay);
    double inDay = t - day * kMsPerDay;
    f.ms = std::floor(std::fmod(inDay, 1000));
    inDay = std::floor(inDay / 1000);
    f.seconds = std::fmod(inDay, 60);
    inDay = std::floor(inDay / 60);
    f.minutes = std::fmod(inDay, 60);
    f.hours = std::floor(inDay / 60);
    // Civil date from a day number.
    const auto z = static_cast<std::int64_t>(day) + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 2 : mp - 10;
    f.year = static_cast<double>(yoe + era * 400 + (m < 2 ? 1 : 0));
    f.month = static_cast<double>(m);
    f.date = static_cast<double>(d);
    const auto wd = static_cast<std::int64_t>(day) % 7;
    f.day = static_cast<int>((wd + 11) % 7);
    return f;
}

// The time of fields, in UTC or local time, or NaN.
double join(const Fields& f, bool utc)
{
    const double t = makeDay(f.year, f.month, f.date) * kMsPerDay + makeTime(f.hours, f.minutes, f.seconds, f.ms);
    return timeClip(utc ? t : fromLocal(t));
}

double wallClockMs()
{
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

bool readable(double t);

std::string format(double t)
{
    if (!readable(t))
        return "Invalid Date";
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const Fields f = split(t, false);
    const int off = static_cast<int>(std::round(localOffset(t) / 60000));
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s %s %d %02d:%02d:%02d GMT%c%02d%02d %d", days[f.day],
        months[static_cast<int>(f.month)], static_cast<int>(f.date), static_cast<int>(f.hours),
        static_cast<int>(f.minutes), static_cast<int>(f.seconds), off < 0 ? '-' : '+', std::abs(off) / 60,
        std::abs(off) % 60, static_cast<int>(f.year));
    return buf;
}

// Parts of a date as the constructor and Date.UTC take them: an undefined
// part is one left out, and a year below 100 is one of the 1900s.
Fields partsOf(ScriptEngine& e, const Args& a)
{
    Fields f;
    double* parts[] = {&f.year, &f.month, &f.date, &f.hours, &f.minutes, &f.seconds, &f.ms};
    for (std::size_t i = 0; i < a.size() && i < 7; ++i)
        if (!a[i].isUndefined())
            *parts[i] = e.toNumber(a[i]);
    if (std::floor(f.year) < 100)
        f.year = std::floor(f.year) + 1900;
    return f;
}

bool given(const Args& a, std::size_t i)
{
    return i < a.size() && !a[i].isUndefined();
}

Value dateConstruct(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t || !e.constructing(t) || t->type != Object::Type::Plain)
        return Value(format(wallClockMs()));
    t->type = Object::Type::Date;
    double v;
    if (!given(a, 0))
        v = wallClockMs();
    else if (!given(a, 1))
        v = e.toNumber(a[0]); // kept as given, fraction and all
    else
        v = join(partsOf(e, a), false);
    t->primitive = Value(v);
    return Value(t);
}

// Without a year and a month there is no date to give.
Value dateUTC(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    if (!given(a, 0) || !given(a, 1))
        return Value();
    return Value(join(partsOf(e, a), true));
}

bool isDate(const ObjectPtr& t)
{
    return t && t->type == Object::Type::Date;
}

// A stored time may lie a little past the valid range (the constructor keeps
// the milliseconds it is given); its fields still read.
bool readable(double t)
{
    return std::isfinite(t) && std::fabs(t) < 1e17;
}

double timeOf(const ObjectPtr& t)
{
    return t && t->type == Object::Type::Date ? t->primitive.n : std::nan("");
}

Value dateGetTime(ScriptEngine&, const ObjectPtr& t, Args&)
{
    if (!isDate(t))
        return Value();
    return Value(timeOf(t));
}

Value dateToString(ScriptEngine&, const ObjectPtr& t, Args&)
{
    if (!isDate(t))
        return Value();
    return Value(format(timeOf(t)));
}

Value dateGetTimezoneOffset(ScriptEngine&, const ObjectPtr& t, Args&)
{
    if (!isDate(t))
        return Value();
    const double v = timeOf(t);
    if (!readable(v))
        return Value(std::nan(""));
    return Value(-std::round(localOffset(v) / 60000));
}

Value dateSetTime(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t || t->type != Object::Type::Date)
        return Value();
    // An undefined time is none (not 0); a fraction goes to the earlier millisecond.
    const double v = a.empty() || a[0].isUndefined() ? std::nan("") : e.toNumber(a[0]);
    t->primitive = Value(validTime(v) ? std::floor(v) + 0.0 : std::nan(""));
    return t->primitive;
}

// The field getters and setters, local or UTC; `field` is 0 year, 1 month,
// 2 date, 3 hours, 4 minutes, 5 seconds, 6 ms, 7 day.
template <int field, bool utc> Value dateGet(ScriptEngine&, const ObjectPtr& t, Args&)
{
    if (!isDate(t))
        return Value();
    const double v = timeOf(t);
    if (!readable(v))
        return Value(std::nan(""));
    const Fields f = split(v, utc);
    const double values[] = {f.year, f.month, f.date, f.hours, f.minutes, f.seconds, f.ms, static_cast<double>(f.day)};
    return Value(values[field]);
}

// setMinutes takes each of its parts as a 32-bit integer, cut toward zero;
// one that is no such integer (NaN, infinite, too large) reads as the
// smallest, as the hardware's conversion answers.
double minutesPart(double n)
{
    constexpr double kSmallest = -2147483648.0;
    if (!(n > kSmallest - 1 && n < -kSmallest))
        return kSmallest;
    return std::trunc(n);
}

// Reads a setter's parts into `parts` from `first` to `last`: a missing or
// undefined first part is NaN; a later undefined one ends the list, leaving
// that field and the ones after it as they were.
template <int first, int last> void readParts(ScriptEngine& e, const Args& a, double* const (&parts)[7])
{
    for (std::size_t i = 0; first + static_cast<int>(i) <= last; ++i) {
        if (i >= a.size() || a[i].isUndefined()) {
            if (i == 0)
                *parts[first] = first == 4 ? minutesPart(std::nan("")) : std::nan("");
            return;
        }
        const double n = e.toNumber(a[i]);
        *parts[first + static_cast<int>(i)] = first == 4 ? minutesPart(n) : n;
    }
}

// setX(value, following fields...)
template <int field, bool utc> Value dateSet(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t || t->type != Object::Type::Date)
        return Value();
    // An invalid date stays invalid, whatever it is set to.
    const double v = timeOf(t);
    if (!readable(v)) {
        t->primitive = Value(std::nan(""));
        return t->primitive;
    }
    Fields f = split(v, utc);
    double* const parts[7] = {&f.year, &f.month, &f.date, &f.hours, &f.minutes, &f.seconds, &f.ms};
    // setFullYear(y, m, d), setMonth(m, d), setDate(d), setHours(h, m, s, ms) ...
    readParts<field, field <= 2 ? 2 : 6>(e, a, parts);
    // A month that is no number is January.
    if (field == 1 && std::isnan(f.month))
        f.month = 0;
    const double r = join(f, utc);
    t->primitive = Value(validTime(r) ? r : std::nan(""));
    return t->primitive;
}

Value dateGetYear(ScriptEngine&, const ObjectPtr& t, Args&)
{
    if (!isDate(t))
        return Value();
    const double v = timeOf(t);
    return Value(readable(v) ? split(v, false).year - 1900 : std::nan(""));
}

// setYear(y, month, date): setFullYear with a year below 100 in the 1900s.
Value dateSetYear(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!isDate(t))
        return Value();
    const double v = timeOf(t);
    if (!readable(v)) {
        t->primitive = Value(std::nan(""));
        return t->primitive;
    }
    Fields f = split(v, false);
    double* const parts[7] = {&f.year, &f.month, &f.date, &f.hours, &f.minutes, &f.seconds, &f.ms};
    readParts<0, 2>(e, a, parts);
    // A negative year is kept as it is.
    if (std::floor(f.year) >= 0 && std::floor(f.year) < 100)
        f.year = std::floor(f.year) + 1900;
    t->primitive = Value(join(f, false));
    return t->primitive;
}

const ClassMember kDateStatics[] = {
    classMethod("UTC", dateUTC),
};

const ClassMember kDateMembers[] = {
    classMethod("getTime", dateGetTime),
    classMethod("valueOf", dateGetTime),
    classMethod("toString", dateToString),
    classMethod("getTimezoneOffset", dateGetTimezoneOffset),
    classMethod("setTime", dateSetTime),
    classMethod("getFullYear", dateGet<0, false>),
    classMethod("setFullYear", dateSet<0, false>),
    classMethod("getMonth", dateGet<1, false>),
    classMethod("setMonth", dateSet<1, false>),
    classMethod("getDate", dateGet<2, false>),
    classMethod("setDate", dateSet<2, false>),
    classMethod("getHours", dateGet<3, false>),
    classMethod("setHours", dateSet<3, false>),
    classMethod("getMinutes", dateGet<4, false>),
    classMethod("setMinutes", dateSet<4, false>),
    classMethod("getSeconds", dateGet<5, false>),
    classMethod("setSeconds", dateSet<5, false>),
    classMethod("getMilliseconds", dateGet<6, false>),
    classMethod("setMilliseconds", dateSet<6, false>),
    classMethod("getDay", dateGet<7, false>),
    classMethod("getUTCFullYear", dateGet<0, true>),
    classMethod("setUTCFullYear", dateSet<0, true>),
    classMethod("getUTCMonth", dateGet<1, true>),
    classMethod("setUTCMonth", dateSet<1, true>),
    classMethod("getUTCDate", dateGet<2, true>),
    classMethod("setUTCDate", dateSet<2, true>),
    classMethod("getUTCHours", dateGet<3, true>),
    classMethod("setUTCHours", dateSet<3, true>),
    classMethod("getUTCMinutes", dateGet<4, true>),
    classMethod("setUTCMinutes", dateSet<4, true>),
    classMethod("getUTCSeconds", dateGet<5, true>),
    classMethod("setUTCSeconds", dateSet<5, true>),
    classMethod("getUTCMilliseconds", dateGet<6, true>),
    classMethod("setUTCMilliseconds", dateSet<6, true>),
    classMethod("getUTCDay", dateGet<7, true>),
    classMethod("getYear", dateGetYear),
    classMethod("setYear", dateSetYear),
};

} // namespace

void ScriptEngine::installDate()
{
    ObjectPtr ctor = newFunction(dateConstruct, dateProto);
    global->setOwn(key("Date"), "Date", Value(ctor), Property::DontEnum);
    installMembers(*this, ctor, kDateStatics);
    installMembers(*this, dateProto, kDateMembers);
}

} // namespace flash
