#pragma once
// A behaviour table: one small movie per movie version that traces a rule
// over a whole range of inputs (every value type against an operator, every
// member of a built-in...). The trace each version gives is recorded beside
// the tests in Tests/Player/Tables/<name>-v<version>.txt, learned from a
// second player and checked by eye against the rule; where a reference trace
// of the corpus shows that player wrong, the recording follows the reference
// and Tables/peer-differences.txt says which line and which corpus test.
//
// Each table's test plays every version through the player core and reports
// the rows that differ. With MANTARO_TABLE_OUT=DIR set, it also writes each
// movie (<name>-v<version>.swf), the frames it plays (.frames) and our trace
// (.ours.txt) into DIR, for Tools/peer_tables.sh to run in the second player.
//
// A table may give input: events in the form of the corpus's input.json,
// given to our player as the corpus harness gives a test's (after each frame,
// the events up to and including the next Wait) and written beside the movie
// (.input.json) for the second player. That one plays in real time, so its
// rows must not hang on the frame an event lands in: trace the events, leave
// frames between them.

#include "Tools/Fixtures/ScriptAssembler.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A movie that lies beside a table's movies for them to load by its file
// name (loadMovie, loadMovieNum), of its own version whatever theirs.
struct BesideMovie {
    std::string file; // "<name>.swf": letters, digits, '-' and '.'
    int version = 0;
    std::function<void(swf::SwfBuilder&)> build;
};

// A plain file (text, XML, variables) beside a table's movies, for their
// loads by its file name.
struct BesideFile {
    std::string file; // letters, digits, '-' and '.'
    std::string bytes;
};

// An ExportAssets tag naming one character, for attachMovie and imports.
inline void exportAs(swf::Timeline& movie, std::uint16_t id, std::string_view name)
{
    const std::size_t mark = movie.beginTag(56); // ExportAssets
    movie.out().u16(1);
    movie.out().u16(id);
    movie.out().cstring(name);
    movie.endTag(mark);
}

struct BehaviourTable {
    std::string name; // file stem: letters, digits and '-'
    std::vector<int> versions;
    // Fills the builder (already made for `version`) with the table's frames.
    std::function<void(swf::SwfBuilder&, int version)> build;
    int frames = 1;
    std::vector<BesideMovie> beside = {};
    // input.json events, one JSON object each (see the helpers below).
    std::vector<std::string> input = {};
    std::vector<BesideFile> besideFiles = {};
};

// input.json events. Positions are stage pixels; keys are named as both
// players read them: "Tab", "Enter", "Escape", "Space", "Backspace",
// "Delete", "Shift", "Control", "ArrowLeft" (Up, Right, Down), "F1" to
// "F12", and a character key by its character ("a", "7").
namespace tableinput {
std::string wait();
std::string mouseMove(double x, double y);
std::string mouseDown(double x, double y);
std::string mouseUp(double x, double y);
std::string keyDown(std::string_view key);
std::string keyUp(std::string_view key);
std::string textInput(char32_t ch);
// `frames` Waits.
std::vector<std::string> waits(int frames);
// Down, a frame, up, a frame: a click or a key stroke with its own frames
// (a character key typing its character as it goes down).
std::vector<std::string> click(double x, double y);
std::vector<std::string> stroke(std::string_view key);
} // namespace tableinput

// Plays every version of `table` and fails with the differing rows.
void expectTableMatches(const BehaviourTable& table);

// Values of every type, as the action code pushing each one; `label` is how
// a row names the value in the trace.
struct TableValue {
    std::string label;
    std::function<void(swf::Actions&)> push;
};
// undefined, null, booleans, numbers (0, -0, 1, -1, 0.5, NaN, +-Infinity, big,
// tiny), strings (empty, numeric, hex, spaced, text), an object, an object with
// valueOf and one with toString, an array, a function, a movie clip (_root).
const std::vector<TableValue>& everyValueType();

// Versions 4 to 8, the ones whose rules differ for AS1/AS2 movies.
inline std::vector<int> versions4to8()
{
    return {4, 5, 6, 7, 8};
}
inline std::vector<int> versions5to8()
{
    return {5, 6, 7, 8};
}
