/*
 * Keeps a list of graphic objects over a parent widget and turns mouse, key and paint calls into
 * creating, selecting, moving, resizing, printing and streaming them. FStatus drives it: MouseDown
 * leaves idle for select or create, MouseMove turns a select into a move or resize once the drag
 * threshold is passed, and MouseUp ends the operation. Clear and setters such as SetParent and
 * SetTool go through SwitchToIdleState first. Drags are shown by XOR drawing, where a second
 * identical drawing erases the first, so PaintedSinceXorDraw records a paint that came in between.
 * Objects are reference counted, and Hold keeps one alive across calls that may drop it.
 */
#include "Vcl/GraphicManager/GraphicManager.h"

#include "Vcl/GraphicManager/GraphicObjectProp.h"

#include "Platform/Core/Assert.h"
#include "Platform/DialogService.h"

#include <QAction>
#include <QBitmap>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QStyleHints>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace vcl {

namespace {

// Right and bottom are exclusive, so equal edges already mean that no pixel is covered.
bool IsEmpty(const TRect& r)
{
    return r.Left >= r.Right || r.Top >= r.Bottom;
}

TRect InflateBy(const TRect& r, int d)
{
    return {r.Left - d, r.Top - d, r.Right + d, r.Bottom + d};
}

// One table for the whole process, built on first use; all managers share what TCursorTable sets.
std::map<int, QCursor>& Cursors()
{
    static std::map<int, QCursor> table;
    return table;
}

// One 32 x 32 monochrome cursor drawn by `draw` (black strokes), with a
// white outline so it shows on dark movies too.
QCursor MakeCursor(const std::function<void(QPainter&)>& draw, int hotX, int hotY)
{
    QImage shape(32, 32, QImage::Format_ARGB32);
    shape.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is copied and its pixels are read.
        QPainter p(&shape);
        p.setPen(QPen(Qt::black, 1));
        draw(p);
    }
    // The outline: every transparent pixel next to a drawn one turns white.
    QImage outlined = shape;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            if (qAlpha(shape.pixel(x, y)) != 0)
                continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    // Neighbours are looked up in shape, not in outlined. Otherwise pixels just
                    // turned white would count as drawn, and the outline would spread across the
                    // image as the loops advance.
                    near = nx >= 0 && ny >= 0 && nx < 32 && ny < 32 && qAlpha(shape.pixel(nx, ny)) != 0;
                }
            if (near)
                outlined.setPixel(x, y, qRgb(255, 255, 255));
        }
    return QCursor(QPixmap::fromImage(outlined), hotX, hotY);
}

// The lines cross at (7, 7), which is the hot spot withCross passes to MakeCursor; move both
// together.
void Crosshair(QPainter& p)
{
    p.drawLine(7, 0, 7, 14);
    p.drawLine(0, 7, 14, 7);
}

void FourWayArrow(QPainter& p, int cx, int cy)
{
    p.drawLine(cx - 7, cy, cx + 7, cy);
    p.drawLine(cx, cy - 7, cx, cy + 7);
    const QPolygon heads[4] = {QPolygon({QPoint(cx - 8, cy), QPoint(cx - 5, cy - 3), QPoint(cx - 5, cy + 3)}),
        QPolygon({QPoint(cx + 8, cy), QPoint(cx + 5, cy - 3), QPoint(cx + 5, cy + 3)}),
        QPolygon({QPoint(cx, cy - 8), QPoint(cx - 3, cy - 5), QPoint(cx + 3, cy - 5)}),
        QPolygon({QPoint(cx, cy + 8), QPoint(cx - 3, cy + 5), QPoint(cx + 3, cy + 5)})};
    p.setBrush(Qt::black);
    for (const QPolygon& h : heads)
        p.drawPolygon(h);
}

// Holds one reference while a call may release the object elsewhere.
struct Hold {
    // The destructor releases through this pointer, so it must stay the object that was given a
    // reference. Null is allowed and makes the whole holder do nothing.
    TGraphicObject* o;
    explicit Hold(TGraphicObject* obj) : o(obj)
    {
        if (o)
            o->AddRef();
    }
    ~Hold()
    {
        if (o)
            o->Release();
    }
    // A copy would release the same reference a second time.
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

// The manager that is printing now. Print refuses to start while it is set, so prints cannot nest,
// even across two managers.
const TGraphicManager* g_printingManager = nullptr;

} // namespace

// An empty rectangle adds nothing. Callers can therefore start from a default TRect and collect
// bounds in a loop without the origin (0, 0) being pulled into the area.
TRect UnionRect(const TRect& a, const TRect& b)
{
    if (IsEmpty(a))
        return b;
    if (IsEmpty(b))
        return a;
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

// ===== cursors =====

QCursor TCursorTable::Get(int id)
{
    const auto it = Cursors().find(id);
    // A cursor that is not there is shown as the arrow.
    return it == Cursors().end() ? QCursor(Qt::ArrowCursor) : it->second;
}

void TCursorTable::Set(int id, const QCursor& cursor)
{
    Cursors()[id] = cursor;
}

bool TCursorTable::Contains(int id)
{
    return Cursors().count(id) != 0;
}

void TCursorTable::LoadLibraryCursors()
{
    // Cursor 101 stands for the whole set. Once it is there nothing is drawn again, so a further
    // manager does not overwrite cursors that were replaced through Set.
    if (Contains(101))
        return;
    const auto withCross = [](std::function<void(QPainter&)> extra) {
        return MakeCursor(
            [extra](QPainter& p) {
                Crosshair(p);
                if (extra)
                    extra(p);
            },
            7, 7);
    };
    // Ids 101 and up are 100 plus the tool number, as MouseCursorNeedsChange computes them. 110
    // and 111 are not tool cursors: they are shown over an object's body and during a move.
    Set(101, withCross({}));
    Set(102, withCross({}));
    Set(103, withCross([](QPainter& p) { p.drawRect(16, 16, 11, 8); }));
    Set(104, withCross([](QPainter& p) { p.drawEllipse(16, 16, 11, 8); }));
    Set(105, withCross([](QPainter& p) {
        p.drawPolyline(QPolygon({QPoint(16, 25), QPoint(19, 16), QPoint(27, 19), QPoint(24, 26), QPoint(16, 25)}));
    }));
    // Pencil and marker pen: the hot spot at the lower-left tip.
    Set(106,
        MakeCursor(
            [](QPainter& p) {
                p.drawPolygon(QPolygon({QPoint(0, 31), QPoint(2, 24), QPoint(20, 6), QPoint(25, 11), QPoint(7, 29)}));
                p.drawLine(2, 24, 7, 29);
            },
            0, 31));
    Set(107, MakeCursor(
                 [](QPainter& p) {
                     p.setBrush(Qt::black);
                     p.drawPolygon(QPolygon({QPoint(0, 31), QPoint(1, 25), QPoint(6, 30)}));
                     p.setBrush(Qt::NoBrush);
                     p.drawPolygon(QPolygon({QPoint(1, 25), QPoint(18, 8), QPoint(23, 13), QPoint(6, 30)}));
                 },
                 0, 31));
    Set(108, withCross([](QPainter& p) {
        p.drawRect(16, 16, 11, 9);
        p.drawLine(17, 24, 21, 19);
        p.drawLine(21, 19, 26, 24);
    }));
    Set(109, withCross([](QPainter& p) {
        p.drawLine(16, 27, 20, 16);
        p.drawLine(20, 16, 24, 27);
        p.drawLine(18, 23, 22, 23);
    }));
    Set(110, MakeCursor(
                 [](QPainter& p) {
                     p.setBrush(Qt::black);
                     p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(0, 13), QPoint(3, 10), QPoint(9, 10)}));
                     FourWayArrow(p, 18, 18);
                 },
                 18, 18));
    Set(111, MakeCursor([](QPainter& p) { FourWayArrow(p, 15, 15); }, 15, 15));
}

