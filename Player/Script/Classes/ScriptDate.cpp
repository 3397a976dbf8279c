// The Date class: a time in milliseconds since 1970 (UTC), read and set in
// local time or in UTC.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/ScriptEngine.h"

#include <chrono>
#include <cmath>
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

Fields split(double t, bool utc)
{
    Fields f;
    const double secs = std::floor(t / 1000);
    f.ms = t - secs * 1000;
    const auto tt = static_cast<std::time_t>(secs);
    std::tm tm {};
    if (utc)
        gmtime_r(&tt, &tm);
    else
        localtime_r(&tt, &tm);
    f.year = tm.tm_year + 1900;
    f.month = tm.tm_mon;
    f.date = tm.tm_mday;
    f.hours = tm.tm_hour;
    f.minutes = tm.tm_min;
    f.seconds = tm.tm_sec;
    f.day = tm.tm_wday;
    return f;
}

double join(const Fields& f, bool utc)
{
    for (double v : {f.year, f.month, f.date, f.hours, f.minutes, f.seconds, f.ms})
        if (!std::isfinite(v) || std::fabs(v) > 1e9)
            return std::nan("");
    // Whole units go through the C library (which normalises overflowing
    // fields); the milliseconds are added after.
    std::tm tm {};
    tm.tm_year = static_cast<int>(f.year) - 1900;
    tm.tm_mon = static_cast<int>(std::floor(f.month));
    tm.tm_mday = static_cast<int>(std::floor(f.date));
    tm.tm_hour = static_cast<int>(std::floor(f.hours));
    tm.tm_min = static_cast<int>(std::floor(f.minutes));
    tm.tm_sec = static_cast<int>(std::floor(f.seconds));
    tm.tm_isdst = -1;
    const std::time_t tt = utc ? timegm(&tm) : std::mktime(&tm);
    return static_cast<double>(tt) * 1000 + std::floor(f.ms);
}

double wallClockMs()
{
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

std::string format(double t)
{
    if (!validTime(t))
        return "Invalid Date";
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const Fields f = split(t, false);
    const Fields u = split(t, true);
    const double offsetMin = std::round((join(f, true) - join(u, true)) / 60000);
    const int off = static_cast<int>(offsetMin);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s %s %d %02d:%02d:%02d GMT%c%02d%02d %d", days[f.day], months[static_cast<int>(f.month)],
        static_cast<int>(f.date), static_cast<int>(f.hours), static_cast<int>(f.minutes), static_cast<int>(f.seconds),
        off < 0 ? '-' : '+', std::abs(off) / 60, std::abs(off) % 60, static_cast<int>(f.year));
    return buf;
}

Value dateConstruct(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t || !e.constructing(t) || t->type != Object::Type::Plain)
        return Value(format(wallClockMs()));
    t->type = Object::Type::Date;
    double v;
    if (a.empty()) {
        v = wallClockMs();
    } else if (a.size() == 1) {
        v = e.toNumber(a[0]);
    } else {
        Fields f;
        double* parts[] = {&f.year, &f.month, &f.date, &f.hours, &f.minutes, &f.seconds, &f.ms};
        for (std::size_t i = 0; i < a.size() && i < 7; ++i)
            *parts[i] = e.toNumber(a[i]);
        if (f.year >= 0 && f.year < 100)
            f.year += 1900;
        v = join(f, false);
    }
    t->primitive = Value(validTime(v) ? v : std::nan(""));
    return Value(t);
}

Value dateUTC(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    Fields f;
    double* parts[] = {&f.year, &f.month, &f.date, &f.hours, &f.minutes, &f.seconds, &f.ms};
    for (std::size_t i = 0; i < a.size() && i < 7; ++i)
        *parts[i] = e.toNumber(a[i]);
    if (f.year >= 0 && f.year < 100)
        f.year += 1900;
    return Value(join(f, true));
}

double timeOf(const ObjectPtr& t)
{
    return t && t->type == Object::Type::Date ? t->primitive.n : std::nan("");
}

Value dateGetTime(ScriptEngine&, const ObjectPtr& t, Args&)
{
    return Value(timeOf(t));
}

Value dateToString(ScriptEngine&, const ObjectPtr& t, Args&)
{
    return Value(format(timeOf(t)));
}

Value dateGetTimezoneOffset(ScriptEngine&, const ObjectPtr& t, Args&)
{
    const double v = timeOf(t);
    if (!validTime(v))
        return Value(std::nan(""));
    return Value(std::round((join(split(v, true), true) - join(split(v, false), true)) / 60000));
}

Value dateSetTime(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t || t->type != Object::Type::Date)
        return Value();
    const double v = a.empty() ? std::nan("") : e.toNumber(a[0]);
    t->primitive = Value(validTime(v) ? std::trunc(v) : std::nan(""));
    return t->primitive;
}

// The field getters and setters, local or UTC; `field` is 0 year, 1 month,
// 2 date, 3 hours, 4 minutes, 5 seconds, 6 ms, 7 day.
template <int field, bool utc> Value dateGet(ScriptEngine&, const ObjectPtr& t, Args&)
{
    const double v = timeOf(t);
    if (!validTime(v))
        return Value(std::nan(""));
    const Fields f = split(v, utc);
    const double values[] = {f.year, f.month, f.date, f.hours, f.minutes, f.seconds, f.ms, static_cast<double>(f.day)};
    return Value(values[field]);
}

// setX(value, following fields...)
template <int field, bool utc> Value dateSet(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t || t->type != Object::Type::Date)
        return Value();
    double v = timeOf(t);
    if (!validTime(v))
        v = 0;
    Fields f = split(v, utc);
    double* parts[] = {&f.year, &f.month, &f.date, &f.hours, &f.minutes, &f.seconds, &f.ms};
    // setFullYear(y, m, d), setMonth(m, d), setDate(d), setHours(h, m, s, ms) ...
    const int last = field <= 2 ? 2 : 6;
    for (std::size_t i = 0; i < a.size() && field + static_cast<int>(i) <= last; ++i)
        *parts[field + static_cast<int>(i)] = e.toNumber(a[i]);
    const double r = a.empty() ? std::nan("") : join(f, utc);
    t->primitive = Value(validTime(r) ? r : std::nan(""));
    return t->primitive;
}

Value dateGetYear(ScriptEngine&, const ObjectPtr& t, Args&)
{
    const double v = timeOf(t);
    return Value(validTime(v) ? split(v, false).year - 1900 : std::nan(""));
}

Value dateSetYear(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t || t->type != Object::Type::Date || a.empty())
        return Value();
    Fields f = split(validTime(t->primitive.n) ? t->primitive.n : 0, false);
    f.year = e.toNumber(a[0]);
    if (f.year >= 0 && f.year < 100)
        f.year += 1900;
    const double r = join(f, false);
    t->primitive = Value(validTime(r) ? r : std::nan(""));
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
