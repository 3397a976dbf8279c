// Keyboard focus as movies see it: the Selection object, focus events
// (onSetFocus / onKillFocus on the objects, onSetFocus to Selection's
// listeners), the tab order, and typing into the focused input field.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/ScriptEngine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

namespace flash {

namespace {

// What a text field keeps of a property a script set (see
// ScriptTextFieldProps.cpp); undefined when the definition still decides.
Value keptFieldValue(ScriptEngine& e, DisplayObject& field, const char* name)
{
    if (const Property* kept = e.clipObject(&field)->findOwn(std::string("\x01tf.") + name))
        return kept->value;
    return {};
}

const EditText* definitionOf(const DisplayObject& field)
{
    return field.kind() == DisplayObject::Kind::EditText ? static_cast<const EditText*>(field.character()) : nullptr;
}

// Whether `ch` passes a restrict pattern: ranges ("a-z"; one with nothing
// before its '-' starts at the lowest character, one running backwards
// names only its first), '^' switching between characters let in and
// characters refused, '\\' taking the next character as it is. The last
// part naming the character decides; a pattern starting with '^' lets in
// what it does not name.
bool allowedBy(const QString& pattern, QChar ch)
{
    bool allowed = pattern.startsWith(u'^');
    bool refusing = false;
    auto next = [&](qsizetype& i) {
        if (pattern[i] == u'\\' && i + 1 < pattern.size())
            ++i;
        return pattern[i];
    };
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'^') {
            refusing = !refusing;
            continue;
        }
        const bool dash = pattern[i] == u'-';
        QChar first = next(i);
        QChar last = first;
        if (dash && i + 1 < pattern.size() && pattern[i + 1] != u'^') {
            ++i;
            first = QChar(0);
            last = next(i);
        } else if (i + 2 < pattern.size() && pattern[i + 1] == u'-') {
            i += 2;
            last = std::max(first, next(i));
        }
        if (ch >= first && ch <= last)
            allowed = !refusing;
    }
    return allowed;
}

// What a typed character becomes under a restrict pattern: itself, or the
// other case of it where only that one is let in; nothing (a null char)
// where neither is.
QChar restricted(const QString& pattern, QChar ch)
{
    if (allowedBy(pattern, ch))
        return ch;
    for (const QChar other : {ch.toLower(), ch.toUpper()})
        if (other != ch && allowedBy(pattern, other))
            return other;
    return QChar(0);
}

// A field's own event (onChanged, onScroller) with the field as its
// argument. From version 6 a field is a broadcaster listening to itself:
// the event goes to whatever its listener list holds then.
void fieldEvent(ScriptEngine& e, DisplayObject& field, const char* event)
{
    const ObjectPtr object = e.clipObject(&field);
    e.shielded([&] {
        if (e.version() >= 6 && e.broadcasterMethods[2])
            e.call(Value(e.broadcasterMethods[2]), object, {Value(event), Value(object)});
        else
            e.callMethod(Value(object), event, {Value(object)});
    });
}

struct TabEntry {
    std::shared_ptr<DisplayObject> object;
    QPointF at; // top left on the stage, pixels
    std::optional<std::int32_t> index;
    std::size_t found = 0;
};

} // namespace

std::shared_ptr<DisplayObject> ScriptEngine::focus() const
{
    auto f = m_focus.lock();
    return f && f->isOnStage() ? f : nullptr;
}

bool ScriptEngine::isInputField(DisplayObject& field)
{
    const EditText* def = definitionOf(field);
    if (!def)
        return false;
    const Value type = keptFieldValue(*this, field, "type");
    if (type.isString())
        return type.str() == "input";
    return !def->readOnly;
}

bool ScriptEngine::focusable(DisplayObject& o)
{
    switch (o.kind()) {
    case DisplayObject::Kind::EditText:
    case DisplayObject::Kind::Button: return true;
    case DisplayObject::Kind::Sprite: {
        // The root never takes it, whatever its focusEnabled.
        const Value enabled = get(clipObject(&o), "focusEnabled");
        return (!enabled.isUndefined() && toBool(enabled)) || hearsButtonEvents(o);
    }
    default: return false;
    }
}

