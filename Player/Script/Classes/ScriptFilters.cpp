// flash.filters: the filter classes scripts make, and the `filters` property
// that puts them on clips. A filter object keeps its settings as the player
// normalises them; on a clip they become the renderer's own Filter values, so
// scripted filters draw exactly as the ones a timeline places.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/Classes/ScriptGraphics.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace flash {

namespace {

using Args = std::vector<Value>;

// The values serve as indices: classOf(), the filterProtos list, kFilterMembers and
// kFilterConstructors are all looked up by them, so a new kind must take the same position in each
// table. Blur is 0 and DisplacementMap is 8.
enum class FKind : std::uint8_t {
    Blur,
    DropShadow,
    Glow,
    Bevel,
    GradientGlow,
    GradientBevel,
    ColorMatrix,
    Convolution,
    DisplacementMap
};
// Must equal the number of FKind values. It sizes filterProtos at installation, and the two
// static_asserts further down hold the member and constructor tables to it; classes() has no such
// check.
constexpr std::size_t kKinds = 9;

// How a setting is held to what the player accepts.
enum class FType : std::uint8_t {
    // Not held to a range, so NaN and infinities stay readable by scripts; toRenderer() swaps them
    // for a finite value.
    Number,
    Angle,
    Color,
    Alpha,
    Blur,
    Strength,
    Quality,
    // A side of the convolution matrix. Setting one may also lengthen the matrix list.
    Dim,
    Bool,
    Placement,
    Mode,
    // Wrapped to 32 bits with no range of its own.
    Int,
    Scale,
    MapBitmap,
    MapPoint,
    // A list of varying length, up to kMaxList when a script sets it.
    List,
    // Storage fixed at kMaxGradientStops places, of which FilterData::stops says how many are in
    // use.
    Stops,
    Matrix20
};

struct Field {
    const char* name;
    FType type;
    // Read for numeric and Bool defaults; lists, points and bitmaps start from what FilterData's
    // constructor gives them, and so do angles.
    double number = 0;
    const char* text = nullptr; // Placement and Text defaults; Bool uses number != 0
};

struct ClassDef {
    const char* name;
    FKind kind;
    // The order matters beyond argument matching: matrixX and matrixY come before matrix, and
    // colors before alphas and ratios, because converting the later ones depends on the earlier.
    std::vector<Field> fields; // in the constructor's order
};

// Beyond these the renderer would only clip what it is given anyway.
constexpr std::size_t kMaxFilters = 255; // a clip's list, as PlaceObject3 counts it
// A full matrix has 15 * 15 = 225 cells, which stays within kMaxList.
constexpr int kMaxMatrixSide = 15;       // convolution matrices
// Also the fixed length of each Stops list, so assign() can write by index without resizing.
constexpr std::size_t kMaxGradientStops = 16;
constexpr std::size_t kMaxList = 256;
// Applied to both signs: scales run from -65535 to 65535.
constexpr double kMaxDisplacementScale = 65535;

// The table everything here is driven by. Rows must stand in FKind order, since classOf() indexes
// them without a check. The field names are lookup keys as well: toRenderer(), fromRenderer() and
// fitMatrix() find settings by these exact strings, and a misspelt one quietly reads as zero,
// false or empty instead of failing.
const std::vector<ClassDef>& classes()
{
    // Built on the first call and shared from then on, so references into it, such as those
    // classOf() returns, stay valid.
    static const std::vector<ClassDef> defs = {
        {"BlurFilter", FKind::Blur,
            {{"blurX", FType::Blur, 4}, {"blurY", FType::Blur, 4}, {"quality", FType::Quality, 1}}},
        {"DropShadowFilter", FKind::DropShadow,
            {{"distance", FType::Number, 4}, {"angle", FType::Angle, 45}, {"color", FType::Color, 0},
                {"alpha", FType::Alpha, 1}, {"blurX", FType::Blur, 4}, {"blurY", FType::Blur, 4},
                {"strength", FType::Strength, 1}, {"quality", FType::Quality, 1}, {"inner", FType::Bool, 0},
                {"knockout", FType::Bool, 0}, {"hideObject", FType::Bool, 0}}},
        {"GlowFilter", FKind::Glow,
            {{"color", FType::Color, 0xFF0000}, {"alpha", FType::Alpha, 1}, {"blurX", FType::Blur, 6},
                {"blurY", FType::Blur, 6}, {"strength", FType::Strength, 2}, {"quality", FType::Quality, 1},
                {"inner", FType::Bool, 0}, {"knockout", FType::Bool, 0}}},
        {"BevelFilter", FKind::Bevel,
            {{"distance", FType::Number, 4}, {"angle", FType::Angle, 45}, {"highlightColor", FType::Color, 0xFFFFFF},
                {"highlightAlpha", FType::Alpha, 1}, {"shadowColor", FType::Color, 0}, {"shadowAlpha", FType::Alpha, 1},
                {"blurX", FType::Blur, 4}, {"blurY", FType::Blur, 4}, {"strength", FType::Strength, 1},
                {"quality", FType::Quality, 1}, {"type", FType::Placement, 0, "inner"}, {"knockout", FType::Bool, 0}}},
        {"GradientGlowFilter", FKind::GradientGlow,
            {{"distance", FType::Number, 4}, {"angle", FType::Angle, 45}, {"colors", FType::Stops},
                {"alphas", FType::Stops}, {"ratios", FType::Stops}, {"blurX", FType::Blur, 4},
                {"blurY", FType::Blur, 4}, {"strength", FType::Strength, 1}, {"quality", FType::Quality, 1},
                {"type", FType::Placement, 0, "inner"}, {"knockout", FType::Bool, 0}}},
        {"GradientBevelFilter", FKind::GradientBevel,
            {{"distance", FType::Number, 4}, {"angle", FType::Angle, 45}, {"colors", FType::Stops},
                {"alphas", FType::Stops}, {"ratios", FType::Stops}, {"blurX", FType::Blur, 4},
                {"blurY", FType::Blur, 4}, {"strength", FType::Strength, 1}, {"quality", FType::Quality, 1},
                {"type", FType::Placement, 0, "inner"}, {"knockout", FType::Bool, 0}}},
        {"ColorMatrixFilter", FKind::ColorMatrix, {{"matrix", FType::Matrix20}}},
        {"ConvolutionFilter", FKind::Convolution,
            {{"matrixX", FType::Dim, 0}, {"matrixY", FType::Dim, 0}, {"matrix", FType::List},
                {"divisor", FType::Number, 1}, {"bias", FType::Number, 0}, {"preserveAlpha", FType::Bool, 1},
                {"clamp", FType::Bool, 1}, {"color", FType::Color, 0}, {"alpha", FType::Alpha, 0}}},
        {"DisplacementMapFilter", FKind::DisplacementMap,
            {{"mapBitmap", FType::MapBitmap}, {"mapPoint", FType::MapPoint}, {"componentX", FType::Int, 0},
                {"componentY", FType::Int, 0}, {"scaleX", FType::Scale, 0}, {"scaleY", FType::Scale, 0},
                {"mode", FType::Mode, 0, "wrap"}, {"color", FType::Color, 0}, {"alpha", FType::Alpha, 0}}},
    };
    return defs;
}

const ClassDef& classOf(FKind k)
{
    return classes()[static_cast<std::size_t>(k)];
}

// Which half carries the setting depends on the field's FType. Points use the list as x then y,
// and gradient stops use it too; the other types use value.
struct Slot {
    Value value;
    std::vector<double> list; // List and Matrix20
};

// The native side of a scripted filter, hung on the script object as its host. It holds plain
// settings and copies as a whole, which is what clone, the setters and the clip's own record rely
// on.
struct FilterData : HostData {
    FKind kind = FKind::Blur;
    // Index i here belongs to fields[i] of classOf(kind), so kind must not change once the
    // settings are built.
    std::vector<Slot> settings; // one per field of its class
    // Gradients: how many stops the colours made. The alphas and ratios
    // given beyond them are kept for when more colours come.
    std::size_t stops = 0;

