// The script machine on eight small programs as a compiler lays them out
// (locals in registers, functions as DefineFunction2 without the this and
// arguments they do not use, one constant pool), each beside a plain C++
// loop doing the same work. Bench/vm_vs_node.sh runs the same programs in
// another interpreter for scale.

#include "Player/PlayerCore.h"

#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/ScriptAssembler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using Asm = swf::ScriptAssembler;

using namespace swf::action;

// Constants, by index.
const std::vector<std::string> kPool = {"ab", "length", "fox", "indexOf", "substr", "charAt", "o", "x", "y", "add",
    "sort", "fib", "run", "the quick brown fox jumps over the lazy dog"};
// Each name is the position of its string in kPool, used both for pushConstant and for kPool[...].
// The two lists must be changed together and in the same order, or the programs silently use the
// wrong names.
enum : std::uint8_t { cAb, cLength, cFox, cIndexOf, cSubstr, cCharAt, cO, cX, cY, cAdd, cSort, cFib, cRun, cText };

// for (r[i] = 0; r[i] < n; ++r[i]) body
void loop(Asm& a, std::uint8_t i, double n, const std::function<void(Asm&)>& body)
{
    // Assembles a loop that tests before each pass, so n = 0 runs the body zero times. body is
    // called once, while assembling; the code it emits must leave the stack as it found it and
    // must not overwrite register i.
    const int top = a.newLabel(), done = a.newLabel();
    a.push(0.0).storeRegister(i).op(Pop);
    // branchIf jumps on true, so the test is inverted to leave the loop once r[i] < n fails.
    a.bind(top).pushRegister(i).push(n).op(Less2).op(Not).branchIf(done);
    body(a);
    // The new counter value is written back before the jump, and done is bound after it, so the
    // exit lands just past the loop.
    a.pushRegister(i).op(Increment).storeRegister(i).op(Pop).jump(top).bind(done);
}

// r[reg] = value (on the stack)
void store(Asm& a, std::uint8_t reg)
{
    // StoreRegister copies the top of the stack without removing it; without the Pop every store
    // would leave one value behind.
    a.storeRegister(reg).op(Pop);
}

// script and native must compute the same number, since BM_Script compares them. Both get n as an
// argument and should not read it from the table, because the append benchmarks run a copy with
// another n.
struct Program {
    const char* name;
    double n;
    std::function<void(Asm& run, Asm& frame, double n)> script; // run()'s body and what the first frame defines
    std::function<double(double n)> native;
};