void ScriptEngine::runFocusRolls()
{
    for (std::size_t i = 0; i < m_focusRolls.size() && i < 1024; ++i) {
        const auto [weak, over] = m_focusRolls[i];
        const std::shared_ptr<DisplayObject> o = weak.lock();
        // A disabled one shows no roll as the focus comes and goes.
        if (!o || !o->isOnStage() || mouseDisabled(*o))
            continue;
        if (const Button* def = o->button()) {
            m_stage.setButtonState(*o, over ? ButtonRecord::Over : ButtonRecord::Up);
            DisplayObject* owner = o->parent() ? o->parent() : root();
            const unsigned condition = over ? ButtonCondAction::IdleToOverUp : ButtonCondAction::OverUpToIdle;
            for (const auto& cond : def->actions)
                if (cond.conditions & condition)
                    runBlock(cond.actions, owner);
            if (m_version >= 6)
                callHandler(clipObject(o.get()), over ? "onRollOver" : "onRollOut");
        } else {
            clipHandlers(o.get(), over ? ClipAction::RollOver : ClipAction::RollOut, over ? "onRollOver" : "onRollOut");
        }
    }
    m_focusRolls.clear();
}

void ScriptEngine::loseFocus(const std::shared_ptr<DisplayObject>& gone)
{
    m_focus.reset();
    m_stage.watchLeaving(nullptr);
    shownOver.reset();
    const Value object(clipObject(gone.get()));
    shielded([&] { callMethod(object, "onKillFocus", {Value::null()}); });
    const Value selection = get(global, "Selection");
    if (selection.isObject())
        shielded([&] { callMethod(selection, "broadcastMessage", {Value("onSetFocus"), object, Value::null()}); });
}

bool ScriptEngine::loseFocusWithin(DisplayObject& clip)
{
    const std::shared_ptr<DisplayObject> focused = m_focus.lock();
    bool inside = false;
    for (const DisplayObject* o = focused.get(); o && !inside; o = o->parent())
        inside = o == &clip;
    if (!inside || !focused->isOnStage())
        return true;
    DisplayObject* parent = clip.parent();
    const int level = clip.level();
    const std::shared_ptr<DisplayObject> keep = m_stage.handleOf(clip);
    loseFocus(focused);
    return parent ? clip.isOnStage() && clip.parent() == parent : m_stage.level(level) == &clip || &clip == root();
}

void ScriptEngine::hearFocusLeaving()
{
    if (const std::shared_ptr<DisplayObject> gone = m_stage.takeWatchedLeft(); gone && gone == m_focus.lock())
        loseFocus(gone);
}

void ScriptEngine::setFocus(const std::shared_ptr<DisplayObject>& to, bool rollNow)
{
    // A focus that left unheard is lost before it moves on.
    hearFocusLeaving();
    const std::shared_ptr<DisplayObject> old = focus();
    // Once the focus has moved (its handlers see the selection as it was).
    auto selectAll = [&to] {
        if (to && to->kind() == DisplayObject::Kind::EditText) {
            to->select(0, static_cast<int>(to->text().size()));
        }
    };
    // The focused button or clip shows as if the pointer were over it; taking
    // the focus again rolls it out and over.
    if (m_focusRolls.size() < 1024) {
        if (old) {
            // What shows over may be what the pointer moved onto since, even
            // while a text field had the focus.
            if (const std::shared_ptr<DisplayObject> shown = shownOver.lock())
                m_focusRolls.emplace_back(shown, false);
            shownOver.reset();
        }
        // A disabled one does not show over, so the pointer leaving it later
        // rolls nothing out.
        if (to && to->kind() != DisplayObject::Kind::EditText && !mouseDisabled(*to)) {
            m_focusRolls.emplace_back(to, true);
            shownOver = to;
        }
    }
    if (rollNow)
        runFocusRolls();
    if (old == to) {
        selectAll();
        return;
    }
    m_focus = to;
    m_stage.watchLeaving(to.get());
    // A field keeps no selection without the focus.
    if (old && old->kind() == DisplayObject::Kind::EditText)
        old->select(-1, -1);
    const Value oldValue = old ? Value(clipObject(old.get())) : Value::null();
    const Value newValue = to ? Value(clipObject(to.get())) : Value::null();
    if (old)
        shielded([&] { callMethod(oldValue, "onKillFocus", {newValue}); });
    if (to)
        shielded([&] { callMethod(newValue, "onSetFocus", {oldValue}); });
    const Value selection = get(global, "Selection");
    if (selection.isObject())
        shielded([&] { callMethod(selection, "broadcastMessage", {Value("onSetFocus"), oldValue, newValue}); });
    if (focus() == to)
        selectAll();
}

