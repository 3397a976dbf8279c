// TextFormat and a text field's formats: setTextFormat, getTextFormat,
// setNewTextFormat, getNewTextFormat. The formats sit on the field's display
// object, one per character, and the renderer draws them.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/ScriptEngine.h"
#include "Player/Display/DeviceFont.h"
#include "Player/Display/TextLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace flash {

namespace {

// Distinct formats one field keeps; past it, new ones are refused.
constexpr std::size_t kMaxFieldFormats = 256;
const std::string kColorSlot("\x01color"); // the colour htmlText gave the field

// Formats cover only the text the renderer lays out, so a huge text costs no more.
qsizetype formattedLength(const DisplayObject& field)
{
    return std::min(field.text().size(), kMaxFieldHtmlChars);
}

const char* const kFieldNames[] = {"font", "size", "color", "bold", "italic", "underline", "url", "target", "align",
    "leftMargin", "rightMargin", "indent", "leading"};

// The fields kept through accessors: the constructor's and blockIndent.
const char* const kAccessorNames[] = {"font", "size", "color", "bold", "italic", "underline", "url", "target", "align",
    "leftMargin", "rightMargin", "indent", "leading", "blockIndent", "letterSpacing", "kerning", "bullet", "tabStops",
    "display"};

// A TextFormat's fields as kept, out of the scripts' reach; a name not
// kept reads as unset.
struct FormatHost : HostData {
    std::map<std::string, Value, std::less<>> fields;
    std::size_t bytes() const override { return fields.size() * (sizeof(Value) + 32); }
};

const Value* keptField(const ObjectPtr& t, std::string_view name)
{
    const auto* held = t ? dynamic_cast<const FormatHost*>(t->host.get()) : nullptr;
    if (!held)
        return nullptr;
    const auto it = held->fields.find(name);
    return it == held->fields.end() ? nullptr : &it->second;
}

// An object that keeps another class's data keeps no fields.
void keepField(const ObjectPtr& t, std::string_view name, Value v)
{
    if (!t->host)
        t->host = std::make_shared<FormatHost>();
    if (auto* held = dynamic_cast<FormatHost*>(t->host.get()))
        held->fields.insert_or_assign(std::string(name), std::move(v));
}

std::optional<EditText::Align> alignOf(const std::string& s);
const char* alignText(EditText::Align a);

// A TextFormat field's value as kept: strings, booleans, a known alignment,
// a colour as an unsigned 32-bit number, whole numbers for the sizes (the
// constructor truncates; a setter rounds from version 8, truncates before,
// and keeps margins - and before version 8 indents and leading - from going
// below 0). Null and undefined leave the field unset.
Value formatValue(ScriptEngine& e, std::string_view name, const Value& v, const Value& old, bool constructing)
{
    if (name == "display") {
        // Only the three known values; anything else is a block.
        const std::string d = v.isNullish() ? std::string() : e.toString(v);
        return Value(d == "inline" || d == "none" ? d : std::string("block"));
    }
    if (v.isNullish())
        return name == "align" && !constructing ? old : Value::null();
    if (name == "font" || name == "url" || name == "target")
        return Value(e.toString(v));
    if (name == "bold" || name == "italic" || name == "underline" || name == "kerning" || name == "bullet")
        return Value(e.toBool(v));
    if (name == "letterSpacing")
        return Value(e.toNumber(v));
    if (name == "tabStops") {
        if (!v.isObject())
            return Value::null();
        // A copy, each stop a whole number as the sizes are.
        const ObjectPtr list = v.o;
        const double length = e.toNumber(e.get(list, "length"));
        std::vector<Value> stops;
        for (double i = 0; i < length && i < 1024; ++i)
            stops.push_back(formatValue(e, "size", e.get(list, e.toString(Value(i))), Value::null(), constructing));
        return Value(e.newArray(std::move(stops)));
    }
    if (name == "align") {
        const auto al = alignOf(e.toString(v));
        return al ? Value(std::string(alignText(*al))) : constructing ? Value::null() : old;
    }
    const double n = e.toNumber(v);
    if (name == "color")
        return Value(std::isfinite(n) ? static_cast<double>(
                         static_cast<std::uint32_t>(static_cast<std::int64_t>(std::fmod(std::trunc(n), 4294967296.0))))
                                      : 0.0);
    double whole = std::trunc(n);
    if (!constructing && e.version() >= 8)
        whole = std::nearbyint(n); // halves to even
    const bool margin = name == "leftMargin" || name == "rightMargin";
    const bool spacing = name == "indent" || name == "leading" || name == "blockIndent";
    if (!constructing && (margin || (spacing && e.version() < 8)))
        whole = whole > 0 ? whole : 0.0; // NaN too
    // What a 32-bit integer cannot hold is its lowest value.
    if (!std::isfinite(whole) || whole < -2147483648.0 || whole > 2147483647.0)
        whole = -2147483648.0;
    return Value(whole);
}

std::optional<EditText::Align> alignOf(const std::string& s)
{
    if (s == "left")
        return EditText::Align::Left;
    if (s == "right")
        return EditText::Align::Right;
    if (s == "center")
        return EditText::Align::Center;
    if (s == "justify")
        return EditText::Align::Justify;
    return std::nullopt;
}

const char* alignText(EditText::Align a)
{
    switch (a) {
    case EditText::Align::Right: return "right";
    case EditText::Align::Center: return "center";
    case EditText::Align::Justify: return "justify";
    case EditText::Align::Left: break;
    }
    return "left";
}

// The set fields of a TextFormat object; null and undefined ones are unset.
FieldFormat formatFrom(ScriptEngine& e, const ObjectPtr& o)
{
    FieldFormat f;
    if (!o)
        return f;
    Value v = e.get(o, "font");
    if (!v.isNullish())
        f.font = QString::fromStdString(e.toString(v)).left(256);
    v = e.get(o, "size");
    if (!v.isNullish()) {
        const double d = e.toNumber(v);
        if (std::isfinite(d))
            f.size = std::clamp(std::trunc(d), 1.0, 1000.0);
    }
    v = e.get(o, "color");
    if (!v.isNullish()) {
        const double d = e.toNumber(v);
        f.color = std::isfinite(d) ? static_cast<std::uint32_t>(static_cast<std::int64_t>(d)) & 0xffffffu : 0u;
    }
    for (auto [name, slot] : {std::pair{"bold", &FieldFormat::bold}, std::pair{"italic", &FieldFormat::italic},
             std::pair{"underline", &FieldFormat::underline}}) {
        v = e.get(o, name);
        if (!v.isNullish())
            f.*slot = e.toBool(v);
    }
    v = e.get(o, "align");
    if (!v.isNullish())
        f.align = alignOf(e.toString(v));
    for (auto [name, slot] : {std::pair{"leftMargin", &FieldFormat::leftMargin},
             std::pair{"rightMargin", &FieldFormat::rightMargin}, std::pair{"indent", &FieldFormat::indent},
             std::pair{"leading", &FieldFormat::leading}, std::pair{"blockIndent", &FieldFormat::blockIndent},
             std::pair{"letterSpacing", &FieldFormat::letterSpacing}}) {
        v = e.get(o, name);
        if (!v.isNullish()) {
            const double d = e.toNumber(v);
            if (std::isfinite(d))
                f.*slot = std::clamp(d, -10000.0, 10000.0);
        }
    }
    for (auto [name, slot] : {std::pair{"kerning", &FieldFormat::kerning}, std::pair{"bullet", &FieldFormat::bullet}}) {
        v = e.get(o, name);
        if (!v.isNullish())
            f.*slot = e.toBool(v);
    }
    for (auto [name, slot] : {std::pair{"url", &FieldFormat::url}, std::pair{"target", &FieldFormat::target}}) {
        v = e.get(o, name);
        if (!v.isNullish())
            f.*slot = QString::fromStdString(e.toString(v)).left(4096);
    }
    v = e.get(o, "tabStops");
    if (v.isObject()) {
        std::vector<double> stops;
        const double length = e.toNumber(e.get(v.o, "length"));
        for (double i = 0; i < length && i < 256; ++i)
            stops.push_back(e.toNumber(e.get(v.o, e.toString(Value(i)))));
        f.tabStops = std::move(stops);
    }
    return f;
}

ObjectPtr newTextFormat(ScriptEngine& e)
{
    const Value ctor = e.get(e.global, "TextFormat");
    const Value proto = ctor.isObject() ? e.get(ctor.o, "prototype") : Value();
    return e.newObject(proto.isObject() ? proto.o : e.objectProto);
}

void putFormat(ScriptEngine& e, const ObjectPtr& o, const FieldFormat& f)
{
    auto opt = [](const auto& x, auto make) { return x ? make(*x) : Value::null(); };
    e.put(o, "font", opt(f.font, [](const QString& s) { return Value(s.toStdString()); }));
    e.put(o, "size", opt(f.size, [](double d) { return Value(d); }));
    e.put(o, "color", opt(f.color, [](std::uint32_t c) { return Value(static_cast<double>(c)); }));
    e.put(o, "bold", opt(f.bold, [](bool b) { return Value(b); }));
    e.put(o, "italic", opt(f.italic, [](bool b) { return Value(b); }));
    e.put(o, "underline", opt(f.underline, [](bool b) { return Value(b); }));
    e.put(o, "align", opt(f.align, [](EditText::Align a) { return Value(std::string(alignText(a))); }));
    for (auto [name, slot] : {std::pair{"leftMargin", &FieldFormat::leftMargin},
             std::pair{"rightMargin", &FieldFormat::rightMargin}, std::pair{"indent", &FieldFormat::indent},
             std::pair{"leading", &FieldFormat::leading}, std::pair{"blockIndent", &FieldFormat::blockIndent},
             std::pair{"letterSpacing", &FieldFormat::letterSpacing}})
        e.put(o, name, opt(f.*slot, [](double d) { return Value(d); }));
    for (auto [name, slot] : {std::pair{"kerning", &FieldFormat::kerning}, std::pair{"bullet", &FieldFormat::bullet}})
        e.put(o, name, opt(f.*slot, [](bool b) { return Value(b); }));
    for (auto [name, slot] : {std::pair{"url", &FieldFormat::url}, std::pair{"target", &FieldFormat::target}})
        e.put(o, name, opt(f.*slot, [](const QString& s) { return Value(s.toStdString()); }));
    e.put(o, "tabStops", opt(f.tabStops, [&e](const std::vector<double>& stops) {
        std::vector<Value> values;
        for (double d : stops)
            values.push_back(Value(d));
        return Value(e.newArray(std::move(values)));
    }));
}

// What the field's definition says, as a format with every field set.
FieldFormat definitionFormat(ScriptEngine& e, DisplayObject& field)
{
    FieldFormat f;
    const auto* def = static_cast<const EditText*>(field.character());
    if (!def)
        return f;
    const Font* font = def->fontId ? e.movie().font(*def->fontId) : nullptr;
    f.font = QString::fromStdString(font                     ? font->name
                                    : def->fontClass.empty() ? std::string("Times New Roman")
                                                             : def->fontClass);
    f.size = std::round(def->height / 20.0);
    const Property* slot = e.clipObject(&field)->findOwn(kColorSlot);
    f.color = slot && slot->value.isNumber()
                  ? static_cast<std::uint32_t>(slot->value.n)
                  : (std::uint32_t(def->color.r) << 16) | (std::uint32_t(def->color.g) << 8) | def->color.b;
    f.bold = font && font->bold;
    f.italic = font && font->italic;
    f.underline = false;
    f.align = def->align;
    f.leftMargin = std::round(def->leftMargin / 20.0);
    f.rightMargin = std::round(def->rightMargin / 20.0);
    f.indent = std::round(def->indent / 20.0);
    f.leading = std::round(def->leading / 20.0);
    f.blockIndent = 0;
    f.letterSpacing = 0;
    f.kerning = false;
    f.bullet = false;
    f.url = QString();
    f.target = QString();
    f.tabStops = std::vector<double>();
    return f;
}

// A call's leading numbers (begin, end), converted before the field is
// looked up: their valueOf may change its text or remove it.
std::vector<double> leadingNumbers(ScriptEngine& e, const std::vector<Value>& a, std::size_t numbers)
{
    std::vector<double> out;
    for (std::size_t i = 0; i < numbers && i < a.size() && i < 2; ++i)
        out.push_back(e.toNumber(a[i]));
    return out;
}

// The [begin, end) those numbers give, inside the text.
std::pair<qsizetype, qsizetype> rangeOf(const std::vector<double>& numbers, qsizetype length)
{
    qsizetype begin = 0, end = length;
    auto index = [&](double d) {
        return std::isfinite(d) ? static_cast<qsizetype>(std::clamp(d, -1.0, static_cast<double>(length))) : -1;
    };
    if (numbers.size() >= 1 && index(numbers[0]) >= 0) {
        begin = index(numbers[0]);
        end = std::min(begin + 1, length);
    }
    if (numbers.size() >= 2 && index(numbers[1]) >= 0)
        end = index(numbers[1]);
    return {begin, std::max(begin, end)};
}

// Formats begin: [0] for new text, [1] what the text there has (its definition's).
void ensureFormats(std::vector<FieldFormat>& formats, std::vector<std::uint16_t>& chars, qsizetype length)
{
    if (!formats.empty())
        return;
    formats.resize(2);
    chars.assign(static_cast<std::size_t>(length), 1);
}

} // namespace

