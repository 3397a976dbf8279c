// Clip sizes, bounds and hit tests, dragging and the mouse as scripts see
// them.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/ScriptEngine.h"
#include "Player/Script/Classes/ScriptFileAndTextClasses.h"
#include "Player/Script/Classes/ScriptGeom.h"
#include "Player/Script/Classes/ScriptGraphics.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

namespace flash {

namespace {

// What getBounds answers for a clip that shows nothing: the largest twips
// value, or that value rounded through single precision once it is
// measured in another clip's space after code of version 8 asked bounds.
constexpr double kNoBounds = 6710886.35;
constexpr double kNoBoundsRounded = 6710886.4;

QTransform fullMatrix(const DisplayObject* c)
{
    return c ? c->worldMatrix() : QTransform();
}

// Blend modes by their number, as scripts name them.
constexpr const char* kBlendNames[] = {"normal", "normal", "layer", "multiply", "screen", "lighten", "darken",
    "difference", "add", "subtract", "invert", "alpha", "erase", "overlay", "hardlight"};

double finiteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

// The clip a method argument names: a clip object or a target path.
DisplayObject* clipArg(ScriptEngine& e, const Value& v, DisplayObject* base)
{
    if (DisplayObject* c = e.clipOf(v))
        return c;
    if (v.isString())
        return e.resolvePath(v.str(), base);
    return nullptr;
}

} // namespace

std::optional<BlendMode> blendModeOf(const Value& v)
{
    if (v.isUndefined() || v.isNull())
        return BlendMode::Normal;
    if (v.isNumber()) {
        if (!std::isfinite(v.n))
            return std::nullopt;
        const auto n = static_cast<std::uint64_t>(static_cast<std::int64_t>(v.n)) & 0xFF;
        if (n >= std::size(kBlendNames))
            return std::nullopt;
        return static_cast<BlendMode>(std::max<std::uint64_t>(n, 1));
    }
    if (v.isString()) {
        for (std::size_t i = 1; i < std::size(kBlendNames); ++i)
            if (v.str() == kBlendNames[i])
                return static_cast<BlendMode>(i);
    }
    return std::nullopt;
}

// The display members of clips reach into the clips they run on.
struct ScriptEngine::DisplayMembers {
    static Value blendMode(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
    {
        const DisplayObject* c = e.clipOf(t);
        return c ? Value(kBlendNames[static_cast<std::size_t>(c->blendMode())]) : Value();
    }

    static Value setBlendMode(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        DisplayObject* c = e.clipOf(t);
        if (const auto mode = blendModeOf(a.empty() ? Value() : a[0]); c && mode)
            c->setBlendMode(*mode);
        return Value();
    }

    static Value bounds(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        DisplayObject* c = e.clipOf(t);
        if (!c)
            return Value();
        DisplayObject* space = a.empty() ? c : clipArg(e, a[0], c);
        if (!space)
            return Value();
        if (e.activationVersion() >= 8)
            e.m_boundsAskedFromV8 = true;
        const QTransform m = fullMatrix(c) * fullMatrix(space).inverted();
        const QRectF r = e.stage().boundsOf(*c, m);
        const bool none = r.isNull();
        const double noBounds = space != c && e.m_boundsAskedFromV8 ? kNoBoundsRounded : kNoBounds;
        ObjectPtr out = e.newObject(e.objectProto);
        e.put(out, "xMin", Value(none ? noBounds : measuredTwips(r.left()) / 20));
        e.put(out, "xMax", Value(none ? noBounds : measuredTwips(r.right()) / 20));
        e.put(out, "yMin", Value(none ? noBounds : measuredTwips(r.top()) / 20));
        e.put(out, "yMax", Value(none ? noBounds : measuredTwips(r.bottom()) / 20));
        return Value(out);
    }

    static Value hitTest(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        // The point first: its valueOf may remove the clip.
        const double x = a.size() >= 2 ? e.toNumber(a[0]) : 0, y = a.size() >= 2 ? e.toNumber(a[1]) : 0;
        DisplayObject* c = e.clipOf(t);
        if (!c || a.empty() || !c->isOnStage())
            return Value(false);
        const QTransform m = fullMatrix(c);
        if (a.size() >= 2) {
            // A stage point, against the shapes themselves or only the bounds.
            if (!std::isfinite(x) || !std::isfinite(y))
                return Value(false);
            const QPointF p(x * 20, y * 20);
            if (a.size() >= 3 && e.toBool(a[2])) {
                // Against the shapes, the point is one of the clip's root
                // timeline: moving or scaling that root moves the point along.
                const DisplayObject* top = c;
                while (top->parent())
                    top = top->parent();
                const QPointF at = top->matrix().map(p);
                bool inside = e.stage().shapeContains(*c, m, at);
                // A mask a script gave the clip cuts what it takes; one the
                // timeline put over it does not.
                if (const auto mask = c->scriptMask(); inside && mask && mask->isOnStage())
                    inside = e.stage().maskContains(*mask, fullMatrix(mask.get()), at);
                e.checkBudget(); // a movie may ask this of a deep tree many times a frame
                return Value(inside);
            }
            const QRectF r = e.stage().boundsOf(*c, m);
            return Value(!r.isNull() && r.contains(p));
        }
        DisplayObject* other = clipArg(e, a[0], c);
        if (!other || !other->isOnStage())
            return Value(false);
        const QRectF mine = e.stage().boundsOf(*c, m);
        const QRectF theirs = e.stage().boundsOf(*other, fullMatrix(other));
        return Value(mine.intersects(theirs));
    }

    static Value startDrag(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        // The limits first: their valueOf may remove the clip.
        std::optional<QRectF> limits;
        if (a.size() >= 5) {
            const double l = e.toNumber(a[1]), tp = e.toNumber(a[2]), r = e.toNumber(a[3]), b = e.toNumber(a[4]);
            limits = QRectF(QPointF(l, tp), QPointF(r, b));
        }
        DisplayObject* c = e.clipOf(t);
        if (!c)
            return Value();
        e.startDrag(*c, !a.empty() && e.toBool(a[0]), limits);
        return Value();
    }

    static Value stopDrag(ScriptEngine& e, const ObjectPtr&, std::vector<Value>&)
    {
        e.stopDrag();
        return Value();
    }

    // setMask(clip) shapes a clip by another; setMask(null) ends it.
    static Value setMask(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        DisplayObject* c = e.clipOf(t);
        if (!c || !c->parent())
            return Value(false);
        if (a.empty())
            return Value(); // asks nothing: the mask stays
        // A clip, or a target named as from the clip's parent: a path, or a
        // variable of the parent holding a clip. Anything else keeps the mask.
        DisplayObject* mask = e.clipOf(a[0]);
        if (!mask && !a[0].isNullish() && !a[0].isObject()) { // converting a primitive runs no script
            const std::string path = e.toString(a[0]);
            DisplayObject* from = c->parent();
            mask = e.resolvePath(path, from);
            if (!mask && from)
                if (const ObjectPtr base = e.clipObject(from))
                    mask = e.clipOf(e.getMember(Value(base), path));
        }
        const bool clears = a[0].isNullish();
        if (!clears && (!mask || mask == c || !mask->parent()))
            return Value(false);
        c->setScriptMask(clears ? nullptr : e.stage().handleOf(*mask));
        return Value(true);
    }

    // ---- transform: the clip's matrix as a flash.geom.Transform speaks of it.
    static Value transform(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
    {
        if (!e.clipOf(t))
            return Value();
        return geom::make(e, e.classTables.transform, {Value(t)});
    }

    // A Transform given to a clip passes on its clip's matrix and colours.
    static Value setTransform(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        const Value from = a.empty() || !a[0].isObject() ? Value() : e.get(a[0].o, "__clip");
        DisplayObject* c = e.clipOf(t);
        const DisplayObject* source = e.clipOf(from);
        if (!c || !source)
            return Value();
        c->takeTransformOf(*source);
        return Value();
    }

    static DisplayObject* transformClip(ScriptEngine& e, const ObjectPtr& t)
    {
        return t ? e.clipOf(e.get(t, "__clip")) : nullptr;
    }

    static Value matrixObject(ScriptEngine& e, const QTransform& m)
    {
        return geom::make(e, e.classTables.matrix,
            {Value(m.m11()), Value(m.m12()), Value(m.m21()), Value(m.m22()), Value(m.dx() / 20), Value(m.dy() / 20)});
    }

    static Value transformMatrix(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
    {
        const DisplayObject* c = transformClip(e, t);
        return c ? matrixObject(e, c->matrix()) : Value();
    }

    // Only a Matrix is taken; any other object leaves the clip as it is.
    static Value setTransformMatrix(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        if (a.empty() || !geom::isInstance(e, a[0], e.classTables.matrix))
            return Value();
        // The cells first: their getters may remove the clip.
        double v[6];
        const char* const names[] = {"a", "b", "c", "d", "tx", "ty"};
        for (std::size_t i = 0; i < 6; ++i)
            v[i] = geom::num(e, a[0], names[i]);
        DisplayObject* c = transformClip(e, t);
        if (!c)
            return Value();
        for (double& x : v)
            if (!std::isfinite(x))
                x = 0;
        c->setMatrixByScript(
            QTransform(v[0], v[1], v[2], v[3], std::clamp(v[4] * 20, -1e9, 1e9), std::clamp(v[5] * 20, -1e9, 1e9)));
        return Value();
    }

    static Value transformConcatenated(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
    {
        const DisplayObject* c = transformClip(e, t);
        return c ? matrixObject(e, fullMatrix(c)) : Value();
    }

    static Value colorObject(ScriptEngine& e, const ColorTransform& x)
    {
        return geom::make(e, e.classTables.colorTransform,
            {Value(x.rm), Value(x.gm), Value(x.bm), Value(x.am), Value(x.ra), Value(x.ga), Value(x.ba), Value(x.aa)});
    }

    static Value transformColor(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
    {
        const DisplayObject* c = transformClip(e, t);
        return c ? colorObject(e, c->colorTransform()) : Value();
    }

    // Only a ColorTransform is taken, whatever class it was made through;
    // the clip keeps multipliers in 8.8 fixed point and whole offsets, both
    // 16 bits wide.
    static Value setTransformColor(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        if (a.empty() || !isColorTransformObject(a[0]))
            return Value();
        const std::vector<Value> n = a[0].o->elements;
        DisplayObject* c = transformClip(e, t);
        if (!c || n.size() != 8)
            return Value();
        ColorTransform x;
        double* const fields[] = {&x.rm, &x.gm, &x.bm, &x.am, &x.ra, &x.ga, &x.ba, &x.aa};
        for (std::size_t i = 0; i < 8; ++i) {
            const double d = n[i].isNumber() && std::isfinite(n[i].n) ? n[i].n : 0;
            *fields[i] = i < 4 ? static_cast<std::int16_t>(toInt32(d * 256)) / 256.0
                               : static_cast<double>(static_cast<std::int16_t>(toInt32(d)));
        }
        c->setColorTransformByScript(x);
        return Value();
    }

    static Value transformConcatenatedColor(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
    {
        const DisplayObject* c = transformClip(e, t);
        if (!c)
            return Value();
        return colorObject(e, c->worldColorTransform());
    }
};

namespace {

using Display = ScriptEngine::DisplayMembers;

const ClassMember kTransformMembers[] = {
    classAccessor("matrix", Display::transformMatrix, Display::setTransformMatrix, 8),
    classAccessor("concatenatedMatrix", Display::transformConcatenated, nullptr, 8),
    classAccessor("colorTransform", Display::transformColor, Display::setTransformColor, 8),
    classAccessor("concatenatedColorTransform", Display::transformConcatenatedColor, nullptr, 8),
};

const ClassMember kClipDisplayMembers[] = {
    classAccessor("blendMode", Display::blendMode, Display::setBlendMode, 8, Property::DontEnum | Property::DontDelete),
    classMethod("getBounds", Display::bounds),
    classMethod("getRect", Display::bounds),
    classMethod("hitTest", Display::hitTest),
    classMethod("startDrag", Display::startDrag),
    classMethod("stopDrag", Display::stopDrag),
    classMethod("setMask", Display::setMask),
    classAccessor("transform", Display::transform, Display::setTransform, 8, Property::DontEnum | Property::DontDelete),
};

} // namespace

void ScriptEngine::installPlayerClasses()
{
    installMembers(*this, clipProto, kClipDisplayMembers);
    if (const ObjectPtr transform = classTables.transform.lock()) {
        const Value proto = get(transform, "prototype");
        if (proto.isObject())
            installMembers(*this, proto.o, kTransformMembers);
    }
    // stopDrag() as a global function too.
    global->setOwn(key("stopDrag"), "stopDrag", get(clipProto, "stopDrag"), Property::DontEnum);
    installDrawing();
    installInput();
    installSharedObject();
    installSound();
    installNetStream(*this);
    installLoading();
    installTextFormat();
    installTextFieldProperties();
    installTextFieldRemoval();
    installTextSnapshot();
    installXml();
    installMovieLoading();
    installStage();
    installStyleSheet(*this);
    installTextRenderer(*this);
}

double measuredTwips(double twips)
{
    const double whole = std::nearbyint(twips);
    if (!(whole > -2147483649.0 && whole < 2147483648.0))
        return std::numeric_limits<std::int32_t>::min();
    return whole;
}

double ScriptEngine::clipExtent(DisplayObject& clip, bool width)
{
    const QRectF r = m_stage.boundsOf(clip, clip.matrix());
    if (r.isNull())
        return 0;
    // Each edge lands on a whole twip, and so does the span between them.
    const double extent =
        width ? measuredTwips(r.right()) - measuredTwips(r.left()) : measuredTwips(r.bottom()) - measuredTwips(r.top());
    return measuredTwips(extent) / 20;
}

// ------------------------------------------------------------ dragging

void ScriptEngine::startDrag(DisplayObject& clip, bool lockCenter, std::optional<QRectF> limits)
{
    if (!clip.parent() || !clip.isOnStage())
        return;
    m_drag = {};
    m_drag.clip = m_stage.handleOf(clip);
    m_drag.lockCenter = lockCenter;
    const QPointF pointer = fullMatrix(clip.parent()).inverted().map(QPointF(m_mouseX * 20, m_mouseY * 20));
    m_drag.offset = QPointF(clip.matrix().dx(), clip.matrix().dy()) - pointer;
    if (limits) {
        const QRectF r = limits->normalized();
        if (std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) && std::isfinite(r.bottom()))
            m_drag.limits = QRectF(r.topLeft() * 20, r.bottomRight() * 20);
    }
    m_dropped = m_drag.clip;
    m_dropTarget.clear();
    followDrag();
}

void ScriptEngine::stopDrag()
{
    if (auto clip = m_drag.clip.lock(); clip && clip->isOnStage())
        m_dropTarget = dropTargetNow(*clip);
    m_drag = {};
}

void ScriptEngine::followDrag()
{
    auto clip = m_drag.clip.lock();
    if (!clip || !clip->isOnStage() || !clip->parent()) {
        m_drag = {};
        return;
    }
    const QPointF pointer = fullMatrix(clip->parent()).inverted().map(QPointF(m_mouseX * 20, m_mouseY * 20));
    QPointF at = m_drag.lockCenter ? pointer : pointer + m_drag.offset;
    if (m_drag.limits) {
        at.setX(std::clamp(at.x(), m_drag.limits->left(), m_drag.limits->right()));
        at.setY(std::clamp(at.y(), m_drag.limits->top(), m_drag.limits->bottom()));
    }
    const QTransform& m = clip->matrix();
    clip->setMatrix(QTransform(m.m11(), m.m12(), m.m21(), m.m22(), finiteOr(at.x(), m.dx()), finiteOr(at.y(), m.dy())));
    // A dragged clip is placed by the pointer: the timeline moves it no more.
    clip->markPlacedByScript();
}

std::string ScriptEngine::dropTargetOf(DisplayObject& clip)
{
    // Live while the clip is dragged, where it was let go afterwards.
    if (m_drag.clip.lock().get() == &clip)
        return dropTargetNow(clip);
    if (m_dropped.lock().get() == &clip)
        return m_dropTarget;
    return {};
}

std::string ScriptEngine::dropTargetNow(DisplayObject& clip)
{
    const QPointF point(m_mouseX * 20, m_mouseY * 20);
    std::size_t visits = 0;
    // The top-most thing under the pointer, the dragged clip left out; the
    // clip holding it is the target.
    std::function<const DisplayObject*(const DisplayObject&, const QTransform&, int)> visit =
        [&](const DisplayObject& o, const QTransform& m, int depth) -> const DisplayObject* {
        if (depth > 64 || ++visits > 20000)
            return nullptr;
        const auto& kids = o.children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            const DisplayObject& k = *it->second;
            if (&k == &clip || !k.visible() || k.clipDepth() > 0)
                continue;
            const QTransform km = k.matrix() * m;
            if (k.kind() == DisplayObject::Kind::Sprite || k.kind() == DisplayObject::Kind::Button) {
                if (const DisplayObject* found = visit(k, km, depth + 1))
                    return found;
                continue;
            }
            if (m_stage.shapeContains(k, km, point))
                return &o;
        }
        if (const ClipDrawing* d = o.drawing();
            d && !d->geometry.layers.empty() && m.map(d->geometry.outline()).contains(point))
            return &o;
        return nullptr;
    };
    const DisplayObject* holder = visit(*root(), root()->matrix(), 0);
    if (!holder || holder == root())
        return {};
    return slashTargetOf(const_cast<DisplayObject*>(holder));
}

// ------------------------------------------------------------ the mouse

void ScriptEngine::mouseMoved(double x, double y)
{
    if (pointerAt(x, y))
        mouseMoveEvents();
}

bool ScriptEngine::pointerAt(double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    beginFrame();
    setMouse(x, y);
    followDrag();
    return true;
}

void ScriptEngine::mouseMoveEvents()
{
    beginFrame();
    clipEvent(ClipAction::MouseMove, "onMouseMove");
    broadcast("Mouse", "onMouseMove");
}

void ScriptEngine::mouseButton(bool down)
{
    beginFrame();
    clipEvent(down ? ClipAction::MouseDown : ClipAction::MouseUp, down ? "onMouseDown" : "onMouseUp");
    broadcast("Mouse", down ? "onMouseDown" : "onMouseUp");
}

void ScriptEngine::mouseWheel(int delta)
{
    beginFrame();
    wheelField(delta);
    if (m_budgetHit)
        return;
    // `Mouse` itself may be a script's getter.
    bool told = false;
    shielded([&] {
        const Value target = get(global, "Mouse");
        if ((told = target.isObject()))
            callMethod(target, "broadcastMessage", {Value("onMouseWheel"), Value(delta)});
    });
    if (told)
        processEnteredFrames();
}

void ScriptEngine::broadcast(const char* object, const char* message)
{
    if (m_budgetHit)
        return;
    bool told = false;
    shielded([&] {
        const Value target = get(global, object);
        if ((told = target.isObject()))
            callMethod(target, "broadcastMessage", {Value(message)});
    });
    if (told)
        processEnteredFrames();
}

} // namespace flash