void ScriptEngine::tabFocus(bool backward)
{
    // Everything tab can reach: shown input fields and buttons unless
    // tabEnabled is false, clips when tabEnabled is true (or they act as
    // buttons), looking inside clips unless tabChildren is false.
    // Walked in display order, a clip before what it holds: the order set
    // indexes that are alike keep.
    std::vector<TabEntry> entries;
    std::vector<std::shared_ptr<DisplayObject>> pending{m_stage.handleOf(m_stage.root())};
    for (std::size_t visited = 0; !pending.empty() && visited < 100000; ++visited) {
        const std::shared_ptr<DisplayObject> o = std::move(pending.back());
        pending.pop_back();
        if (!o || !o->visible())
            continue;
        const ObjectPtr object = clipObject(o.get());
        const Value enabled = get(object, "tabEnabled");
        bool tabbable = false;
        switch (o->kind()) {
        case DisplayObject::Kind::EditText:
            tabbable = isInputField(*o) && (enabled.isUndefined() || toBool(enabled));
            break;
        case DisplayObject::Kind::Button: tabbable = enabled.isUndefined() || toBool(enabled); break;
        case DisplayObject::Kind::Sprite:
            // a clip given a place in a custom order takes it unless tabEnabled says no
            tabbable = enabled.isUndefined() ? hearsButtonEvents(*o) || !get(object, "tabIndex").isUndefined()
                                             : toBool(enabled);
            break;
        default: break;
        }
        if (tabbable) {
            TabEntry entry;
            entry.object = o;
            const QRectF r = m_stage.boundsOf(*o, o->worldMatrix());
            entry.at = r.isNull() ? o->worldMatrix().map(QPointF(0, 0)) / 20 : r.topLeft() / 20;
            const Value index = get(object, "tabIndex");
            if (!index.isUndefined()) {
                const double n = toNumber(index);
                entry.index = std::isfinite(n) ? static_cast<std::int32_t>(static_cast<std::int64_t>(n)) : 0;
                // -1 is what the player keeps for "no index".
                if (entry.index == -1)
                    entry.index.reset();
            }
            entry.found = entries.size();
            entries.push_back(std::move(entry));
        }
        if (o->kind() == DisplayObject::Kind::Sprite || o->kind() == DisplayObject::Kind::Root) {
            const Value children = get(object, "tabChildren");
            if (children.isUndefined() || toBool(children))
                for (auto it = o->children().rbegin(); it != o->children().rend(); ++it)
                    pending.push_back(it->second);
        }
    }
    // Set indexes decide alone; otherwise the places on the stage, top to
    // bottom, then left to right.
    const bool custom =
        std::any_of(entries.begin(), entries.end(), [](const TabEntry& t) { return t.index.has_value(); });
    if (custom)
        std::erase_if(entries, [](const TabEntry& t) { return !t.index; });
    std::stable_sort(entries.begin(), entries.end(), [custom](const TabEntry& a, const TabEntry& b) {
        if (custom)
            return *a.index < *b.index;
        if (a.at.y() != b.at.y())
            return a.at.y() < b.at.y();
        return a.at.x() < b.at.x();
    });
    if (entries.empty())
        return;
    const std::shared_ptr<DisplayObject> current = focus();
    const auto it =
        std::find_if(entries.begin(), entries.end(), [&](const TabEntry& t) { return t.object == current; });
    std::size_t next = 0;
    if (it == entries.end())
        next = backward ? entries.size() - 1 : 0;
    else if (custom) {
        const std::size_t at = static_cast<std::size_t>(it - entries.begin());
        next = backward ? (at + entries.size() - 1) % entries.size() : (at + 1) % entries.size();
    } else {
        // By place, a tab goes to the next place, not the next one there:
        // of those at one place only the first found is ever reached.
        const auto before = [](const TabEntry& a, const TabEntry& b) {
            return a.at.y() != b.at.y() ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
        };
        const TabEntry& from = *it;
        if (!backward) {
            const auto after =
                std::find_if(entries.begin(), entries.end(), [&](const TabEntry& t) { return before(from, t); });
            next = after == entries.end() ? 0 : static_cast<std::size_t>(after - entries.begin());
        } else {
            // The first one at the nearest place before (the last place when none is).
            std::size_t last = entries.size() - 1;
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (before(entries[i], from))
                    last = i;
            next = last;
            while (next > 0 && !before(entries[next - 1], entries[last]))
                --next;
        }
    }
    setFocus(entries[next].object, true);
}