    // Gives each field its default, so settings has the same length as the class's fields and
    // accessors can index it directly.
    explicit FilterData(FKind k) : kind(k)
    {
        for (const Field& f : classOf(k).fields) {
            Slot s;
            switch (f.type) {
            case FType::Bool: s.value = Value(f.number != 0); break;
            case FType::Placement:
            case FType::Mode: s.value = Value(f.text); break;
            case FType::MapBitmap: break;
            // Two places from the start, because filterField() reads list[0] and list[1] without
            // looking at the length.
            case FType::MapPoint: s.list.assign(2, 0.0); break;
            case FType::List: break;
            // The places are all present but stops is still 0, so a new gradient reads back as
            // empty lists.
            case FType::Stops: s.list.assign(kMaxGradientStops, 0.0); break;
            case FType::Matrix20:
                s.list.assign(20, 0.0);
                // Steps of 6 hit 0, 6, 12 and 18, the diagonal of four rows of five: each channel
                // keeps itself and takes nothing from the others.
                for (std::size_t i = 0; i < 20; i += 6)
                    s.list[i] = 1; // the identity
                break;
            // the default angle is held as nine decimals of radians
            case FType::Angle: s.value = Value(0.785398163 * 180 / std::numbers::pi); break;
            default: s.value = Value(f.number); break;
            }
            settings.push_back(std::move(s));
        }
    }
    // Finds a setting by name with a linear search. A name the class lacks yields a shared empty
    // slot, so num() gives 0, flag() false and text() an empty string. toRenderer() leans on this
    // to read common settings from classes that have only some of them.
    const Slot& at(const char* name) const
    {
        const auto& fields = classOf(kind).fields;
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (std::string_view(fields[i].name) == name)
                return settings[i];
        static const Slot none;
        return none;
    }
    double num(const char* name) const
    {
        // The type is checked first, so a slot holding something other than a number counts as 0.
        const Value& v = at(name).value;
        return v.isNumber() ? v.n : 0;
    }
    bool flag(const char* name) const
    {
        const Value& v = at(name).value;
        return v.kind == Value::Kind::Bool && v.b;
    }
    std::string text(const char* name) const
    {
        const Value& v = at(name).value;
        return v.isString() ? v.str() : std::string();
    }
    // Fields the class lacks are passed over.
    Slot& slot(const char* name)
    {
        const auto& fields = classOf(kind).fields;
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (std::string_view(fields[i].name) == name)
                return settings[i];
        // Somewhere for writes to a missing field to land. It is reset on each such lookup, so an
        // earlier write can't show up in a later one; the reference is good just until the next
        // missing name on the same thread.
        thread_local Slot scratch;
        scratch = Slot();
        return scratch;
    }
    // Stores the number as it is, without the conversion and clamping assign() does. Callers must
    // pass a value already in the form scripts should read.
    void setNum(const char* name, double d) { slot(name).value = Value(d); }
    void setFlag(const char* name, bool b) { slot(name).value = Value(b); }
};

// NaN is handled apart because std::clamp compares with it and would hand it straight back; here
// it becomes the lower bound, as with an alpha of NaN, which turns into 0.
double clampNum(double d, double lo, double hi)
{
    return std::isnan(d) ? lo : std::clamp(d, lo, hi);
}

// A whole-number setting: converted as a 32-bit integer first, so infinities
// and values past 2^32 wrap before they are held to the range.
double clampInt(double d, int lo, int hi)
{
    // For a range of 0 to 15, 20 gives 15, while 4294967301 (2^32 + 5) wraps to 5 and is kept as
    // 5.
    return static_cast<double>(std::clamp(toInt32(d), lo, hi));
}

// Matrices, divisors and biases are kept in single precision.
double single(double d)
{
    // The loss shows when read back: 0.1 becomes about 0.1000000015.
    return static_cast<double>(static_cast<float>(d));
}

// Strengths and scales hold no denormal numbers.
double flushTiny(double d)
{
    return std::fpclassify(d) == FP_SUBNORMAL ? 0.0 : d;
}

// A renderer value for a setting a script may have left NaN.
double finiteOr(double d, double fallback)
{
    // Replaces NaN alone; an infinity would pass through. That is enough for blurs, which are
    // clamped to 0..255 unless they are NaN.
    return std::isnan(d) ? fallback : d;
}

// How many items an array-like value holds: its length, as a count.
std::size_t lengthOf(ScriptEngine& e, const Value& v, std::size_t cap)
{
    // NaN fails the comparison, so a missing or unreadable length counts as 0, as do negative
    // ones. The cap is applied before the cast, since casting a huge or infinite double to an
    // integer is undefined. A length of 2.7 gives 2.
    const double n = e.toNumber(e.getMember(v, "length"));
    return n > 0 ? static_cast<std::size_t>(std::min(n, static_cast<double>(cap))) : 0;
}

// The first `count` items of an array-like value as numbers (NaN where
// there is none). Read before anything is stored: a getter may run scripts.
std::vector<double> numbersOf(ScriptEngine& e, const Value& v, std::size_t count)
{
    // Reads exactly count items whatever the real length is, so the result always has that size
    // and callers can index it freely.
    std::vector<double> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(e.toNumber(e.getMember(v, std::to_string(i))));
    return out;
}

// An alpha as the player keeps it, in 255ths: a single colour's drops the
// fraction, a gradient stop's is rounded.
double alphaOf(double a, bool rounded)
{
    // An alpha of 0.5 is 127.5 units: floored it is kept as 127/255, about 0.498, and rounded as
    // 128/255, about 0.502. NaN gives 0.
    const double units = clampNum(a, 0, 1) * 255;
    return (rounded ? std::round(units) : std::floor(units)) / 255;
}

// A convolution matrix holds at least its sides' cells.
void fitMatrix(FilterData& d)
{
    // Works from the sides as now stored, so it must run after they change. It grows the list but
    // never cuts it: 3 by 3 with four numbers given gets five zeros added, and going back to 2 by
    // 2 leaves all nine for scripts to read. toRenderer() takes just the cells the sides call for.
    const auto cells = static_cast<std::size_t>(d.num("matrixX") * d.num("matrixY"));
    auto& m = d.slot("matrix").list;
    if (m.size() < cells)
        m.resize(cells, 0.0);
}

// Converts one script value and stores it as setting number index; constructors and setters both
// come through here, so they normalise alike. Conversions can call back into scripts through
// getters and valueOf, so d should be data that scripts can't reach meanwhile. constructFilter()
// passes data not yet attached, setFilterField() a copy.
void assign(ScriptEngine& e, FilterData& d, std::size_t index, const Value& v)
{
    const Field& f = classOf(d.kind).fields[index];
    Slot& s = d.settings[index];
    switch (f.type) {
    case FType::Number: {
        const std::string_view name = f.name;
        const double n = e.toNumber(v);
        // These two are singled out by name; distance, the other Number setting, keeps full double
        // precision.
        s.value = Value(name == "divisor" || name == "bias" ? single(n) : n);
        break;
    }
    // Kept in radians: what reads back has been there and back.
    case FType::Angle:
        // fmod keeps the sign, so 405 becomes 45 and -90 stays -90. An infinite angle becomes NaN
        // here, and toRadians() later turns that into 0.
        s.value = Value(std::fmod(e.toNumber(v), 360.0) * std::numbers::pi / 180 * 180 / std::numbers::pi);
        break;
    case FType::Color:
        // Keeps the low 24 bits: -1 becomes 0xFFFFFF, and any higher byte is dropped.
        s.value = Value(static_cast<double>(static_cast<std::uint32_t>(toInt32(e.toNumber(v))) & 0xFFFFFFu));
        break;
    case FType::Alpha: s.value = Value(alphaOf(e.toNumber(v), false)); break;
    // A blur keeps NaN as given, but for the gradient filters.
    case FType::Blur: {
        const double n = e.toNumber(v);
        const bool gradient = d.kind == FKind::GradientGlow || d.kind == FKind::GradientBevel;
        // A kept NaN still reads back as NaN, and toRenderer() draws it as 0. In range, 300 is
        // held at 255.
        s.value = Value(std::isnan(n) && !gradient ? n : clampNum(n, 0, 255));
        break;
    }
    // The clamp comes first and also turns NaN into 0.
    case FType::Strength: s.value = Value(flushTiny(clampNum(e.toNumber(v), 0, 255))); break;
    case FType::Quality: s.value = Value(clampInt(e.toNumber(v), 0, 15)); break;
    case FType::Dim:
        s.value = Value(clampInt(e.toNumber(v), 0, kMaxMatrixSide));
        // The new side may ask for more cells than the matrix has, so the list is topped up with
        // zeros at once.
        fitMatrix(d);
        break;
    case FType::Bool: s.value = Value(e.toBool(v)); break;
    case FType::Placement: {
        const std::string t = e.toString(v);
        // The match is exact, so "Inner" or an empty string means "full", just as "full" itself
        // does.
        s.value = Value(t == "inner" || t == "outer" ? t : std::string("full"));
        break;
    }
    case FType::Mode: {
        const std::string t = e.toString(v);
        // Unknown words, "wrap" included, end as "wrap"; the comparison is case-sensitive.
        s.value = Value(t == "clamp" || t == "ignore" || t == "color" ? t : std::string("wrap"));
        break;
    }
    case FType::Int: s.value = Value(toInt32(e.toNumber(v))); break;
    case FType::Scale:
        s.value = Value(flushTiny(clampNum(e.toNumber(v), -kMaxDisplacementScale, kMaxDisplacementScale)));
        break;
    case FType::MapBitmap:
        // A value with no bitmap behind it is ignored and the earlier map stays.
        if (bitmapPixels(v))
            s.value = v;
        break;
    case FType::MapPoint: {
        // a point of whole pixels; anything without both coordinates is the origin
        const bool point = v.isObject() && !e.getMember(v, "x").isUndefined() && !e.getMember(v, "y").isUndefined();
        s.list = {point ? static_cast<double>(toInt32(e.toNumber(e.getMember(v, "x")))) : 0.0,
            point ? static_cast<double>(toInt32(e.toNumber(e.getMember(v, "y")))) : 0.0};
        break;
    }
    case FType::List:
        // Null and undefined leave the earlier matrix. Other values replace it whole, and
        // fitMatrix() then pads a short one up to matrixX * matrixY cells.
        if (!v.isNullish()) {
            s.list = numbersOf(e, v, lengthOf(e, v, kMaxList));
            fitMatrix(d);
        }
        break;
    case FType::Matrix20:
        if (!v.isNullish()) {
            // Twenty items are read regardless of length, so a shorter array leaves NaN in the
            // remaining places instead of the old numbers.
            s.list = numbersOf(e, v, 20);
            for (double& x : s.list)
                x = single(x);
        }
        break;
    case FType::Stops: {
        const std::string_view name = f.name;
        // Alphas and ratios come only from objects; anything else leaves them.
        if (v.isNullish() || (name != "colors" && !v.isObject()))
            break;
        // The length is capped at the storage, so the seventeenth stop and later ones are dropped.
        const std::size_t given = lengthOf(e, v, kMaxGradientStops);
        // Colours make the stops; ratios can only take some away; alphas
        // fill what they leave out with opaque.
        const std::size_t count = name == "colors" ? given : name == "ratios" ? std::min(d.stops, given) : d.stops;
        // With three colours set, an alphas array of one item gives that alpha and two opaque
        // ones, while a ratios array of two items reduces the gradient to two stops.
        const std::vector<double> items = numbersOf(e, v, count);
        for (std::size_t i = 0; i < count; ++i) {
            const double x = items[i];
            if (name == "colors")
                s.list[i] = static_cast<double>(static_cast<std::uint32_t>(toInt32(x)) & 0xFFFFFFu);
            else if (name == "alphas")
                s.list[i] = i < given && !std::isnan(x) ? alphaOf(x, true) : 1;
            else
                s.list[i] = clampInt(x, 0, 255);
        }
        // Setting alphas leaves the count as it was. With no colours yet it is 0, so alphas or
        // ratios set before them store nothing.
        d.stops = count;
        break;
    }
    }
}

// Tells whether an object is a filter by the host data it carries, not by its prototype. A null
// object, one without a host or one with another kind of host gives nullptr.
const FilterData* filterOf(const ObjectPtr& o)
{
    return o ? dynamic_cast<const FilterData*>(o->host.get()) : nullptr;
}

// Packs 0xRRGGBB and an alpha of 0 to 1 into bytes. Stored alphas are whole 255ths, so rounding
// brings back the exact byte even if the division was slightly off; cutting the fraction could
// lose one.
Rgba rgba(double color, double alpha)
{
    const auto c = static_cast<std::uint32_t>(color);
    return Rgba{static_cast<std::uint8_t>((c >> 16) & 0xff), static_cast<std::uint8_t>((c >> 8) & 0xff),
        static_cast<std::uint8_t>(c & 0xff), static_cast<std::uint8_t>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255))};
}