void ScriptEngine::resetFieldFormats(DisplayObject& field)
{
    if (field.fieldFormats().empty())
        return;
    // New text takes the new text format only.
    field.setFieldFormats({field.fieldFormats()[0]});
    field.setCharFormats(std::vector<std::uint16_t>(static_cast<std::size_t>(formattedLength(field)), 0));
}

std::string ScriptEngine::fieldHtmlText(DisplayObject& field)
{
    // New text, and text the field was not given formats for, shows its definition's.
    std::vector<FieldFormat> formats = field.fieldFormats();
    if (formats.empty())
        formats.resize(1);
    return flash::fieldHtmlText(
        field.text().left(kMaxFieldHtmlChars), formats, field.charFormats(), definitionFormat(*this, field))
        .toStdString();
}

void ScriptEngine::setFieldHtmlText(DisplayObject& field, const QString& html, const ObjectPtr& sheet)
{
    const auto* def = static_cast<const EditText*>(field.character());
    const Value multiline = get(clipObject(&field), "multiline");
    // The sheet's formats by selector in lower case, read once: class names match in any case.
    std::unordered_map<QString, FieldFormat> styles;
    const Value made = sheet ? get(sheet, "_styles") : Value();
    if (made.isObject())
        for (const std::string& name : enumerate(made.o)) {
            if (styles.size() >= 4096)
                break;
            const Value format = get(made.o, name);
            if (format.isObject())
                styles.emplace(QString::fromStdString(name).toLower(), formatFrom(*this, format.o));
        }
    FieldStyleLookup lookup;
    if (sheet)
        lookup = [&styles](const QString& selector) -> std::optional<FieldFormat> {
            const auto it = styles.find(selector);
            return it == styles.end() ? std::nullopt : std::optional<FieldFormat>(it->second);
        };
    // Before version 7 paragraphs break whether or not the field is multiline;
    // before version 8 white between tags is part of the markup, not text.
    const bool early = m_version < 7;
    // Markup lays its settings over the field's new text format, all but
    // its alignment: a paragraph the markup does not align has the field's.
    FieldFormat start = field.fieldFormats().empty() ? FieldFormat() : field.fieldFormats()[0];
    start.align.reset();
    FieldHtml parsed =
        parseFieldHtml(html, early || (multiline.isUndefined() ? def && def->multiline : toBool(multiline)), lookup,
            toBool(get(clipObject(&field), "condenseWhite")), m_version < 8, m_version >= 8,
            mergedFormat(definitionFormat(*this, field), start).size.value_or(12), start);
    // The new text format stays what it was; styled markup starts from it.
    parsed.formats[0] = field.fieldFormats().empty() ? FieldFormat() : field.fieldFormats()[0];
    if (sheet)
        for (std::size_t i = 1; i < parsed.formats.size(); ++i)
            parsed.formats[i] = mergedFormat(parsed.formats[0], parsed.formats[i]);
    if (m_version < 8) {
        parsed.formats[0].align.reset();
        alignMarkupLeft(parsed);
    }
    keepFieldText(field, parsed.text, &parsed.perChar);
    field.setFieldFormats(std::move(parsed.formats));
}

