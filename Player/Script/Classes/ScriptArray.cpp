// The Array class. An array keeps its own 32-bit length apart from its
// elements: holes read through to the prototype, a shorter length drops the
// elements past it, and the built-ins that move elements do it member by
// member (delete, then store), as the enumeration order and the members'
// flags show afterwards.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/ScriptEngine.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

namespace flash {

namespace {

using Args = std::vector<Value>;

std::string indexName(std::int64_t i)
{
    return std::to_string(i);
}

// What a dense array lets its built-ins change in `elements` directly: no
// hole, no member that would have to come before or after the elements.
bool plainDense(const Object& a)
{
    return a.type == Object::Type::Array && !a.spread && a.holesAfter == 0 && a.props.empty() && !a.lengthWritten;
}

std::int32_t lengthOf(ScriptEngine& e, const ObjectPtr& t)
{
    return t->type == Object::Type::Array ? e.arrayLength(*t) : toInt32(e.toNumber(e.get(t, "length")));
}

// Only an array's own length follows pop and unshift; an object they are
// lent to keeps the length it had (push writes it).
void setArrayLength(ScriptEngine& e, const ObjectPtr& t, std::int32_t n)
{
    if (t->type == Object::Type::Array)
        e.setArrayLength(t, n);
}

void setLength(ScriptEngine& e, const ObjectPtr& t, std::int32_t n)
{
    if (t->type == Object::Type::Array)
        e.setArrayLength(t, n);
    else
        e.put(t, "length", Value(n));
}

Value elementAt(ScriptEngine& e, const ObjectPtr& t, std::int64_t i)
{
    if (t->type == Object::Type::Array && !t->spread && i >= 0 && static_cast<std::size_t>(i) < t->elements.size())
        return t->elements[static_cast<std::size_t>(i)];
    // Lengths are the script's own: a loop over one must stay within the frame's time.
    e.checkBudgetStep();
    const std::string name = indexName(i);
    // An array's hole is undefined to its methods: what a prototype holds
    // under the index is not read into it.
    if (t->type == Object::Type::Array && !t->findOwn(e.key(name)))
        return Value();
    return e.get(t, name);
}

// A store that makes the element anew: it loses its flags and moves to the
// end of the creation order, unless it may not be deleted.
void replaceAt(ScriptEngine& e, const ObjectPtr& t, std::int64_t i, Value v)
{
    // A deletion may move every member after it: the clock is asked each time.
    e.checkBudget();
    const std::string name = indexName(i);
    e.deleteMember(t, name);
    e.put(t, name, std::move(v));
}

// A length moved on from `n` by `by`, wrapping as the 32-bit length does.
std::int32_t movedLength(std::int32_t n, std::int64_t by)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(n) + by));
}

// The values the built-ins work on, capped; negative lengths count as none.
std::int64_t boundedLength(ScriptEngine& e, const ObjectPtr& t)
{
    return std::clamp<std::int64_t>(lengthOf(e, t), 0, static_cast<std::int64_t>(e.limits().maxArrayLength));
}

// An index given to slice or splice is a 32-bit integer first (so a huge
// or infinite one wraps, a fraction goes toward zero); a negative one
// counts back from the end.
std::int64_t relIndex(double d, std::int64_t size)
{
    std::int64_t i = toInt32(d);
    if (i < 0)
        i = std::max<std::int64_t>(0, size + i);
    return std::min(i, size);
}

// A stable merge sort that stays inside its vectors whatever `greater` answers.
template <class Greater> void mergeSort(std::vector<std::size_t>& items, Greater greater)
{
    std::vector<std::size_t> buffer(items.size());
    for (std::size_t width = 1; width < items.size(); width *= 2) {
        for (std::size_t lo = 0; lo < items.size(); lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, items.size());
            const std::size_t hi = std::min(lo + 2 * width, items.size());
            std::size_t i = lo, j = mid, out = lo;
            while (i < mid && j < hi)
                buffer[out++] = greater(items[i], items[j]) ? items[j++] : items[i++];
            while (i < mid)
                buffer[out++] = items[i++];
            while (j < hi)
                buffer[out++] = items[j++];
        }
        items.swap(buffer);
    }
}

