// Which members of the global object and of the built-in classes, their
// prototypes and singletons a movie of each version sees (typeof), and
// which of them a for..in lists. The names probed are the union of every
// member the class tables declare and every member the reference corpus's
// scripts read off a built-in, so a member missing here shows as well as
// one shown too early.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace objtables;

namespace {

// Builds movies whose script asks the player, for one object after another, which names from a
// fixed list it has and what type each value is, then what a for..in over it gives. The C++ side
// only emits action code: membersTable defines probe, stores the name list in a movie variable and
// calls probe once per target, and each call traces two lines. A target pairs a label with the
// expression the movie evaluates to reach the object. The script is the same for every version, so
// rows differ between versions only through what the player does.
enum : std::uint8_t { Not = 0x12, Less2 = 0x48, Increment = 0x50 };

// Returns a reference to one list, built on first use. membersTable calls this once for rbegin and
// again for rend, and both iterators must come from the same vector; returning a copy would
// compare iterators of two different ones.
const std::vector<std::string>& probedNames()
{
    // Names appear in a traced line in the order they have here: capitals, then the underscore,
    // then small letters. Movies of version 6 and lower ignore case in names, so pairs such as
    // LEFT and left, or Capabilities and capabilities, can both report one member there. An added
    // name adds an entry to the line of each target that has it.
    static const std::vector<std::string> names = {
        "ALPHA_CHANNEL",
        "ALT",
        "ASBroadcaster",
        "ASSetNative",
        "ASSetNativeAccessor",
        "ASSetPropFlags",
        "ASconstructor",
        "ASnative",
        "Accessibility",
        "Array",
        "AsBroadcaster",
        "AsSetupError",
        "AssetCache",
        "BACKSPACE",
        "BLUE_CHANNEL",
        "Boolean",
        "Button",
        "CAPSLOCK",
        "CASEINSENSITIVE",
        "CONTROL",
        "Camera",
        "Capabilities",
        "Color",
        "ContextMenu",
        "ContextMenuItem",
        "CustomActions",
        "DELETEKEY",
        "DESCENDING",
        "DOWN",
        "Date",
        "DoubleRegClass",
        "E",
        "END",
        "ENTER",
        "ESCAPE",
        "Error",
        "Function",
        "GREEN_CHANNEL",
        "HOME",
        "IME",
        "INSERT",
        "Infinity",
        "LEFT",
        "LN10",
        "LN2",
        "LOG10E",
        "LOG2E",
        "LoadVars",
        "LocalConnection",
        "MAX_VALUE",
        "MIN_VALUE",
        "Math",
        "Microphone",
        "MismatchedClass",
        "Mouse",
        "MovieClip",
        "MovieClipLoader",
        "NEGATIVE_INFINITY",
        "NUMERIC",
        "NaN",
        "NetConnection",
        "NetStream",
        "Number",
        "Object",
        "PGDN",
        "PGUP",
        "PI",
        "POSITIVE_INFINITY",
        "PrintJob",
        "Product",
        "RED_CHANNEL",
        "RETURNINDEXEDARRAY",
        "RIGHT",
        "RegClass",
        "RemoteLSOUsage",
        "SHIFT",
        "SPACE",
        "SQRT1_2",
        "SQRT2",
        "Selection",
        "SharedObject",
        "Sound",
        "Stage",
        "String",
        "StyleSheet",
        "System",
        "TAB",
        "TextField",
        "TextFormat",
        "TextSnapshot",
        "UNIQUESORT",
        "UP",
        "UTC",
        "UnregClass",
        "Video",
        "XML",
        "XMLNode",
        "XMLSocket",
        "__constructor__",
        "__proto__",
        "__resolve",
        "_argumentsToAS",
        "_argumentsToXML",
        "_arrayToAS",
        "_arrayToJS",
        "_arrayToXML",
        "_callIn",
        "_callOut",
        "_escapeXML",
        "_evalJS",
        "_initJS",
        "_jsQuoteString",
        "_listeners",
        "_objectToAS",
        "_objectToJS",
        "_objectToXML",
        "_toAS",
        "_toJS",
        "_toXML",
        "_unescapeXML",
        "abs",
        "acos",
        "add",
        "addCallback",
        "addHeader",
        "addListener",
        "addPage",
        "addProperty",
        "addRequestHeader",
        "align",
        "allowDomain",
        "allowInsecureDomain",
        "appendChild",
        "apply",
        "applyFilter",
        "asin",
        "atan",
        "atan2",
        "attachAudio",
        "attachBitmap",
        "attachMovie",
        "attachSound",
        "attachVideo",
        "beginBitmapFill",
        "beginFill",
        "beginGradientFill",
        "blendMode",
        "bottom",
        "bottomRight",
        "broadcastMessage",
        "browse",
        "call",
        "cancel",
        "capabilities",
        "ceil",
        "clear",
        "clearInterval",
        "clearRequestHeaders",
        "clearTimeout",
        "clone",
        "cloneNode",
        "close",
        "colorTransform",
        "compare",
        "concat",
        "concatenatedColorTransform",
        "concatenatedMatrix",
        "connect",
        "constructor",
        "contains",
        "containsPoint",
        "containsRectangle",
        "copy",
        "copyChannel",
        "copyPixels",
        "cos",
        "createBox",
        "createElement",
        "createEmptyMovieClip",
        "createGradientBox",
        "createTextField",
        "createTextNode",
        "creationDate",
        "creator",
        "curveTo",
        "decode",
        "deltaTransformPoint",
        "displayState",
        "dispose",
        "distance",
        "doConversion",
        "domain",
        "download",
        "draw",
        "duplicateMovieClip",
        "endFill",
        "equals",
        "escape",
        "exp",
        "fillRect",
        "filters",
        "findText",
        "flash",
        "floodFill",
        "floor",
        "fromCharCode",
        "generateFilterRect",
        "getAscii",
        "getBeginIndex",
        "getBounds",
        "getBytesLoaded",
        "getBytesTotal",
        "getCaretIndex",
        "getCode",
        "getColorBoundsRect",
        "getCount",
        "getDate",
        "getDay",
        "getDepth",
        "getDuration",
        "getEnabled",
        "getEndIndex",
        "getFocus",
        "getFullYear",
        "getHours",
        "getInstanceAtDepth",
        "getLocal",
        "getMilliseconds",
        "getMinutes",
        "getMonth",
        "getNamespaceForPrefix",
        "getNewTextFormat",
        "getNextHighestDepth",
        "getPan",
        "getPixel",
        "getPixel32",
        "getPosition",
        "getPrefixForNamespace",
        "getProgress",
        "getRGB",
        "getRect",
        "getSWFVersion",
        "getSeconds",
        "getSelected",
        "getSelectedText",
        "getStyle",
        "getStyleNames",
        "getText",
        "getTextFormat",
        "getTextSnapshot",
        "getTime",
        "getTimer",
        "getTimezoneOffset",
        "getTransform",
        "getURL",
        "getUTCDate",
        "getUTCDay",
        "getUTCFullYear",
        "getUTCHours",
        "getUTCMilliseconds",
        "getUTCMinutes",
        "getUTCMonth",
        "getUTCSeconds",
        "getVersion",
        "getVolume",
        "getYear",
        "globalToLocal",
        "gotoAndPlay",
        "gotoAndStop",
        "hasChildNodes",
        "hasOwnProperty",
        "height",
        "hide",
        "hideBuiltInItems",
        "hitTest",
        "hitTestTextNearPos",
        "identity",
        "inflate",
        "inflatePoint",
        "initialize",
        "insertBefore",
        "interpolate",
        "intersection",
        "intersects",
        "invert",
        "isActive",
        "isDown",
        "isEmpty",
        "isFinite",
        "isNaN",
        "isPropertyEnumerable",
        "isPrototypeOf",
        "isToggled",
        "join",
        "launch",
        "left",
        "length",
        "lineStyle",
        "lineTo",
        "load",
        "loadBitmap",
        "loadClip",
        "loadMovie",
        "loadPolicyFile",
        "loadSound",
        "loadVariables",
        "localName",
        "localToGlobal",
        "log",
        "matrix",
        "max",
        "merge",
        "min",
        "modificationDate",
        "moveTo",
        "name",
        "namespaceURI",
        "nextFrame",
        "noise",
        "normalize",
        "offset",
        "offsetPoint",
        "onConstruct",
        "onData",
        "onLoad",
        "onSetFocus",
        "orientation",
        "pageHeight",
        "pageWidth",
        "paletteMap",
        "paperHeight",
        "paperWidth",
        "parse",
        "parseCSS",
        "parseFloat",
        "parseInt",
        "parseXML",
        "perlinNoise",
        "pixelDissolve",
        "play",
        "polar",
        "pop",
        "pow",
        "prefix",
        "prevFrame",
        "prototype",
        "push",
        "random",
        "rectangle",
        "registerClass",
        "removeListener",
        "removeMovieClip",
        "removeNode",
        "replaceSel",
        "replaceText",
        "reverse",
        "rgb",
        "right",
        "rotate",
        "round",
        "sandboxType",
        "scale",
        "scaleMode",
        "scroll",
        "security",
        "send",
        "sendAndLoad",
        "sendEvent",
        "setAdvancedAntialiasingTable",
        "setBufferTime",
        "setClipboard",
        "setCompositionString",
        "setConversionMode",
        "setDate",
        "setDuration",
        "setEmpty",
        "setEnabled",
        "setFocus",
        "setFullYear",
        "setHours",
        "setInterval",
        "setMask",
        "setMilliseconds",
        "setMinutes",
        "setMonth",
        "setNewTextFormat",
        "setPan",
        "setPixel",
        "setPixel32",
        "setPosition",
        "setRGB",
        "setSeconds",
        "setSelectColor",
        "setSelected",
        "setSelection",
        "setStyle",
        "setTextFormat",
        "setTime",
        "setTimeout",
        "setTransform",
        "setUTCDate",
        "setUTCFullYear",
        "setUTCHours",
        "setUTCMilliseconds",
        "setUTCMinutes",
        "setUTCMonth",
        "setUTCSeconds",
        "setVolume",
        "setYear",
        "shift",
        "show",
        "showRedrawRegions",
        "showSettings",
        "sin",
        "size",
        "slice",
        "sort",
        "sortOn",
        "splice",
        "sqrt",
        "start",
        "startDrag",
        "stop",
        "stopDrag",
        "subtract",
        "swapDepths",
        "tan",
        "textRenderer",
        "threshold",
        "toString",
        "top",
        "topLeft",
        "transform",
        "transformPoint",
        "translate",
        "transparent",
        "type",
        "unescape",
        "union",
        "unloadClip",
        "unloadMovie",
        "unshift",
        "unwatch",
        "updateAfterEvent",
        "updateProperties",
        "upload",
        "useCodepage",
        "valueOf",
        "watch",
        "width",
    };
    return names;
}

// probe(l, o): "l: name:type ..." for every probed name o has, then
// "l enum: " and what for..in gives, sorted.
Code probeFunction()
{
    // The body reads a movie variable called names, which the caller must have set. Without it
    // names.length is undefined, the first loop test fails and only the label is traced.
    Code body;
    // Each entry brings its own leading space, so the label Math and a member E holding a number
    // give "Math: E:number", while an object with none of the names leaves just "Math:".
    local(body, "out", cat(var("l"), text(":")));
    local(body, "i", num(0));
    const int top = body.newLabel(), skip = body.newLabel(), done = body.newLabel();
    body.bind(top);
    var("i")(body);
    mem(var("names"), "length")(body);
    // Less2 leaves i < length and Not turns that into the exit condition, since the branch is
    // taken on true. With three names, i = 2 goes round again and i = 3 leaves.
    body.op(Less2).op(Not).branchIf(done);
    local(body, "n", [](Code& a) {
        var("names")(a);
        var("i")(a);
        a.op(GetMember);
    });
    // The read goes through GetMember, so members inherited along the prototype chain count as
    // well as the object's own, and a member hidden from for..in is still found. That is why this
    // line can name far more than the enum line.
    local(body, "t", typeOf([](Code& a) {
        var("o")(a);
        var("n")(a);
        a.op(GetMember);
    }));
    var("t")(body);
    // typeof yields a string, so this compares two texts. A member that exists but holds undefined
    // is passed over like an absent one, while one that holds null is listed.
    body.push("undefined").op(Equals2).branchIf(skip);
    set(body, "out", cat(cat(cat(cat(var("out"), text(" ")), var("n")), text(":")), var("t")));
    // Bound before the increment, so a name that is passed over still moves i on. Bound after it,
    // the loop would stay on the first absent name for ever.
    body.bind(skip);
    set(body, "i", [](Code& a) {
        var("i")(a);
        a.op(Increment);
    });
    body.jump(top).bind(done);
    var("out")(body);
    body.trace();
    local(body, "e", make("Array", {}));
    const int etop = body.newLabel(), edone = body.newLabel();
    var("o")(body);
    // Enumerate2 takes the object off the stack and leaves a null end mark with the enumerable
    // names above it. The loop below takes one value per turn until it meets that null, so nothing
    // else may be left on the stack in between.
    body.op(Enumerate2);
    // Storing to a register copies the top value without removing it. The comparison that follows
    // uses up the stack copy, and the name lives on in register 0 for the call to push.
    body.bind(etop).storeRegister(0);
    // The record pushes a null to compare with. At the end mark the comparison consumes both
    // nulls, so the branch leaves the stack as it was before the enumeration.
    body.record(0x96, {2}).op(Equals2).branchIf(edone);
    // Array push returns the new length, which must not stay on the stack: the next turn would
    // take it for a name.
    run(body, method(var("e"), "push", {[](Code& a) { a.pushRegister(0); }}));
    body.jump(etop).bind(edone);
    // The order for..in gives depends on how a player keeps its members. Sorting makes the line
    // depend only on which names are listed.
    run(body, method(var("e"), "sort", {}));
    // With nothing enumerable, join gives an empty text and the line still appears, carrying the
    // label alone.
    trace(body, "enum", cat(cat(var("l"), text(" ")), method(var("e"), "join", {text(" ")})));
    return body;
}

using Target = std::pair<std::string, Expr>;

// The expression is evaluated inside the movie when probe is called, not here. For singletons such
// as Math or Key it reaches the object itself rather than a constructor.
Target ctor(const std::string& name)
{
    return {name, var(name)};
}
// Reaches the prototype through the constructor's own prototype member, so ctor and proto rows for
// one class depend on the same global name.
Target proto(const std::string& name)
{
    return {name + ".prototype", mem(var(name), "prototype")};
}

// One movie per group of targets keeps each trace to a few dozen lines.
BehaviourTable membersTable(const std::string& group, std::vector<Target> targets)
{
    // The targets are captured by value because the builder lambda is kept in the returned table
    // and runs after this function's parameters are gone.
    return {"lang-members-" + group, versions5to8(), [targets](swf::SwfBuilder& movie, int) {
                Code a;
                a.function("probe", {"l", "o"}, probeFunction());
                // InitArray takes the count and then the elements off the stack, the first one
                // taken becoming index 0. Pushing from last to first therefore keeps the list's
                // order: for A, B, C the pushes are C, B, A, 3 and names[0] is A.
                for (auto it = probedNames().rbegin(); it != probedNames().rend(); ++it)
                    a.push(std::string_view(*it));
                a.push(static_cast<double>(probedNames().size()));
                a.op(InitArray);
                a.push("names");
                // SetVariable expects the value on top with the name beneath it, but the array was
                // built before the name was pushed. Without the swap the text "names" would be the
                // value and the array the variable's name.
                a.op(0x4D); // swap: name under value
                a.op(SetVariable);
                // The calls come after names is set, because probe looks it up each time it runs.
                // Their order is the order of the traced lines.
                for (const auto& [label, target] : targets)
                    run(a, call("probe", {text(label), target}));
                movie.doAction(a.actions()).showFrame();
            }};
}

} // namespace