std::pair<double, double> ScriptEngine::fieldTextSize(
    DisplayObject& field, std::vector<double>* lineHeights, bool wholePixels)
{
    const auto* def = static_cast<const EditText*>(field.character());
    if (!def)
        return {0, 0};
    const ObjectPtr self = clipObject(&field);
    auto flag = [&](const char* name, bool otherwise) {
        if (m_version < 6)
            return otherwise;
        const Value v = get(self, name);
        return v.isUndefined() ? otherwise : toBool(v);
    };
    const bool multiline = flag("multiline", def->multiline);
    const bool wordWrap = flag("wordWrap", def->wordWrap);
    const bool embedded = flag("embedFonts", def->useOutlines);
    const FieldFormat base = definitionFormat(*this, field);
    const QString text = field.text().left(kMaxFieldHtmlChars);
    const std::vector<FieldFormat>& formats = field.fieldFormats();
    const std::vector<std::uint16_t>& chars = field.charFormats();
    auto formatAt = [&](qsizetype i) {
        const std::size_t k = static_cast<std::size_t>(i) < chars.size() ? chars[static_cast<std::size_t>(i)] : 0;
        return k < formats.size() ? mergedFormat(base, formats[k]) : base;
    };
    StyledText styled;
    std::vector<FieldFormat> seen;
    auto intern = [&](const FieldFormat& f) {
        for (std::size_t i = 0; i < seen.size(); ++i)
            if (seen[i] == f)
                return static_cast<int>(i);
        TextFormat t;
        const QString face = f.font.value_or(QString());
        t.font = embedded ? movie().fontNamed(face, f.bold.value_or(false), f.italic.value_or(false)) : nullptr;
        t.size = f.size.value_or(12) * 20;
        t.letterSpacing = f.letterSpacing.value_or(0) * 20;
        t.device = !embedded && measuredInDeviceSans(face);
        t.absent = embedded && !t.font;
        t.bold = f.bold.value_or(false);
        t.italic = f.italic.value_or(false);
        seen.push_back(f);
        styled.formats.push_back(t);
        return static_cast<int>(seen.size() - 1);
    };
    auto paragraphOf = [](const FieldFormat& f) {
        TextParagraph p;
        p.align = f.align.value_or(EditText::Align::Left);
        p.leftMargin = f.leftMargin.value_or(0) * 20;
        p.rightMargin = f.rightMargin.value_or(0) * 20;
        p.indent = f.indent.value_or(0) * 20;
        p.blockIndent = f.blockIndent.value_or(0) * 20;
        p.leading = f.leading.value_or(0) * 20;
        for (double stop : f.tabStops.value_or(std::vector<double>()))
            p.tabStops.push_back(stop * 20);
        return p;
    };
    intern(formatAt(0));
    styled.paragraphs.push_back(paragraphOf(formatAt(0)));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            if (multiline) {
                styled.paragraphs.push_back(paragraphOf(formatAt(i + 1)));
                continue;
            }
        }
        styled.paragraphs.back().chars.push_back({c == u'\r' || c == u'\n' ? U' ' : c.unicode(), intern(formatAt(i))});
        if ((i & 1023) == 0)
            checkBudget();
    }
    // Lines wrap inside the field's two-pixel gutter.
    const QRectF box = def->bounds.adjusted(40, 40, -40, -40);
    const TextLayout layout = layoutStyledText(styled, box, wordWrap);
    // Leading goes between lines, and after the line of text that has only one.
    double height = layout.textHeight;
    if (lineHeights)
        *lineHeights = layout.lineHeights;
    if (layout.lineHeights.size() > 1 && !styled.paragraphs.empty())
        height -= styled.paragraphs.back().leading;
    // An empty field has no line to measure. From version 8 the trailing
    // spaces of right and centred lines take no room.
    if (text.isEmpty())
        height = 0;
    const double width = (m_version >= 8 ? layout.alignedTextWidth : layout.textWidth) / 20.0;
    height = std::max(0.0, height) / 20.0;
    // Scripts read whole pixels, the fraction dropped.
    if (wholePixels)
        return {std::floor(width + 1e-9), std::floor(height + 1e-9)};
    return {width, height};
}