// The player's order, which a comparator sees call by call: a quicksort
// whose pivot is the first item of each range and is always asked first,
// (pivot, item), and only whether it is greater (an answer below zero is
// the same as zero). The left scan stops before the right one's start; the
// right scan runs down to the pivot, so the pivot is asked once more about
// the item it ends on unless that answer is known; the pivot then moves
// there, and the part before it is sorted before the part after. A range
// of two is one question. A sorted range makes it quadratic: past about
// twice the questions a shuffled array takes, the rest is left to the
// merge sort.
template <class Greater> void playerSort(std::vector<std::size_t>& items, Greater greater)
{
    const std::size_t n = items.size();
    std::size_t allowed = 64;
    for (std::size_t m = n; m > 1; m /= 2)
        allowed += 3 * n;
    std::size_t asked = 0;
    auto ask = [&](std::size_t x, std::size_t y) {
        ++asked;
        return greater(x, y);
    };
    std::vector<std::pair<std::size_t, std::size_t>> ranges; // [lo, hi], both in
    if (n > 1)
        ranges.emplace_back(0, n - 1);
    while (!ranges.empty()) {
        const auto [lo, hi] = ranges.back();
        ranges.pop_back();
        if (hi <= lo)
            continue;
        if (asked + (hi - lo) > allowed) {
            mergeSort(items, greater);
            return;
        }
        if (hi - lo == 1) {
            if (ask(items[lo], items[hi]))
                std::swap(items[lo], items[hi]);
            continue;
        }
        const std::size_t pivot = items[lo];
        std::size_t i = lo + 1, j = hi;
        bool known = false;
        for (;;) {
            while (i < j && ask(pivot, items[i]))
                ++i;
            known = false;
            for (; j >= i; --j) {
                if (ask(pivot, items[j])) {
                    known = true;
                    break;
                }
            }
            if (i >= j)
                break;
            std::swap(items[i], items[j]);
        }
        if (j > lo && (known || ask(pivot, items[j])))
            std::swap(items[lo], items[j]);
        // The part after first on the stack: the part before is sorted first.
        ranges.emplace_back(j + 1, hi);
        if (j > lo)
            ranges.emplace_back(lo, j - 1);
    }
}

// A dense array with no other member made into members at once, in the
// creation order the member-by-member moves of a built-in would leave:
// (index, value) pairs, first made first. Saves removing members one by one.
void spreadAs(
    ScriptEngine& e, const ObjectPtr& t, std::vector<std::pair<std::size_t, Value>> members, std::int32_t length)
{
    e.charge(members.size() * 64);
    t->elements.clear();
    t->elements.shrink_to_fit();
    t->holesAfter = 0;
    t->props.clear();
    t->props.reserve(members.size());
    for (auto& [i, v] : members) {
        Property p;
        p.value = std::move(v);
        t->props.emplace_back(indexName(static_cast<std::int64_t>(i)), std::move(p));
    }
    t->reindex();
    t->spread = true;
    t->spreadLength = length;
}

} // namespace

std::int32_t ScriptEngine::arrayLength(const Object& a) const
{
    if (a.spread)
        return a.spreadLength;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a.elements.size() + a.holesAfter));
}

void ScriptEngine::spreadArray(Object& a)
{
    if (a.spread || a.type != Object::Type::Array)
        return;
    const std::size_t count = a.elements.size();
    charge(count * 64);
    std::vector<std::pair<std::string, Property>> props;
    props.reserve(count + a.props.size());
    for (std::size_t i = 0; i < count; ++i) {
        Property p;
        p.value = std::move(a.elements[i]);
        props.emplace_back(indexName(static_cast<std::int64_t>(i)), std::move(p));
    }
    for (auto& p : a.props)
        props.push_back(std::move(p));
    a.props = std::move(props);
    a.reindex();
    a.spreadLength = arrayLength(a);
    a.elements.clear();
    a.elements.shrink_to_fit();
    a.holesAfter = 0;
    a.spread = true;
}

