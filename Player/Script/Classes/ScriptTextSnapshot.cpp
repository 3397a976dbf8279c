// TextSnapshot: the static text a clip shows, read as characters. A clip's
// getTextSnapshot() makes one through whatever _global.TextSnapshot is now.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/ScriptEngine.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace flash {

namespace {

// The clip a snapshot reads, kept out of the scripts' reach.
struct SnapshotHost : HostData {
    Value clip;
    std::vector<bool> selected; // by character, as far as one was ever selected
};

// The characters of the static text among the clip's children, lowest depth
// first, each text's runs in order; a text after another starts with '\n'
// when `lineEndings` asks for them.
QString snapshotText(ScriptEngine& e, const ObjectPtr& self, bool lineEndings)
{
    const auto* held = self ? dynamic_cast<const SnapshotHost*>(self->host.get()) : nullptr;
    DisplayObject* clip = held ? e.clipOf(held->clip) : nullptr;
    QString out;
    if (!clip)
        return out;
    for (const auto& [depth, child] : clip->children()) {
        if (child->kind() != DisplayObject::Kind::Text)
            continue;
        const auto* text = static_cast<const Text*>(child->character());
        const Movie& movie = child->sourceMovie() ? *child->sourceMovie() : e.movie();
        if (lineEndings && !out.isEmpty())
            out += u'\n';
        for (const TextRun& run : text ? text->runs : std::vector<TextRun>()) {
            const Font* font = movie.font(run.fontId);
            for (const TextRun::Glyph& g : run.glyphs) {
                if (out.size() >= 65536)
                    return out;
                const bool known = font && g.index >= 0 && static_cast<std::size_t>(g.index) < font->codes.size();
                out += known ? QChar(font->codes[static_cast<std::size_t>(g.index)]) : QChar(u' ');
            }
        }
    }
    return out;
}

double argNumber(ScriptEngine& e, const std::vector<Value>& a, std::size_t i, double otherwise)
{
    if (i >= a.size())
        return otherwise;
    const double d = e.toNumber(a[i]);
    return std::isnan(d) ? otherwise : d;
}

using Args = std::vector<Value>;

Value snapshotConstruct(ScriptEngine&, const ObjectPtr& t, Args& a)
{
    if (t && !a.empty()) {
        // An object that keeps another class's data takes no clip.
        if (!t->host)
            t->host = std::make_shared<SnapshotHost>();
        if (auto* held = dynamic_cast<SnapshotHost*>(t->host.get()))
            held->clip = a[0];
    }
    return Value(t);
}

Value snapshotGetCount(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    return Value(static_cast<double>(snapshotText(e, t, false).size()));
}

// The characters from start up to end: a range that would hold nothing
// holds the character at its start, which is kept within the text.
std::pair<qsizetype, qsizetype> snapshotRange(ScriptEngine& e, const Args& a, qsizetype size)
{
    const double count = static_cast<double>(size);
    const double start = std::clamp(std::trunc(argNumber(e, a, 0, 0)), 0.0, std::max(count - 1, 0.0));
    const double end = std::clamp(std::trunc(argNumber(e, a, 1, count)), start + 1, std::max(count, start + 1));
    return {static_cast<qsizetype>(start), static_cast<qsizetype>(std::min(end, count))};
}

// The characters of `all` that `keep` takes, with the line ends of `lined`
// (the same text with them) that fall between two taken ones.
QString withLineEnds(const QString& lined, const std::function<bool(qsizetype)>& keep)
{
    QString out;
    qsizetype index = 0;
    bool pending = false;
    for (const QChar c : lined) {
        if (c == u'\n') {
            pending = !out.isEmpty();
            continue;
        }
        if (keep(index)) {
            if (pending)
                out += u'\n';
            pending = false;
            out += c;
        }
        ++index;
    }
    return out;
}

// getText(start, end, includeLineEndings): both ends are needed.
Value snapshotGetText(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (a.size() < 2)
        return Value();
    const bool lineEndings = a.size() > 2 && e.toBool(a[2]);
    const QString all = snapshotText(e, t, false);
    const auto [start, end] = snapshotRange(e, a, all.size());
    if (!lineEndings)
        return Value(all.mid(start, end - start).toStdString());
    return Value(withLineEnds(snapshotText(e, t, true), [from = start, to = end](qsizetype i) {
        return i >= from && i < to;
    }).toStdString());
}

SnapshotHost* snapshotHost(const ObjectPtr& t)
{
    return t ? dynamic_cast<SnapshotHost*>(t->host.get()) : nullptr;
}

bool isSelected(const SnapshotHost* held, qsizetype i)
{
    return held && static_cast<std::size_t>(i) < held->selected.size() && held->selected[static_cast<std::size_t>(i)];
}

// setSelected(start, end, select): marks the range (selected unless told not).
Value snapshotSetSelected(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    SnapshotHost* held = snapshotHost(t);
    const qsizetype count = snapshotText(e, t, false).size();
    if (!held || a.size() < 2 || count == 0)
        return Value();
    const auto [start, end] = snapshotRange(e, a, count);
    const bool select = a.size() < 3 || e.toBool(a[2]);
    if (held->selected.size() < static_cast<std::size_t>(end))
        held->selected.resize(static_cast<std::size_t>(end), false);
    for (qsizetype i = start; i < end; ++i)
        held->selected[static_cast<std::size_t>(i)] = select;
    return Value();
}

// getSelected(start, end): whether any character of the range is selected.
Value snapshotGetSelected(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    const SnapshotHost* held = snapshotHost(t);
    if (a.size() < 2)
        return Value();
    const auto [start, end] = snapshotRange(e, a, snapshotText(e, t, false).size());
    for (qsizetype i = start; i < end; ++i)
        if (isSelected(held, i))
            return Value(true);
    return Value(false);
}

// getSelectedText(includeLineEndings): the selected characters in order.
Value snapshotGetSelectedText(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    const SnapshotHost* held = snapshotHost(t);
    const bool lineEndings = !a.empty() && e.toBool(a[0]);
    return Value(withLineEnds(snapshotText(e, t, lineEndings), [held](qsizetype i) {
        return isSelected(held, i);
    }).toStdString());
}

// findText(start, text, caseSensitive): where the text next shows, or -1;
// nothing is found before the start or for empty text.
Value snapshotFindText(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (a.size() < 3)
        return Value();
    const QString all = snapshotText(e, t, false);
    const double from = std::trunc(argNumber(e, a, 0, 0));
    const QString needle = QString::fromStdString(e.toString(a[1]));
    if (from < 0 || from > static_cast<double>(all.size()) || needle.isEmpty())
        return Value(-1.0);
    const bool sensitive = e.toBool(a[2]);
    return Value(static_cast<double>(
        all.indexOf(needle, static_cast<qsizetype>(from), sensitive ? Qt::CaseSensitive : Qt::CaseInsensitive)));
}

Value snapshotIgnored(ScriptEngine&, const ObjectPtr&, Args&)
{
    return Value();
}

Value snapshotHitTestTextNearPos(ScriptEngine&, const ObjectPtr&, Args&)
{
    return Value(-1.0);
}

// A clip's snapshot is made by the TextSnapshot the movie has now, as `new` makes it.
Value clipGetTextSnapshot(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    return e.construct(e.get(e.global, "TextSnapshot"), {Value(t)});
}

const ClassMember kTextSnapshotMembers[] = {
    classMethod("getCount", snapshotGetCount),
    classMethod("getText", snapshotGetText),
    classMethod("findText", snapshotFindText),
    classMethod("getSelected", snapshotGetSelected),
    classMethod("getSelectedText", snapshotGetSelectedText),
    classMethod("setSelected", snapshotSetSelected),
    classMethod("setSelectColor", snapshotIgnored),
    classMethod("hitTestTextNearPos", snapshotHitTestTextNearPos),
};

const ClassMember kClipSnapshotMembers[] = {
    classMethod("getTextSnapshot", clipGetTextSnapshot),
};

} // namespace

void ScriptEngine::installTextSnapshot()
{
    ObjectPtr proto = newObject(objectProto);
    ObjectPtr ctor = newFunction(snapshotConstruct, proto);
    global->setOwn(key("TextSnapshot"), "TextSnapshot", Value(ctor), Property::DontEnum);
    installMembers(*this, proto, kTextSnapshotMembers);
    installMembers(*this, clipProto, kClipSnapshotMembers);
}

} // namespace flash