// The reverse for the colour part alone; alpha is a setting of its own and is read separately.
double colorOf(Rgba c)
{
    return static_cast<double>((static_cast<std::uint32_t>(c.r) << 16) | (static_cast<std::uint32_t>(c.g) << 8) | c.b);
}

// The player keeps a filter's angle in radians to nine decimals.
double toRadians(double degrees)
{
    // 45 degrees gives 0.785398163, the same figure the default angle is built from. NaN and
    // infinities give 0.
    return std::isfinite(degrees) ? std::round(degrees * std::numbers::pi / 180 * 1e9) / 1e9 : 0;
}

// Not rounded, so an angle that went through toRadians() comes back close to, but not exactly,
// what was set: 45 returns as slightly less.
double toDegrees(double radians)
{
    return radians * 180 / std::numbers::pi;
}

// Builds the renderer's value from a filter's settings. It trusts the ranges assign() keeps and
// adds just the repairs for NaN and infinities that scripts may read but drawing can't use. The
// empty result arises for a displacement filter without a map.
std::optional<Filter> toRenderer(const FilterData& d)
{
    Filter f;
    // Shared by the shadow, glow, bevel and gradient kinds. A GlowFilter has neither angle nor
    // distance, and the lookup gives 0 for both.
    auto common = [&] {
        f.blurX = finiteOr(d.num("blurX"), 0);
        f.blurY = finiteOr(d.num("blurY"), 0);
        f.strength = d.num("strength");
        f.passes = static_cast<int>(d.num("quality"));
        f.knockout = d.flag("knockout");
        f.angle = toRadians(d.num("angle"));
        f.distance = std::isfinite(d.num("distance")) ? d.num("distance") : 0;
    };
    // Three names become two flags: "inner" sets inner, "full" sets onTop, and "outer" sets
    // neither. The helper of the same name in fromRenderer() undoes this and must stay in step.
    auto placement = [&] {
        const std::string t = d.text("type");
        f.inner = t == "inner";
        f.onTop = t == "full";
    };
    switch (d.kind) {
    case FKind::Blur:
        f.kind = Filter::Kind::Blur;
        f.blurX = finiteOr(d.num("blurX"), 0);
        f.blurY = finiteOr(d.num("blurY"), 0);
        f.passes = static_cast<int>(d.num("quality"));
        break;
    case FKind::DropShadow:
    case FKind::Glow:
        f.kind = d.kind == FKind::Glow ? Filter::Kind::Glow : Filter::Kind::DropShadow;
        common();
        f.color = rgba(d.num("color"), d.num("alpha"));
        f.inner = d.flag("inner");
        // GlowFilter has no hideObject, so this reads false and the glow's source is composited as
        // usual.
        f.compositeSource = !d.flag("hideObject");
        break;
    case FKind::Bevel:
        f.kind = Filter::Kind::Bevel;
        common();
        // A bevel's shadow travels in the renderer's color, its highlight in a field of its own;
        // fromRenderer() reads them back the same way.
        f.color = rgba(d.num("shadowColor"), d.num("shadowAlpha"));
        f.highlight = rgba(d.num("highlightColor"), d.num("highlightAlpha"));
        placement();
        break;
    case FKind::GradientGlow:
    case FKind::GradientBevel: {
        f.kind = d.kind == FKind::GradientGlow ? Filter::Kind::GradientGlow : Filter::Kind::GradientBevel;
        common();
        placement();
        const auto& colors = d.at("colors").list;
        const auto& alphas = d.at("alphas").list;
        const auto& ratios = d.at("ratios").list;
        // Taking the shortest keeps the loop within all three lists. Places beyond stops may hold
        // older values and are not drawn.
        const std::size_t n = std::min({d.stops, colors.size(), alphas.size(), ratios.size()});
        // Ratios run from 0 to 255 and positions from 0 to 1, so a ratio of 128 becomes about
        // 0.502.
        for (std::size_t i = 0; i < n; ++i)
            f.gradient.push_back(GradientStop{clampNum(ratios[i], 0, 255) / 255.0,
                rgba(static_cast<double>(static_cast<std::uint32_t>(toInt32(colors[i])) & 0xFFFFFFu), alphas[i])});
        break;
    }
    case FKind::ColorMatrix:
        f.kind = Filter::Kind::ColorMatrix;
        for (double v : d.at("matrix").list)
            f.matrix.push_back(static_cast<float>(v));
        break;
    case FKind::Convolution: {
        f.kind = Filter::Kind::Convolution;
        f.matrixX = static_cast<int>(d.num("matrixX"));
        f.matrixY = static_cast<int>(d.num("matrixY"));
        const auto& m = d.at("matrix").list;
        // The product of the sides decides the size, not the list, which may be longer after a
        // side was reduced. Missing cells are sent as 0.
        const std::size_t n = static_cast<std::size_t>(f.matrixX) * static_cast<std::size_t>(f.matrixY);
        for (std::size_t i = 0; i < n; ++i)
            f.matrix.push_back(i < m.size() ? static_cast<float>(m[i]) : 0.0f);
        // Just NaN and infinities are replaced here; a zero divisor is passed on as it was set.
        f.divisor = std::isfinite(d.num("divisor")) ? d.num("divisor") : 1;
        f.bias = std::isfinite(d.num("bias")) ? d.num("bias") : 0;
        f.preserveAlpha = d.flag("preserveAlpha");
        f.clamp = d.flag("clamp");
        f.color = rgba(d.num("color"), d.num("alpha"));
        break;
    }
    case FKind::DisplacementMap: {
        f.kind = Filter::Kind::DisplacementMap;
        f.map = bitmapPixels(d.at("mapBitmap").value);
        // Both callers of this function handle the empty result: setClipFilters() skips the
        // filter, and rendererFilter() returns it as it is.
        if (!f.map)
            return std::nullopt; // moves nothing
        const auto& at = d.at("mapPoint").list;
        f.mapX = at.size() > 0 ? static_cast<int>(at[0]) : 0;
        f.mapY = at.size() > 1 ? static_cast<int>(at[1]) : 0;
        f.componentX = static_cast<int>(d.num("componentX"));
        f.componentY = static_cast<int>(d.num("componentY"));
        f.scaleX = d.num("scaleX");
        f.scaleY = d.num("scaleY");
        const std::string mode = d.text("mode");
        f.edge = mode == "clamp"    ? Filter::Edge::Clamp
                 : mode == "ignore" ? Filter::Edge::Ignore
                 : mode == "color"  ? Filter::Edge::Color
                                    : Filter::Edge::Wrap;
        f.color = rgba(d.num("color"), d.num("alpha"));
        break;
    }
    }
    return f;
}