namespace {

using Args = std::vector<Value>;

// TextFormat(font, size, color, bold, italic, underline, url, target, align,
//            leftMargin, rightMargin, indent, leading): unset ones are null.
Value textFormatConstruct(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t)
        return Value();
    std::size_t i = 0;
    for (const char* name : kFieldNames) {
        const Value v = i < a.size() ? a[i] : Value::null();
        keepField(t, name, formatValue(e, name, v, Value::null(), true));
        ++i;
    }
    return Value(t);
}

// The fields are accessors on the prototype: what is set is converted
// as the player keeps it, and a new format holds null in each.
Value formatFieldOf(const char* name, const ObjectPtr& t)
{
    const Value* kept = keptField(t, name);
    return kept ? *kept : std::string_view(name) == "display" ? Value("block") : Value::null();
}

Value setFormatField(const char* name, ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t)
        return Value();
    const Value old = formatFieldOf(name, t);
    keepField(t, name, formatValue(e, name, a.empty() ? Value() : a[0], old, false));
    return Value();
}

template <std::size_t I> Value textFormatGet(ScriptEngine&, const ObjectPtr& t, Args&)
{
    return formatFieldOf(kAccessorNames[I], t);
}

template <std::size_t I> Value textFormatSet(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    return setFormatField(kAccessorNames[I], e, t, a);
}

