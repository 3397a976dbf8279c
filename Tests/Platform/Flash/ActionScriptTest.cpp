// The action interpreter against a recording fake timeline tree: what each
// byte program asks of which timeline, and that hostile code ends safely.
#include <ActionScript.h>
#include <SwfBuilder.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A timeline that writes each order it receives to a shared log as name and verb, without playing
// anything. It owns its children and only points to its parent. The log is held by reference and
// must outlive the whole tree.
class FakeClip : public flash::ActionTimeline {
public:
    FakeClip(std::string name, std::vector<std::string>& log, FakeClip* parent = nullptr)
        : m_name(std::move(name)), m_log(log), m_parent(parent)
    {
    }
    // The returned reference stays valid as more children are added, because the map holds
    // pointers to the clips. Adding a name a second time destroys the earlier clip and everything
    // below it.
    FakeClip& add(const std::string& name)
    {
        auto& c = m_children[name];
        c = std::make_unique<FakeClip>(name, m_log, this);
        return *c;
    }

    void play() override { m_log.push_back(m_name + ".play"); }
    void stop() override { m_log.push_back(m_name + ".stop"); }
    void gotoFrame(int frame) override
    {
        m_frame = frame;
        m_log.push_back(m_name + ".goto " + std::to_string(frame));
    }
    // Every label is found except "nowhere", which lets a case check that a failed label jump does
    // not go on to play.
    bool gotoLabel(std::string_view label) override
    {
        m_log.push_back(m_name + ".label " + std::string(label));
        return label != "nowhere";
    }
    void nextFrame() override { m_log.push_back(m_name + ".next"); }
    void prevFrame() override { m_log.push_back(m_name + ".prev"); }
    int currentFrame() const override { return m_frame; }
    // Fixed at five, so a wait for frame 2 finds it loaded and a wait for frame 9 does not.
    int framesLoaded() const override { return 5; }
    // The name is copied into a string because the map's default ordering cannot look up a
    // string_view. The match is exact in letter case.
    ActionTimeline* child(std::string_view name) override
    {
        auto it = m_children.find(std::string(name));
        return it == m_children.end() ? nullptr : it->second.get();
    }
    // Null for the root, which is how a path that climbs above it comes to nothing.
    ActionTimeline* parent() override { return m_parent; }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
    FakeClip* m_parent;
    int m_frame = 2;
    std::map<std::string, std::unique_ptr<FakeClip>> m_children;
};

// Writes to the same log as the clips, so the order between host requests and timeline orders can
// be checked too.
class FakeHost : public flash::ActionHost {
public:
    explicit FakeHost(FakeClip& root, std::vector<std::string>& log) : m_root(root), m_log(log) {}
    flash::ActionTimeline* root() override { return &m_root; }
    void requestUrl(const std::string& url, const std::string& target) override
    {
        m_log.push_back("url " + url + " " + target);
    }
    void toggleQuality() override { m_log.push_back("quality"); }
    void stopSounds() override { m_log.push_back("stopsounds"); }

private:
    FakeClip& m_root;
    std::vector<std::string>& m_log;
};

// Byte-code helpers for the cases below.
Bytes op(std::uint8_t code) { return {code}; }
// Builds an action with a payload: the code, the payload size in two bytes with the low one first,
// then the payload. The size field holds at most 65535.
Bytes rec(std::uint8_t code, const Bytes& payload)
{
    Bytes b {code, static_cast<std::uint8_t>(payload.size()), static_cast<std::uint8_t>(payload.size() >> 8)};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}