void ScriptEngine::setArrayLength(const ObjectPtr& a, std::int32_t length)
{
    forgetWrittenLength(*a);
    if (!a->spread) {
        if (length >= 0) {
            const auto n = static_cast<std::size_t>(length);
            if (n < a->elements.size())
                a->elements.resize(n);
            a->holesAfter = static_cast<std::uint32_t>(n - a->elements.size());
            return;
        }
        spreadArray(*a);
    }
    const std::int64_t old = a->spreadLength;
    a->spreadLength = length;
    if (length >= old)
        return;
    // The elements from the new length on go (those that may be deleted).
    // One pass over the members, however many go.
    const std::int64_t from = std::max<std::int64_t>(length, 0);
    auto goes = [&](const std::pair<std::string, Property>& m) {
        std::size_t i;
        return isArrayIndex(m.first, i) && static_cast<std::int64_t>(i) >= from && static_cast<std::int64_t>(i) < old
               && !(m.second.flags & Property::DontDelete);
    };
    std::vector<std::pair<std::string, Property>> kept;
    kept.reserve(a->props.size());
    for (std::size_t i = 0; i < a->props.size(); ++i)
        if (!goes(a->props[i]))
            kept.push_back(std::move(a->props[i]));
    a->props = std::move(kept);
    a->reindex();
}

std::vector<Value> ScriptEngine::arrayValues(const ObjectPtr& a)
{
    if (!a)
        return {};
    if (a->type == Object::Type::Array && !a->spread && a->holesAfter == 0)
        return a->elements;
    const std::int64_t n = boundedLength(*this, a);
    charge(static_cast<std::size_t>(n) * sizeof(Value)); // a length alone may ask for millions
    std::vector<Value> out;
    out.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i)
        out.push_back(elementAt(*this, a, i));
    return out;
}

namespace {

Value arrayConstruct(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    ObjectPtr arr = t && e.constructing(t) && t->type == Object::Type::Plain ? t : e.newArray();
    arr->type = Object::Type::Array;
    // One number is a length (holes only); anything else is the elements.
    // A length past the 32-bit integers (or NaN) is the lowest of them.
    if (a.size() == 1 && a[0].isNumber()) {
        const double n = std::trunc(a[0].n);
        const bool fits = n >= -2147483648.0 && n < 2147483648.0;
        e.setArrayLength(arr, fits ? static_cast<std::int32_t>(n) : std::numeric_limits<std::int32_t>::min());
    } else
        arr->elements = a;
    return Value(arr);
}

std::string join(ScriptEngine& e, const ObjectPtr& t, const std::string& sep)
{
    std::string out;
    if (!t)
        return out;
    const std::int64_t n = boundedLength(e, t);
    for (std::int64_t i = 0; i < n; ++i) {
        if (i)
            out += sep;
        const Value v = elementAt(e, t, i); // its toString may change the array
        out += v.isUndefined() ? (e.version() >= 7 ? "undefined" : "") : e.toString(v);
        if (out.size() > (std::size_t(16) << 20))
            break;
    }
    return out;
}

Value arrayToString(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    return Value(join(e, t, ","));
}

Value arrayJoin(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    // Only a missing separator is a comma: an undefined one is written as any value is.
    return Value(join(e, t, a.empty() ? std::string(",") : e.toString(a[0])));
}

Value arrayPush(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t)
        return Value();
    if (plainDense(*t) && t->elements.size() + a.size() <= e.limits().maxArrayLength) {
        t->elements.insert(t->elements.end(), a.begin(), a.end());
        return Value(static_cast<double>(t->elements.size()));
    }
    std::int32_t n = lengthOf(e, t);
    for (auto& v : a)
        e.put(t, indexName(n++), v);
    setLength(e, t, n);
    return Value(n);
}

Value arrayPop(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    if (!t)
        return Value();
    if (plainDense(*t)) {
        if (t->elements.empty())
            return Value();
        Value v = std::move(t->elements.back());
        t->elements.pop_back();
        return v;
    }
    // A negative length holds no element, yet is counted down like any other.
    const std::int32_t n = lengthOf(e, t);
    if (n == 0)
        return Value();
    if (n < 0) {
        setArrayLength(e, t, movedLength(n, -1));
        return Value();
    }
    Value v = elementAt(e, t, n - 1);
    e.deleteMember(t, indexName(n - 1));
    setArrayLength(e, t, n - 1);
    return v;
}

Value arrayShift(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    if (!t)
        return Value();
    if (plainDense(*t)) {
        if (t->elements.empty())
            return Value();
        Value v = std::move(t->elements.front());
        t->elements.erase(t->elements.begin());
        return v;
    }
    const std::int32_t n = lengthOf(e, t);
    if (n == 0)
        return Value();
    if (n < 0) {
        setArrayLength(e, t, movedLength(n, -1));
        return Value();
    }
    Value first = elementAt(e, t, 0);
    for (std::int64_t i = 1; i < std::min<std::int64_t>(n, e.limits().maxArrayLength); ++i)
        replaceAt(e, t, i - 1, elementAt(e, t, i));
    if (t->type == Object::Type::Array) {
        e.deleteMember(t, indexName(n - 1));
        e.setArrayLength(t, n - 1);
    }
    return first;
}