// One accessor per name of kAccessorNames, in its order.
template <std::size_t... I> std::array<ClassMember, sizeof...(I)> textFormatAccessors(std::index_sequence<I...>)
{
    return {{classAccessor(kAccessorNames[I], textFormatGet<I>, textFormatSet<I>, 5, Property::DontDelete)...}};
}

const std::array kTextFormatMembers = textFormatAccessors(std::make_index_sequence<std::size(kAccessorNames)>());

// getTextExtent(text, [width]): the room the text takes in the device font
// at the format's size, style and spacing, pixels: its widest line, its
// lines' height, one line's ascent and descent, and the field that holds it
// (two pixels of gutter each side, none round no text). A width wraps the
// text after the blanks that end a word, a word too long for it at its
// characters; before version 8 only a width with room inside its gutters
// wraps, and before version 7 missing text is no text.
Value textFormatGetTextExtent(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    const FieldFormat f = t ? formatFrom(e, t) : FieldFormat();
    const double size = std::clamp(f.size.value_or(12), 0.0, 1000.0);
    const double spacing = f.letterSpacing.value_or(0);
    const DeviceFontMetrics& m = deviceFontMetrics(f.bold.value_or(false), f.italic.value_or(false));
    const double ascent = std::round(m.ascent * size / m.unitsPerEm);
    const double descent = std::round(m.descent * size / m.unitsPerEm);
    const double lineHeight = ascent + descent + std::max(f.leading.value_or(0), 0.0);
    const Value what = a.empty() ? Value() : a[0];
    const QString text = e.version() >= 7 || !what.isUndefined()
                             ? QString::fromStdString(e.toString(what)).left(kMaxFieldHtmlChars)
                             : QString();
    const bool widthGiven = a.size() > 1 && !a[1].isUndefined();
    double fieldWidth = widthGiven ? std::fabs(e.toNumber(a[1])) : 0;
    if (!std::isfinite(fieldWidth))
        fieldWidth = 0;
    const double wrapAt = fieldWidth - 4;
    const bool wraps = widthGiven && (e.version() >= 8 || wrapAt > 0);
    auto advance = [&](QChar c) { return std::round(m.advance(c.unicode()) * size / m.unitsPerEm) + spacing; };
    double widest = 0, line = 0;
    int lines = 1;
    auto newLine = [&] {
        widest = std::max(widest, line);
        line = 0;
        ++lines;
    };
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            newLine();
            ++i;
            continue;
        }
        // A word goes on the line when it fits there; the blanks after it stay with it.
        qsizetype end = i;
        double word = 0;
        while (end < text.size() && text[end] != u' ' && text[end] != u'\r' && text[end] != u'\n')
            word += advance(text[end++]);
        double blanks = 0;
        qsizetype after = end;
        while (after < text.size() && text[after] == u' ')
            blanks += advance(text[after++]);
        if (wraps && line > 0 && line + word > wrapAt)
            newLine();
        if (!wraps || line + word <= wrapAt) {
            line += word + blanks;
            i = after;
            continue;
        }
        for (; i < end; ++i) {
            const double w = advance(text[i]);
            if (line > 0 && line + w > wrapAt)
                newLine();
            line += w;
        }
        // Blanks with no room after a broken word take none.
        if (line + blanks <= wrapAt)
            line += blanks;
        i = after;
    }
    widest = std::max(widest, line);
    const double height = lineHeight * lines;
    ObjectPtr out = e.newObject(e.objectProto);
    e.put(out, "width", Value(widest));
    e.put(out, "height", Value(height));
    e.put(out, "ascent", Value(ascent));
    e.put(out, "descent", Value(descent));
    e.put(out, "textFieldWidth", Value(widthGiven ? fieldWidth : text.isEmpty() ? 4 : widest + 4));
    e.put(out, "textFieldHeight", Value(text.isEmpty() ? 4 : height + 4));
    return Value(out);
}

