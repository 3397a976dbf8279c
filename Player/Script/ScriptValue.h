#pragma once
// Values and objects of the ActionScript 1/2 virtual machine.
//
// Objects are reference counted; cycles between them are collected by the
// engine (it keeps a weak list of every object). Freeing never recurses once
// per link, however long the chain a movie built.

#include "Player/Model/FoldCase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class QString;

namespace flash {

class DisplayObject;
class ScriptEngine;
struct Object;
using ObjectPtr = std::shared_ptr<Object>;

struct Value {
    enum class Kind : std::uint8_t { Undefined, Null, Bool, Number, String, Object };
    Kind kind = Kind::Undefined;
    bool b = false;
    // A string that grew by appending (appendText) shares a buffer that may
    // run on past it: `len` is its own length then, 0 for a plain string.
    // Read the text through str() or view(), never through `s`.
    mutable std::uint32_t len = 0;
    double n = 0;
    mutable std::shared_ptr<const std::string> s;
    ObjectPtr o;

    Value() = default;
    Value(double d) : kind(Kind::Number), n(d) {}
    Value(int i) : kind(Kind::Number), n(i) {}
    Value(bool v) : kind(Kind::Bool), b(v) {}
    Value(std::string str) : kind(Kind::String), s(std::make_shared<const std::string>(std::move(str))) {}
    Value(const char* str) : Value(std::string(str)) {}
    Value(ObjectPtr obj) : kind(obj ? Kind::Object : Kind::Null), o(std::move(obj)) {}
    // Every push and register read copies a value, and most values are
    // numbers: a reference is copied, released or dropped only where there
    // is one, so that the usual copy and end of a value make no call.
    [[gnu::always_inline]] Value(const Value& v) : kind(v.kind), b(v.b), len(v.len), n(v.n)
    {
        if (v.s) [[unlikely]]
            s = v.s;
        if (v.o) [[unlikely]]
            o = v.o;
    }
    Value(Value&&) noexcept = default;
    [[gnu::always_inline]] Value& operator=(const Value& v)
    {
        if (s || o || v.s || v.o) [[unlikely]]
            return assignHeld(v);
        kind = v.kind;
        b = v.b;
        len = v.len;
        n = v.n;
        return *this;
    }
    Value& operator=(Value&&) noexcept = default;
    [[gnu::always_inline]] ~Value()
    {
        if (s) [[unlikely]]
            s.reset();
        if (o) [[unlikely]]
            o.reset();
    }
    static Value null()
    {
        Value v;
        v.kind = Kind::Null;
        return v;
    }

    bool isUndefined() const { return kind == Kind::Undefined; }
    bool isNull() const { return kind == Kind::Null; }
    bool isNullish() const { return kind == Kind::Undefined || kind == Kind::Null; }
    bool isObject() const { return kind == Kind::Object; }
    bool isString() const { return kind == Kind::String; }
    bool isNumber() const { return kind == Kind::Number; }
    const std::string& str() const; // the string of a String value
    // The same without fixing it: valid while this value lives and is not assigned.
    std::string_view view() const;

private:
    // The assignment of a value that holds or replaces a reference.
    Value& assignHeld(const Value& v);
};

// `head` (a String value) followed by `tail`. When `head` ends where its
// buffer ends, the buffer grows in place and the two share it: appending in
// a loop costs the bytes appended, not a copy of the whole string each time.
Value appendText(const Value& head, std::string_view tail);

// The native side of a built-in function: (engine, this, arguments).
using NativeFunction = std::function<Value(ScriptEngine&, const ObjectPtr&, std::vector<Value>&)>;

struct ScriptFunction; // a function defined by the movie's actions

struct Property {
    // The low bits as ASSetPropFlags writes them; the version bits hide a
    // property from older movies (OnlyV6: below version 6, IgnoreV6: in 6).
    enum : std::uint16_t {
        DontEnum = 1,
        DontDelete = 2,
        ReadOnly = 4,
        OnlyV6 = 0x80,
        IgnoreV6 = 0x100,
        OnlyV7 = 0x400,
        OnlyV8 = 0x1000,
        OnlyV9 = 0x2000,
        OnlyV10 = 0x4000
    };
    Value value;
    std::uint16_t flags = 0;
    ObjectPtr getter, setter; // addProperty