// Turns a renderer value back into settings for scripts, for clips whose filters are not the ones
// a script last gave them. It writes settings directly, without assign(), so limits that matter
// are applied here. Colours and alphas come back at byte precision.
FilterData fromRenderer(const Filter& f)
{
    auto common = [&f](FilterData& d) {
        d.setNum("blurX", f.blurX);
        d.setNum("blurY", f.blurY);
        d.setNum("strength", f.strength);
        // Held to the range scripts can set, so a renderer value with more passes reads as 15.
        d.setNum("quality", std::clamp(f.passes, 0, 15));
        d.setFlag("knockout", f.knockout);
        d.setNum("angle", toDegrees(f.angle));
        d.setNum("distance", f.distance);
    };
    auto placement = [&f](FilterData& d) {
        // inner is looked at first, so a filter with both flags set reads as "inner".
        d.slot("type").value = Value(f.inner ? "inner" : f.onTop ? "full" : "outer");
    };
    switch (f.kind) {
    case Filter::Kind::Blur: {
        FilterData d(FKind::Blur);
        d.setNum("blurX", f.blurX);
        d.setNum("blurY", f.blurY);
        d.setNum("quality", std::clamp(f.passes, 0, 15));
        return d;
    }
    case Filter::Kind::DropShadow:
    case Filter::Kind::Glow: {
        FilterData d(f.kind == Filter::Kind::Glow ? FKind::Glow : FKind::DropShadow);
        common(d);
        d.setNum("color", colorOf(f.color));
        d.setNum("alpha", f.color.a / 255.0);
        d.setFlag("inner", f.inner);
        if (f.kind == Filter::Kind::DropShadow)
            d.setFlag("hideObject", !f.compositeSource);
        return d;
    }
    case Filter::Kind::Bevel: {
        FilterData d(FKind::Bevel);
        common(d);
        placement(d);
        d.setNum("shadowColor", colorOf(f.color));
        d.setNum("shadowAlpha", f.color.a / 255.0);
        d.setNum("highlightColor", colorOf(f.highlight));
        d.setNum("highlightAlpha", f.highlight.a / 255.0);
        return d;
    }
    case Filter::Kind::GradientGlow:
    case Filter::Kind::GradientBevel: {
        FilterData d(f.kind == Filter::Kind::GradientGlow ? FKind::GradientGlow : FKind::GradientBevel);
        common(d);
        placement(d);
        // The setting lists have exactly kMaxGradientStops places, so the loop below would write
        // past their end without this limit.
        d.stops = std::min(f.gradient.size(), kMaxGradientStops);
        for (std::size_t i = 0; i < d.stops; ++i) {
            const GradientStop& s = f.gradient[i];
            d.slot("colors").list[i] = colorOf(s.color);
            d.slot("alphas").list[i] = s.color.a / 255.0;
            // Rounding undoes the division by 255 in toRenderer(), so 128 comes back as 128 even
            // if the stored position is slightly off.
            d.slot("ratios").list[i] = std::round(s.position * 255);
        }
        return d;
    }
    case Filter::Kind::ColorMatrix: {
        FilterData d(FKind::ColorMatrix);
        auto& m = d.slot("matrix").list;
        // The setting keeps its twenty numbers whatever the renderer has: missing ones read as 0
        // and extra ones are ignored.
        for (std::size_t i = 0; i < 20; ++i)
            m[i] = i < f.matrix.size() ? f.matrix[i] : 0.0;
        return d;
    }
    case Filter::Kind::Convolution: {
        FilterData d(FKind::Convolution);
        // The sides are limited but the matrix below is copied whole, so the list can be longer or
        // shorter than their product; toRenderer() copes with both.
        d.setNum("matrixX", std::clamp(f.matrixX, 0, kMaxMatrixSide));
        d.setNum("matrixY", std::clamp(f.matrixY, 0, kMaxMatrixSide));
        d.slot("matrix").list.assign(f.matrix.begin(), f.matrix.end());
        d.setNum("divisor", f.divisor);
        d.setNum("bias", f.bias);
        d.setFlag("preserveAlpha", f.preserveAlpha);
        d.setFlag("clamp", f.clamp);
        d.setNum("color", colorOf(f.color));
        d.setNum("alpha", f.color.a / 255.0);
        return d;
    }
    case Filter::Kind::DisplacementMap: {
        // only scripts make these, and they read back what they gave; the
        // map's object is not known here
        FilterData d(FKind::DisplacementMap);
        d.slot("mapPoint").list = {static_cast<double>(f.mapX), static_cast<double>(f.mapY)};
        d.setNum("componentX", f.componentX);
        d.setNum("componentY", f.componentY);
        d.setNum("scaleX", f.scaleX);
        d.setNum("scaleY", f.scaleY);
        d.slot("mode").value = Value(f.edge == Filter::Edge::Clamp    ? "clamp"
                                     : f.edge == Filter::Edge::Ignore ? "ignore"
                                     : f.edge == Filter::Edge::Color  ? "color"
                                                                      : "wrap");
        d.setNum("color", colorOf(f.color));
        d.setNum("alpha", f.color.a / 255.0);
        return d;
    }
    }
    // Reached just when kind holds none of the listed values; the result is a default blur.
    return FilterData(FKind::Blur);
}