// ===== construction =====

int TGraphicManager::RuntimeInstanceCount = 0;

TGraphicManager::TGraphicManager(QObject* owner) : QObject(owner)
{
    const int drag = QGuiApplication::styleHints() ? QGuiApplication::styleHints()->startDragDistance() : 4;
    // At least 1, so a platform value of 0 cannot turn the slightest movement during a click into
    // a drag.
    DragThresholdX = DragThresholdY = std::max(1, drag);
    ++RuntimeInstanceCount;
    TCursorTable::LoadLibraryCursors();
}

TGraphicManager::~TGraphicManager()
{
    // The parent may be going away with us; repaint only a living one.
    Clear(ParentIsAssigned());
    // Gives back the reference a popup may still hold on its object.
    SetPopupObject(nullptr);
    // The override cursor belongs to the application, not to this manager, and would stay after it
    // if it were not taken back.
    if (FOverrideCursorSet)
        QGuiApplication::restoreOverrideCursor();
    --RuntimeInstanceCount;
}

// ===== self-check =====

bool TGraphicManager::IsValid(bool SkipCurrentObject) const
{
    // From here on the combinations of state that the other methods rely on are checked. A
    // disabled manager may only be idle or printing and has no current object; drag flags and the
    // selection frame exist in the select state only.
    if (RuntimeInstanceCount <= 0)
        return false;
    if (ParentWidth < 0 || ParentHeight < 0 || FStatus > GMS_PRINT)
        return false;
    if (!FEnabled)
        return CurrentObject == nullptr && (FStatus == GMS_IDLE || FStatus == GMS_PRINT);
    if (FStatus != GMS_SELECT && (FHasSelectionRect || IsMaybeResize || IsMaybeMove))
        return false;
    if (FStatus != GMS_SELECT && FStatus != GMS_RESIZE && CurrentResizeGripZone != GZ_NONE)
        return false;
    if (!CurrentObject)
        return FStatus == GMS_IDLE || FStatus == GMS_SELECT || FStatus == GMS_POPUP || FStatus == GMS_PROPERTIES
               || FStatus == GMS_PRINT;
    // An object under creation is not asked, since it may well be incomplete until the mouse is
    // released.
    return FStatus == GMS_CREATE || SkipCurrentObject || CurrentObject->IsValid();
}

bool TGraphicManager::IsStrongValid() const
{
    return IsValid(false) && ParentIsAssigned() && CanvasIsAssigned();
}

bool TGraphicManager::ParentIsAssigned() const
{
    return !FParent.isNull();
}

void TGraphicManager::ParentMustBeAssigned() const
{
    if (!ParentIsAssigned())
        throw EGraphicManagerError("'Parent' property (designtime and runtime available) must be set.");
}

QWidget* TGraphicManager::GetParent() const
{
    ParentMustBeAssigned();
    return FParent;
}

// Without a parent the size remembered by the last Resize is used.
TPoint TGraphicManager::GetParentClientSize() const
{
    if (FParent)
        return {FParent->width(), FParent->height()};
    return {ParentWidth, ParentHeight};
}

TRect TGraphicManager::ParentClientRect() const
{
    const TPoint s = GetParentClientSize();
    return {0, 0, s.X, s.Y};
}

TPoint TGraphicManager::GetCursorPosInParent() const
{
    // A provider, when set, takes the place of the real mouse position.
    if (CursorPosProvider)
        return CursorPosProvider();
    if (!FParent)
        return {-1, -1};
    const QPoint p = FParent->mapFromGlobal(QCursor::pos());
    return {p.x(), p.y()};
}

QWidget* TGraphicManager::GetTextEditorParent() const
{
    return FParent;
}

void TGraphicManager::ReportError(const std::string& message)
{
    platform::dialogs().message(QString::fromStdString(message), QStringLiteral("Error"), platform::MessageIcon::Error,
        platform::MessageButtons::OK, platform::MessageResult::None, FParent);
}

// ===== setters =====

void TGraphicManager::SetAutoScaleOnResize(bool value)
{
    if (value == FAutoScaleOnResize)
        return;
    SwitchToIdleState();
    FAutoScaleOnResize = value;
    // Switching on scales at once to the remembered parent size; switching off leaves the objects
    // at the size they have.
    if (value && FEnabled && ParentIsAssigned())
        Scale(-1, -1, true);
}

void TGraphicManager::SetEnabled(bool value)
{
    if (value == FEnabled)
        return;
    SwitchToIdleState();
    FEnabled = value;
    SelectObject(nullptr, false);
    if (ParentIsAssigned())
        UpdateMouseCursor();
    Resize();
}

void TGraphicManager::SetParent(QWidget* value)
{
    if (value == FParent)
        return;
    // Runs while FParent is still the old widget, so the repaint and cursor reset that end an
    // operation go to the widget that showed it.
    SwitchToIdleState();
    FParent = value;
    if (ParentIsAssigned())
        PaintAllObjects();
}

void TGraphicManager::SetPopupMenu(QMenu* value)
{
    if (value == FPopupMenu)
        return;
    SwitchToIdleState();
    FPopupMenu = value;
}

void TGraphicManager::SetOptimizedPaint(bool value)
{
    if (value == FOptimizedPaint)
        return;
    SwitchToIdleState();
    FOptimizedPaint = value;
    if (ParentIsAssigned())
        PaintAllObjects();
}

void TGraphicManager::SetSelectOnlyObjectsInsideSelRect(bool value)
{
    if (value == FSelectOnlyObjectsInsideSelRect)
        return;
    SwitchToIdleState();
    FSelectOnlyObjectsInsideSelRect = value;
}

bool TGraphicManager::SetTool(int value)
{
    // Any other value would make the next press create no object at all.
    if (value < GMT_FIRST || value > GMT_LAST)
        return false;
    // Choosing the present tool again returns before SwitchToIdleState, so it does not break off a
    // running operation.
    if (value == FTool)
        return true;
    SwitchToIdleState();
    FTool = static_cast<TGraphicManagerTool>(value);
    UpdateMouseCursor();
    return true;
}

// ===== hit order and selection =====

TGraphicObject* TGraphicManager::GetObjectGripAt(int X, int Y) const
{
    // Only selected objects are asked for grips, the last one selected first.
    for (int i = FSelectList.Count() - 1; i >= 0; --i)
        if (FSelectList[i]->GripTest(X, Y) != GZ_NONE)
            return FSelectList[i];
    return nullptr;
}

TGraphicObject* TGraphicManager::GetObjectHitAt(int X, int Y) const
{
    // Objects are painted from index 0 upwards, so searching from the end finds the topmost one.
    for (int i = FObjectList.Count() - 1; i >= 0; --i)
        if (FObjectList[i]->HitTest(X, Y))
            return FObjectList[i];
    return nullptr;
}

// Brings direct drawing to the screen when the parent paints through a buffer. CallOnPaint is
// false here, unlike in PaintObjects, where the parent is asked for a new painting of the objects.
void TGraphicManager::FlushRect(const TRect& r)
{
    if (ParentDoubleBuffered && ParentIsAssigned())
        RepaintParentRect(r, false);
}

