// TextSnapshot: the static text a clip shows, read as characters. A clip's
// getTextSnapshot() makes one through whatever _global.TextSnapshot is now.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/ScriptEngine.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace flash {

namespace {

// The clip a snapshot reads, kept out of the scripts' reach.
struct SnapshotHost : HostData {
    Value clip;
};

// The characters of the static text among the clip's children, lowest depth
// first, each text's runs in order; a run on a new line starts with '\n'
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
        std::optional<double> lineY;
        for (const TextRun& run : text ? text->runs : std::vector<TextRun>()) {
            const Font* font = movie.font(run.fontId);
            if (lineEndings && lineY && *lineY != run.y && !out.isEmpty())
                out += u'\n';
            lineY = run.y;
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

// getText(start, end, includeLineEndings): the characters from start up to end.
Value snapshotGetText(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    const bool lineEndings = a.size() > 2 && e.toBool(a[2]);
    const QString all = snapshotText(e, t, false);
    const double count = static_cast<double>(all.size());
    const double start = std::clamp(std::trunc(argNumber(e, a, 0, 0)), 0.0, count);
    const double end = std::clamp(std::trunc(argNumber(e, a, 1, count)), start, count);
    if (!lineEndings)
        return Value(all.mid(static_cast<qsizetype>(start), static_cast<qsizetype>(end - start)).toStdString());
    // The range counts characters; the line ends inside it come along.
    const QString lined = snapshotText(e, t, true);
    QString out;
    double index = 0;
    for (const QChar c : lined) {
        if (c == u'\n') {
            if (index > start && index < end)
                out += c;
            continue;
        }
        if (index >= start && index < end)
            out += c;
        ++index;
    }
    return Value(out.toStdString());
}

// findText(start, text, caseSensitive): where the text next shows, or -1.
Value snapshotFindText(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (a.size() < 2)
        return Value(-1.0);
    const QString all = snapshotText(e, t, false);
    const double from = std::clamp(std::trunc(argNumber(e, a, 0, 0)), 0.0, static_cast<double>(all.size()));
    const QString needle = QString::fromStdString(e.toString(a[1]));
    const bool sensitive = a.size() > 2 && e.toBool(a[2]);
    return Value(static_cast<double>(
        all.indexOf(needle, static_cast<qsizetype>(from), sensitive ? Qt::CaseSensitive : Qt::CaseInsensitive)));
}

// No text is ever selected.
Value snapshotGetSelected(ScriptEngine&, const ObjectPtr&, Args&)
{
    return Value(false);
}

Value snapshotGetSelectedText(ScriptEngine&, const ObjectPtr&, Args&)
{
    return Value(std::string());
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
    classMethod("setSelected", snapshotIgnored),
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