    bool hiddenIn(int version) const
    {
        constexpr std::uint16_t kVersionBits = OnlyV6 | IgnoreV6 | OnlyV7 | OnlyV8 | OnlyV9 | OnlyV10;
        if (!(flags & kVersionBits))
            return false;
        return ((flags & OnlyV6) && version < 6) || ((flags & IgnoreV6) && version == 6)
               || ((flags & OnlyV7) && version < 7) || ((flags & OnlyV8) && version < 8)
               || ((flags & OnlyV9) && version < 9) || ((flags & OnlyV10) && version < 10);
    }
};

// What a native class keeps inside its instances (a filter's settings, a
// bitmap's pixels), out of the scripts' reach.
struct HostData {
    virtual ~HostData() = default;
    // What it occupies, for the movie's memory budget.
    virtual std::size_t bytes() const { return 0; }
};

// A hash map most holders never fill (a member index, watchers): empty, it
// is one null pointer, made with the first entry, so objects without one
// neither build nor free a table.
template <class K, class V> class LazyMap {
public:
    using Map = std::unordered_map<K, V>;
    using iterator = typename Map::iterator;
    using const_iterator = typename Map::const_iterator;

    bool empty() const { return !m_map || m_map->empty(); }
    std::size_t size() const { return m_map ? m_map->size() : 0; }
    iterator begin() { return m_map ? m_map->begin() : none().begin(); }
    iterator end() { return m_map ? m_map->end() : none().end(); }
    const_iterator begin() const { return m_map ? m_map->cbegin() : none().cbegin(); }
    const_iterator end() const { return m_map ? m_map->cend() : none().cend(); }
    iterator find(const K& k) { return m_map ? m_map->find(k) : none().end(); }
    const_iterator find(const K& k) const { return m_map ? m_map->find(k) : none().cend(); }
    std::size_t count(const K& k) const { return m_map ? m_map->count(k) : 0; }
    template <class... A> std::pair<iterator, bool> emplace(A&&... a) { return made().emplace(std::forward<A>(a)...); }
    V& operator[](const K& k) { return made()[k]; }
    iterator erase(iterator it) { return m_map->erase(it); }
    std::size_t erase(const K& k) { return m_map ? m_map->erase(k) : 0; }
    void reserve(std::size_t n) { made().reserve(n); }
    void clear() { m_map.reset(); }

private:
    Map& made()
    {
        if (!m_map)
            m_map = std::make_unique<Map>();
        return *m_map;
    }
    // Never written: only its begin and end are handed out.
    static Map& none()
    {
        static Map empty;
        return empty;
    }
    std::unique_ptr<Map> m_map;
};

// Whether names compare regardless of letter case, as the code of a movie
// before version 7 compares them: the running code's movie decides, for
// every lookup (a local, a member, a timeline's variable), whoever made the
// object. The engine sets it as code of a movie starts and ends; members
// keep the name they were first written with either way.
inline thread_local bool namesAnyCase = false;
// Whether two names are one for code of a movie before version 7.
bool sameNameAnyCase(std::string_view a, std::string_view b);

// Prototype links a lookup follows at most: a longer chain (or a loop) stops the scripts.
inline constexpr int kMaxProtoChain = 256;

struct Object : std::enable_shared_from_this<Object> {
    enum class Type : std::uint8_t { Plain, Function, Array, Boolean, Number, String, Date, Clip, Error, Other };
    Type type = Type::Plain;

    // Properties in creation order under their names as first written;
    // `index` maps each name to its slot once there are many (a few are
    // scanned), and `foldedIndex`, made by the first lookup that ignores
    // letter case, maps a name in lower case to the first slot so named.
    std::vector<std::pair<std::string, Property>> props;
    LazyMap<std::string, std::size_t> index;
    LazyMap<std::string, std::size_t> foldedIndex;
    ObjectPtr proto; // __proto__