namespace {

// The topmost shown text field under a stage point (twips), in drawing order.
std::shared_ptr<DisplayObject> fieldAt(std::shared_ptr<DisplayObject> root, QPointF point)
{
    std::shared_ptr<DisplayObject> hit;
    std::vector<std::shared_ptr<DisplayObject>> pending{std::move(root)};
    for (std::size_t i = 0; i < pending.size() && i < 100000; ++i) {
        const std::shared_ptr<DisplayObject>& o = pending[i];
        if (!o || !o->visible())
            continue;
        if (const EditText* def = definitionOf(*o)) {
            const QPointF local = o->worldMatrix().inverted().map(point);
            if (def->bounds.contains(local))
                hit = o;
        }
        for (const auto& [depth, child] : o->children())
            pending.push_back(child);
    }
    return hit;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

} // namespace

bool ScriptEngine::followLinkAt(double x, double y)
{
    const QPointF point(x * 20, y * 20);
    const std::shared_ptr<DisplayObject> field = fieldAt(m_stage.handleOf(m_stage.root()), point);
    if (!field)
        return false;
    const std::optional<Stage::FieldLink> link = m_stage.linkAt(*field, field->worldMatrix().inverted().map(point));
    if (!link)
        return false;
    static constexpr std::string_view kAsFunction = "asfunction:";
    if (!startsWithNoCase(link->url, kAsFunction)) {
        // A link leaves as the getURL action sends its address.
        if (const int level = levelNumberOf(link->target); level >= 0)
            loadMovie(nullptr, level, link->url);
        else if (onUrl && link->target.rfind("_level", 0) != 0)
            onUrl(link->url, link->target, {});
        return true;
    }
    const std::string named = link->url.substr(kAsFunction.size());
    const std::size_t comma = named.find(',');
    const std::string path = named.substr(0, comma);
    if (path.empty())
        return true;
    std::vector<Value> args;
    if (comma != std::string::npos)
        args.emplace_back(named.substr(comma + 1));
    // The name's first part is looked for on the field's timeline, then among
    // the globals; the function runs on the object it was found in.
    DisplayObject* timeline = field->parent() ? field->parent() : root();
    ObjectPtr holder = clipObject(timeline);
    std::size_t from = 0;
    Value found;
    for (bool first = true; from <= path.size(); first = false) {
        const std::size_t dot = path.find('.', from);
        const std::string part = path.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        if (!first) {
            if (!found.isObject())
                return true;
            holder = found.o;
        }
        found = get(holder, part);
        if (first && found.isUndefined()) {
            holder = global;
            found = get(holder, part);
        }
        if (dot == std::string::npos)
            break;
        from = dot + 1;
    }
    if (found.isObject() && found.o->isFunction())
        shielded([&] { call(found, holder, std::move(args)); });
    return true;
}

std::shared_ptr<DisplayObject> ScriptEngine::fieldAtPoint(double x, double y)
{
    return fieldAt(m_stage.handleOf(m_stage.root()), QPointF(x * 20, y * 20));
}

void ScriptEngine::wheelField(int lines)
{
    // The field under the pointer scrolls by the wheel's lines, the text
    // moving up as the wheel turns towards the user.
    const std::shared_ptr<DisplayObject> field = fieldAtPoint(m_mouseX, m_mouseY);
    if (!field || lines == 0)
        return;
    const Value enabled = keptFieldValue(*this, *field, "mouseWheelEnabled");
    if (!enabled.isUndefined() && !toBool(enabled))
        return;
    Value at;
    if (getTextProperty(*field, key("scroll"), at) && at.isNumber())
        setTextProperty(*field, key("scroll"), Value(at.n - lines));
}

void ScriptEngine::focusAtPoint(double x, double y)
{
    std::shared_ptr<DisplayObject> hit = fieldAt(m_stage.handleOf(m_stage.root()), QPointF(x * 20, y * 20));
    const std::shared_ptr<DisplayObject> current = focus();
    if (hit) {
        const Value selectable = keptFieldValue(*this, *hit, "selectable");
        const EditText* def = definitionOf(*hit);
        const bool canSelect = selectable.isUndefined() ? !def->noSelect : toBool(selectable);
        // Even an input field takes no focus from the pointer unless selectable.
        if (!canSelect)
            hit.reset();
    }
    if (hit == current)
        return;
    if (hit) {
        setFocus(hit);
        // A click puts the caret at the end of the text rather than selecting it.
        hit->select(static_cast<int>(hit->text().size()), static_cast<int>(hit->text().size()));
    } else if (current && current->kind() == DisplayObject::Kind::EditText)
        setFocus(nullptr);
}

void ScriptEngine::replaceSelection(DisplayObject& field, const QString& text)
{
    const std::shared_ptr<DisplayObject> held = m_stage.handleOf(field);
    QString shown = field.text();
    const int length = static_cast<int>(shown.size());
    const int begin = std::clamp(std::min(field.selectionAnchor(), field.caret()), 0, length);
    const int end = std::clamp(std::max(field.selectionAnchor(), field.caret()), 0, length);
    shown.replace(begin, end - begin, text);
    setTextProperty(field, key("text"), Value(shown.toStdString()));
    field.select(begin + static_cast<int>(text.size()), begin + static_cast<int>(text.size()));
}

bool ScriptEngine::typeText(const QString& typed)
{
    const std::shared_ptr<DisplayObject> field = focus();
    if (!field || !isInputField(*field))
        return false;
    const ObjectPtr object = clipObject(field.get());
    QString text;
    const Value restrict = keptFieldValue(*this, *field, "restrict");
    const Value multiline = get(object, "multiline");
    bool refused = false; // a character typed that restrict or maxChars may keep out
    for (const QChar ch : typed) {
        if (ch == u'\r' || ch == u'\n') {
            if (!toBool(multiline))
                continue;
        } else if (ch.unicode() < 32) {
            continue;
        } else if (restrict.isString()) {
            refused = true;
            const QChar kept = restricted(QString::fromStdString(restrict.str()), ch);
            if (!kept.isNull())
                text += kept;
            continue;
        }
        text += ch == u'\n' ? QChar(u'\r') : ch;
    }
    const Value max = keptFieldValue(*this, *field, "maxChars");
    const EditText* def = definitionOf(*field);
    const double maxChars = max.isUndefined() ? (def && def->maxLength > 0 ? def->maxLength : 0)
                            : max.isNull()    ? 0
                                              : toNumber(max);
    if (maxChars > 0 && std::isfinite(maxChars)) {
        const int length = static_cast<int>(field->text().size());
        const int selected = std::abs(field->selectionAnchor() - field->caret());
        const int room = std::max(0, static_cast<int>(maxChars) - (length - selected));
        refused = refused || text.size() > room;
        text.truncate(room);
    }
    // Typing over a selection takes it away even when restrict or maxChars keeps all of it out.
    if (text.isEmpty() && (!refused || field->selectionAnchor() == field->caret()))
        return true;
    // Typed text counts against the movie's memory budget as a script's does.
    shielded([&] { replaceSelection(*field, text); });
    fieldEvent(*this, *field, "onChanged");
    return true;
}

bool ScriptEngine::editFocused(EditCommand command)
{
    const std::shared_ptr<DisplayObject> field = focus();
    if (!field || field->kind() != DisplayObject::Kind::EditText)
        return false;
    DisplayObject& f = *field;
    const int length = static_cast<int>(f.text().size());
    int anchor = std::clamp(f.selectionAnchor(), 0, length);
    int caret = std::clamp(f.caret(), 0, length);
    f.select(anchor, caret);
    const int begin = std::min(anchor, caret), end = std::max(anchor, caret);
    // With Shift held the caret moves and the selection's other end stays.
    constexpr int kShiftKey = 16; // Key.SHIFT
    const bool extending = keysDown.count(kShiftKey) > 0;
    const auto caretAt = [&f, extending, anchor](int at) {
        f.select(extending ? anchor : at, at);
        return true;
    };
    switch (command) {
    case EditCommand::Left: return caretAt(begin != end && !extending ? begin : std::max(0, caret - 1));
    case EditCommand::Right: return caretAt(begin != end && !extending ? end : std::min(length, caret + 1));
    case EditCommand::Home: return caretAt(0);
    case EditCommand::End: return caretAt(length);
    case EditCommand::SelectAll: f.select(0, length); return true;
    case EditCommand::Enter: return typeText(QStringLiteral("\r"));
    case EditCommand::Backspace:
    case EditCommand::Delete: break;
    }
    if (!isInputField(f))
        return false;
    if (begin == end) {
        if (command == EditCommand::Backspace && begin > 0)
            anchor = begin - 1;
        else if (command == EditCommand::Delete && end < length)
            caret = end + 1;
        else
            return true;
        f.select(anchor, caret);
    }
    replaceSelection(f, QString());
    fieldEvent(*this, f, "onChanged");
    return true;
}

// Selection's members reach into the field that has the focus.
struct ScriptEngine::SelectionMembers {
    static Value getFocus(ScriptEngine& e, const ObjectPtr&, std::vector<Value>&)
    {
        const std::shared_ptr<DisplayObject> f = e.focus();
        return f ? Value(e.targetOf(f.get())) : Value::null();
    }