// With Toggle the object changes sides and the rest of the selection stays. Without it, an object
// that is already selected keeps the whole selection, which lets a group be dragged by one of its
// members; any other object replaces the selection. A null object clears it, with or without
// Toggle.
void TGraphicManager::SelectObject(TGraphicObject* Object, bool Toggle)
{
    if (Toggle && Object) {
        if (Object->Selected()) {
            FSelectList.Remove(Object);
            Object->Select(false, false);
            // Deselecting has to take something off the screen and needs a repaint; selecting only
            // draws on top, so FlushRect is enough below.
            RepaintArea(Object->BoundsRect);
        } else {
            FSelectList.Add(Object);
            Object->Select(true, false);
            FlushRect(Object->BoundsRect);
        }
        return;
    }
    if (Object && Object->Selected()) {
        Object->Select(true, false);
        FlushRect(Object->BoundsRect);
        return;
    }
    TRect area;
    while (FSelectList.Count() != 0) {
        TGraphicObject* o = FSelectList[0];
        // The selection may hold the last reference. MoveObjectsTo, for example, empties
        // FObjectList before the selection is cleared, and o is still used after its removal here.
        Hold hold(o);
        FSelectList.Remove(0);
        o->Select(false, false);
        area = UnionRect(area, o->BoundsRect);
    }
    if (Object) {
        FSelectList.Add(Object);
        Object->Select(true, false);
        area = UnionRect(area, Object->BoundsRect);
    }
    if (!IsEmpty(area))
        RepaintArea(area);
}

// The bounds are collected before the objects leave the lists, since afterwards nothing leads back
// to the area that must be repainted.
void TGraphicManager::DeleteSelection()
{
    if (!FEnabled || FStatus != GMS_IDLE || !HasSelection())
        return;
    TRect area;
    while (FSelectList.Count() != 0) {
        TGraphicObject* o = FSelectList[0];
        Hold hold(o);
        area = UnionRect(area, o->BoundsRect);
        FObjectList.Remove(o);
        FSelectList.Remove(0);
        // An outside list may still hold it; it is no longer anyone's selection.
        o->FSelected = false;
    }
    RepaintArea(area);
    // The object under the mouse may just have gone.
    UpdateMouseCursor();
    Changed();
}

// Moves the selected objects to the end of the list and keeps their order among themselves. With A
// B C D E and B, D selected, D goes to index 4, giving A B C E D, then B to index 3, giving A C E
// B D. Nothing is done when all or none are selected, as the order could not change.
void TGraphicManager::BringToFront()
{
    const int n = FObjectList.Count();
    const int selected = FSelectList.Count();
    if (!FEnabled || FStatus != GMS_IDLE || n == 0 || selected == 0 || selected == n)
        return;
    TRect area;
    int k = 0;
    for (int i = n - 1; i >= 0 && k < selected; --i) {
        TGraphicObject* o = FObjectList[i];
        if (!o->Selected())
            continue;
        // k objects have already been placed at the top, so this one belongs just below them.
        // Removing at i and inserting higher up leaves the indexes below i as they were, so the
        // downward loop misses nothing.
        const int target = n - 1 - k;
        if (i != target) {
            Hold hold(o);
            FObjectList.Remove(i);
            FObjectList.Insert(target, o);
            area = UnionRect(area, o->BoundsRect);
        }
        ++k;
    }
    if (!IsEmpty(area))
        RepaintArea(area);
    Changed();
}

// The mirror of BringToFront, working upwards from index 0. With A B C D E and B, D selected, B
// goes to 0 and D to 1, giving B D A C E.
void TGraphicManager::SendToBack()
{
    const int n = FObjectList.Count();
    const int selected = FSelectList.Count();
    if (!FEnabled || FStatus != GMS_IDLE || n == 0 || selected == 0 || selected == n)
        return;
    TRect area;
    int k = 0;
    for (int i = 0; i < n && k < selected; ++i) {
        TGraphicObject* o = FObjectList[i];
        if (!o->Selected())
            continue;
        if (i != k) {
            Hold hold(o);
            FObjectList.Remove(i);
            FObjectList.Insert(k, o);
            area = UnionRect(area, o->BoundsRect);
        }
        ++k;
    }
    if (!IsEmpty(area))
        RepaintArea(area);
    Changed();
}

void TGraphicManager::SetPopupObject(TGraphicObject* o)
{
    // The new reference is taken before the old one is dropped, so setting the same object again
    // cannot free it in between.
    if (o)
        o->AddRef();
    if (PopupObject)
        PopupObject->Release();
    PopupObject = o;
}

// Works on CurrentObject, which MouseDown sets for a double-click, or else on the popup's object,
// or else on the selection as it stands. Only one of the first two narrows the selection to a
// single object.
void TGraphicManager::ChangeProperties()
{
    if (!FEnabled || FStatus != GMS_IDLE)
        return;
    TGraphicObject* object = nullptr;
    if (CurrentObject) {
        object = CurrentObject;
        CurrentObject = nullptr;
    } else if (FPopupMenu && PopupObject) {
        // The popup's object, unless it was deleted or moved out meanwhile.
        for (int i = 0; i < FObjectList.Count(); ++i)
            if (FObjectList[i] == PopupObject)
                object = PopupObject;
    }
    Hold hold(object);
    if (object) {
        // SelectObject would keep a whole group when its object is already selected, so the
        // selection is cleared first to leave this object alone in it.
        if (object->Selected())
            SelectObject(nullptr, false);
        SelectObject(object, false);
    }
    if (!HasSelection())
        return;
    // Starts with the first object's properties and narrows them by those of the other selected
    // objects. No names left means there is nothing to edit for the selection as a whole.
    TProperties common(FSelectList[0]->FProp);
    for (int i = 1; i < FSelectList.Count(); ++i)
        common &= FSelectList[i]->FProp;
    if (common.Names.Empty()) {
        platform::dialogs().message(QStringLiteral("There is no property available\nto set for the current selection."),
            QStringLiteral("Properties"), platform::MessageIcon::Information, platform::MessageButtons::OK,
            platform::MessageResult::None, FParent);
        return;
    }
    const std::string caption =
        (FSelectList.Count() == 1 ? FSelectList[0]->GetName() : std::string("Selection")) + " Properties";
    if (!InvokePropertiesDialog(caption, common))
        return;
    TRect area;
    for (int i = 0; i < FSelectList.Count(); ++i) {
        TGraphicObject* o = FSelectList[i];
        // The bounds are taken before and after the change, because new properties may alter an
        // object's extent and both the old and the new place need painting.
        area = UnionRect(area, o->BoundsRect);
        o->SetProperties(o->FProp | common);
        area = UnionRect(area, o->BoundsRect);
    }
    RepaintArea(area);
    Changed();
}

bool TGraphicManager::InvokePropertiesDialog(const std::string& Caption, TProperties& Prop)
{
    if (!FEnabled || FStatus != GMS_IDLE || Caption.empty())
        return false;
    // Puts the status back to idle on every way out, including an exception from the handler.
    // While it is GMS_PROPERTIES, presses and keys that arrive during the dialog are ignored.
    struct StatusBack {
        TGraphicManagerStatus& s;
        ~StatusBack() { s = GMS_IDLE; }
    } back{FStatus};
    FStatus = GMS_PROPERTIES;
    if (OnInvokePropertiesDialog)
        return OnInvokePropertiesDialog(Caption, Prop);
    return ExecuteGraphicObjectPropForm(FParent, Caption, Prop);
}

// ===== keys =====

void TGraphicManager::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
    if (Key == 0)
        return;
    // During a creation keys do not reach the selected objects; Escape cancels, the others do
    // nothing.
    if (FStatus == GMS_CREATE) {
        if (Key == VK_ESCAPE)
            SwitchToIdleState();
        return;
    }
    if (FStatus != GMS_IDLE || !HasSelection())
        return;
    // The first object that reports the key as handled ends the search, so Delete removes the
    // selection only when no object wants the key for itself.
    for (int i = 0; i < FSelectList.Count(); ++i)
        if (FSelectList[i]->KeyDown(Key, Shift))
            return;
    if (Key == VK_DELETE) {
        DeleteSelection();
        // Zero tells the caller that the key has been used up.
        Key = 0;
    }
}