// Compares field by field and exactly, with no tolerance. clipFilters() uses it to decide whether
// its record still describes the clip, so a field added to Filter has to be added here, or a
// change in it would go unnoticed and scripts would read old settings. A NaN in a colour matrix
// never matches, and such a clip is read through fromRenderer().
bool sameFilter(const Filter& a, const Filter& b)
{
    // The lengths must match before the loop indexes both gradients together.
    if (a.gradient.size() != b.gradient.size())
        return false;
    for (std::size_t i = 0; i < a.gradient.size(); ++i)
        if (a.gradient[i].position != b.gradient[i].position || a.gradient[i].color != b.gradient[i].color)
            return false;
    return a.kind == b.kind && a.color == b.color && a.highlight == b.highlight && a.blurX == b.blurX
           && a.blurY == b.blurY && a.angle == b.angle && a.distance == b.distance && a.strength == b.strength
           && a.inner == b.inner && a.knockout == b.knockout && a.compositeSource == b.compositeSource
           && a.onTop == b.onTop && a.passes == b.passes && a.matrixX == b.matrixX && a.matrixY == b.matrixY
           && a.divisor == b.divisor && a.bias == b.bias && a.clamp == b.clamp && a.preserveAlpha == b.preserveAlpha
           && a.matrix == b.matrix && a.map == b.map && a.mapX == b.mapX && a.mapY == b.mapY
           && a.componentX == b.componentX && a.componentY == b.componentY && a.scaleX == b.scaleX
           && a.scaleY == b.scaleY && a.edge == b.edge;
}

