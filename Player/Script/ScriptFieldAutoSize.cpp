// autoSize: a field that takes the size of its text. The side autoSize
// names stays where it was (the left edge, the right edge or the centre);
// a wrapping field keeps its width and only grows or shrinks downwards.

#include "Player/Script/ScriptEngine.h"

#include <algorithm>
#include <cmath>

namespace flash {

namespace {

enum class AutoSize { None, Left, Right, Center };

AutoSize autoSizeOf(ScriptEngine& e, DisplayObject& field, const EditText& def)
{
    const Value v = e.get(e.clipObject(&field), "autoSize");
    if (v.isUndefined())
        return def.autoSize ? AutoSize::Left : AutoSize::None;
    if (v.kind == Value::Kind::Bool)
        return v.b ? AutoSize::Left : AutoSize::None;
    const std::string mode = e.toString(v);
    return mode == "left"     ? AutoSize::Left
           : mode == "right"  ? AutoSize::Right
           : mode == "center" ? AutoSize::Center
                              : AutoSize::None;
}

// A definition of the field's own, as the movie's (definitions are not copied
// whole: a character has one identity in its movie).
std::unique_ptr<EditText> copyOf(const EditText& d)
{
    auto out = std::make_unique<EditText>(d.id);
    out->bounds = d.bounds;
    out->wordWrap = d.wordWrap;
    out->multiline = d.multiline;
    out->password = d.password;
    out->readOnly = d.readOnly;
    out->autoSize = d.autoSize;
    out->noSelect = d.noSelect;
    out->border = d.border;
    out->html = d.html;
    out->useOutlines = d.useOutlines;
    out->fontId = d.fontId;
    out->fontClass = d.fontClass;
    out->height = d.height;
    out->color = d.color;
    out->maxLength = d.maxLength;
    out->align = d.align;
    out->leftMargin = d.leftMargin;
    out->rightMargin = d.rightMargin;
    out->indent = d.indent;
    out->leading = d.leading;
    out->variableName = d.variableName;
    out->initialText = d.initialText;
    out->background = d.background;
    out->borderColor = d.borderColor;
    out->backgroundColor = d.backgroundColor;
    return out;
}

} // namespace

EditText* ScriptEngine::ownFieldDefinition(DisplayObject& field)
{
    const auto* def =
        field.kind() == DisplayObject::Kind::EditText ? static_cast<const EditText*>(field.character()) : nullptr;
    if (!def)
        return nullptr;
    for (const std::unique_ptr<EditText>& made : m_scriptFields)
        if (made.get() == def)
            return made.get();
    // A field from the movie shares its definition with the movie's other
    // instances: it takes a copy of its own.
    if (m_scriptFields.size() >= 4096)
        return nullptr;
    m_scriptFields.push_back(copyOf(*def));
    field.setDefinition(m_scriptFields.back().get());
    return m_scriptFields.back().get();
}

void ScriptEngine::updateFieldLook(DisplayObject& field)
{
    if (field.kind() != DisplayObject::Kind::EditText || m_version < 6)
        return;
    const ObjectPtr self = clipObject(&field);
    const Value border = get(self, "border"), background = get(self, "background"),
                embedFonts = get(self, "embedFonts");
    const Value borderColor = get(self, "borderColor"), backgroundColor = get(self, "backgroundColor"),
                textColor = get(self, "textColor");
    auto rgb = [this](const Value& v, Rgba otherwise) {
        if (!v.isNumber())
            return otherwise;
        const auto c = static_cast<std::uint32_t>(toNumber(v));
        return Rgba{
            static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c), 255};
    };
    // The getters above may have removed the field.
    if (!field.isOnStage() && !field.parent())
        return;
    EditText* own = ownFieldDefinition(field);
    if (!own)
        return;
    if (!border.isUndefined())
        own->border = toBool(border);
    if (!background.isUndefined())
        own->background = toBool(background);
    if (!embedFonts.isUndefined())
        own->useOutlines = toBool(embedFonts);
    own->borderColor = rgb(borderColor, own->borderColor);
    own->backgroundColor = rgb(backgroundColor, own->backgroundColor);
    // Text without formats of its own, plain text set later too, shows in the field's colour.
    const std::uint8_t alpha = own->color.a;
    own->color = rgb(textColor, own->color);
    own->color.a = alpha;
}

void ScriptEngine::autoSizeField(DisplayObject& field)
{
    const auto* def =
        field.kind() == DisplayObject::Kind::EditText ? static_cast<const EditText*>(field.character()) : nullptr;
    if (!def)
        return;
    const AutoSize mode = autoSizeOf(*this, field, *def);
    if (mode == AutoSize::None)
        return;
    const Value wrap = m_version >= 6 ? get(clipObject(&field), "wordWrap") : Value();
    const bool wordWrap = wrap.isUndefined() ? def->wordWrap : toBool(wrap);
    // The field may have been removed by the getters above.
    if (field.character() != def)
        return;
    const auto [w, h] = fieldTextSize(field, nullptr, false);
    const QRectF was = def->bounds;
    // The text and the two-pixel gutter on each side, in whole twips.
    const double width = wordWrap ? was.width() : std::round(w * 20) + 80;
    const double height = std::round(h * 20) + 80;
    if (width == was.width() && height == was.height())
        return;
    EditText* own = ownFieldDefinition(field);
    if (!own)
        return;
    own->bounds = QRectF(was.left(), was.top(), width, height);
    const double shift = mode == AutoSize::Right    ? was.width() - width
                         : mode == AutoSize::Center ? (was.width() - width) / 2
                                                    : 0;
    if (shift != 0) {
        const QTransform& m = field.matrix();
        const QPointF moved = m.map(QPointF(shift, 0)) - m.map(QPointF(0, 0));
        field.setMatrix(m * QTransform::fromTranslate(moved.x(), moved.y()));
    }
}

// removeTextField(): a field goes as a clip does (removeMovieClip), from
// the depths scripts may remove.
void ScriptEngine::installTextFieldRemoval()
{
    textFieldProto->setOwn(key("removeTextField"), "removeTextField",
        Value(newFunction([](ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&) {
            DisplayObject* c = e.clipOf(t);
            if (c && c->kind() == DisplayObject::Kind::EditText && c->parent() && c->depth() >= 0)
                e.removeClip(*c);
            return Value();
        })),
        Property::DontEnum);
}

} // namespace flash