    static Value setFocus(ScriptEngine& e, const ObjectPtr&, std::vector<Value>& a)
    {
        if (a.empty())
            return Value(false);
        if (a[0].isNullish()) {
            e.setFocus(nullptr);
            return Value(true);
        }
        DisplayObject* target = e.clipOf(a[0]);
        if (!target && a[0].isString())
            target = e.resolvePath(a[0].str(), e.root());
        if (!target || !target->isOnStage() || !e.focusable(*target))
            return Value(false);
        e.setFocus(e.stage().handleOf(*target));
        return Value(true);
    }

    // The focused field's selection; -1 when no text field has the focus.
    template <int which> static Value index(ScriptEngine& e, const ObjectPtr&, std::vector<Value>&)
    {
        const std::shared_ptr<DisplayObject> f = e.focus();
        if (!f || f->kind() != DisplayObject::Kind::EditText || f->selectionAnchor() < 0 || f->caret() < 0)
            return Value(-1);
        const int length = static_cast<int>(f->text().size());
        const int anchor = std::clamp(f->selectionAnchor(), 0, length), caret = std::clamp(f->caret(), 0, length);
        return Value(which == 0 ? std::min(anchor, caret) : which == 1 ? std::max(anchor, caret) : caret);
    }

    static Value setSelection(ScriptEngine& e, const ObjectPtr&, std::vector<Value>& a)
    {
        const std::shared_ptr<DisplayObject> f = e.focus();
        if (a.empty() || !f || f->kind() != DisplayObject::Kind::EditText)
            return Value();
        const int length = static_cast<int>(f->text().size());
        // An end that is no finite number stands at the start.
        auto position = [&](const Value& v) {
            const double n = e.toNumber(v);
            return std::isfinite(n) ? static_cast<int>(std::clamp(n, 0.0, static_cast<double>(length))) : 0;
        };
        const int begin = position(a[0]);
        const int end = a.size() > 1 ? position(a[1]) : length;
        f->select(begin, end);
        return Value();
    }

