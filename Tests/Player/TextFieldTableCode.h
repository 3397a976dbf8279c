#pragma once
// The fields the text field tables read: one placed on the timeline (the
// kind every movie version has) and ones a script makes.

#include "Tests/Player/ObjectTableCode.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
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

// The focused field, as eval(Selection.getFocus()).
inline objtables::Expr focused()
{
    return [](objtables::Code& a) {
        objtables::method(objtables::var("Selection"), "getFocus", {})(a);
        a.op(swf::action::GetVariable);
    };
}

// Input events of the typing tables, run after run.
inline std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A key that edits a field: this player's input takes the edit as its own
// event beside the key (as the corpus's inputs give it); the second player
// edits on the key itself and passes the edit by.
inline std::vector<std::string> editStroke(std::string_view key, std::string_view edit)
{
    return {tableinput::keyDown(key), "{\"type\": \"TextControl\", \"code\": \"" + std::string(edit) + "\"}",
        tableinput::wait(), tableinput::keyUp(key), tableinput::wait()};
}

// Keys by name; the ones that edit go with their edit.
inline std::vector<std::string> keys(std::initializer_list<const char*> names)
{
    static const std::vector<std::pair<std::string_view, std::string_view>> edits{{"Backspace", "Backspace"},
        {"Delete", "Delete"}, {"ArrowLeft", "MoveLeft"}, {"ArrowRight", "MoveRight"}, {"Enter", "Enter"},
        {"Home", "Home"}, {"End", "End"}};
    std::vector<std::string> out;
    for (const char* k : names) {
        const auto edit = std::find_if(edits.begin(), edits.end(), [k](const auto& e) { return e.first == k; });
        // A character comes as typed text alone: the second player types
        // a character key's character as well as the text given with it.
        const std::vector<std::string> one =
            edit != edits.end() ? editStroke(k, edit->second)
            : std::string_view(k).size() == 1
                ? std::vector<std::string>{tableinput::textInput(static_cast<unsigned char>(k[0])), tableinput::wait()}
                : tableinput::stroke(k);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

inline int framesFor(const std::vector<std::string>& input)
{
    return static_cast<int>(std::count(input.begin(), input.end(), tableinput::wait())) + 12;
}

} // namespace fieldtables