Bytes str(const std::string& s)
{
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}
// A push record whose type byte 0 announces a zero-terminated string. pushString("a") gives 96 03
// 00 00 61 00: code, size 3, type, letter, terminator.
Bytes pushString(const std::string& s)
{
    Bytes p {0};
    const Bytes t = str(s);
    p.insert(p.end(), t.begin(), t.end());
    return rec(0x96, p);
}
// Type byte 7 announces a 32-bit integer, low byte first, so pushInt(4) gives 96 05 00 07 04 00 00
// 00.
Bytes pushInt(std::int32_t v)
{
    return rec(0x96, {7, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                         static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
}
Bytes pushBool(bool v) { return rec(0x96, {5, static_cast<std::uint8_t>(v ? 1 : 0)}); }
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The offset counts from the end of this five-byte record. An offset of 1 skips one single-byte
// action, and -5 leads back to the record itself. The cast to unsigned before the shift gives a
// negative offset its two's complement high byte: -5 is stored as FB FF.
Bytes jump(std::uint8_t code, std::int16_t offset)
{
    return rec(code, {static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(static_cast<std::uint16_t>(offset) >> 8)});
}

// The members are declared in the order they depend on each other: root needs the log, and host
// needs both. The constructor then completes the tree, with a and c under root and b under a.
struct Fixture {
    std::vector<std::string> log;
    FakeClip root {"root", log};
    FakeHost host {root, log};
    Fixture()
    {
        FakeClip& a = root.add("a");
        a.add("b");
        root.add("c");
    }
    // Without a timeline of its own, the block runs as code of the root.
    flash::ActionRunStats run(const Bytes& code, flash::ActionTimeline* self = nullptr)
    {
        return flash::runActions(code, self ? *self : root, host);
    }
};

struct Case {
    const char* name;
    Bytes code;
    // The whole log in order, so an order too many fails a case just as a missing one does.
    std::vector<std::string> expected;
};

// Operands are pushed before the action that uses them. A method call takes its arguments first,
// then their count, the object and the method name: 3, 1, clip a, "gotoAndStop" ends as "a.goto 2"
// and "a.stop".
TEST(ActionScript, ProgramsDriveTheRightTimelines)
{
    // Frames pushed for gotoFrame2 count from one, while the log counts from zero: 4 becomes "goto
    // 3", and 2 with a scene bias of 10 becomes 2 - 1 + 10 = 11. The frame in a plain gotoFrame
    // record is already zero-based, so 7 stays 7. The pool case pushes entry 1 of "x" and "a",
    // which selects clip a. A function record gives the size of its body, here 1, and that one
    // byte is stepped over when the function is defined.
    const Case cases[] = {
        {"stop", op(0x07), {"root.stop"}},
        {"play", op(0x06), {"root.play"}},
        {"next and previous", cat({op(0x04), op(0x05)}), {"root.next", "root.prev"}},
        {"gotoFrame", rec(0x81, {7, 0}), {"root.goto 7"}},
        {"gotoAndStop builder form", swf::Actions().gotoFrame(3).stop().bytes(), {"root.goto 3", "root.stop"}},
        {"gotoLabel", rec(0x8C, str("intro")), {"root.label intro"}},
        {"end stops the block", cat({op(0x00), op(0x07)}), {}},
        {"setTarget child then back", cat({rec(0x8B, str("a")), op(0x07), rec(0x8B, str("")), op(0x06)}),
            {"a.stop", "root.play"}},
        {"setTarget slash path", cat({rec(0x8B, str("/a/b")), rec(0x81, {1, 0})}), {"b.goto 1"}},
        {"setTarget dot path", cat({rec(0x8B, str("_root.a.b")), op(0x06)}), {"b.play"}},
        {"setTarget missing ignores", cat({rec(0x8B, str("nothing")), op(0x07), rec(0x8B, str("")), op(0x07)}),
            {"root.stop"}},
        {"setTarget2 pushed", cat({pushString("c"), op(0x20), op(0x04)}), {"c.next"}},
        {"gotoFrame2 number, play", cat({pushInt(4), rec(0x9F, {1})}), {"root.goto 3", "root.play"}},
        {"gotoFrame2 number, stop", cat({pushInt(1), rec(0x9F, {0})}), {"root.goto 0", "root.stop"}},
        {"gotoFrame2 scene bias", cat({pushInt(2), rec(0x9F, {2, 10, 0})}), {"root.goto 11", "root.stop"}},
        {"gotoFrame2 label", cat({pushString("menu"), rec(0x9F, {0})}), {"root.label menu", "root.stop"}},
        {"gotoFrame2 missing label", cat({pushString("nowhere"), rec(0x9F, {1})}), {"root.label nowhere"}},
        {"gotoFrame2 target:frame", cat({pushString("/a:3"), rec(0x9F, {1})}), {"a.goto 2", "a.play"}},
        {"gotoFrame2 target:label", cat({pushString("a/b:loop"), rec(0x9F, {0})}), {"b.label loop", "b.stop"}},
        {"gotoFrame2 under setTarget", cat({rec(0x8B, str("c")), pushInt(2), rec(0x9F, {0})}),
            {"c.goto 1", "c.stop"}},
        {"constant pool push", cat({rec(0x88, cat({{2, 0}, str("x"), str("a")})), rec(0x96, {8, 1}), op(0x20), op(0x07)}),
            {"a.stop"}},
        {"clip method call", cat({pushInt(3), pushInt(1), pushString("a"), op(0x1C), pushString("gotoAndStop"), op(0x52)}),
            {"a.goto 2", "a.stop"}},
        {"global function call", cat({pushInt(0), pushString("play"), op(0x3D)}), {"root.play"}},
        {"member path", cat({pushString("a"), op(0x1C), pushString("b"), op(0x4E), op(0x20), op(0x07)}), {"b.stop"}},
        {"getURL", rec(0x83, cat({str("http://x.invalid/"), str("_self")})), {"url http://x.invalid/ _self"}},
        {"getURL2", cat({pushString("page.html"), pushString("_top"), rec(0x9A, {0})}), {"url page.html _top"}},
        {"fscommand by getURL", swf::Actions().getURL("FSCommand:fullscreen", "true").bytes(),
            {"url FSCommand:fullscreen true"}},
        {"quality and sounds", cat({op(0x08), op(0x09)}), {"quality", "stopsounds"}},
        {"unknown actions skipped by length", cat({rec(0xAA, {1, 2, 3, 4}), op(0x33), op(0x07)}), {"root.stop"}},
        {"if false falls through", cat({pushBool(false), jump(0x9D, 1), op(0x07), op(0x06)}), {"root.stop", "root.play"}},
        {"if true jumps", cat({pushBool(true), jump(0x9D, 1), op(0x07), op(0x06)}), {"root.play"}},
        {"jump forward", cat({jump(0x99, 1), op(0x07), op(0x06)}), {"root.play"}},
        {"not", cat({pushBool(false), op(0x12), jump(0x9D, 1), op(0x07), op(0x06)}), {"root.play"}},
        {"equals2", cat({pushInt(2), pushInt(2), op(0x49), jump(0x9D, 1), op(0x07), op(0x06)}), {"root.play"}},
        {"function body not run inline",
            cat({rec(0x9B, cat({str("f"), {0, 0}, {1, 0}})), op(0x07), op(0x06)}), {"root.play"}},
        {"waitForFrame loaded", cat({rec(0x8A, {2, 0, 1}), op(0x07), op(0x06)}), {"root.stop", "root.play"}},
        {"waitForFrame not loaded skips", cat({rec(0x8A, {9, 0, 1}), op(0x07), op(0x06)}), {"root.play"}},
        {"pop on empty stack", cat({op(0x17), op(0x17), op(0x07)}), {"root.stop"}},
    };
    for (const Case& c : cases) {
        // A new tree for each case, so neither the log nor a frame set by an earlier program
        // carries over.
        Fixture f;
        const auto stats = f.run(c.code);
        EXPECT_EQ(f.log, c.expected) << c.name;
        EXPECT_FALSE(stats.budgetExhausted) << c.name;
    }
}

TEST(ActionScript, SelfIsTheBlocksOwnTimeline)
{
    Fixture f;
    auto* a = f.root.child("a");
    ASSERT_NE(a, nullptr);
    // Each setTarget path starts from the block's own timeline a, not from the target set before.
    // After "b", the path ".." therefore leads to root; taken from b it would lead to a. The empty
    // path returns to a.
    f.run(cat({op(0x07), rec(0x8B, str("b")), op(0x06), rec(0x8B, str("..")), op(0x04), rec(0x8B, str("")), op(0x05)}), a);
    EXPECT_EQ(f.log, (std::vector<std::string> {"a.stop", "b.play", "root.next", "a.prev"}));
}

TEST(ActionScript, HostileCodeEndsSafely)
{
    struct Hostile {
        const char* name;
        Bytes code;
        // Set when a record or a function body claims more bytes than the program has. Damage
        // inside a record of correct length does not count, such as an integer push with two of
        // its four bytes.
        bool malformed;
        // Set only when the step limit ended the run. A jump out of the program in either
        // direction simply ends it, without using up the budget.
        bool budget;
    };
    // The first record claims 64 bytes where two follow, and the function claims a body of 32767
    // bytes where none follows. The endless jump goes back by its own five bytes and so repeats
    // itself until the budget is spent. The constant pool announces 65535 strings and holds one.
    const Hostile cases[] = {
        {"length past the end", {0x96, 0x40, 0x00, 7, 1}, true, false},
        {"length cut in half", {0x81, 0x02}, true, false},
        {"push truncated inside", rec(0x96, {7, 1, 2}), false, false},
        {"push unknown type", rec(0x96, {42, 1, 2, 3}), false, false},
        {"endless jump", jump(0x99, -5), false, true},
        {"jump before the start", cat({op(0x07), jump(0x99, -100)}), false, false},
        {"jump past the end", jump(0x99, 3000), false, false},
        {"function body past the end", rec(0x9B, cat({str(""), {0, 0}, {0xFF, 0x7F}})), true, false},
        {"huge constant pool count", rec(0x88, {0xFF, 0xFF, 'a', 0}), false, false},
        {"string without terminator", rec(0x8B, {'a', 'b'}), false, false},
        {"method call with absurd argc", cat({pushInt(1000000), pushString("a"), op(0x1C), pushString("play"), op(0x52)}),
            false, false},
    };
    for (const Hostile& h : cases) {
        Fixture f;
        const auto stats = f.run(h.code);
        EXPECT_EQ(stats.malformed, h.malformed) << h.name;
        EXPECT_EQ(stats.budgetExhausted, h.budget) << h.name;
        // Holds for the endless jump as well: the step count stops at the limit and does not pass
        // it.
        EXPECT_LE(stats.executed, flash::kActionStepBudget) << h.name;
    }
}

TEST(ActionScript, RandomBytesNeverRunAway)
{
    // Seeded noise, biased towards the codes that move, push and jump.
    std::uint32_t seed = 2024;
    // A linear congruential generator that relies on unsigned wrap-around. The lowest eight bits
    // are dropped because they repeat after short periods, and the small remainders taken below
    // would show that pattern.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const std::uint8_t favourites[] = {0x96, 0x99, 0x9D, 0x9F, 0x8B, 0x20, 0x1C, 0x4E, 0x52, 0x3D, 0x9B, 0x8E, 0x8F, 0x88};
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 199, so empty programs are tried too.
        Bytes code(next() % 200);
        // About one byte in four comes from the list above; the rest may take any value.
        for (auto& b : code)
            b = next() % 4 == 0 ? favourites[next() % std::size(favourites)] : static_cast<std::uint8_t>(next());
        Fixture f;
        const auto stats = f.run(code);
        ASSERT_LE(stats.executed, flash::kActionStepBudget) << round;
    }
}

TEST(ActionScript, TargetPathsResolve)
{
    Fixture f;
    auto* a = f.root.child("a");
    auto* b = a->child("b");
    auto* c = f.root.child("c");
    struct PathCase {
        const char* path;
        flash::ActionTimeline* from;
        flash::ActionTimeline* expected;
    };
    // A leading slash, _root and _level0 start at the root whatever the second column says; other
    // paths start at that timeline. From b, "../../c" climbs to a, then to root, and goes down to
    // c. A step that is not found gives null for the whole path, never the last timeline reached,
    // as "/a/missing/b" shows.
    const PathCase cases[] = {
        {"", b, b},
        {"/", b, &f.root},
        {"/a", c, a},
        {"/a/b", &f.root, b},
        {"a/b", &f.root, b},
        {"_root.a.b", c, b},
        {"_level0.c", b, c},
        {"_parent", b, a},
        {"..", b, a},
        {"../../c", b, c},
        {"this", a, a},
        {"b", a, b},
        {"missing", &f.root, nullptr},
        {"/a/missing/b", &f.root, nullptr},
        {"_parent", &f.root, nullptr},
    };
    // Compares addresses, so the result has to be the very clip in the tree and not one with an
    // equal name.
    for (const PathCase& p : cases)
        EXPECT_EQ(flash::resolveTargetPath(p.path, *p.from, f.host), p.expected) << p.path;
}

} // namespace