// What a script last gave a clip's `filters`: read back as it was given while
// the clip still shows those filters (the renderer's form rounds colours).
struct ClipFilters : HostData {
    // The renderer's values as handed to the clip, kept to be compared with what it holds later.
    std::vector<Filter> shown;
    // Runs parallel to shown: given[i] holds the settings that shown[i] was made from.
    std::vector<FilterData> given;
};

// A filter of the class its kind names, as that class was installed.
ObjectPtr makeFilter(ScriptEngine& e, const FilterData& d)
{
    // Uses the prototype recorded at installation, so the result has its class even if a script
    // has since replaced the constructor in the package. The record is weak, hence the lock().
    ObjectPtr o = e.newObject(e.displayClasses.filterProtos[static_cast<std::size_t>(d.kind)].lock());
    // The new object gets its own copy of the settings, so changing it doesn't touch the source.
    o->host = std::make_shared<FilterData>(d);
    return o;
}

// The native constructor behind each filter class, with one instance per kind.
template <FKind K> Value constructFilter(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    // Called as a plain function rather than with new, it does nothing and leaves the object
    // alone.
    if (!t || !en.constructing(t))
        return Value();
    auto d = std::make_shared<FilterData>(K);
    // Arguments are taken in field order, and those beyond the last field are ignored. new
    // BlurFilter(8) sets blurX to 8 and leaves blurY at 4 and quality at 1.
    const auto& fields = classOf(K).fields;
    // An argument given as undefined is converted like any other value;
    // only those left off keep their defaults.
    for (std::size_t i = 0; i < a.size() && i < fields.size(); ++i)
        assign(en, *d, i, a[i]);
    // Attached after all conversions, so a script run by one of them can't find a half-filled
    // filter on the object.
    t->host = std::move(d);
    return Value(t);
}

template <FKind K, std::size_t I> Value filterField(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    const FilterData* d = filterOf(t);
    if (!d || d->kind != K)
        return Value();
    const FType type = classOf(K).fields[I].type;
    const auto& list = d->settings[I].list;
    // The class is looked up by its path at each read, so the result is built by whatever
    // flash.geom.Point is at that moment.
    if (type == FType::MapPoint) // a new point each time
        return en.construct(en.getMember(en.getMember(en.getMember(Value(en.global), "flash"), "geom"), "Point"),
            {Value(list[0]), Value(list[1])});
    // Single values are handed out as stored; what remains below are the types that read as
    // arrays.
    if (type != FType::List && type != FType::Matrix20 && type != FType::Stops)
        return d->settings[I].value;
    // a copy: changing it changes nothing until it is set back
    const std::size_t n = type == FType::Stops ? d->stops : list.size();
    std::vector<Value> items;
    // A gradient list has sixteen places whatever the gradient's size, so just the first stops are
    // copied out.
    for (std::size_t k = 0; k < n; ++k)
        items.emplace_back(list[k]);
    return Value(en.newArray(std::move(items)));
}

template <FKind K, std::size_t I> Value setFilterField(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    // Converted into data of its own and stored after: the
    // conversion runs scripts, the filter's data stays held.
    const std::shared_ptr<HostData> held = t ? t->host : nullptr;
    // held shares ownership, so d stays valid even if a script run during the conversion gives the
    // object another host.
    auto* d = dynamic_cast<FilterData*>(held.get());
    // As in the getter, a different kind or no filter at all makes the call do nothing, and so
    // does a call without a value.
    if (d && d->kind == K && !a.empty()) {
        FilterData changed = *d;
        assign(en, changed, I, a[0]);
        *d = std::move(changed);
    }
    return Value();
}

Value filterClone(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    // One function serves all classes: makeFilter() picks the prototype from the data's kind. On
    // an object without filter data, such as a bare BitmapFilter, it gives back an empty value.
    const FilterData* d = filterOf(t);
    return d ? Value(makeFilter(en, *d)) : Value();
}