const ClassMember kTextFormatMethods[] = {
    classMethod("getTextExtent", textFormatGetTextExtent),
};

DisplayObject* formattedField(ScriptEngine& e, const ObjectPtr& t)
{
    DisplayObject* c = e.clipOf(t);
    return c && c->kind() == DisplayObject::Kind::EditText ? c : nullptr;
}

} // namespace

// A text field's format methods: they work on the field's own formats.
struct TextFieldFormats {
    static Value setTextFormat(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a);
    static Value getTextFormat(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a);
    static Value setNewTextFormat(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a);
    static Value getNewTextFormat(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a);
};

// setTextFormat([begin, [end,]] format)
Value TextFieldFormats::setTextFormat(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (a.empty() || !a.back().isObject() || !formattedField(e, t))
        return Value();
    // Read before the field is looked up again: the format's getters
    // and the numbers' valueOf may change the text or remove the field.
    const FieldFormat f = formatFrom(e, a.back().o);
    const std::vector<double> numbers = leadingNumbers(e, a, a.size() - 1);
    DisplayObject* c = formattedField(e, t);
    if (!c)
        return Value();
    const std::size_t length = static_cast<std::size_t>(formattedLength(*c));
    std::vector<FieldFormat> formats = c->fieldFormats();
    std::vector<std::uint16_t> chars = c->charFormats();
    ensureFormats(formats, chars, formattedLength(*c));
    chars.resize(length, 0);
    const auto [begin, end] = rangeOf(numbers, static_cast<qsizetype>(length));
    // Each format in the range becomes itself with `f` on top, once; past
    // the cap on formats the range keeps what it took so far.
    std::unordered_map<std::uint16_t, std::uint16_t> changed;
    for (qsizetype i = begin; i < end; ++i) {
        std::uint16_t& k = chars[static_cast<std::size_t>(i)];
        if (auto it = changed.find(k); it != changed.end()) {
            k = it->second;
            continue;
        }
        const FieldFormat merged = mergedFormat(formats[k], f);
        auto found = std::find(formats.begin() + 1, formats.end(), merged);
        std::size_t to = static_cast<std::size_t>(found - formats.begin());
        if (found == formats.end()) {
            if (formats.size() >= kMaxFieldFormats)
                break;
            formats.push_back(merged);
        }
        changed.emplace(k, static_cast<std::uint16_t>(to));
        k = static_cast<std::uint16_t>(to);
    }
    c->setFieldFormats(std::move(formats));
    c->setCharFormats(std::move(chars));
    return Value();
}