Value arrayUnshift(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t)
        return Value();
    if (plainDense(*t) && t->elements.empty()) {
        t->elements = a;
        return Value(static_cast<double>(a.size()));
    }
    if (plainDense(*t) && t->elements.size() + a.size() <= e.limits().maxArrayLength) {
        // The elements move up from the top one down, then the new ones come.
        const std::size_t n = t->elements.size(), count = a.size();
        std::vector<std::pair<std::size_t, Value>> members;
        members.reserve(n + count);
        for (std::size_t i = n; i-- > 0;)
            members.emplace_back(i + count, t->elements[i]);
        for (std::size_t i = 0; i < count; ++i)
            members.emplace_back(i, a[i]);
        const auto length = static_cast<std::int32_t>(n + count);
        spreadAs(e, t, std::move(members), length);
        return Value(length);
    }
    // A negative length has no element to move and is counted up from.
    const std::int32_t written = lengthOf(e, t);
    const std::int64_t n = boundedLength(e, t);
    const auto count = static_cast<std::int64_t>(a.size());
    for (std::int64_t i = n - 1; i >= 0; --i)
        replaceAt(e, t, i + count, elementAt(e, t, i));
    for (std::int64_t i = 0; i < count; ++i)
        replaceAt(e, t, i, a[static_cast<std::size_t>(i)]);
    const std::int32_t length = movedLength(std::min<std::int32_t>(written, 0), n + count);
    setArrayLength(e, t, length);
    return Value(length);
}

Value arrayReverse(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    if (!t)
        return Value();
    if (plainDense(*t) && t->elements.size() > 1) {
        // A middle element stays first; the pairs are made anew, outermost first.
        const std::size_t n = t->elements.size();
        std::vector<std::pair<std::size_t, Value>> members;
        members.reserve(n);
        if (n % 2)
            members.emplace_back(n / 2, t->elements[n / 2]);
        for (std::size_t i = 0; i < n / 2; ++i) {
            members.emplace_back(i, t->elements[n - 1 - i]);
            members.emplace_back(n - 1 - i, t->elements[i]);
        }
        spreadAs(e, t, std::move(members), static_cast<std::int32_t>(n));
        return Value(t);
    }
    const std::int64_t n = boundedLength(e, t);
    for (std::int64_t i = 0; i < n / 2; ++i) {
        const std::int64_t j = n - 1 - i;
        Value low = elementAt(e, t, i);
        Value high = elementAt(e, t, j);
        replaceAt(e, t, i, std::move(high));
        replaceAt(e, t, j, std::move(low));
    }
    return Value(t);
}

Value arrayConcat(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    std::vector<Value> out = e.arrayValues(t);
    for (auto& v : a) {
        if (v.isObject() && v.o->type == Object::Type::Array) {
            const std::vector<Value> more = e.arrayValues(v.o);
            out.insert(out.end(), more.begin(), more.end());
        } else {
            out.push_back(v);
        }
    }
    return Value(e.newArray(std::move(out)));
}

Value arraySlice(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t)
        return Value();
    // The arguments first: their valueOf may change the array.
    const double fromArg = a.empty() ? 0 : e.toNumber(a[0]);
    const std::optional<double> toArg =
        a.size() > 1 && !a[1].isUndefined() ? std::optional(e.toNumber(a[1])) : std::nullopt;
    const std::int64_t size = boundedLength(e, t);
    const std::int64_t from = relIndex(fromArg, size);
    const std::int64_t to = toArg ? relIndex(*toArg, size) : size;
    std::vector<Value> out;
    for (std::int64_t i = from; i < to; ++i)
        out.push_back(elementAt(e, t, i));
    return Value(e.newArray(std::move(out)));
}

