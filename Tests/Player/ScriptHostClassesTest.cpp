// PrintJob, ContextMenu and LocalConnection as a player without a printer,
// a browser menu or other players has them.

#include "Tests/Player/ScriptGraphicsSupport.h"

using namespace graphicstest;
using flash::ObjectPtr;

namespace {

// For classes that sit directly on the global object; V8Movie::cls finds those below the flash
// package.
Value global(V8Movie& m, const char* name)
{
    return m.e().getMember(Value(m.e().global), name);
}

TEST(ScriptHostClasses, PrintJobPagesReadZeroAndNothingPrints)
{
    V8Movie m(boxesV8());
    const Value job = m.e().construct(global(m, "PrintJob"), {});
    ASSERT_TRUE(job.isObject());
    // The write is there to be ignored: had it been stored, the next line would read 500.
    m.set(job, "pageWidth", Value(500));
    EXPECT_EQ(m.num(job, "pageWidth"), 0) << "the sizes are the printer's";
    EXPECT_EQ(m.str(job, "orientation"), "0");
    EXPECT_FALSE(m.e().toBool(m.call(job, "start")));
    // Counted after the write to pageWidth, so that write must not have added a name either.
    std::vector<std::string> listed = m.e().enumerate(job.o);
    EXPECT_EQ(listed.size(), 5u) << "the sizes enumerate, the methods do not";
}

TEST(ScriptHostClasses, ContextMenuCopiesHaveTheirOwnItems)
{
    V8Movie m(boxesV8());
    const Value menu = m.e().construct(global(m, "ContextMenu"), {});
    const Value item = m.e().construct(global(m, "ContextMenuItem"), {Value("Hello")});
    EXPECT_EQ(m.str(item, "enabled"), "true");
    EXPECT_EQ(m.str(item, "separatorBefore"), "false");
    // The push goes through the array that the menu hands out, so the item reaches the copy only
    // if this is the menu's own list.
    m.e().callMethod(m.get(menu, "customItems"), "push", {item});
    // Done before copying, so that the copy has flags to carry over that differ from the true set
    // on the original later.
    m.call(menu, "hideBuiltInItems");
    const Value copy = m.call(menu, "copy");
    ASSERT_TRUE(copy.isObject());
    EXPECT_EQ(m.str(m.get(copy, "builtInItems"), "zoom"), "false") << "the flags as they were";
    // Changes the original after the copy was made; if both shared one flags object, the copy
    // would now read "true".
    m.set(m.get(menu, "builtInItems"), "zoom", Value(true));
    EXPECT_EQ(m.str(m.get(copy, "builtInItems"), "zoom"), "false") << "and its own object of them";
    const Value copiedItem = m.get(m.get(copy, "customItems"), "0");
    ASSERT_TRUE(copiedItem.isObject());
    // Compares object identity: the item must be a new object, while its caption carries over.
    EXPECT_NE(copiedItem.o, item.o);
    EXPECT_EQ(m.str(copiedItem, "caption"), "Hello");
}

// A send has two answers: its return value says whether the message was accepted, and the sender's
// onStatus tells, once the next frame has run, whether a receiver got it. Each case checks both,
// together with the number of calls the receiver saw.
TEST(ScriptHostClasses, LocalConnectionDeliversAmongThisPlayersMovies)
{
    V8Movie m(boxesV8());
    struct Case {
        const char* connectAs;
        const char* sendTo;
        bool closeBeforeDelivery;
        const char* level; // "" when send refuses at once
    };
    const std::vector<Case> cases = {
        {"channel", "channel", false, "status"},
        {"Channel", "CHANNEL", false, "status"},           // names ignore case
        {"channel", "localhost:channel", false, "status"}, // the movie's domain may be named
        {"_free", "_free", false, "status"},
        {"_free", "localhost:_free", false, "error"}, // a name with "_" has no domain
        {"channel", "other", false, "error"},
        {"channel", "channel", true, "error"}, // gone before the frame ended
        {"channel", "", false, ""},
    };
    for (const Case& c : cases) {
        const Value lc = global(m, "LocalConnection");
        const Value receiver = m.e().construct(lc, {});
        const Value sender = m.e().construct(lc, {});
        // The functions below write to these by reference, so delivery has to happen within this
        // pass of the loop. level starts empty, which is what a refused send must leave behind.
        int calls = 0;
        std::string level;
        m.set(receiver, "hello",
            Value(m.e().newFunction([&calls](flash::ScriptEngine&, const ObjectPtr&, std::vector<Value>&) {
                ++calls;
                return Value();
            })));
        m.set(sender, "onStatus",
            Value(m.e().newFunction([&level](flash::ScriptEngine& e, const ObjectPtr&, std::vector<Value>& a) {
                // "?" keeps a call without an info object apart from no call at all.
                level = a.empty() ? "?" : e.toString(e.getMember(a[0], "level"));
                return Value();
            })));
        ASSERT_TRUE(m.e().toBool(m.call(receiver, "connect", {Value(c.connectAs)})));
        // Tried from a throwaway connection while receiver still holds the name.
        EXPECT_FALSE(m.e().toBool(m.e().callMethod(m.e().construct(lc, {}), "connect", {Value(c.connectAs)})))
            << "one connection per channel";
        // Accepted does not mean delivered: sending to "other" returns true here and reports
        // "error" later. In this table only the empty name is refused at once.
        const bool sent = m.e().toBool(m.call(sender, "send", {Value(c.sendTo), Value("hello")}));
        EXPECT_EQ(sent, *c.level != '\0') << c.sendTo;
        // Closing between the send and the next frame shows that the receiver is looked for at
        // delivery, not when send is called.
        if (c.closeBeforeDelivery)
            m.call(receiver, "close");
        m.core->advanceFrame();
        EXPECT_EQ(level, c.level) << c.connectAs << " -> " << c.sendTo;
        EXPECT_EQ(calls, std::string(c.level) == "status" ? 1 : 0) << c.sendTo;
        // Frees the name, since later cases connect as "channel" or "_free" again and the
        // assertion on connect would fail. For the case that closed early this is a second close.
        m.call(receiver, "close");
    }
    // Nothing is connected any more, but that alone does not make send refuse, as the "other" case
    // shows. The false comes from the method name "connect".
    const Value sender = m.e().construct(global(m, "LocalConnection"), {});
    EXPECT_FALSE(m.e().toBool(m.call(sender, "send", {Value("channel"), Value("connect")})))
        << "its own methods are not for others";
}

TEST(ScriptHostClasses, ExternalInterfaceWritesValuesAsTheContainersXml)
{
    V8Movie m(boxesV8());
    const Value ei = m.cls("external", "ExternalInterface");
    ASSERT_TRUE(ei.isObject());
    flash::ScriptEngine& e = m.e();
    // Has a length but is no array: _toXML goes by the length, writing slots 0 and 1 as undefined
    // and leaving out length itself.
    ObjectPtr withLength = e.newObject(e.objectProto);
    e.put(withLength, "length", Value(2));
    ObjectPtr plain = e.newObject(e.objectProto);
    e.put(plain, "k", Value("a<b"));
    struct Case {
        const char* helper;
        std::vector<Value> args;
        const char* expected; // "null" for null
    };
    // _argumentsToXML skips index 0: "abc" has length 3, so indexes 1 and 2 give two undefined
    // entries. The number 7 has neither a length nor members, which leaves the array and object
    // forms empty. In the first _unescapeXML case "&amp;lt;" turns into "&lt;" and is not decoded
    // a second time.
    const std::vector<Case> cases = {
        {"_toXML", {}, "<undefined/>"},
        {"_toXML", {Value(true)}, "<true/>"},
        {"_toXML", {Value::null()}, "<null/>"},
        {"_toXML", {Value(-1.5)}, "<number>-1.5</number>"},
        {"_toXML", {Value("")}, "<string>null</string>"}, // an empty string escapes to null
        {"_toXML", {Value("x&y")}, "<string>x&amp;y</string>"},
        {"_toXML", {Value(withLength)},
            "<array><property id=\"0\"><undefined/></property><property id=\"1\"><undefined/></property></array>"},
        {"_toXML", {Value(plain)}, "<object><property id=\"k\"><string>a&lt;b</string></property></object>"},
        {"_argumentsToXML", {Value("abc")}, "<arguments><undefined/><undefined/></arguments>"}, // from 1, by length
        {"_arrayToXML", {Value(7)}, "<array></array>"},
        {"_objectToXML", {Value(7)}, "<object></object>"},
        {"_unescapeXML", {Value("&amp;lt;&quot;&Amp;")}, "&lt;\"&Amp;"}, // one pass, lower case only
        {"_unescapeXML", {Value("")}, "null"},
        {"_unescapeXML", {}, "null"},
        {"_escapeXML", {Value("'<>'")}, "&apos;&lt;&gt;&apos;"},
    };
    for (const Case& c : cases) {
        const Value got = m.call(ei, c.helper, c.args);
        // A null result is spelled out for the comparison, so the table does not tell it from the
        // string "null".
        EXPECT_EQ(got.isNull() ? std::string("null") : e.toString(got), c.expected) << c.helper;
    }
}

} // namespace