// getTextFormat([begin, [end]]): the fields alike over the range; the others null.
Value TextFieldFormats::getTextFormat(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    ObjectPtr out = newTextFormat(e);
    const std::vector<double> numbers = leadingNumbers(e, a, std::min<std::size_t>(a.size(), 2));
    DisplayObject* c = formattedField(e, t);
    if (!c)
        return Value(out);
    const FieldFormat base = definitionFormat(e, *c);
    const std::vector<FieldFormat>& formats = c->fieldFormats();
    const std::vector<std::uint16_t>& chars = c->charFormats();
    auto at = [&](qsizetype i) {
        const std::size_t k = static_cast<std::size_t>(i) < chars.size() ? chars[static_cast<std::size_t>(i)] : 0;
        return k < formats.size() ? mergedFormat(base, formats[k]) : base;
    };
    const auto [begin, end] = rangeOf(numbers, formattedLength(*c));
    FieldFormat f = begin < end ? at(begin) : mergedFormat(base, formats.empty() ? FieldFormat() : formats[0]);
    for (qsizetype i = begin + 1; i < end; ++i) {
        const FieldFormat g = at(i);
        auto keep = [](auto& mine, const auto& other) {
            if (mine != other)
                mine.reset();
        };
        keep(f.font, g.font);
        keep(f.size, g.size);
        keep(f.color, g.color);
        keep(f.bold, g.bold);
        keep(f.italic, g.italic);
        keep(f.underline, g.underline);
        keep(f.align, g.align);
        keep(f.leftMargin, g.leftMargin);
        keep(f.rightMargin, g.rightMargin);
        keep(f.indent, g.indent);
        keep(f.leading, g.leading);
        keep(f.blockIndent, g.blockIndent);
        keep(f.letterSpacing, g.letterSpacing);
        keep(f.kerning, g.kerning);
        keep(f.bullet, g.bullet);
        keep(f.url, g.url);
        keep(f.target, g.target);
        keep(f.tabStops, g.tabStops);
        if ((i & 1023) == 0)
            e.checkBudget();
    }
    putFormat(e, out, f);
    return Value(out);
}