void TGraphicManager::KeyPress(char& Key)
{
    if (FStatus != GMS_IDLE)
        return;
    for (int i = 0; i < FSelectList.Count(); ++i)
        if (FSelectList[i]->KeyPress(Key))
            return;
}

void TGraphicManager::KeyUp(std::uint16_t& Key, TShiftState Shift)
{
    if (FStatus != GMS_IDLE)
        return;
    for (int i = 0; i < FSelectList.Count(); ++i)
        if (FSelectList[i]->KeyUp(Key, Shift))
            return;
}

// ===== cursors =====

void TGraphicManager::UpdateMouseCursor()
{
    if (!IsStrongValid())
        return;
    if (!FEnabled) {
        MouseCursorNeedsChange(nullptr, MCE_OBJ_NONE);
        return;
    }
    if (FTool != GMT_SELECT) {
        MouseCursorNeedsChange(nullptr, MCE_OBJ_NONE);
        return;
    }
    const TPoint p = GetCursorPosInParent();
    if (TGraphicObject* grip = GetObjectGripAt(p.X, p.Y)) {
        // Turns a grip zone into its cursor event by a fixed offset of 3, so the order of the grip
        // zones and of the MCE_GRIP events must stay in step.
        MouseCursorNeedsChange(grip, static_cast<TMouseCursorEvent>(grip->GripTest(p.X, p.Y) + 3));
        return;
    }
    if (TGraphicObject* hit = GetObjectHitAt(p.X, p.Y)) {
        MouseCursorNeedsChange(hit, MCE_OBJ_BODY);
        return;
    }
    MouseCursorNeedsChange(nullptr, MCE_OBJ_NONE);
}

void TGraphicManager::MouseCursorNeedsChange(TGraphicObject* Object, TMouseCursorEvent Event)
{
    if (Event > MCE_LAST)
        return;
    QCursor cursor;
    switch (Event) {
    case MCE_OBJ_NONE:
        // Tool 3 shows cursor 103, for instance. A disabled manager shows the arrow whatever the
        // tool.
        cursor = FEnabled && FTool != GMT_SELECT ? TCursorTable::Get(100 + FTool) : QCursor(Qt::ArrowCursor);
        break;
    case MCE_OBJ_BODY: cursor = TCursorTable::Get(110); break;
    case MCE_MOVE: cursor = TCursorTable::Get(111); break;
    case MCE_RESIZE: cursor = QCursor(Qt::CrossCursor); break;
    case MCE_GRIP_TOP_MIDDLE:
    case MCE_GRIP_BOTTOM_MIDDLE: cursor = QCursor(Qt::SizeVerCursor); break;
    case MCE_GRIP_LEFT_MIDDLE:
    case MCE_GRIP_RIGHT_MIDDLE: cursor = QCursor(Qt::SizeHorCursor); break;
    case MCE_GRIP_TOP_RIGHT:
    case MCE_GRIP_BOTTOM_LEFT: cursor = QCursor(Qt::SizeBDiagCursor); break;
    case MCE_GRIP_BOTTOM_RIGHT:
    case MCE_GRIP_TOP_LEFT: cursor = QCursor(Qt::SizeFDiagCursor); break;
    }
    // The handler is called before the cursor is applied, with the proposed cursor at hand.
    if (OnMouseCursorNeedsChange)
        OnMouseCursorNeedsChange(Object, Event, cursor);
    ApplyCursor(cursor, Event);
}

void TGraphicManager::ApplyCursor(const QCursor& cursor, TMouseCursorEvent event)
{
    FLastCursor = cursor;
    FLastCursorEvent = event;
    if (event == MCE_MOVE || event == MCE_RESIZE) {
        // Held for the whole drag, wherever the mouse goes.
        if (FOverrideCursorSet) {
            // Qt keeps override cursors on a stack. Changing the top one instead of pushing
            // another keeps a single restoreOverrideCursor enough.
            QGuiApplication::changeOverrideCursor(cursor);
        } else {
            QGuiApplication::setOverrideCursor(cursor);
            FOverrideCursorSet = true;
        }
        return;
    }
    if (FOverrideCursorSet) {
        // The override must go first, as it would hide the cursor set on the parent.
        QGuiApplication::restoreOverrideCursor();
        FOverrideCursorSet = false;
    }
    if (FParent)
        FParent->setCursor(cursor);
}

// ===== idle state =====

void TGraphicManager::CaptureMouse(bool Capture)
{
    // While a button is held the parent has the mouse anyway (Qt's implicit
    // grab); between the clicks of a polyline the parent tracks the mouse.
    // Grabbing it beyond that could leave the whole desktop without a mouse
    // if a release were lost, so only the state is kept.
    FIsMouseCaptured = Capture;
}

// The current object may refuse, and then everything stays as it is and false is returned. With no
// current object the switch to idle takes place at once.
bool TGraphicManager::CancelCurrentOperation(bool Force)
{
    if (!CurrentObject || CurrentObject->CancelCurrentOperation(Force)) {
        SwitchToIdleState();
        return true;
    }
    return false;
}

// Ends whatever is going on and resets the drag state. A creation is cancelled and its object
// released; a move or resize is not rolled back but finished where it stands. Printing keeps its
// status, which Print itself puts back at the end.
void TGraphicManager::SwitchToIdleState()
{
    CaptureMouse(false);
    switch (FStatus) {
    case GMS_CREATE: {
        TGraphicObject* o = CurrentObject;
        // Status and CurrentObject are cleared before the handler runs, so a call back into this
        // method finds an idle manager and cannot release the object twice.
        FStatus = GMS_IDLE;
        CurrentObject = nullptr;
        if (o) {
            if (ParentIsAssigned()) {
                if (OnEndObjectCreation)
                    OnEndObjectCreation(o, true);
                RepaintArea(o->BoundsRect);
                UpdateMouseCursor();
            }
            // Gives up the reference CreateObject returned. The object was never in FObjectList,
            // so unless someone else took a reference it ends here.
            o->Release();
        }
        break;
    }
    case GMS_RESIZE:
        if (CurrentObject)
            EndResizeSelectedObjects();
        break;
    case GMS_MOVE:
        if (HasSelection())
            EndMoveSelectedObjects();
        break;
    default: break;
    }
    if (FStatus != GMS_PRINT)
        FStatus = GMS_IDLE;
    // A drag's cursor ends with the drag.
    if (FOverrideCursorSet) {
        QGuiApplication::restoreOverrideCursor();
        FOverrideCursorSet = false;
    }
    FIsMouseCaptured = false;
    LastX = LastY = 0;
    SelectionRect = {};
    FHasSelectionRect = IsMaybeResize = IsMaybeMove = false;
    CurrentObject = nullptr;
    CurrentResizeGripZone = GZ_NONE;
    PaintedSinceXorDraw = false;
    PaintSelectedObjects = true;
}

// ===== mouse =====