// In run(), register 1 holds the result, 2 the loop counter, 3 a string, object or array, and 4 a
// temporary. programMovie gives run() five registers, 0 to 4, so a program needing more must raise
// that count.
const Program kPrograms[] = {
    {"arith", 300000,
        [](Asm& a, Asm&, double n) {
            // s = (s + i * 3) % 1000003
            a.push(0.0);
            store(a, 1);
            loop(a, 2, n, [](Asm& b) {
                // The sum before the modulo stays below 1900000, so doubles hold it exactly and
                // script and native agree to the last digit.
                b.pushRegister(1).pushRegister(2).push(3.0).op(Multiply).op(Add2).push(1000003.0).op(Modulo);
                store(b, 1);
            });
            a.pushRegister(1).op(Return);
        },
        [](double n) {
            double s = 0;
            for (double i = 0; i < n; ++i) {
                s = std::fmod(s + i * 3, 1000003.0);
                // Forces s to be materialised on each pass, so the compiler cannot fold the loop
                // away.
                benchmark::DoNotOptimize(s);
            }
            return s;
        }},
    {"strbuild", 80000,
        [](Asm& a, Asm&, double n) {
            // s += "ab"; answers s.length
            a.push(std::string_view());
            store(a, 1);
            loop(a, 2, n, [](Asm& b) {
                // Add2 joins strings when an operand is one, so s grows by two characters a pass
                // and the answer is 2n, 160000 here.
                b.pushRegister(1).pushConstant(cAb).op(Add2);
                store(b, 1);
            });
            a.pushRegister(1).pushConstant(cLength).op(GetMember).op(Return);
        },
        [](double n) {
            std::string s;
            for (double i = 0; i < n; ++i) {
                s += "ab";
                benchmark::DoNotOptimize(s.data());
            }
            return static_cast<double>(s.size());
        }},
    {"strops", 100000,
        [](Asm& a, Asm&, double n) {
            // c += t.indexOf("fox"); c += t.substr(i % 20, 5).length; if (t.charAt(i % 43) == "o") ++c;
            a.pushConstant(cText);
            store(a, 3);
            a.push(0.0);
            store(a, 1);
            loop(a, 2, n, [](Asm& b) {
                // CallMethod takes from the top the method name, the object, the argument count
                // and then the arguments. The running total is pushed before all of these, so it
                // lies underneath, ready for Add2. "fox" is at 16, which each pass adds.
                b.pushRegister(1)
                    .pushConstant(cFox)
                    .push(1.0)
                    .pushRegister(3)
                    .pushConstant(cIndexOf)
                    .op(CallMethod)
                    .op(Add2);
                store(b, 1);
                // Arguments are pushed last one first, so the length 5 goes before the start i %
                // 20. Starts of 0 to 19 always leave five characters in the 43 character text, so
                // this adds 5.
                b.pushRegister(1)
                    .push(5.0)
                    .pushRegister(2)
                    .push(20.0)
                    .op(Modulo)
                    .push(2.0)
                    .pushRegister(3)
                    .pushConstant(cSubstr)
                    .op(CallMethod)
                    .pushConstant(cLength)
                    .op(GetMember)
                    .op(Add2);
                store(b, 1);
                const int skip = b.newLabel();
                // i % 43 walks the whole text, and four of its positions (12, 17, 26 and 41) hold
                // an "o". With 21 from the other two calls, 100000 passes answer 2100000 + 9302 =
                // 2109302.
                b.pushRegister(2)
                    .push(43.0)
                    .op(Modulo)
                    .push(1.0)
                    .pushRegister(3)
                    .pushConstant(cCharAt)
                    .op(CallMethod)
                    .pushConstant(cO)
                    .op(Equals2)
                    .op(Not)
                    .branchIf(skip);
                b.pushRegister(1).op(Increment);
                store(b, 1);
                b.bind(skip);
            });
            a.pushRegister(1).op(Return);
        },
        [](double n) {
            const std::string t = "the quick brown fox jumps over the lazy dog";
            double c = 0;
            for (double i = 0; i < n; ++i) {
                c += static_cast<double>(t.find("fox"));
                c += static_cast<double>(t.substr(static_cast<std::size_t>(std::fmod(i, 20)), 5).size());
                if (t.substr(static_cast<std::size_t>(std::fmod(i, 43)), 1) == "o")
                    ++c;
                benchmark::DoNotOptimize(c);
            }
            return c;
        }},
    {"props", 200000,
        [](Asm& a, Asm&, double n) {
            // o = {x: 1, y: 2}; o.x = o.x + o.y; o.y = o.x % 7; answers o.x
            a.pushConstant(cX).push(1.0).pushConstant(cY).push(2.0).push(2.0).op(InitObject);
            store(a, 3);
            loop(a, 2, n, [](Asm& b) {
                // The first object and name are not for reading: they wait on the stack until
                // SetMember takes them together with the computed value.
                b.pushRegister(3)
                    .pushConstant(cX)
                    .pushRegister(3)
                    .pushConstant(cX)
                    .op(GetMember)
                    .pushRegister(3)
                    .pushConstant(cY)
                    .op(GetMember)
                    .op(Add2)
                    .op(SetMember);
                // Reads the x just written, so the order of the two statements matters. From {1,
                // 2} the pairs go to {3, 3}, {6, 6}, {12, 5}.
                b.pushRegister(3)
                    .pushConstant(cY)
                    .pushRegister(3)
                    .pushConstant(cX)
                    .op(GetMember)
                    .push(7.0)
                    .op(Modulo)
                    .op(SetMember);
            });
            a.pushRegister(3).pushConstant(cX).op(GetMember).op(Return);
        },
        [](double n) {
            struct {
                double x = 1, y = 2;
            } o;
            for (double i = 0; i < n; ++i) {
                o.x = o.x + o.y;
                o.y = std::fmod(o.x, 7);
                benchmark::DoNotOptimize(o);
            }
            return o.x;
        }},
    {"calls", 200000,
        [](Asm& a, Asm& frame, double n) {
            // function add(a, b) { return a + b; }  s = add(s, i) % 1000003
            Asm add;
            add.pushRegister(1).pushRegister(2).op(Add2).op(Return);
            // Defined in the first frame, not in run(), so the definition is not timed with the
            // calls; run() finds it by name. With this and arguments suppressed, the parameters
            // sit in registers 1 and 2, and the count of 3 includes register 0.
            frame.function2(kPool[cAdd], {{1, "a"}, {2, "b"}}, 3, Asm::SuppressAll, add);
            a.push(0.0);
            store(a, 1);
            loop(a, 2, n, [](Asm& b) {
                // add(s, i) pushes i first, then s, then the count and the name.
                b.pushRegister(2)
                    .pushRegister(1)
                    .push(2.0)
                    .pushConstant(cAdd)
                    .op(CallFunction)
                    .push(1000003.0)
                    .op(Modulo);
                store(b, 1);
            });
            a.pushRegister(1).op(Return);
        },
        [](double n) {
            double s = 0;
            auto add = [](double x, double y) {
                // Keeps the inlined call from dissolving into the loop.
                benchmark::DoNotOptimize(x);
                return x + y;
            };
            for (double i = 0; i < n; ++i)
                s = std::fmod(add(s, i), 1000003.0);
            return s;
        }},
    {"objects", 100000,
        [](Asm& a, Asm&, double n) {
            // p = {x: i, y: i + 1}; s = (s + p.x + p.y) % 1000003
            a.push(0.0);
            store(a, 1);
            loop(a, 2, n, [](Asm& b) {
                // Increment affects just the top value, so x gets i and y gets i + 1. A new object
                // is made on every pass, so allocation and release are part of the work.
                b.pushConstant(cX).pushRegister(2).pushConstant(cY).pushRegister(2).op(Increment).push(2.0).op(
                    InitObject);
                store(b, 4);
                b.pushRegister(1)
                    .pushRegister(4)
                    .pushConstant(cX)
                    .op(GetMember)
                    .op(Add2)
                    .pushRegister(4)
                    .pushConstant(cY)
                    .op(GetMember)
                    .op(Add2)
                    .push(1000003.0)
                    .op(Modulo);
                store(b, 1);
            });
            a.pushRegister(1).op(Return);
        },
        [](double n) {
            struct P {
                double x, y;
            };
            double s = 0;
            for (double i = 0; i < n; ++i) {
                auto* p = new P{i, i + 1};
                // Lets the pointer escape, without which the compiler may remove the new and
                // delete pair.
                benchmark::DoNotOptimize(p);
                s = std::fmod(s + p->x + p->y, 1000003.0);
                delete p;
            }
            return s;
        }},
    {"sort", 20000,
        [](Asm& a, Asm&, double n) {
            // a = []; a[i] = i * 7919 % n; a.sort(function (x, y) { return x - y; }); answers a[123]
            a.push(0.0).op(InitArray);
            store(a, 3);
            loop(a, 2, n, [n](Asm& b) {
                // 7919 is prime and does not divide 20000, so i * 7919 % n hits each of 0 to n - 1
                // once; i = 3 gives 3757. After sorting, a[123] is therefore 123.
                b.pushRegister(3).pushRegister(2).pushRegister(2).push(7919.0).op(Multiply).push(n).op(Modulo).op(
                    SetMember);
            });
            Asm byValue;
            byValue.pushRegister(1).pushRegister(2).op(Subtract).op(Return);
            // Leaves the comparator on the stack, where the next line's count of 1 makes it the
            // argument of sort.
            a.function2("", {{1, "x"}, {2, "y"}}, 3, Asm::SuppressAll, byValue);
            a.push(1.0).pushRegister(3).pushConstant(cSort).op(CallMethod).op(Pop);
            a.pushRegister(3).push(123.0).op(GetMember).op(Return);
        },
        [](double n) {
            std::vector<double> v;
            for (double i = 0; i < n; ++i)
                v.push_back(std::fmod(i * 7919, n));
            std::function<double(double, double)> byValue = [](double x, double y) { return x - y; };
            // std::sort wants a less-than test, so the difference is compared with 0. Going
            // through std::function keeps a real call per comparison, as the script has.
            std::sort(v.begin(), v.end(), [&](double x, double y) { return byValue(x, y) < 0; });
            return v[123];
        }},
    {"fib", 22,
        [](Asm& a, Asm& frame, double n) {
            // function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
            Asm fib;
            const int deeper = fib.newLabel();
            // For n below 2 the branch is not taken and n itself is returned.
            fib.pushRegister(1).push(2.0).op(Less2).op(Not).branchIf(deeper).pushRegister(1).op(Return);
            // The first result stays on the stack while the second call is prepared. Register 1
            // still holds this call's n afterwards, because each function call has registers of
            // its own.
            fib.bind(deeper).pushRegister(1).push(1.0).op(Subtract).push(1.0).pushConstant(cFib).op(CallFunction);
            fib.pushRegister(1)
                .push(2.0)
                .op(Subtract)
                .push(1.0)
                .pushConstant(cFib)
                .op(CallFunction)
                .op(Add2)
                .op(Return);
            frame.function2(kPool[cFib], {{1, "n"}}, 2, Asm::SuppressAll, fib);
            // fib(22) answers 17711 and takes 57313 calls in all.
            a.push(n).push(1.0).pushConstant(cFib).op(CallFunction).op(Return);
        },
        [](double n) {
            // The lambda calls itself through the variable it is stored in, so that needs a named
            // type and capture by reference.
            std::function<double(double)> fib = [&](double k) { return k < 2 ? k : fib(k - 1) + fib(k - 2); };
            return fib(n);
        }},
};