    // Functions.
    NativeFunction native;
    std::shared_ptr<ScriptFunction> script;
    // Arrays. While an array is dense its first elements sit in `elements`
    // and `holesAfter` absent ones follow them (its length is the sum). A
    // hole inside, a negative length or a built-in that reorders the
    // elements makes them ordinary members ("spread"): the array then keeps
    // its own 32-bit `spreadLength`.
    std::vector<Value> elements;
    std::uint32_t holesAfter = 0;
    std::int32_t spreadLength = 0;
    bool spread = false;
    // A length written with a value other than a whole number (true, 0.5,
    // "x") reads back as written, held in `primitive`, while the elements
    // follow its 32-bit number; whatever moves the length forgets it.
    bool lengthWritten = false;
    // Boolean, Number, String wrappers; Date keeps its time in `primitive.n`.
    Value primitive;
    // Clips.
    std::weak_ptr<DisplayObject> clip;
    // watch(): property -> (callback, user data)
    LazyMap<std::string, std::pair<ObjectPtr, Value>> watches;
    std::vector<ObjectPtr> interfaces; // implementsOp
    // `super` inside a method: its prototype is the parent class's, calls run on `boundThis`.
    bool isSuper = false;
    std::weak_ptr<Object> boundThis;
    std::shared_ptr<HostData> host;
    // The engine's list of the objects it made (for its memory count and its
    // collection of cycles): an object leaves it as it dies, so its memory
    // goes at once rather than waiting for a sweep of expired entries.
    Object* nextMade = nullptr;
    Object** prevMade = nullptr; // the link that points here; null off the list

    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    ~Object();

    bool isFunction() const { return type == Type::Function; }
    // The member named `key` as the running code compares names (see
    // namesAnyCase): in any letter case, the first made, for code of a
    // movie before version 7; as written from version 7.
    Property* findOwn(const std::string& key);
    const Property* findOwn(const std::string& key) const;
    // The same, or a new member that keeps `name` as written.
    Property& setOwn(const std::string& key, const std::string& name, Value v, std::uint16_t flags = 0);
    // A new member (none is found by `key`), named `name` as written.
    Property& addOwn(const std::string& key, const std::string& name, Value&& v, std::uint16_t flags = 0);
    bool removeOwn(const std::string& key);
    // Makes the maps anew after `props` changed as a whole.
    void reindex();
    void clear();
    // Moves every object this one holds into `out` (freeing a chain).
    void takeReferences(std::vector<ObjectPtr>& out);
    // Calls f(ObjectPtr&) on each reference to another object this one holds
    // (values, accessors, prototype, elements, watches, interfaces, the scope
    // of its own closure); defined in ScriptEngine.h.
    template <class Self, class F> static void eachReference(Self& o, F&& f);
};

// Conversions as the player applies them per movie version.
double stringToNumber(std::string_view s, int version);
std::string numberToString(double d, int radix = 10);
std::int32_t toInt32(double d);
bool isArrayIndex(std::string_view s, std::size_t& out);
// A name written as a whole number ("-5", "4294967296"), taken modulo 2^32
// as the 32-bit index an array's length follows.
bool wrappedIndex(std::string_view s, std::int32_t& out);
// A script string (UTF-16 units) as the engine keeps it: UTF-8, with a lone
// surrogate written as U+FFFD.
std::string scriptUtf8(const QString& s);
// A script string as UTF-16 units: a lone half of a pair comes back as the
// unit it was.
QString scriptUtf16(std::string_view s);
// The length of the decimal number at the front of `s` ([sign] digits
// [. digits] [e [sign] digits], the exponent only with its digits; a point
// alone reads as 0); 0 when there is none.
std::size_t decimalPrefix(std::string_view s);
// Scripts order text by its UTF-16 units: a character past U+FFFF (a pair
// starting at 0xD800) sorts before U+E000-U+FFFF, and bytes that are no
// UTF-8 read as U+FFFD.
bool textLess(std::string_view a, std::string_view b);
// Strings are UTF-16 to scripts: text ending in the first half of a pair,
// followed by text starting with the second, holds the character they make.
bool joinsHalves(std::string_view head, std::string_view tail);
std::string joinedHalves(std::string_view head, std::string_view tail);
// Text for the world outside scripts: a lone half of a pair is written as
// U+FFFD.
std::string printableUtf8(std::string s);
inline std::string joinedText(std::string head, std::string_view tail)
{
    return joinsHalves(head, tail) ? joinedHalves(head, tail) : std::move(head.append(tail));
}

} // namespace flash