Value arraySplice(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    // An undefined start or count, or a negative count, splices nothing
    // and answers undefined.
    if (!t || a.empty() || a[0].isUndefined() || (a.size() > 1 && a[1].isUndefined()))
        return Value();
    // The arguments first: their valueOf may change the array.
    const double fromArg = e.toNumber(a[0]);
    const std::optional<std::int32_t> countArg = a.size() > 1 ? std::optional(toInt32(e.toNumber(a[1]))) : std::nullopt;
    if (countArg && *countArg < 0)
        return Value();
    std::vector<Value> values = e.arrayValues(t);
    const auto size = static_cast<std::int64_t>(values.size());
    const std::int64_t from = relIndex(fromArg, size);
    std::int64_t count = size - from;
    if (countArg)
        count = std::min<std::int64_t>(*countArg, count);
    auto first = values.begin() + from;
    std::vector<Value> removed(first, first + count);
    values.erase(first, first + count);
    if (a.size() > 2)
        values.insert(values.begin() + from, a.begin() + 2, a.end());
    if (plainDense(*t)) {
        t->elements = std::move(values);
    } else {
        // A negative length, which held nothing, is counted on by what came in.
        const std::int32_t written = std::min<std::int32_t>(lengthOf(e, t), 0);
        for (std::size_t i = 0; i < values.size(); ++i)
            e.put(t, indexName(static_cast<std::int64_t>(i)), values[i]);
        setLength(e, t, movedLength(written, static_cast<std::int64_t>(values.size())));
    }
    return Value(e.newArray(std::move(removed)));
}

// sort and sortOn: a comparator or flags, then flags.
// `fieldFlags`, when given, holds one set of flags per field (sortOn with
// an array of flags): each field compares by its own.
Value sortArray(ScriptEngine& e, const ObjectPtr& t, Value comparator, int flags,
    const std::vector<std::string>& fields, const std::vector<int>& fieldFlags = {})
{
    if (!t)
        return Value();
    // Sorted as the array was when the sort began: the comparator and the
    // elements' own methods may change the array meanwhile.
    const std::vector<Value> items = e.arrayValues(t);
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const bool desc = fieldFlags.empty() && (flags & 2);
    auto keyOf = [&](const Value& v, const std::string& field) {
        // A primitive element is its own key; an object's is its own
        // stored member (no prototype, no getter is asked). A field named
        // "" is a name like any other, which objects seldom have.
        if (!v.isObject())
            return v;
        if (v.o->type == Object::Type::Clip)
            return e.get(v.o, field); // _x and the other clip properties
        if (v.o->type == Object::Type::Array) {
            // An array's length and elements are its own, though kept apart from its members.
            const std::string k = e.key(field);
            std::size_t i;
            if (k == "length" || (!v.o->spread && isArrayIndex(k, i) && i < v.o->elements.size()))
                return e.get(v.o, field);
        }
        const Property* p = v.o->findOwn(e.key(field));
        return p && !p->getter ? p->value : Value();
    };
    auto cmp = [&](const Value& a, const Value& b) -> int {
        if (comparator.isObject()) {
            // The pair lies here, in no list of its own: a sort calls its
            // comparator some n log n times.
            Value pair[2] = {a, b};
            const double r = e.toNumber(e.callWith(comparator, nullptr, pair));
            return r < 0 ? -1 : r > 0 ? 1 : 0;
        }
        auto one = [&](const Value& x, const Value& y, int how) -> int {
            const bool numeric = how & 16, nocase = how & 1;
            // NUMERIC compares two numbers by value, NaN after every
            // other; anything else compares as strings.
            if (numeric && x.isNumber() && y.isNumber()) {
                if (std::isnan(x.n) || std::isnan(y.n))
                    return std::isnan(x.n) - std::isnan(y.n);
                return x.n < y.n ? -1 : x.n > y.n ? 1 : 0;
            }
            // undefined is its text in the movie's version: empty before 7.
            const std::string tx = e.toString(x);
            const std::string ty = e.toString(y);
            QString sx = QString::fromUtf8(tx.data(), static_cast<qsizetype>(tx.size()));
            QString sy = QString::fromUtf8(ty.data(), static_cast<qsizetype>(ty.size()));
            if (nocase) {
                sx = sx.toUpper();
                sy = sy.toUpper();
            }
            return sx < sy ? -1 : sx > sy ? 1 : 0;
        };
        if (fields.empty())
            return one(a, b, flags);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const int how = fieldFlags.empty() ? flags : fieldFlags[i];
            const int r = one(keyOf(a, fields[i]), keyOf(b, fields[i]), how);
            if (r)
                return (how & 2) && !fieldFlags.empty() ? -r : r;
        }
        return 0;
    };
    // DESCENDING turns sortOn's comparison round; sort asks as in an
    // ascending sort and reverses the order that leaves, equal items too.
    const bool reverseAfter = desc && fields.empty();
    bool duplicate = false;
    playerSort(order, [&](std::size_t x, std::size_t y) {
        const int r = cmp(items[x], items[y]);
        duplicate = duplicate || r == 0;
        return desc && !reverseAfter ? r < 0 : r > 0;
    });
    if (reverseAfter)
        std::reverse(order.begin(), order.end());
    if ((flags & 4) && duplicate)
        return Value(0);
    if (flags & 8) {
        std::vector<Value> idx;
        for (auto i : order)
            idx.emplace_back(static_cast<double>(i));
        return Value(e.newArray(std::move(idx)));
    }
    std::vector<Value> sorted;
    for (auto i : order)
        sorted.push_back(items[i]);
    if (t->type == Object::Type::Array && !t->spread) {
        t->elements = std::move(sorted);
        t->holesAfter = 0;
    } else {
        for (std::size_t i = 0; i < sorted.size(); ++i)
            e.put(t, indexName(static_cast<std::int64_t>(i)), sorted[i]);
    }
    return Value(t);
}