// Frame 1 defines the functions (run() among them), frame 2 traces run().
// Version 6 compares names regardless of letter case, 7 as written.
std::shared_ptr<const flash::Movie> programMovie(const Program& p, std::uint8_t version)
{
    Asm run, frame;
    // The pool has to come before the functions that p.script adds, since their code refers to
    // strings by index and sets no pool itself.
    frame.constantPool(kPool);
    p.script(run, frame, p.n);
    // run() is wrapped only after p.script has filled its body.
    frame.function2(kPool[cRun], {}, 5, Asm::SuppressAll, run);
    Asm call;
    // This is a separate block of actions, so it sets the pool again. The 0.0 is the argument
    // count of run().
    call.constantPool(kPool).push(0.0).pushConstant(cRun).op(CallFunction).op(Trace);
    swf::SwfBuilder b(version);
    b.doAction(frame.actions()).showFrame();
    // Without the stop the movie would loop back to frame 1.
    b.doAction(call.actions().stop()).showFrame();
    const std::vector<std::uint8_t> bytes = b.bytes();
    return flash::Movie::parse(bytes);
}

// Writes a number as Trace does for the whole numbers these programs answer, so the texts can be
// compared. to_string gives "160000.000000"; cutting the trailing zeros leaves "160000.", then the
// point goes. The search stops at the point, so zeros of the whole part survive.
std::string numberText(double d)
{
    std::string s = std::to_string(d);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

void BM_Script(benchmark::State& state, const Program& p, std::uint8_t version)
{
    const auto movie = programMovie(p, version);
    flash::PlayerOptions options;
    options.randomSeed = flash::kFixedRandomSeed; // the same run every time
    // Ten minutes, so that the time limit on scripts does not cut a long run short.
    options.limits.frameBudgetMs = 600000;
    std::string stopped, traced;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs a new player, since frame 2 runs once per playthrough. Building it
        // and playing frame 1, which defines the functions, happen with the clock paused.
        flash::PlayerCore core(movie, options);
        core.onScriptsStopped = [&](const std::string& m) { stopped = m; };
        core.onTrace = [&](const std::string& line) { traced = line; };
        core.advanceFrame();
        state.ResumeTiming();
        core.advanceFrame();
    }
    // Checked after the loop, outside the timing, against the last iteration's trace. A stopped
    // script is reported first, because it would also lack the right answer and the mismatch would
    // hide the cause.
    const std::string expected = numberText(p.native(p.n));
    if (!stopped.empty())
        state.SkipWithError(("the scripts were stopped: " + stopped).c_str());
    else if (traced != expected)
        state.SkipWithError(("run() answered " + traced + ", not " + expected).c_str());
}