    static Value replaceSel(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        // No text is undefined, as a string.
        const std::string text = e.toString(a.empty() ? Value() : a[0]);
        const std::shared_ptr<DisplayObject> f = e.heldClip(t);
        if (f && f->kind() == DisplayObject::Kind::EditText)
            e.replaceSelection(*f, QString::fromStdString(text));
        return Value();
    }

    // replaceText(begin, end, text): the characters from begin up to end
    // give way to the text (undefined when not given); each end is a whole
    // number (NaN 0), what lies past the text its length. A negative
    // beginning, or an end before it, replaces nothing.
    static Value replaceText(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        if (a.size() < 2)
            return Value();
        // Converted first: valueOf and toString may remove the field.
        auto whole = [](double n) { return std::isnan(n) ? 0.0 : std::trunc(n); };
        const double from = whole(e.toNumber(a[0])), to = whole(e.toNumber(a[1]));
        const std::string text = e.toString(a.size() > 2 ? a[2] : Value());
        const std::shared_ptr<DisplayObject> f = e.heldClip(t);
        if (!f || f->kind() != DisplayObject::Kind::EditText || from < 0 || !(to >= from))
            return Value();
        QString shown = f->text();
        const auto length = static_cast<double>(shown.size());
        const auto begin = static_cast<qsizetype>(std::min(from, length));
        const auto end = static_cast<qsizetype>(std::min(to, length));
        shown.replace(begin, end - begin, QString::fromStdString(text));
        e.setTextProperty(*f, e.key("text"), Value(shown.toStdString()));
        return Value();
    }
};

namespace {

using Selection = ScriptEngine::SelectionMembers;

const ClassMember kSelectionMembers[] = {
    classMethod("getFocus", Selection::getFocus),
    classMethod("setFocus", Selection::setFocus),
    classMethod("getBeginIndex", Selection::index<0>),
    classMethod("getEndIndex", Selection::index<1>),
    classMethod("getCaretIndex", Selection::index<2>),
    classMethod("setSelection", Selection::setSelection),
};

const ClassMember kTextFieldSelectionMembers[] = {
    classMethod("replaceSel", Selection::replaceSel),
    classMethod("replaceText", Selection::replaceText),
};

} // namespace

void ScriptEngine::installSelection()
{
    const Value selectionValue = get(global, "Selection");
    if (!selectionValue.isObject())
        return;
    const ObjectPtr selection = selectionValue.o;
    installMembers(*this, selection, kSelectionMembers);

    // tabIndex: a number as the object keeps it (unsigned in a text field,
    // signed elsewhere, where what does not fit is the lowest value), or
    // undefined. Fields and buttons list it among their properties.
    if (m_version >= 6) {
        const std::string slot("\x01tabIndex");
        for (const ObjectPtr& proto : {textFieldProto, buttonProto, clipProto}) {
            const bool unsignedIndex = proto == textFieldProto;
            Property& p = proto->setOwn(key("tabIndex"), "tabIndex", Value(),
                proto == clipProto ? Property::DontEnum | Property::DontDelete : Property::DontDelete);
            p.getter = newFunction([slot](ScriptEngine&, const ObjectPtr& t, std::vector<Value>&) {
                const Property* kept = t ? t->findOwn(slot) : nullptr;
                return kept ? kept->value : Value();
            });
            p.setter = newFunction([slot, unsignedIndex](ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a) {
                if (!t || (t->type != Object::Type::Clip))
                    return Value();
                Value kept;
                if (!a.empty() && !a[0].isUndefined()) {
                    const double n = std::trunc(e.toNumber(a[0]));
                    if (unsignedIndex)
                        kept = Value(std::isfinite(n) ? static_cast<double>(static_cast<std::uint32_t>(
                                         static_cast<std::int64_t>(std::fmod(n, 4294967296.0))))
                                                      : 0.0);
                    else
                        kept = Value(std::isfinite(n) && n >= -2147483648.0 && n <= 2147483647.0 ? n : -2147483648.0);
                }
                t->setOwn(slot, slot, kept, Property::DontEnum);
                return Value();
            });
        }
    }

    installMembers(*this, textFieldProto, kTextFieldSelectionMembers);
}

} // namespace flash
