#pragma once
// Movies whose scripts make the player's built-ins do the work: remoting
// packets of many objects or of one string many times, megabytes of text in
// wrapping fields, lines drawn in thousands of clips, a shared object that
// is huge as written. Each must stop at the movie's budgets, never exhaust
// the program. Full size for the hostile runs; small for the player's tests
// (the same shapes, a budget to match).

#include "Tools/Fixtures/HostileScripts.h"

#include <string>
#include <vector>

namespace swf::hostile {

// s = `seed` doubled `times` times.
inline Actions doubledString(const char* seed, int times)
{
    Actions a = compile(std::string("'s' '") + seed + "' set");
    return append(a, loop("k", times, compile("'s' 's' get 's' get add set")));
}

// nc = a remoting connection to a gateway beside the movie.
inline Actions remoting()
{
    return compile("'nc' 0 'NetConnection' new set 'gateway.php' 1 'nc' get 'connect' callm pop");
}

// a = `count` times s.
inline Actions repeatedString(double count)
{
    Actions a = compile("'a' 0 arr set");
    return append(a, loop("i", count, compile("'a' get 'i' get 's' get setm")));
}

enum class WorkSize { Full, Small };

struct WorkMovie {
    const char* name;
    const char* file;
    Actions actions;
    std::vector<std::string> expected; // what the first frame traces
};

inline std::vector<WorkMovie> workMovies(WorkSize size)
{
    const bool full = size == WorkSize::Full;
    std::vector<WorkMovie> out;
    {
        // a = 200,000 objects; nc.call("m", null, a) 256 times in one packet.
        Actions a = compile("'a' 0 arr set");
        append(a, loop("i", full ? 200000 : 20000, compile("'a' get 'i' get 'n' 'i' get 1 obj setm")));
        append(a, remoting());
        append(a, loop("j", 256, compile("'a' get null 'm' 3 'nc' get 'call' callm pop")));
        a.push("called").trace();
        out.push_back({"remoting call of many objects", "work-amf-objects", a, {"called"}});
    }
    {
        // one 8 MiB string 2,000 times in one call: 16 GB as written.
        Actions a = doubledString("x", full ? 23 : 20);
        append(a, repeatedString(full ? 2000 : 200));
        append(a, remoting());
        append(a, compile("'a' get null 'm' 3 'nc' get 'call' callm pop"));
        a.push("called").trace();
        out.push_back({"remoting call of one string many times", "work-amf-string", a, {"called"}});
    }
    {
        // Eight wrapping fields of 8 MiB of words each.
        Actions a = doubledString("ab ", full ? 22 : 18);
        append(a, loop("i", 8, compile("100 200 0 0 'i' get 't' 'i' get add 6 '_root' get 'createTextField' callm pop "
                                       "'_root' get 't' 'i' get add getm 'multiline' true setm "
                                       "'_root' get 't' 'i' get add getm 'wordWrap' true setm "
                                       "'_root' get 't' 'i' get add getm 'text' 's' get setm")));
        a.push("filled").trace();
        out.push_back({"megabytes of text in fields", "work-text", a, {"filled"}});
    }
    {
        // 3,000 clips of 2,000 lines each: more than a movie may keep.
        Actions clip = compile("'c' 'i' get 'c' 'i' get add 2 '_root' get 'createEmptyMovieClip' callm set "
                               "255 1 2 'c' get 'lineStyle' callm pop");
        append(clip, loop("j", 2000, compile("'j' get 'i' get add 'j' get 2 'c' get 'lineTo' callm pop")));
        Actions a = loop("i", full ? 3000 : 300, clip);
        a.push("drawn").trace();
        out.push_back({"lines drawn in thousands of clips", "work-drawing", a, {}});
    }
    {
        // so.data.a = one 16 MiB string 2,000 times: written at close, if ever.
        Actions a = doubledString("x", full ? 24 : 20);
        append(a, compile("'so' 'work' 1 'SharedObject' get 'getLocal' callm set"));
        append(a, repeatedString(full ? 2000 : 200));
        append(a, compile("'so' get 'data' getm 'a' 'a' get setm 0 'so' get 'flush' callm trace"));
        out.push_back({"shared object of one string many times", "work-shared-object", a, {"false"}});
    }
    return out;
}

} // namespace swf::hostile