void TGraphicManager::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    PaintedSinceXorDraw = false;
    if (!FEnabled || Button != mbLeft)
        return;
    if (FStatus == GMS_CREATE) {
        // Between the clicks of a creation that goes on, a single press is ignored, and only a
        // double-click is handed to the object.
        if ((Shift & ssDouble) && CurrentObject)
            CurrentObject->MouseDownWhileCreating(Button, Shift, X, Y);
        return;
    }
    if (FStatus != GMS_IDLE)
        return;
    // The press point stays in LastX and LastY until a drag begins, because MouseMove measures the
    // threshold from it.
    LastX = X;
    LastY = Y;
    SelectionRect = {X, Y, X, Y};
    const bool ctrl = (Shift & ssCtrl) != 0;
    if (Shift & ssDouble) {
        if (FTool != GMT_SELECT)
            return;
        TGraphicObject* o = GetObjectGripAt(X, Y);
        if (!o)
            o = GetObjectHitAt(X, Y);
        if (!o)
            return;
        if (!o->Selected())
            SelectObject(o, ctrl);
        // Tells ChangeProperties which object was meant. It takes the pointer out itself, and the
        // line after it covers the case where it returns early.
        CurrentObject = o;
        ChangeProperties();
        CurrentObject = nullptr;
        return;
    }
    CaptureMouse(true);
    if (FTool == GMT_SELECT) {
        if (TGraphicObject* g = GetObjectGripAt(X, Y)) {
            // The zone is read before SelectObject, because with Ctrl that call deselects g.
            // MouseMove selects it again if a drag follows, so Ctrl-click toggles while Ctrl-drag
            // still works on the object.
            const TGripZone zone = g->GripTest(X, Y);
            SelectObject(g, ctrl);
            CurrentObject = g;
            CurrentResizeGripZone = zone;
            IsMaybeResize = true;
        } else if (TGraphicObject* h = GetObjectHitAt(X, Y)) {
            SelectObject(h, ctrl);
            CurrentObject = h;
            IsMaybeMove = true;
        } else if (!ctrl) {
            // A press on empty ground drops the selection, unless Ctrl is held to add to it or
            // take from it with a frame.
            SelectObject(nullptr, false);
        }
        FStatus = GMS_SELECT;
        return;
    }
    // Object types are numbered one below their tools, so tool 3 creates type 2. The new object
    // stays out of FObjectList until MouseUp finds it complete and valid.
    TGraphicObject* o = CreateObject(static_cast<TGraphicObjectType>(FTool - 1));
    Changed();
    if (OnBeginObjectCreation)
        OnBeginObjectCreation(o);
    else
        SelectObject(nullptr, false);
    o->MouseDownWhileCreating(Button, Shift, X, Y);
    CurrentObject = o;
    FStatus = GMS_CREATE;
}

// Does one step of a drag: erases the old XOR images by drawing them again, runs change, and draws
// the images at the new place. Without usable XOR images it repaints the area covered before and
// after.
template <typename F> void TGraphicManager::FeedbackStep(F&& change)
{
    // Objects concerned: the one being created, else the selection.
    std::vector<TGraphicObject*> objects;
    if (FStatus == GMS_CREATE || FStatus == GMS_RESIZE) {
        objects.push_back(CurrentObject);
    } else {
        for (int i = 0; i < FSelectList.Count(); ++i)
            objects.push_back(FSelectList[i]);
    }
    const bool creating = FStatus == GMS_CREATE;
    // Read once, so that erasing and drawing always go in pairs. If the answer changed halfway, an
    // image would be left behind on the screen.
    const bool optimized = Optimized();
    TRect area;
    for (TGraphicObject* o : objects) {
        if (optimized)
            creating ? PaintObject(o, true) : DrawXorImage(o);
        area = UnionRect(area, o->BoundsRect);
    }
    change();
    for (TGraphicObject* o : objects)
        area = UnionRect(area, o->BoundsRect);
    if (optimized) {
        for (TGraphicObject* o : objects)
            creating ? PaintObject(o, true) : DrawXorImage(o);
        FlushRect(area);
    } else if (FOptimizedPaint && !creating) {
        // The screen shows the objects plainly since an outside repaint: show
        // the area again without them and put their XOR images back, so the
        // next step can erase them.
        PaintObjects(area, true, false);
        for (TGraphicObject* o : objects)
            DrawXorImage(o);
        FlushRect(area);
    } else {
        RepaintArea(area);
    }
    // The repaints above can themselves come back through Paint and set the flag. Left set, it
    // would make the next step believe that its XOR images are gone.
    PaintedSinceXorDraw = false;
}

void TGraphicManager::MouseMove(TShiftState Shift, int X, int Y)
{
    if (!FEnabled)
        return;
    if (FStatus == GMS_IDLE || FStatus == GMS_PRINT) {
        UpdateMouseCursor();
        return;
    }
    CaptureMouse(true);
    // Strictly more than the threshold on either axis: with 4, a shift of 4 pixels is still a
    // click and 5 begins a drag.
    const bool beyond = std::abs(X - LastX) > DragThresholdX || std::abs(Y - LastY) > DragThresholdY;
    const bool ctrl = (Shift & ssCtrl) != 0;
    switch (FStatus) {
    case GMS_CREATE:
        if (CurrentObject)
            FeedbackStep([&] { CurrentObject->MouseMoveWhileCreating(Shift, X, Y); });
        break;
    case GMS_SELECT:
        if (IsMaybeResize) {
            if (!beyond)
                return;
            // A Ctrl press on a selected object has just deselected it, so it is taken back into
            // the selection before the drag.
            if (!CurrentObject->Selected())
                SelectObject(CurrentObject, ctrl);
            IsMaybeResize = false;
            FStatus = GMS_RESIZE;
            MouseCursorNeedsChange(CurrentObject, MCE_RESIZE);
            BeginResizeSelectedObjects(LastX, LastY);
            // The first step covers the whole way since the press, so the distance used up by the
            // threshold is not lost.
            ResizeSelectedObjects(LastX, LastY, X - LastX, Y - LastY);
        } else if (IsMaybeMove) {
            if (!beyond)
                return;
            if (!CurrentObject->Selected())
                SelectObject(CurrentObject, ctrl);
            IsMaybeMove = false;
            FStatus = GMS_MOVE;
            MouseCursorNeedsChange(CurrentObject, MCE_MOVE);
            BeginMoveSelectedObjects();
            MoveSelectedObjects(X - LastX, Y - LastY);
            LastX = X;
            LastY = Y;
        } else {
            const bool optimized = Optimized();
            const TRect old = NormalizedRect(SelectionRect);
            // Erases the old frame with a second XOR drawing, which must happen before
            // SelectionRect changes. Once shown, the frame stays on even if the mouse comes back
            // near the press point.
            if (optimized && FHasSelectionRect)
                PaintSelectionRect();
            if (!FHasSelectionRect && beyond)
                FHasSelectionRect = true;
            SelectionRect.Right = X;
            SelectionRect.Bottom = Y;
            // One pixel more on each side for the frame's pen. A frame from (10, 10) to (40, 30)
            // gives 9, 9, 41, 31.
            const TRect area = UnionRect(InflateBy(old, 1), InflateBy(NormalizedRect(SelectionRect), 1));
            if (optimized) {
                if (FHasSelectionRect)
                    PaintSelectionRect();
                FlushRect(area);
            } else {
                RepaintArea(area);
            }
            PaintedSinceXorDraw = false;
        }
        break;
    // LastX and LastY go in by reference and are not set here afterwards, unlike in the move case:
    // any shift of the reference point is left to ResizeBy.
    case GMS_RESIZE: ResizeSelectedObjects(LastX, LastY, X - LastX, Y - LastY); break;
    case GMS_MOVE:
        MoveSelectedObjects(X - LastX, Y - LastY);
        LastX = X;
        LastY = Y;
        break;
    default: break;
    }
}