void BM_Native(benchmark::State& state, const Program& p)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(p.native(p.n));
}

// Initialising this constant registers the benchmarks before main starts. It must stay below
// kPrograms and kPool, as a file's globals are initialised from top to bottom.
const bool kRegistered = [] {
    for (const Program& p : kPrograms) {
        // Captures the program by copy, so the benchmark does not depend on the loop variable.
        benchmark::RegisterBenchmark((std::string("BM_Script/") + p.name).c_str(), [p](benchmark::State& state) {
            BM_Script(state, p, 7);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_Native/") + p.name).c_str(), BM_Native, p)
            ->Unit(benchmark::kMillisecond);
        // The same program with names compared regardless of case, which shows what that costs
        // beside the version 7 run.
        benchmark::RegisterBenchmark((std::string("BM_ScriptV6/") + p.name).c_str(), [p](benchmark::State& state) {
            BM_Script(state, p, 6);
        })->Unit(benchmark::kMillisecond);
    }
    // s += "ab" n times: the time grows as n does, not as its square.
    for (double n : {10000.0, 20000.0, 40000.0, 80000.0}) {
        // Takes a copy, so the table entry keeps its own n. The search result is used unchecked:
        // renaming "strbuild" in the table means renaming it here.
        Program p = *std::find_if(std::begin(kPrograms), std::end(kPrograms),
            [](const Program& q) { return std::string(q.name) == "strbuild"; });
        // Each n doubles the one before, so linear growth shows as times that double and quadratic
        // growth as times that quadruple.
        p.n = n;
        benchmark::RegisterBenchmark(("BM_ScriptAppend/" + std::to_string(static_cast<int>(n))).c_str(),
            [p](benchmark::State& state) { BM_Script(state, p, 7); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
