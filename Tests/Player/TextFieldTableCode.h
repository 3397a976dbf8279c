#pragma once
// The fields the text field tables read: one placed on the timeline (the
// kind every movie version has) and ones a script makes.

#include "Tests/Player/ObjectTableCode.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fieldtables {

// A field of the plain definition placed on the root at depth 1 as `name`.
inline void placeField(swf::SwfBuilder& movie, const std::string& name)
{
    movie.defineEditText(1, swf::EditText{});
    swf::Place place = swf::Place::of(1, 1);
    place.name = name;
    movie.placeObject2(place);
}

// A fresh field named `name` at `depth`, 200 by 100, made by the script.
inline void makeField(objtables::Code& a, const std::string& name, int depth)
{
    using namespace objtables;
    run(a, method(var("_root"), "createTextField", {text(name), num(depth), num(0), num(0), num(200), num(100)}));
}

// A fresh field at the next depth, named for it; its name.
inline std::string nextField(objtables::Code& a, int& depth)
{
    const std::string name = "p" + std::to_string(depth);
    makeField(a, name, depth++);
    return name;
}

inline objtables::Expr boolean(bool b)
{
    using namespace objtables;
    return [b](Code& a) { a.record(Push, {push::Boolean, static_cast<std::uint8_t>(b ? 1 : 0)}); };
}

// How a row names a string, its line breaks visible.
inline std::string shown(const std::string& s)
{
    std::string out;
    for (char ch : s)
        out += ch == '\r' ? std::string("\\r") : ch == '\n' ? std::string("\\n") : std::string(1, ch);
    return out;
}

// `x` with its line breaks written out: the trace would split the row.
inline objtables::Expr visible(objtables::Expr x)
{
    using namespace objtables;
    const auto replaced = [](Expr s, const char* from, const char* to) {
        return method(method(s, "split", {text(from)}), "join", {text(to)});
    };
    return replaced(replaced(x, "\r", "\\r"), "\n", "\\n");
}

// A field's text and markup, line breaks visible.
inline void readMarkup(objtables::Code& a, const std::string& label, const std::string& field)
{
    using namespace objtables;
    trace(a, label + " text", visible(mem(var(field), "text")));
    trace(a, label + " htmlText", visible(mem(var(field), "htmlText")));
}

// Each markup set on a fresh html field, single- and multiline, with white
// space condensed and not, then read back by `read(code, label, field)`.
inline void markupRows(objtables::Code& a, int& depth, const std::vector<std::string>& markup,
    const std::function<void(objtables::Code&, const std::string&, const std::string&)>& read)
{
    using namespace objtables;
    for (const bool multiline : {false, true})
        for (const bool condense : {false, true})
            for (const std::string& s : markup) {
                const std::string f = nextField(a, depth);
                setMember(a, var(f), "multiline", boolean(multiline));
                setMember(a, var(f), "condenseWhite", boolean(condense));
                setMember(a, var(f), "html", boolean(true));
                setMember(a, var(f), "htmlText", text(s));
                read(a,
                    std::string(multiline ? "multi" : "single") + (condense ? " condensed " : " ") + "'" + shown(s)
                        + "'",
                    f);
            }
}

// A TextFormat holding `members`, in "tf".
inline void format(objtables::Code& a, const std::vector<std::pair<std::string, objtables::Expr>>& members)
{
    using namespace objtables;
    set(a, "tf", make("TextFormat", {}));
    for (const auto& [member, value] : members)
        setMember(a, var("tf"), member, value);
}

} // namespace fieldtables