void TGraphicManager::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (!FEnabled)
        return;
    const bool ctrl = (Shift & ssCtrl) != 0;
    if (FStatus == GMS_IDLE) {
        if (Button != mbRight)
            return;
        TGraphicObject* o = GetObjectGripAt(X, Y);
        if (!o)
            o = GetObjectHitAt(X, Y);
        if (!o)
            return;
        // A right click on a member of a group leaves the group selected, so the menu's command
        // can apply to all of it.
        if (!o->Selected())
            SelectObject(o, ctrl);
        if (!FPopupMenu)
            return;
        FStatus = GMS_POPUP;
        // Holds a reference while the menu is open, and lets ChangeProperties find the object when
        // the command asks for it.
        SetPopupObject(o);
        QPoint global(X, Y);
        if (FParent)
            global = FParent->mapToGlobal(global);
        // The chosen command runs once the menu has closed and the manager
        // is idle again, with the menu's object at hand.
        QAction* chosen = nullptr;
        QMenu* menu = FPopupMenu;
        {
            // Keeps the actions from emitting their signals inside the menu's own loop, where the
            // status is still GMS_POPUP and commands such as DeleteSelection would do nothing. The
            // scope ends before trigger, which needs the signals back.
            std::vector<std::unique_ptr<QSignalBlocker>> blockers;
            for (QAction* a : menu->actions())
                blockers.push_back(std::make_unique<QSignalBlocker>(a));
            chosen = PopupRunner ? PopupRunner(menu, global) : menu->exec(global);
        }
        FStatus = GMS_IDLE;
        UpdateMouseCursor();
        // The popup object is dropped only after this call, since the command may still need it.
        if (chosen && chosen->isEnabled())
            chosen->trigger();
        SetPopupObject(nullptr);
        return;
    }
    if (Button != mbLeft)
        return;
    CaptureMouse(false);
    // The press never became a drag. It was just a click, and its selecting was already done in
    // MouseDown.
    if (IsMaybeResize || IsMaybeMove) {
        CurrentObject = nullptr;
        CurrentResizeGripZone = GZ_NONE;
        IsMaybeResize = IsMaybeMove = false;
    }
    switch (FStatus) {
    case GMS_CREATE: {
        TGraphicObject* o = CurrentObject;
        if (!o)
            return;
        // The object may open a modal dialog (a picture file) during which
        // the owner can cancel the creation; this reference keeps it alive.
        Hold hold(o);
        const bool optimized = Optimized();
        // Erases the XOR image at the old place, before MouseUpWhileCreating may alter the object.
        if (optimized)
            PaintObject(o, true);
        const TRect before = o->BoundsRect;
        const bool goesOn = o->MouseUpWhileCreating(Button, Shift, X, Y);
        if (CurrentObject != o)
            return; // cancelled meanwhile
        const TRect area = UnionRect(before, o->BoundsRect);
        // The object wants more clicks, so it is drawn again and the status stays GMS_CREATE.
        if (goesOn) {
            if (optimized) {
                PaintObject(o, true);
                FlushRect(area);
            } else {
                RepaintArea(area);
            }
            PaintedSinceXorDraw = false;
            CaptureMouse(true);
            return;
        }
        FStatus = GMS_IDLE;
        CurrentObject = nullptr;
        const bool valid = o->IsValid();
        // An object that is not valid never enters the list and goes away with the creation
        // reference below. OnEndObjectCreation is called for it all the same, with false as for
        // any creation that was not cancelled.
        if (valid)
            FObjectList.Add(o);
        UpdateMouseCursor();
        if (OnEndObjectCreation) {
            RepaintArea(area);
            OnEndObjectCreation(o, false);
        } else if (valid) {
            RepaintArea(area);
            // Only without a handler is the new object selected here; with one, the selection is
            // left to it.
            SelectObject(o, false);
        } else {
            RepaintArea(area);
        }
        o->Release(); // the creation reference
        break;
    }
    case GMS_SELECT:
        if (FHasSelectionRect) {
            const TRect old = NormalizedRect(SelectionRect);
            // Cleared before the repaint, as PaintObjects would otherwise draw the frame again.
            FHasSelectionRect = false;
            RepaintArea(InflateBy(old, 1));
        }
        SelectionRect.Right = X;
        SelectionRect.Bottom = Y;
        SelectionRect = NormalizedRect(SelectionRect);
        // A frame within the threshold on both axes counts as a click and selects nothing: with 4,
        // a frame of 4 by 4 is ignored and one of 5 by 1 is used.
        if (SelectionRect.Width() > DragThresholdX || SelectionRect.Height() > DragThresholdY) {
            for (int i = 0; i < FObjectList.Count(); ++i) {
                TGraphicObject* o = FObjectList[i];
                // Toggling adds objects after a plain press, which has cleared the selection, and
                // inverts those in the frame after a Ctrl press.
                if (o->InsideRect(SelectionRect)
                    || (!FSelectOnlyObjectsInsideSelRect && o->IntersectRect(SelectionRect)))
                    SelectObject(o, true);
            }
        }
        LastX = X;
        LastY = Y;
        PaintedSinceXorDraw = false;
        FStatus = GMS_IDLE;
        break;
    case GMS_RESIZE:
        // The button may come up at a point for which no MouseMove arrived; this makes up for the
        // last stretch.
        if (X != LastX || Y != LastY)
            ResizeSelectedObjects(LastX, LastY, X - LastX, Y - LastY);
        EndResizeSelectedObjects();
        CurrentObject = nullptr;
        LastX = X;
        LastY = Y;
        FStatus = GMS_IDLE;
        UpdateMouseCursor();
        break;
    case GMS_MOVE:
        if (X != LastX || Y != LastY)
            MoveSelectedObjects(X - LastX, Y - LastY);
        EndMoveSelectedObjects();
        CurrentObject = nullptr;
        LastX = X;
        LastY = Y;
        FStatus = GMS_IDLE;
        UpdateMouseCursor();
        break;
    default: break;
    }
}

// ===== move and resize =====

TRect TGraphicManager::SelectedBounds() const
{
    TRect area;
    for (int i = 0; i < FSelectList.Count(); ++i)
        area = UnionRect(area, FSelectList[i]->BoundsRect);
    return area;
}

// Draws the object and its selection marks in XOR mode. The same call shows the image and,
// repeated with the object unchanged, erases it, so calls must come in pairs around each change.
void TGraphicManager::DrawXorImage(const TGraphicObject* o)
{
    PaintObject(o, true);
    BeginPaint();
    const_cast<TGraphicObject*>(o)->Select(true, true);
    EndPaint();
}

void TGraphicManager::DrawPlainImage(TGraphicObject* o)
{
    PaintObject(o, false);
    BeginPaint();
    o->Select(true, false);
    EndPaint();
}

void TGraphicManager::BeginMoveSelectedObjects()
{
    if (!FEnabled || !HasSelection())
        return;
    Changed();
    if (FOptimizedPaint) {
        const TRect area = SelectedBounds();
        // Shows the area without the selected objects, so that their XOR images are then drawn on
        // a background that does not contain them.
        PaintObjects(area, true, false);
        for (int i = 0; i < FSelectList.Count(); ++i)
            DrawXorImage(FSelectList[i]);
        FlushRect(area);
    }
    PaintedSinceXorDraw = false;
    for (int i = 0; i < FSelectList.Count(); ++i)
        FSelectList[i]->BeginMove();
}

void TGraphicManager::MoveSelectedObjects(int DX, int DY)
{
    if (!FEnabled || !HasSelection())
        return;
    FeedbackStep([&] {
        for (int i = 0; i < FSelectList.Count(); ++i)
            FSelectList[i]->MoveBy(DX, DY);
    });
}