Value TextFieldFormats::setNewTextFormat(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (a.empty() || !a[0].isObject() || !formattedField(e, t))
        return Value();
    const FieldFormat f = formatFrom(e, a[0].o); // first: its getters may remove the field
    DisplayObject* c = formattedField(e, t);
    if (!c)
        return Value();
    // The text already there keeps the format it has.
    std::vector<FieldFormat> formats = c->fieldFormats();
    std::vector<std::uint16_t> chars = c->charFormats();
    ensureFormats(formats, chars, formattedLength(*c));
    formats[0] = mergedFormat(formats[0], f);
    c->setFieldFormats(std::move(formats));
    c->setCharFormats(std::move(chars));
    return Value();
}

Value TextFieldFormats::getNewTextFormat(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    ObjectPtr out = newTextFormat(e);
    if (DisplayObject* c = formattedField(e, t))
        putFormat(e, out,
            mergedFormat(definitionFormat(e, *c), c->fieldFormats().empty() ? FieldFormat() : c->fieldFormats()[0]));
    return Value(out);
}

namespace {

const ClassMember kTextFieldFormatMembers[] = {
    classMethod("setTextFormat", TextFieldFormats::setTextFormat),
    classMethod("getTextFormat", TextFieldFormats::getTextFormat),
    classMethod("setNewTextFormat", TextFieldFormats::setNewTextFormat),
    classMethod("getNewTextFormat", TextFieldFormats::getNewTextFormat),
};

} // namespace

void ScriptEngine::installTextFormat()
{
    ObjectPtr proto = newObject(objectProto);
    ObjectPtr ctor = newFunction(textFormatConstruct, proto);
    installMembers(*this, proto, kTextFormatMembers);
    installMembers(*this, proto, kTextFormatMethods);
    global->setOwn(key("TextFormat"), "TextFormat", Value(ctor), Property::DontEnum);
    installMembers(*this, textFieldProto, kTextFieldFormatMembers);
}

} // namespace flash