Value arraySort(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    // A comparator then flags, or flags alone; a first argument that is
    // neither sorts nothing and answers undefined.
    Value comparator;
    int flags = 0;
    if (!a.empty()) {
        if (a[0].isObject())
            comparator = a[0]; // one that is no function finds every pair equal
        else if (!a[0].isNumber())
            return Value();
        if (a.size() > 1 && !a[1].isUndefined())
            flags = toInt32(e.toNumber(a[1]));
        else if (a[0].isNumber())
            flags = toInt32(a[0].n);
    }
    return sortArray(e, t, comparator, flags, {});
}

Value arraySortOn(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    std::vector<std::string> fields;
    if (!a.empty()) {
        if (a[0].isObject() && a[0].o->type == Object::Type::Array)
            for (const Value& f : e.arrayValues(a[0].o)) // a name's toString may change the list
                fields.push_back(e.toString(f));
        else
            fields.push_back(e.toString(a[0]));
    }
    // No field at all leaves the array as it is, whatever the flags ask.
    if (a.empty() || fields.empty())
        return a.empty() ? Value() : Value(t);
    int flags = 0;
    std::vector<int> fieldFlags;
    if (a.size() > 1 && a[1].isObject() && a[1].o->type == Object::Type::Array) {
        // One set per field, or none at all when the counts differ; the
        // first set also says whether to answer indices or refuse duplicates.
        const std::vector<Value> sets = e.arrayValues(a[1].o);
        if (sets.size() == fields.size() && !sets.empty()) {
            for (const Value& f : sets)
                fieldFlags.push_back(toInt32(e.toNumber(f)));
            flags = fieldFlags[0] & (4 | 8);
        }
    } else if (a.size() > 1) {
        flags = toInt32(e.toNumber(a[1]));
    }
    return sortArray(e, t, Value(), flags, fields, fieldFlags);
}

// Array's sort flags, on the constructor.
const ClassMember kArrayStatics[] = {
    classConstant("CASEINSENSITIVE", 1),
    classConstant("DESCENDING", 2),
    classConstant("UNIQUESORT", 4),
    classConstant("RETURNINDEXEDARRAY", 8),
    classConstant("NUMERIC", 16),
};

const ClassMember kArrayMembers[] = {
    classMethod("toString", arrayToString),
    classMethod("join", arrayJoin),
    classMethod("push", arrayPush),
    classMethod("pop", arrayPop),
    classMethod("shift", arrayShift),
    classMethod("unshift", arrayUnshift),
    classMethod("reverse", arrayReverse),
    classMethod("concat", arrayConcat),
    classMethod("slice", arraySlice),
    classMethod("splice", arraySplice),
    classMethod("sort", arraySort),
    classMethod("sortOn", arraySortOn),
};

} // namespace

void ScriptEngine::installArray()
{
    ObjectPtr arrayCtor = newFunction(arrayConstruct, arrayProto);
    global->setOwn(key("Array"), "Array", Value(arrayCtor), Property::DontEnum);
    installMembers(*this, arrayCtor, kArrayStatics);
    installMembers(*this, arrayProto, kArrayMembers);
}

} // namespace flash