// The `filters` property: reading gives new copies, writing puts the
// renderer's form of every filter in the array on the object.
Value clipFilters(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    DisplayObject* c = en.clipOf(t);
    if (!c)
        return Value();
    // The record made by setClipFilters() lies on the script object itself; with another kind of
    // host, or none, the cast gives null and the clip's own filters are used.
    const auto* kept = dynamic_cast<const ClipFilters*>(t->host.get());
    // The size test must come first, because std::equal with three iterators trusts the second
    // range to be long enough. If anything else has altered the clip's filters since, the
    // comparison fails and the record is passed over.
    const bool same = kept && kept->shown.size() == c->filters().size()
                      && std::equal(kept->shown.begin(), kept->shown.end(), c->filters().begin(), sameFilter);
    std::vector<Value> items;
    if (same)
        for (const FilterData& d : kept->given)
            items.emplace_back(makeFilter(en, d));
    else
        for (const Filter& f : c->filters())
            items.emplace_back(makeFilter(en, fromRenderer(f)));
    return Value(en.newArray(std::move(items)));
}

Value setClipFilters(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    // Objects that don't stand for something on display have no filters to set.
    DisplayObject* c = en.clipOf(t);
    if (!c || a.empty())
        return Value();
    // Any object is read as a list by its length; anything else takes
    // every filter off.
    std::vector<Value> given;
    // True arrays give their values directly; other objects are read by number up to the cap. All
    // members are fetched before any filter is converted, so getters have finished by then.
    if (a[0].isObject() && a[0].o->type == Object::Type::Array)
        given = en.arrayValues(a[0].o);
    else if (a[0].isObject())
        for (std::size_t i = 0, n = lengthOf(en, a[0], kMaxFilters); i < n; ++i)
            given.push_back(en.getMember(a[0], std::to_string(i)));
    auto kept = std::make_shared<ClipFilters>();
    for (const Value& v : given) {
        // Counts the filters accepted so far, so entries that are left out don't use up places.
        if (kept->shown.size() >= kMaxFilters)
            break;
        const FilterData* d = v.isObject() ? filterOf(v.o) : nullptr;
        if (!d)
            continue; // not a filter: left out
        // A displacement filter without a map goes into neither list, which keeps shown and given
        // matched index by index.
        if (auto f = toRenderer(*d)) {
            // A copy, so later changes to the script's filter object don't reach the clip until it
            // is assigned again.
            kept->given.push_back(*d);
            // The clip keeps the angle as the renderer has it, in 65536ths of
            // a radian, and the strength in 256ths, both cut toward zero.
            FilterData& held = kept->given.back();
            // Classes with an angle have it as their second field. The size is tested first
            // because ColorMatrixFilter has a single field. An angle of 45 is 0.785398163 radians,
            // or 51471.85 parts; cut to 51471, it reads back as about 44.9993.
            if (classOf(d->kind).fields.size() > 1 && std::string_view(classOf(d->kind).fields[1].name) == "angle")
                held.setNum("angle", toDegrees(std::trunc(f->angle * 65536) / 65536));
            // Classes without a strength give an empty slot, which fails the test. With one, 1.3
            // is 332.8 parts, cut to 332, and reads back as 1.296875.
            if (held.at("strength").value.isNumber())
                held.setNum("strength", std::trunc(held.num("strength") * 256) / 256);
            // Moved from last, since the angle above is still read from f. Only the settings read
            // back are cut; the value for the clip keeps its own figures.
            kept->shown.push_back(std::move(*f));
        }
    }
    // Passed without giving up the list, because the record needs it for later comparisons. An
    // empty list clears the clip's filters.
    c->setFilters(kept->shown);
    t->host = std::move(kept);
    return Value();
}

// A setting of a filter, read and written on its own object.
template <FKind K, std::size_t I> constexpr ClassMember field(const char* name)
{
    return classAccessor(name, filterField<K, I>, setFilterField<K, I>, 5, 0);
}

// For the base prototype; each class below also carries its own clone, which scripts find first.
const ClassMember kBitmapFilterMembers[] = {
    classMethod("clone", filterClone),
};

// Each class's settings in the order the player lists them (a for..in loop
// sees the reverse).
const ClassMember kBlurFilterMembers[] = {
    field<FKind::Blur, 0>("blurX"),
    field<FKind::Blur, 1>("blurY"),
    field<FKind::Blur, 2>("quality"),
    classMethod("clone", filterClone, 5, 0),
};

// The indices jump because they follow the constructor's order while the list follows the
// player's: quality is argument 7 but stands fifth.
const ClassMember kDropShadowFilterMembers[] = {
    field<FKind::DropShadow, 0>("distance"),
    field<FKind::DropShadow, 1>("angle"),
    field<FKind::DropShadow, 2>("color"),
    field<FKind::DropShadow, 3>("alpha"),
    field<FKind::DropShadow, 7>("quality"),
    field<FKind::DropShadow, 8>("inner"),
    field<FKind::DropShadow, 9>("knockout"),
    field<FKind::DropShadow, 4>("blurX"),
    field<FKind::DropShadow, 5>("blurY"),
    field<FKind::DropShadow, 6>("strength"),
    field<FKind::DropShadow, 10>("hideObject"),
    classMethod("clone", filterClone, 5, 0),
};

const ClassMember kGlowFilterMembers[] = {
    field<FKind::Glow, 0>("color"),
    field<FKind::Glow, 1>("alpha"),
    field<FKind::Glow, 5>("quality"),
    field<FKind::Glow, 6>("inner"),
    field<FKind::Glow, 7>("knockout"),
    field<FKind::Glow, 2>("blurX"),
    field<FKind::Glow, 3>("blurY"),
    field<FKind::Glow, 4>("strength"),
    classMethod("clone", filterClone, 5, 0),
};

// Index 10 is the placement name and 11 the knockout, the reverse of how they are listed.
const ClassMember kBevelFilterMembers[] = {
    field<FKind::Bevel, 0>("distance"),
    field<FKind::Bevel, 1>("angle"),
    field<FKind::Bevel, 2>("highlightColor"),
    field<FKind::Bevel, 3>("highlightAlpha"),
    field<FKind::Bevel, 4>("shadowColor"),
    field<FKind::Bevel, 5>("shadowAlpha"),
    field<FKind::Bevel, 9>("quality"),
    field<FKind::Bevel, 8>("strength"),
    field<FKind::Bevel, 11>("knockout"),
    field<FKind::Bevel, 6>("blurX"),
    field<FKind::Bevel, 7>("blurY"),
    field<FKind::Bevel, 10>("type"),
    classMethod("clone", filterClone, 5, 0),
};