// With intact XOR images, each object is erased and drawn plainly in place. If they were painted
// over, the area is repainted. Without optimized painting nothing is left to draw, because the
// last step already did it.
void TGraphicManager::EndMoveSelectedObjects()
{
    if (!HasSelection())
        return;
    const TRect area = SelectedBounds();
    if (Optimized()) {
        for (int i = 0; i < FSelectList.Count(); ++i) {
            DrawXorImage(FSelectList[i]); // erases it
            DrawPlainImage(FSelectList[i]);
        }
        FlushRect(area);
    } else if (FOptimizedPaint) {
        RepaintArea(area);
    }
    PaintedSinceXorDraw = false;
    for (int i = 0; i < FSelectList.Count(); ++i)
        FSelectList[i]->EndMove();
}

void TGraphicManager::BeginResizeSelectedObjects(int X, int Y)
{
    if (!FEnabled || !CurrentObject)
        return;
    // Clearing the selection could drop the object's last reference before it is selected again.
    // Resizing works on this one object, so a group is reduced to it.
    Hold hold(CurrentObject);
    SelectObject(nullptr, false);
    SelectObject(CurrentObject, false);
    Changed();
    if (FOptimizedPaint) {
        const TRect area = CurrentObject->BoundsRect;
        PaintObjects(area, true, false);
        DrawXorImage(CurrentObject);
        FlushRect(area);
    }
    PaintedSinceXorDraw = false;
    CurrentObject->BeginResize(X, Y);
}

void TGraphicManager::ResizeSelectedObjects(int& X, int& Y, int DX, int DY)
{
    if (!FEnabled || !CurrentObject || CurrentResizeGripZone == GZ_NONE)
        return;
    FeedbackStep([&] { CurrentObject->ResizeBy(X, Y, DX, DY, CurrentResizeGripZone, MIN_SIZE); });
}

void TGraphicManager::EndResizeSelectedObjects()
{
    if (!CurrentObject)
        return;
    CurrentResizeGripZone = GZ_NONE;
    TRect area = CurrentObject->BoundsRect;
    // Must come before EndResize, because the XOR image can only be erased while the object still
    // has the shape it was drawn with.
    if (Optimized())
        DrawXorImage(CurrentObject); // erases it
    CurrentObject->EndResize();
    area = UnionRect(area, CurrentObject->BoundsRect);
    RepaintArea(area);
    PaintedSinceXorDraw = false;
}

// ===== painting =====

void TGraphicManager::Paint(const TRect* ClipRect)
{
    // While printing, Canvas is the printer's canvas, so a screen repaint arriving then must not
    // draw on it.
    if (!Canvas || FStatus == GMS_PRINT)
        return;
    PaintedSinceXorDraw = true;
    PaintObjects(ClipRect ? *ClipRect : ParentClientRect(), false, true);
}

// With Repaint it draws nothing itself but asks the parent to repaint, and PaintSelectedObjects
// carries the wish over to the Paint call that follows. PaintSelected counts in that case only.
// Without Repaint it draws on Canvas straight away.
void TGraphicManager::PaintObjects(const TRect& Rect, bool Repaint, bool PaintSelected)
{
    if (!ParentIsAssigned())
        return;
    if (Repaint) {
        PaintSelectedObjects = PaintSelected;
        RepaintParentRect(Rect, true);
        return;
    }
    if (!Canvas)
        return;
    TRect area = Rect;
    for (int i = 0; i < FObjectList.Count(); ++i) {
        const TGraphicObject* o = FObjectList[i];
        if (!o->IntersectRect(area))
            continue;
        if (!o->Selected() || PaintSelectedObjects)
            PaintObject(o, false);
        // An object that touches the area is painted whole and may cover objects above it that lie
        // outside. With an area from 0 to 10, an object from 5 to 30 widens it to 30, so one
        // higher up from 25 to 40 is painted again too and stays on top.
        area = UnionRect(area, o->BoundsRect);
    }
    if (FStatus == GMS_SELECT && FHasSelectionRect)
        PaintSelectionRect();
    if (FStatus == GMS_CREATE && CurrentObject && CurrentObject->IntersectRect(area))
        PaintObject(CurrentObject, FOptimizedPaint);
    if (PaintSelectedObjects) {
        // The selection marks come after all bodies and start again from the requested rectangle.
        area = Rect;
        for (int i = 0; i < FSelectList.Count(); ++i) {
            TGraphicObject* o = FSelectList[i];
            if (!o->IntersectRect(area))
                continue;
            BeginPaint();
            o->Select(true, false);
            EndPaint();
            area = UnionRect(area, o->BoundsRect);
        }
    } else {
        // Leaving out the selection holds for one pass only; the next paint shows everything
        // again.
        PaintSelectedObjects = true;
    }
}

void TGraphicManager::PaintObject(const TGraphicObject* Object, bool Xor)
{
    if (!Object)
        return;
    BeginPaint();
    Object->Paint(Xor);
    EndPaint();
}

void TGraphicManager::RepaintParentRect(const TRect& Rect, bool CallOnPaint)
{
    ParentMustBeAssigned();
    if (OnParentNeedsRepaint) {
        OnParentNeedsRepaint(Rect, CallOnPaint);
        return;
    }
    // Swapped edges would give a negative width or height, and QRect would be empty.
    const TRect r = NormalizedRect(Rect);
    FParent->repaint(QRect(r.Left, r.Top, r.Width(), r.Height()));
}

void TGraphicManager::PaintAllObjects()
{
    ParentMustBeAssigned();
    PaintObjects(ParentClientRect(), true, true);
}

void TGraphicManager::PaintSelectionRect()
{
    if (!Canvas)
        return;
    BeginPaint();
    // The inverting pen lets MouseMove erase the frame by drawing it a second time.
    Canvas->Pen = {clBlack, 1, psDot, pmNotXor};
    Canvas->Brush.Style = bsClear;
    Canvas->Rectangle(NormalizedRect(SelectionRect));
    EndPaint();
}

// ===== printing and scaling =====

bool TGraphicManager::Print(TCanvas* PrinterCanvas, const TRect& PrinterCanvasRect)
{
    const int w = PrinterCanvasRect.Width(), h = PrinterCanvasRect.Height();
    if (!IsStrongValid() || !FEnabled || FStatus != GMS_IDLE || !PrinterCanvas || w < 0 || h < 0 || g_printingManager)
        return false;
    QPainter own;
    std::unique_ptr<TCanvas> ownCanvas;
    TCanvas* target = PrinterCanvas;
    QPainter* painter = PrinterCanvas->Painter();
    if (!painter) {
        // A canvas without a running painter gets one of its own on its device. Both locals are
        // declared before the guard, so they outlive it and the painter is still active when the
        // guard restores it.
        if (!PrinterCanvas->Device() || !own.begin(PrinterCanvas->Device()))
            return false;
        painter = &own;
        ownCanvas = std::make_unique<TCanvas>(&own);
        target = ownCanvas.get();
    }
    // Everything is put back however painting ends.
    struct Guard {
        TGraphicManager& m;
        QPainter& p;
        TCanvas* saved;
        double savedScale;
        double savedPenScale;
        TCanvas* target;
        ~Guard()
        {
            target->FontScale = savedScale;
            target->PenScale = savedPenScale;
            m.Canvas = saved;
            p.restore();
            // Idle and the old canvas come back first, since Scale with repaint ends in a normal
            // screen paint, which Paint refuses while printing. Scaling to -1, -1 returns the
            // objects to the parent's size, and an exception must not leave a destructor.
            m.FStatus = GMS_IDLE;
            g_printingManager = nullptr;
            try {
                m.Scale(-1, -1, m.ParentIsAssigned());
            } catch (...) {}
        }
    };
    g_printingManager = this;
    FStatus = GMS_PRINT;
    painter->save();
    painter->translate(PrinterCanvasRect.Left, PrinterCanvasRect.Top);
    // Built before Canvas and the scales are changed, so that it stores the old values.
    Guard guard{*this, *painter, Canvas, target->FontScale, target->PenScale, target};
    Canvas = target;
    // Text keeps its place in its box and lines their weight: font heights
    // and pen widths follow the drawing's vertical scale.
    if (ParentHeight > 0) {
        // For a parent 600 high printed 3000 high the factor is 5, and a pen of width 1 is drawn 5
        // wide.
        target->FontScale = static_cast<double>(h) / ParentHeight;
        target->PenScale = target->FontScale;
    }
    Scale(w, h, false);
    PaintObjects({0, 0, w, h}, false, true);
    return true;
}