// The global object is reached as a plain variable, and Math has no proto target because it is a
// singleton. Sixteen targets at two lines each make 32 traced lines per version.
TEST(BehaviourTables, LangMembersCore)
{
    expectTableMatches(membersTable(
        "core", {{"_global", var("_global")}, ctor("Object"), proto("Object"), ctor("Function"), proto("Function"),
                    ctor("Array"), proto("Array"), ctor("String"), proto("String"), ctor("Number"), proto("Number"),
                    ctor("Boolean"), proto("Boolean"), ctor("Math"), ctor("Date"), proto("Date")}));
}

// Key, Mouse, Stage and Selection are single objects, so they are probed without a prototype.
TEST(BehaviourTables, LangMembersStage)
{
    expectTableMatches(membersTable(
        "stage", {ctor("MovieClip"), proto("MovieClip"), ctor("Button"), proto("Button"), ctor("TextField"),
                     proto("TextField"), ctor("TextFormat"), proto("TextFormat"), ctor("Sound"), proto("Sound"),
                     ctor("Color"), proto("Color"), ctor("Key"), ctor("Mouse"), ctor("Stage"), ctor("Selection")}));
}

// Several classes are probed through their prototype alone. System.capabilities is spelled out as
// a pair because ctor reads only top-level names and proto only prototypes.
TEST(BehaviourTables, LangMembersNet)
{
    expectTableMatches(membersTable(
        "net", {ctor("XML"), proto("XML"), ctor("XMLNode"), proto("XMLNode"), proto("XMLSocket"), ctor("LoadVars"),
                   proto("LoadVars"), ctor("SharedObject"), proto("SharedObject"), proto("LocalConnection"),
                   proto("NetConnection"), proto("NetStream"), proto("MovieClipLoader"), ctor("System"),
                   {"System.capabilities", mem(var("System"), "capabilities")}}));
}