// Same layout as the gradient bevel's list, but the templates are tied to their kind, so the two
// can't share one.
const ClassMember kGradientGlowFilterMembers[] = {
    field<FKind::GradientGlow, 0>("distance"),
    field<FKind::GradientGlow, 1>("angle"),
    field<FKind::GradientGlow, 2>("colors"),
    field<FKind::GradientGlow, 3>("alphas"),
    field<FKind::GradientGlow, 4>("ratios"),
    field<FKind::GradientGlow, 5>("blurX"),
    field<FKind::GradientGlow, 6>("blurY"),
    field<FKind::GradientGlow, 8>("quality"),
    field<FKind::GradientGlow, 7>("strength"),
    field<FKind::GradientGlow, 10>("knockout"),
    field<FKind::GradientGlow, 9>("type"),
    classMethod("clone", filterClone, 5, 0),
};

const ClassMember kGradientBevelFilterMembers[] = {
    field<FKind::GradientBevel, 0>("distance"),
    field<FKind::GradientBevel, 1>("angle"),
    field<FKind::GradientBevel, 2>("colors"),
    field<FKind::GradientBevel, 3>("alphas"),
    field<FKind::GradientBevel, 4>("ratios"),
    field<FKind::GradientBevel, 5>("blurX"),
    field<FKind::GradientBevel, 6>("blurY"),
    field<FKind::GradientBevel, 8>("quality"),
    field<FKind::GradientBevel, 7>("strength"),
    field<FKind::GradientBevel, 10>("knockout"),
    field<FKind::GradientBevel, 9>("type"),
    classMethod("clone", filterClone, 5, 0),
};

const ClassMember kColorMatrixFilterMembers[] = {
    field<FKind::ColorMatrix, 0>("matrix"),
    classMethod("clone", filterClone, 5, 0),
};

const ClassMember kConvolutionFilterMembers[] = {
    field<FKind::Convolution, 0>("matrixX"),
    field<FKind::Convolution, 1>("matrixY"),
    field<FKind::Convolution, 2>("matrix"),
    field<FKind::Convolution, 3>("divisor"),
    field<FKind::Convolution, 4>("bias"),
    field<FKind::Convolution, 5>("preserveAlpha"),
    field<FKind::Convolution, 6>("clamp"),
    field<FKind::Convolution, 7>("color"),
    field<FKind::Convolution, 8>("alpha"),
    classMethod("clone", filterClone, 5, 0),
};

// The bitmap and point settings go through the same accessors as the rest; the getter tells them
// apart by FType.
const ClassMember kDisplacementMapFilterMembers[] = {
    field<FKind::DisplacementMap, 0>("mapBitmap"),
    field<FKind::DisplacementMap, 1>("mapPoint"),
    field<FKind::DisplacementMap, 2>("componentX"),
    field<FKind::DisplacementMap, 3>("componentY"),
    field<FKind::DisplacementMap, 4>("scaleX"),
    field<FKind::DisplacementMap, 5>("scaleY"),
    field<FKind::DisplacementMap, 6>("mode"),
    field<FKind::DisplacementMap, 7>("color"),
    field<FKind::DisplacementMap, 8>("alpha"),
    classMethod("clone", filterClone, 5, 0),
};

// By kind, as classes() has them.
const std::span<const ClassMember> kFilterMembers[] = {kBlurFilterMembers, kDropShadowFilterMembers, kGlowFilterMembers,
    kBevelFilterMembers, kGradientGlowFilterMembers, kGradientBevelFilterMembers, kColorMatrixFilterMembers,
    kConvolutionFilterMembers, kDisplacementMapFilterMembers};
// Checks the count, not the order; swapped entries would still compile and give classes each
// other's members.
static_assert(std::size(kFilterMembers) == kKinds);

// Indexed by kind during installation, so the order must be that of FKind.
const NativeMethod kFilterConstructors[] = {constructFilter<FKind::Blur>, constructFilter<FKind::DropShadow>,
    constructFilter<FKind::Glow>, constructFilter<FKind::Bevel>, constructFilter<FKind::GradientGlow>,
    constructFilter<FKind::GradientBevel>, constructFilter<FKind::ColorMatrix>, constructFilter<FKind::Convolution>,
    constructFilter<FKind::DisplacementMap>};
static_assert(std::size(kFilterConstructors) == kKinds);

const ClassMember kClipFilterMembers[] = {
    classAccessor("filters", clipFilters, setClipFilters, 8),
};

} // namespace

// Lets other code turn a script value into a renderer filter without knowing FilterData. Values
// that are not filters and displacement filters without a map both give an empty result.
std::optional<Filter> rendererFilter(const Value& v)
{
    const FilterData* d = v.isObject() ? filterOf(v.o) : nullptr;
    if (!d)
        return std::nullopt;
    return toRenderer(*d);
}

// Builds flash.filters and puts the classes in it. The engine's object, clip, button and text
// field prototypes must exist beforehand, since they are read here as parents or as targets.
void installFilterClasses(ScriptEngine& e, const ObjectPtr& flashPackage)
{
    ObjectPtr package = e.newObject(e.objectProto);
    flashPackage->setOwn(e.key("filters"), "filters", Value(package));
    // Sized before the loop, which stores each prototype by its kind's index.
    e.displayClasses.filterProtos.assign(kKinds, {});

    // BitmapFilter: the base every filter's prototype inherits.
    ObjectPtr baseProto = e.newObject(e.objectProto);
    // Returns the object without attaching any settings, so a plain BitmapFilter is not taken for
    // a filter when put in a clip's list.
    ObjectPtr base = e.newFunction([](ScriptEngine&, const ObjectPtr& t, Args&) { return Value(t); }, baseProto);
    package->setOwn(e.key("BitmapFilter"), "BitmapFilter", Value(base));
    installMembers(e, baseProto, kBitmapFilterMembers);

    for (const ClassDef& def : classes()) {
        const auto k = static_cast<std::size_t>(def.kind);
        // Inheriting from baseProto is what makes instances of each class count as BitmapFilter
        // objects too.
        ObjectPtr proto = e.newObject(baseProto);
        // Recorded for makeFilter(), which needs the prototype when native code creates filters
        // without running a constructor.
        e.displayClasses.filterProtos[k] = proto;
        ObjectPtr ctor = e.newFunction(kFilterConstructors[k], proto);
        package->setOwn(e.key(def.name), def.name, Value(ctor));
        installMembers(e, proto, kFilterMembers[k]);
    }
    // Clips, buttons and text fields share the same accessor pair, which finds the display object
    // behind whichever one it is called on.
    for (const ObjectPtr& proto : {e.clipProto, e.buttonProto, e.textFieldProto})
        installMembers(e, proto, kClipFilterMembers);
}

} // namespace flash