// Fits the objects to a size, where -1 stands for the parent's remembered one. Outside idle and
// printing it does nothing, so a drag is never scaled under the mouse.
void TGraphicManager::Scale(int Width, int Height, bool Repaint)
{
    if (FStatus != GMS_IDLE && FStatus != GMS_PRINT)
        return;
    if (Width == -1)
        Width = ParentWidth;
    if (Height == -1)
        Height = ParentHeight;
    // No size known yet: nothing to scale to.
    if (Width > 0 && Height > 0) {
        for (int i = 0; i < FObjectList.Count(); ++i) {
            TGraphicObject* o = FObjectList[i];
            const TPoint c = o->GetCreationGraphicManagerSize();
            if (c.X <= 0 || c.Y <= 0)
                continue;
            // The factor is measured from the size the object was created for, not from its
            // present one. Created at 400 wide, it gets 2 for a parent of 800, 4 for a print of
            // 1600 and 2 again afterwards, so rounding does not add up.
            o->ScaleBy(static_cast<double>(Width) / c.X, static_cast<double>(Height) / c.Y);
        }
    }
    if (Repaint)
        PaintAllObjects();
}

void TGraphicManager::Resize()
{
    if (!IsStrongValid())
        return;
    SwitchToIdleState();
    const TPoint s = GetParentClientSize();
    // Even when the size turns out unchanged, a running operation has been ended by now.
    if (s.X == ParentWidth && s.Y == ParentHeight)
        return;
    ParentWidth = std::max(0, s.X);
    ParentHeight = std::max(0, s.Y);
    if (FAutoScaleOnResize && FEnabled)
        Scale(-1, -1, true);
}

// ===== clearing and transfer =====

void TGraphicManager::Clear(bool Repaint)
{
    SwitchToIdleState();
    SelectObject(nullptr, false);
    FObjectList.Clear();
    if (Repaint && ParentIsAssigned())
        PaintAllObjects();
}

void TGraphicManager::AssignOnObjectChangeEventHandler()
{
    for (int i = 0; i < FObjectList.Count(); ++i)
        FObjectList[i]->OnChange = [this](const TGraphicObject* o) { OnObjectChange(const_cast<TGraphicObject*>(o)); };
}

void TGraphicManager::CopyObjectsFrom(TGraphicObjectList& List, bool Repaint)
{
    Clear(false);
    List.CopyTo(FObjectList);
    // The handler captures the manager, so objects that come from another list must be pointed at
    // this one, or their changes would be reported elsewhere.
    AssignOnObjectChangeEventHandler();
    if (FAutoScaleOnResize && FEnabled)
        Scale(-1, -1, Repaint && ParentIsAssigned());
    else if (Repaint && ParentIsAssigned())
        PaintAllObjects();
    UpdateMouseCursor();
}

void TGraphicManager::MoveObjectsFrom(TGraphicObjectList& List, bool Repaint)
{
    Clear(false);
    List.MoveTo(FObjectList);
    AssignOnObjectChangeEventHandler();
    if (FAutoScaleOnResize && FEnabled)
        Scale(-1, -1, Repaint && ParentIsAssigned());
    else if (Repaint && ParentIsAssigned())
        PaintAllObjects();
    UpdateMouseCursor();
}

void TGraphicManager::CopyObjectsTo(TGraphicObjectList& List)
{
    FObjectList.CopyTo(List);
}

void TGraphicManager::MoveObjectsTo(TGraphicObjectList& List, bool Repaint)
{
    FObjectList.CopyTo(List);
    FObjectList.Clear();
    // Deselects what is still selected and shows its area without it.
    Clear(Repaint);
}

void TGraphicManager::LoadFromStream(TMemoryStream& Stream, bool Repaint)
{
    // The old drawing is gone before reading starts, so a failed load leaves an empty manager and
    // not the former content.
    Clear(false);
    if (Stream.Size() == 0) {
        // An empty stream stands for an empty drawing and is no error.
        if (Repaint && ParentIsAssigned())
            PaintAllObjects();
        return;
    }
    try {
        FObjectList.LoadFromStream(Stream, this);
    } catch (...) {
        // Half a drawing is no drawing: nothing unbound or unscaled stays.
        FObjectList.Clear();
        if (Repaint && ParentIsAssigned())
            PaintAllObjects();
        throw;
    }
    AssignOnObjectChangeEventHandler();
    if (FAutoScaleOnResize && FEnabled)
        Scale(-1, -1, Repaint && ParentIsAssigned());
    else if (Repaint && ParentIsAssigned())
        PaintAllObjects();
    UpdateMouseCursor();
}

void TGraphicManager::SaveToStream(TMemoryStream& Stream) const
{
    FObjectList.SaveToStream(Stream);
}

// ===== services for the objects =====

TGraphicObject* TGraphicManager::CreateObject(TGraphicObjectType Type)
{
    // The caller owns the reference that comes with the new object and must release it, as MouseUp
    // and SwitchToIdleState do.
    TGraphicObject* o = TGraphicObject::Create(Type, this);
    o->OnChange = [this](const TGraphicObject* obj) { OnObjectChange(const_cast<TGraphicObject*>(obj)); };
    return o;
}

void TGraphicManager::OnObjectChange(TGraphicObject*)
{
    Changed();
}

void TGraphicManager::Changed()
{
    if (OnChange)
        OnChange(this);
}

std::string TGraphicManager::ChoosePictureFile()
{
    std::string path;
    if (FEnabled && OnChoosePictureFile)
        OnChoosePictureFile(path);
    return path;
}

void TGraphicManager::CancelChoosePictureFile(TGraphicObject* Object)
{
    if (FEnabled && Object && OnCancelChoosePictureFile)
        OnCancelChoosePictureFile(Object);
}

// ===== printing a frame with its drawing =====

QImage ComposeFrameWithObjects(const QImage& frame, TGraphicManager& manager, const QSize& size)
{
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    if (!frame.isNull())
        p.drawImage(QRect(QPoint(0, 0), size), frame);
    TCanvas canvas(&p);
    if (!manager.Print(&canvas, {0, 0, size.width(), size.height()}))
        return {};
    p.end();
    return image;
}

bool PrintFrameWithObjects(
    QPainter& painter, const QRect& target, const QImage& frame, TGraphicManager& manager, int maxDpi)
{
    if (!painter.isActive() || target.isEmpty())
        return false;
    const int deviceDpi = painter.device() ? std::max(1, painter.device()->logicalDpiX()) : 96;
    // Limits the picture to maxDpi but never enlarges it. At 600 dpi with a limit of 300 the
    // factor is 0.5, so a target of 4800 by 6000 is composed at 2400 by 3000 and stretched when
    // drawn.
    const double factor = std::min(1.0, static_cast<double>(std::max(1, maxDpi)) / deviceDpi);
    const QSize size(std::max(1, static_cast<int>(target.width() * factor)),
        std::max(1, static_cast<int>(target.height() * factor)));
    const QImage image = ComposeFrameWithObjects(frame, manager, size);
    if (image.isNull())
        return false;
    painter.drawImage(target, image);
    return true;
}

} // namespace vcl
