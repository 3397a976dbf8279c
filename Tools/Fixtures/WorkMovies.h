#pragma once
// Movies whose scripts make the player's built-ins do the work: remoting
// packets of many objects or of one string many times, megabytes of text in
// wrapping fields, lines drawn in thousands of clips, a shared object that
// is huge as written, huge XML trees, bitmaps of the largest size. Each must stop at the movie's budgets, never exhaust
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

// Field t<i> made at depth i, its `property` set to s (or `value`).
inline std::string fieldIn(const std::string& property, const std::string& value = "'s' get")
{
    return "100 200 0 0 'i' get 't' 'i' get add 6 '_root' get 'createTextField' callm pop "
           "'_root' get 't' 'i' get add getm 'multiline' true setm "
           "'_root' get 't' 'i' get add getm 'wordWrap' true setm "
           "'_root' get 't' 'i' get add getm "
           + property + " " + value + " setm";
}

// holder[key] = new flash.display.BitmapData(width, height), for "holder key".
inline std::string bitmap(const std::string& at, int width, int height)
{
    return at + " " + std::to_string(height) + " " + std::to_string(width)
           + " 2 'flash' get 'display' getm 'BitmapData' newm setm";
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
    const int side = full ? 2880 : 1000; // the bitmaps' width and height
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
        append(a, loop("i", 8,
                      compile("100 200 0 0 'i' get 't' 'i' get add 6 '_root' get 'createTextField' callm pop "
                              "'_root' get 't' 'i' get add getm 'multiline' true setm "
                              "'_root' get 't' 'i' get add getm 'wordWrap' true setm "
                              "'_root' get 't' 'i' get add getm 'text' 's' get setm")));
        a.push("filled").trace();
        out.push_back({"megabytes of text in fields", "work-text", a, {"filled"}});
    }
    {
        // 400 fields of 6 MiB of words each: their text alone 4.8 GB.
        Actions a = doubledString("ab ", full ? 21 : 17);
        append(a, loop("i", full ? 400 : 300, compile(fieldIn("'text'"))));
        a.push("filled").trace();
        out.push_back({"megabytes of text in hundreds of fields", "work-text-fields", a, {}});
    }
    {
        // The same as markup, in 200 fields.
        Actions a = doubledString("ab ", full ? 21 : 17);
        append(a, compile("'s' '<p><b>' 's' get add '</b></p>' add set"));
        append(a, loop("i", full ? 200 : 50,
                      compile(fieldIn("'html' true setm '_root' get 't' 'i' get add getm 'htmlText'"))));
        a.push("filled").trace();
        out.push_back({"megabytes of markup in hundreds of fields", "work-text-html", a, {}});
    }
    {
        // Text appended to fields a piece at a time, and put in with replaceText.
        Actions a = doubledString("ab ", full ? 18 : 15);
        Actions grow = compile("'f' '_root' get 't' 'i' get add getm set");
        append(grow, loop("j", 16,
                         compile("'f' get 'text' 'f' get 'text' getm 's' get add setm "
                                 "'s' get 0 0 3 'f' get 'replaceText' callm pop")));
        Actions each = compile(fieldIn("'text'", "''"));
        append(each, grow);
        append(a, loop("i", full ? 400 : 100, each));
        a.push("filled").trace();
        out.push_back({"text appended to hundreds of fields", "work-text-append", a, {}});
    }
    {
        // A megabyte of markup parsed into a new document 2,000 times.
        Actions a = doubledString("<a b=\"c\">d</a>", full ? 16 : 12);
        append(a, compile("'a' 0 arr set"));
        append(a, loop("i", full ? 2000 : 200,
                      compile("'a' get 'i' get 0 'XML' new setm "
                              "'s' get 1 'a' get 'i' get getm 'parseXML' callm pop")));
        a.push("parsed").trace();
        out.push_back({"a megabyte of markup parsed 2,000 times", "work-xml-parse", a, {}});
    }
    {
        // 100 text nodes of one 2 MiB string under each of 2,000 elements:
        // each node keeps a copy of its own.
        Actions a = doubledString("x", full ? 21 : 17);
        append(a,
            compile(
                "'x' 0 'XML' new set 'r' 'r' 1 'x' get 'createElement' callm set 'r' get 1 'x' get 'appendChild' callm pop"));
        Actions element =
            compile("'e' 'e' 1 'x' get 'createElement' callm set 'e' get 1 'r' get 'appendChild' callm pop");
        append(element,
            loop("j", 100, compile("'s' get 1 'x' get 'createTextNode' callm 1 'e' get 'appendChild' callm pop")));
        append(a, loop("i", full ? 2000 : 200, element));
        a.push("built").trace();
        out.push_back({"a tree of huge text nodes built node by node", "work-xml-build", a, {}});
    }
    {
        // A tree of 100,000 elements written out 1,000 times.
        Actions a = doubledString("<a b=\"c\"/>", full ? 16 : 12);
        append(a, compile("'x' 's' get 1 'XML' new set 'a' 0 arr set"));
        append(a, loop("i", full ? 1000 : 100, compile("'a' get 'i' get 0 'x' get 'toString' callm setm")));
        a.push("written").trace();
        out.push_back({"a huge tree written out 1,000 times", "work-xml-string", a, {}});
    }
    {
        // 2,000 bitmaps of the largest size, each cloned.
        Actions each = compile(bitmap("'a' get 'i' get", side, side));
        append(each, compile("'c' 0 'a' get 'i' get getm 'clone' callm set"));
        Actions a = compile("'a' 0 arr set");
        append(a, loop("i", full ? 2000 : 200, each));
        a.push("made").trace();
        out.push_back({"bitmaps of the largest size, each cloned", "work-bitmap-new", a, {}});
    }
    {
        // Noise, copies and draws over one large bitmap, again and again.
        Actions a = compile("'a' 0 arr set");
        append(a, compile(bitmap("'a' get 0", side, side)));
        append(a, compile("'b' 'a' get 0 getm set"));
        append(a,
            loop("i", full ? 100000 : 1000,
                compile(
                    "false 7 255 0 'i' get 5 'b' get 'noise' callm pop "
                    "0 0 2 'flash' get 'geom' getm 'Point' newm 'b' get 'rectangle' getm 'b' get 3 'b' get 'copyPixels' callm pop "
                    "'b' get 1 'b' get 'draw' callm pop")));
        a.push("painted").trace();
        out.push_back({"noise, copies and draws over a large bitmap", "work-bitmap-paint", a, {}});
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
