// The classes of the player's surroundings, in the form a player without a
// printer, a browser menu or other players to talk to gives them: PrintJob
// (nothing is ever printed: start() answers false), ContextMenu and
// ContextMenuItem (objects a movie builds and copies; the menu itself is the
// host's), and LocalConnection (connections between the movies of this one
// player; nothing reaches other players or the network).

#include "Player/Script/Classes/ScriptHostClasses.h"

#include "Player/Script/ScriptClassTable.h"

#include <cctype>
#include <limits>
#include <map>

namespace flash {

namespace {

using Args = std::vector<Value>;

Value arg(const Args& a, std::size_t i)
{
    return i < a.size() ? a[i] : Value();
}

// The menu entries a ContextMenu starts with, all shown.
const char* const kBuiltInItems[] = {"print", "forward_back", "rewind", "loop", "play", "quality", "zoom", "save"};

// The channels the movies of one engine have connected, by lower-cased name.
struct Channels : HostData {
    std::map<std::string, std::weak_ptr<Object>> open;
    int nextMessage = 0;
    std::size_t bytes() const override { return open.size() * 64; }
};

// Runs `f` with the next frame's timers, on an id no script's timer has.
void runSoon(ScriptEngine& e, Channels& c, std::function<void(ScriptEngine&)> f)
{
    ScriptEngine::Interval iv;
    iv.id = std::numeric_limits<int>::min() + (c.nextMessage++ % 1000000000); // in the order sent
    iv.due = e.nowMs();
    iv.once = true;
    iv.fn = Value(e.newFunction([f = std::move(f)](ScriptEngine& en, const ObjectPtr&, Args&) {
        f(en);
        return Value();
    }));
    e.addTimer(std::move(iv));
}

// A channel's full name, without regard to case: a name starting with "_"
// stands alone; any other belongs to the movie's domain ("localhost" here)
// unless a sender names the domain itself ("domain:name").
std::string channelKey(ScriptEngine& e, const Value& name, bool sending)
{
    std::string s = e.toString(name);
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s.starts_with('_') || (sending && s.find(':') != std::string::npos))
        return s;
    return "localhost:" + s;
}

// The engine's channels, made on first use.
Channels& channelsOf(ScriptEngine& e)
{
    if (!e.classTables.localChannels)
        e.classTables.localChannels = std::make_shared<Channels>();
    return static_cast<Channels&>(*e.classTables.localChannels);
}

// ---- PrintJob: the page sizes read 0 and cannot be set until a job starts, which it never does.
Value printJobConstruct(ScriptEngine&, const ObjectPtr& t, Args&)
{
    return Value(t);
}

Value printJobStart(ScriptEngine&, const ObjectPtr&, Args&)
{
    return Value(false);
}

Value printJobAddPage(ScriptEngine&, const ObjectPtr&, Args&)
{
    return Value(false);
}

Value printJobSend(ScriptEngine&, const ObjectPtr&, Args&)
{
    return Value();
}

Value printJobPageSize(ScriptEngine&, const ObjectPtr&, Args&)
{
    return Value(0);
}

const ClassMember kPrintJobMembers[] = {
    classMethod("start", printJobStart),
    classMethod("addPage", printJobAddPage),
    classMethod("send", printJobSend),
    classAccessor("paperHeight", printJobPageSize, nullptr, 5, 0),
    classAccessor("paperWidth", printJobPageSize, nullptr, 5, 0),
    classAccessor("pageHeight", printJobPageSize, nullptr, 5, 0),
    classAccessor("pageWidth", printJobPageSize, nullptr, 5, 0),
    classAccessor("orientation", printJobPageSize, nullptr, 5, 0),
};

// ---- ContextMenuItem(caption, onSelect, separatorBefore, enabled, visible)
Value menuItemConstruct(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    if (!t)
        return Value();
    en.put(t, "caption", arg(a, 0));
    en.put(t, "onSelect", arg(a, 1));
    en.put(t, "separatorBefore", a.size() > 2 ? Value(en.toBool(a[2])) : Value(false));
    en.put(t, "enabled", a.size() > 3 ? Value(en.toBool(a[3])) : Value(true));
    en.put(t, "visible", a.size() > 4 ? Value(en.toBool(a[4])) : Value(true));
    return Value(t);
}

Value menuItemCopy(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    const ObjectPtr c = en.classTables.contextMenuItem.lock();
    if (!t || !c)
        return Value();
    return en.construct(Value(c), {en.get(t, "caption"), en.get(t, "onSelect"), en.get(t, "separatorBefore"),
                                      en.get(t, "enabled"), en.get(t, "visible")});
}

const ClassMember kMenuItemMembers[] = {
    classMethod("copy", menuItemCopy),
};

// ---- ContextMenu(onSelect)
Value menuConstruct(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    if (!t)
        return Value();
    en.put(t, "onSelect", arg(a, 0));
    ObjectPtr builtIn = en.newObject(en.objectProto);
    for (const char* name : kBuiltInItems)
        en.put(builtIn, name, Value(true));
    en.put(t, "builtInItems", Value(builtIn));
    en.put(t, "customItems", Value(en.newArray()));
    return Value(t);
}

Value menuHideBuiltInItems(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    const Value builtIn = t ? en.get(t, "builtInItems") : Value();
    if (builtIn.isObject())
        for (const char* name : kBuiltInItems)
            en.put(builtIn.o, name, Value(false));
    return Value();
}

// A copy has its own item lists: the built-in flags as they are now, and a copy of each custom item.
Value menuCopy(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    const ObjectPtr c = en.classTables.contextMenu.lock();
    if (!t || !c)
        return Value();
    const Value copy = en.construct(Value(c), {en.get(t, "onSelect")});
    if (!copy.isObject())
        return copy;
    const Value builtIn = en.get(t, "builtInItems");
    const Value into = en.get(copy.o, "builtInItems");
    if (builtIn.isObject() && into.isObject())
        for (const char* name : kBuiltInItems)
            en.put(into.o, name, en.get(builtIn.o, name));
    const Value custom = en.get(t, "customItems");
    const Value items = en.get(copy.o, "customItems");
    if (custom.isObject() && custom.o->type == Object::Type::Array && items.isObject()) {
        const std::vector<Value> list = en.arrayValues(custom.o); // copy() of an item may run anything
        for (const Value& item : list)
            en.callMethod(items, "push", {item.isObject() ? en.callMethod(item, "copy", {}) : item});
    }
    return copy;
}

const ClassMember kMenuMembers[] = {
    classMethod("hideBuiltInItems", menuHideBuiltInItems),
    classMethod("copy", menuCopy),
};

// ---- LocalConnection: channels among this player's own movies.
Value localConnectionConstruct(ScriptEngine&, const ObjectPtr& t, Args&)
{
    return Value(t);
}

// A movie from disk answers "localhost", as the player does.
Value localConnectionDomain(ScriptEngine&, const ObjectPtr&, Args&)
{
    return Value("localhost");
}

Value localConnectionConnect(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    if (!t || a.empty() || !a[0].isString() || a[0].str().empty() || a[0].str().find(':') != std::string::npos)
        return Value(false);
    Channels& channels = channelsOf(en);
    const std::string name = channelKey(en, a[0], false);
    auto& slot = channels.open[name];
    if (slot.lock())
        return Value(false);
    for (auto& [n, owner] : channels.open)
        if (owner.lock() == t)
            return Value(false); // one channel per connection
    slot = t;
    return Value(true);
}

Value localConnectionClose(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    std::erase_if(
        channelsOf(en).open, [&](const auto& entry) { return !entry.second.lock() || entry.second.lock() == t; });
    return Value();
}

// send(channel, method, ...): true when well formed; the answer comes
// later through onStatus, "status" when a movie here took it, else "error".
Value localConnectionSend(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    if (!t || a.size() < 2 || !a[0].isString() || a[0].str().empty() || !a[1].isString() || a[1].str().empty())
        return Value(false);
    // The class's own methods are never called from elsewhere.
    for (const char* reserved : {"send", "connect", "close", "allowDomain", "allowInsecureDomain", "domain"})
        if (en.sameName(a[1].str(), reserved))
            return Value(false);
    channelsOf(en);
    const auto channels = std::static_pointer_cast<Channels>(en.classTables.localChannels);
    const std::string name = channelKey(en, a[0], true);
    const std::string methodName = a[1].str();
    std::vector<Value> rest(a.begin() + 2, a.end());
    std::weak_ptr<Object> sender = t;
    // Taken only by a channel open both now and when it is delivered,
    // by whichever connection holds it then.
    const auto held = channels->open.find(name);
    const bool openNow = held != channels->open.end() && held->second.lock();
    runSoon(en, *channels, [channels, name, methodName, rest = std::move(rest), sender, openNow](ScriptEngine& en2) {
        const auto it = channels->open.find(name);
        const ObjectPtr receiver = openNow && it != channels->open.end() ? it->second.lock() : nullptr;
        if (const ObjectPtr from = sender.lock()) {
            ObjectPtr info = en2.newObject(en2.objectProto);
            en2.put(info, "level", Value(receiver ? "status" : "error"));
            const Value onStatus = en2.get(from, "onStatus");
            if (onStatus.isObject() && onStatus.o->isFunction())
                en2.call(onStatus, from, {Value(info)});
        }
        if (receiver) {
            const Value fn = en2.get(receiver, methodName);
            if (fn.isObject() && fn.o->isFunction())
                en2.call(fn, receiver, rest);
        }
    });
    return Value(true);
}

constexpr std::uint16_t kFixed = Property::DontEnum | Property::DontDelete;

const ClassMember kLocalConnectionMembers[] = {
    classMethod("domain", localConnectionDomain, 5, kFixed),
    classMethod("connect", localConnectionConnect, 5, kFixed),
    classMethod("close", localConnectionClose, 5, kFixed),
    classMethod("send", localConnectionSend, 5, kFixed),
};

// A class under _global: its constructor, and its prototype with `members`.
ObjectPtr hostClass(ScriptEngine& e, const char* name, NativeMethod ctor, std::span<const ClassMember> members)
{
    ObjectPtr proto = e.newObject(e.objectProto);
    ObjectPtr c = e.newFunction(ctor, proto);
    e.global->setOwn(e.key(name), name, Value(c), Property::DontEnum);
    installMembers(e, proto, members);
    return c;
}

} // namespace

void installHostClasses(ScriptEngine& e)
{
    if (e.version() >= 7)
        hostClass(e, "PrintJob", printJobConstruct, kPrintJobMembers);
    e.classTables.contextMenuItem = hostClass(e, "ContextMenuItem", menuItemConstruct, kMenuItemMembers);
    e.classTables.contextMenu = hostClass(e, "ContextMenu", menuConstruct, kMenuMembers);
    e.classTables.localChannels = std::make_shared<Channels>();
    hostClass(e, "LocalConnection", localConnectionConstruct, kLocalConnectionMembers);
}

} // namespace flash
