/*
 * Implements the drawable shapes of an annotation layer and the reference-counted list that holds
 * them. Mouse input, moving, resizing and loading change a shape's working rectangle or points,
 * from which cached bounds, arrow heads and hit regions are derived; painting and hit tests read
 * those caches. A second, creation-time copy of the geometry, with the client size it belongs to,
 * is what gets saved and what scaling starts from. Creating, moving and resizing are exclusive
 * states: Begin calls need an idle object, and End calls commit the working geometry to the
 * creation copy.
 */
#include "Vcl/GraphicManager/GraphicObject.h"

#include "Platform/Core/Assert.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vcl {

namespace {

// Coordinates and widths from files may be anything; results are kept in
// range instead of overflowing.
std::int32_t Sat(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Truncates toward zero, so 88.9 gives 88 and -4.59 gives -4. NaN gives 0, since it is the one
// value that differs from itself.
std::int32_t Trunc(double v)
{
    if (!(v == v))
        return 0;
    // The clamp to 9.0e18 comes before the cast because converting a double outside the 64-bit
    // range is undefined behaviour; Sat then narrows the result to 32 bits.
    return Sat(static_cast<std::int64_t>(std::clamp(v, -9.0e18, 9.0e18)));
}

std::int64_t Sq(std::int64_t v)
{
    return v * v;
}

// max(PenWidth, minimum) / 2, in the integer arithmetic of the hit tests.
std::int32_t HalfWidth(std::int32_t penWidth, std::int32_t minimum)
{
    // Integer division rounds down: with a minimum of 4, pen widths 3, 4 and 5 all give 2, and 20
    // gives 10.
    return static_cast<std::int32_t>(std::max<std::int64_t>(penWidth, minimum) / 2);
}

// Expects a normalized rectangle. With Left greater than Right, subtracting on the left and adding
// on the right would shrink it instead.
TRect Inflate(const TRect& r, std::int64_t d)
{
    return {Sat(r.Left - d), Sat(r.Top - d), Sat(r.Right + d), Sat(r.Bottom + d)};
}

} // namespace

// ===== TGraphicObject =====

TGraphicObject::TGraphicObject(IGraphicHost* AGraphicManager) : GraphicManager(AGraphicManager)
{
    MZR_ASSERT(GraphicManager != nullptr);
    // Inside this constructor the base version runs, even for derived types, because their parts
    // do not exist yet. A subclass that sets properties affecting its bounds has to recompute them
    // in its own constructor, as TArrow does.
    UpdateBoundsRect();
}

TGraphicObject::~TGraphicObject()
{
    GraphicManager = nullptr;
}

// The new object carries one reference that belongs to the caller, who gives it up with Release.
// An unknown type throws instead of returning null.
TGraphicObject* TGraphicObject::Create(int Type, IGraphicHost* GraphicManager)
{
    switch (Type) {
    case GOT_LINE: return new TLine(GraphicManager);
    case GOT_ARROW: return new TArrow(GraphicManager);
    case GOT_RECTANGLE: return new TRectangle(GraphicManager);
    case GOT_ELLIPSE: return new TEllipse(GraphicManager);
    case GOT_POLYLINE: return new TPolyLine(GraphicManager);
    case GOT_FREEDRAW: return new TFreeDraw(GraphicManager);
    case GOT_MARKER: return new TMarker(GraphicManager);
    case GOT_PICTURE: return new TPicture(GraphicManager);
    case GOT_TEXT: return new TText(GraphicManager);
    default: break;
    }
    throw FormatError("Unknown graphic object type " + std::to_string(Type));
}

// Reads the type tag that SaveToStream writes first, then lets the created object read the rest,
// so LoadFromStream implementations must not expect the tag. The returned reference belongs to the
// caller.
TGraphicObject* TGraphicObject::CreateFromStream(TMemoryStream& stream, IGraphicHost* GraphicManager)
{
    const std::int32_t type = stream.ReadS32();
    TGraphicObject* object = Create(type, GraphicManager);
    try {
        MZR_ASSERT(object->GetType() == type);
        object->LoadFromStream(stream);
    } catch (...) {
        // A failed load would otherwise leak the half-read object, as nobody else holds a
        // reference to it yet.
        object->Release();
        throw;
    }
    return object;
}

// Tells whether a point lies less than Tolerance away from a segment. The comparison is strict, so
// a Tolerance of 0 matches nothing, not even a point exactly on the line.
bool TGraphicObject::IsPointOnLine(int X, int Y, int X1, int Y1, int X2, int Y2, int Tolerance)
{
    const double x = X, y = Y, x1 = X1, y1 = Y1, x2 = X2, y2 = Y2, t = Tolerance;
    // The distance below is measured to the endless line through both ends. This box, widened by
    // the tolerance, limits the match to the segment itself.
    if (x < std::min(x1, x2) - t || x > std::max(x1, x2) + t || y < std::min(y1, y2) - t || y > std::max(y1, y2) + t)
        return false;
    double d;
    // Level and upright lines are handled apart; an upright one would divide by zero in the slope.
    // A segment with both ends equal also lands here and, with the box test, matches a small
    // square.
    if (Y1 == Y2) {
        d = std::fabs(y - y1);
    } else if (X1 == X2) {
        d = std::fabs(x - x1);
    } else {
        const double m = (y2 - y1) / (x2 - x1);
        // Perpendicular distance from slope m, with the numerator cut to a whole number. For
        // (0,0)-(10,10) and point (5,8), m is 1 and the numerator is 3, giving about 2.12: a hit
        // with tolerance 3, a miss with 2.
        d = std::fabs(std::trunc(m * (x - x1) - (y - y1))) / std::sqrt(m * m + 1);
    }
    return t > d;
}

bool TGraphicObject::IsValid() const
{
    return GetType() <= GOT_LAST && !GetName().empty() && GraphicManager && GraphicManager->IsValid() && FProp.IsValid()
           && CreationGraphicManagerWidth != 0 && CreationGraphicManagerHeight != 0 && HasValidRect();
}

void TGraphicObject::MouseDownWhileCreating(TMouseButton, TShiftState, int X, int Y)
{
    // A second button press during creation must not restart the rectangle and lose its anchor
    // corner.
    if (IsCreating)
        return;
    FRect = {X, Y, X, Y};
    UpdateCreationInfo();
    UpdateBoundsRect();
    IsCreating = true;
}

void TGraphicObject::MouseMoveWhileCreating(TShiftState, int X, int Y)
{
    MZR_ASSERT(IsCreating);
    // Only Right and Bottom follow the mouse, so dragging up or left leaves the rectangle
    // mirrored. Code that reads FRect therefore has to cope with Left > Right and Top > Bottom.
    FRect.Right = X;
    FRect.Bottom = Y;
    UpdateBoundsRect();
}

bool TGraphicObject::MouseUpWhileCreating(TMouseButton, TShiftState, int X, int Y)
{
    MZR_ASSERT(IsCreating);
    FRect.Right = X;
    FRect.Bottom = Y;
    UpdateCreationInfo();
    UpdateBoundsRect();
    IsCreating = false;
    // False means that creation is finished; TPolyLine returns true here while it still expects
    // more points.
    return false;
}

bool TGraphicObject::KeyDown(std::uint16_t&, TShiftState)
{
    return false;
}

bool TGraphicObject::KeyPress(char&)
{
    return false;
}

bool TGraphicObject::KeyUp(std::uint16_t&, TShiftState)
{
    return false;
}

// Hits the whole area when the shape is filled or has no pen width property, otherwise just a band
// along the border. For (0,0)-(100,50) with pen width 6 the band reaches 3 units to both sides:
// (50,3) hits, (50,25) does not unless filled.
bool TGraphicObject::HitTest(int X, int Y) const
{
    const std::int64_t t = FProp.Names.Contains(PN_PEN_WIDTH) ? HalfWidth(FProp.PenWidth, 4) : 0;
    const std::int64_t minX = std::min(FRect.Left, FRect.Right), maxX = std::max(FRect.Left, FRect.Right);
    const std::int64_t minY = std::min(FRect.Top, FRect.Bottom), maxY = std::max(FRect.Top, FRect.Bottom);
    if (X < minX - t || X > maxX + t || Y < minY - t || Y > maxY + t)
        return false;
    if (FProp.Names.Contains(PN_FILL_COLOR) && FProp.FillColor != clNone)
        return true;
    if (t == 0)
        return true;
    return X <= minX + t || X >= maxX - t || Y <= minY + t || Y >= maxY - t;
}

// Tests a square of GRIP_REACH around the grip centre, the same reach PaintGrip draws with, so the
// clickable area matches the visible one. The 64-bit difference cannot overflow for far-apart
// coordinates.
bool TGraphicObject::ExistGripAt(int GripX, int GripY, int X, int Y)
{
    return std::abs(static_cast<std::int64_t>(X) - GripX) <= GRIP_REACH
           && std::abs(static_cast<std::int64_t>(Y) - GripY) <= GRIP_REACH;
}

// Reports a grip only for a selected, idle object. On a small rectangle the grips overlap and the
// first match wins, so corners take precedence over edge middles, and the top left corner over the
// others.
TGripZone TGraphicObject::GripTest(int X, int Y) const
{
    if (!FSelected || !IsIdle())
        return GZ_NONE;
    const TRect& r = FRect;
    const std::int32_t midX = Sat((static_cast<std::int64_t>(r.Left) + r.Right) / 2);
    const std::int32_t midY = Sat((static_cast<std::int64_t>(r.Top) + r.Bottom) / 2);
    if (ExistGripAt(r.Left, r.Top, X, Y))
        return GZ_TOP_LEFT;
    if (ExistGripAt(r.Right, r.Bottom, X, Y))
        return GZ_BOTTOM_RIGHT;
    if (ExistGripAt(r.Right, r.Top, X, Y))
        return GZ_TOP_RIGHT;
    if (ExistGripAt(r.Left, r.Bottom, X, Y))
        return GZ_BOTTOM_LEFT;
    if (ExistGripAt(midX, r.Top, X, Y))
        return GZ_TOP_MIDDLE;
    if (ExistGripAt(midX, r.Bottom, X, Y))
        return GZ_BOTTOM_MIDDLE;
    if (ExistGripAt(r.Left, midY, X, Y))
        return GZ_LEFT_MIDDLE;
    if (ExistGripAt(r.Right, midY, X, Y))
        return GZ_RIGHT_MIDDLE;
    return GZ_NONE;
}

void TGraphicObject::PaintGrip(int X, int Y, bool Xor) const
{
    TCanvas* canvas = GetCanvas();
    if (!canvas)
        return;
    // With pmNotXor, painting the same grip twice restores what was beneath it, which lets a
    // caller erase grips without a full repaint.
    canvas->Pen = {clBlack, 1, psSolid, Xor ? pmNotXor : pmCopy};
    canvas->Brush = {clWhite, bsSolid};
    canvas->Rectangle(X - GRIP_REACH, Y - GRIP_REACH, X + GRIP_REACH, Y + GRIP_REACH);
}

void TGraphicObject::PaintGrips(const TRect& r, bool Xor) const
{
    const std::int32_t midX = Sat((static_cast<std::int64_t>(r.Left) + r.Right) / 2);
    const std::int32_t midY = Sat((static_cast<std::int64_t>(r.Top) + r.Bottom) / 2);
    PaintGrip(r.Left, r.Top, Xor);
    PaintGrip(r.Right, r.Top, Xor);
    PaintGrip(r.Right, r.Bottom, Xor);
    PaintGrip(r.Left, r.Bottom, Xor);
    PaintGrip(midX, r.Top, Xor);
    PaintGrip(r.Right, midY, Xor);
    PaintGrip(midX, r.Bottom, Xor);
    PaintGrip(r.Left, midY, Xor);
}

// Selecting draws the grips; deselecting just clears the flag and draws nothing, so removing
// visible grips is up to the caller. The flag also widens the area used by IntersectRect and
// InsideRect.
void TGraphicObject::Select(bool ASelected, bool Xor)
{
    FSelected = ASelected;
    if (ASelected)
        PaintGrips(FRect, Xor);
}

void TGraphicObject::BeginMove()
{
    MZR_ASSERT(IsIdle());
    IsMoving = true;
}

// Shifts just the working rectangle and its bounds. The creation rectangle follows in EndMove, so
// the three move calls belong together.
void TGraphicObject::MoveBy(int DX, int DY)
{
    MZR_ASSERT(IsMoving);
    FRect = {Sat(static_cast<std::int64_t>(FRect.Left) + DX), Sat(static_cast<std::int64_t>(FRect.Top) + DY),
        Sat(static_cast<std::int64_t>(FRect.Right) + DX), Sat(static_cast<std::int64_t>(FRect.Bottom) + DY)};
    UpdateBoundsRect();
}

void TGraphicObject::EndMove()
{
    MZR_ASSERT(IsMoving);
    UpdateCreationInfo();
    IsMoving = false;
}

void TGraphicObject::BeginResize(int, int)
{
    MZR_ASSERT(IsIdle());
    IsResizing = true;
}

// Moves the edges belonging to Zone by DX and DY. X and Y are the caller's drag position: they
// advance with the edge, or are set to the edge's position when the minimum size stops it, so the
// caller sees where the grip really ended up.
void TGraphicObject::ResizeBy(int& X, int& Y, int DX, int DY, TGripZone Zone, int MinSizeAllowed)
{
    MZR_ASSERT(IsResizing);
    MZR_ASSERT(Zone != GZ_NONE);
    MZR_ASSERT(MinSizeAllowed >= 0);
    // Sums are formed in 64 bits and saturated only when stored, so the size checks below work on
    // true values.
    std::int64_t rl = FRect.Left, rt = FRect.Top, rr = FRect.Right, rb = FRect.Bottom;
    std::int64_t x2 = X, y2 = Y;
    switch (Zone) {
    case GZ_TOP_MIDDLE:
        rt += DY;
        y2 += DY;
        break;
    case GZ_BOTTOM_MIDDLE:
        rb += DY;
        y2 += DY;
        break;
    case GZ_LEFT_MIDDLE:
        rl += DX;
        x2 += DX;
        break;
    case GZ_RIGHT_MIDDLE:
        rr += DX;
        x2 += DX;
        break;
    case GZ_TOP_RIGHT:
        rr += DX;
        rt += DY;
        x2 += DX;
        y2 += DY;
        break;
    case GZ_BOTTOM_RIGHT:
        rr += DX;
        rb += DY;
        x2 += DX;
        y2 += DY;
        break;
    case GZ_BOTTOM_LEFT:
        rl += DX;
        rb += DY;
        x2 += DX;
        y2 += DY;
        break;
    case GZ_TOP_LEFT:
        rl += DX;
        rt += DY;
        x2 += DX;
        y2 += DY;
        break;
    case GZ_NONE: break;
    }
    // The absolute width lets an edge be dragged past the opposite one, leaving a mirrored
    // rectangle that EndResize puts right.
    if (std::llabs(rr - rl) > MinSizeAllowed) {
        FRect.Left = Sat(rl);
        FRect.Right = Sat(rr);
        X = Sat(x2);
    } else if (rr != FRect.Right) {
        // A right edge that came too close stops one unit beyond the minimum. With Left 100, Right
        // 150, DX -45 and a minimum of 10 the width would be 5, so Right and X become 111.
        // Otherwise the left edge is placed the same way, counted from the right.
        FRect.Right = X = Sat(static_cast<std::int64_t>(FRect.Left) + MinSizeAllowed + 1);
    } else {
        FRect.Left = X = Sat(static_cast<std::int64_t>(FRect.Right) - MinSizeAllowed - 1);
    }
    if (std::llabs(rb - rt) > MinSizeAllowed) {
        FRect.Top = Sat(rt);
        FRect.Bottom = Sat(rb);
        Y = Sat(y2);
    } else if (rb != FRect.Bottom) {
        FRect.Bottom = Y = Sat(static_cast<std::int64_t>(FRect.Top) + MinSizeAllowed + 1);
    } else {
        FRect.Top = Y = Sat(static_cast<std::int64_t>(FRect.Bottom) - MinSizeAllowed - 1);
    }
    UpdateBoundsRect();
}

void TGraphicObject::EndResize()
{
    MZR_ASSERT(IsResizing);
    // Swapping has to precede UpdateCreationInfo, which copies FRect; the other way round the
    // mirrored rectangle would be stored as the creation rectangle.
    if (FRect.Left > FRect.Right)
        std::swap(FRect.Left, FRect.Right);
    if (FRect.Top > FRect.Bottom)
        std::swap(FRect.Top, FRect.Bottom);
    UpdateCreationInfo();
    UpdateBoundsRect();
    IsResizing = false;
}

// Derives the displayed geometry from the creation rectangle, not from the current one, so
// rounding does not build up over repeated zooming. It reuses the move and resize steps, which
// lets subclasses scale their own data through their overrides.
void TGraphicObject::ScaleBy(double XScale, double YScale)
{
    MZR_ASSERT(IsIdle());
    // GetRect widens a side of zero length, so a perfectly flat shape fails this comparison and
    // takes the full path even at scale 1.
    if (XScale == 1.0 && YScale == 1.0 && CreationRect == GetRect()) {
        IsScaled = false;
        return;
    }
    IsScaled = true;
    const std::int32_t savedW = CreationGraphicManagerWidth, savedH = CreationGraphicManagerHeight;
    const TRect savedRect = CreationRect;
    const bool savedSelected = FSelected;
    // GripTest answers GZ_NONE for an unselected object, so selection is switched on for the
    // duration and put back at the end.
    FSelected = true;

    FRect = CreationRect;
    UpdateBoundsRect();
    BeginMove();
    // Scaling is about the origin: first the top left corner moves, then the size changes. For
    // Left 100, Right 300 and scale 0.5 the move is -50, giving 50..250, and the resize is -100,
    // giving 50..150, which is half of both edges.
    MoveBy(Trunc(savedRect.Left * (XScale - 1)), Trunc(savedRect.Top * (YScale - 1)));
    EndMove();

    TGripZone zone = GripTest(FRect.Right, FRect.Bottom);
    // ResizeBy asserts a real zone, so GZ_NONE must not get through.
    if (zone == GZ_NONE)
        zone = GZ_BOTTOM_RIGHT;
    int x = savedRect.Right, y = savedRect.Bottom;
    BeginResize(x, y);
    ResizeBy(x, y, Trunc((static_cast<double>(savedRect.Right) - savedRect.Left) * (XScale - 1)),
        Trunc((static_cast<double>(savedRect.Bottom) - savedRect.Top) * (YScale - 1)), zone, 0);
    EndResize();

    // EndMove and EndResize have overwritten the creation size and rectangle with scaled values.
    // Without restoring them, the next scaling would start from an already scaled shape and
    // SaveToStream would write zoomed coordinates.
    FSelected = savedSelected;
    CreationGraphicManagerWidth = savedW;
    CreationGraphicManagerHeight = savedH;
    CreationRect = savedRect;
}

bool TGraphicObject::CancelCurrentOperation(bool)
{
    return true;
}

// Expects the type tag to be consumed already. Everything is read into locals first, so a read
// that throws in here leaves the object's fields as they were.
void TGraphicObject::LoadFromStream(TMemoryStream& stream)
{
    const std::int32_t w = stream.ReadS32();
    const std::int32_t h = stream.ReadS32();
    // A creation size of 0 would make every later rescale divide by zero.
    if (w <= 0 || h <= 0)
        throw FormatError("Invalid creation size of a graphic object");
    TRect r;
    r.Left = stream.ReadS32();
    r.Top = stream.ReadS32();
    r.Right = stream.ReadS32();
    r.Bottom = stream.ReadS32();
    TProperties prop;
    prop.LoadFromStream(stream);
    CreationGraphicManagerWidth = w;
    CreationGraphicManagerHeight = h;
    CreationRect = r;
    FRect = r;
    // Must come last: it recomputes the bounds from the FRect just set and the pen width just
    // loaded.
    SetProperties(prop);
}

// Writes the creation geometry, so the current zoom does not end up in the stream. The object must
// be idle because the creation values lag behind FRect during a move or resize. The order of
// fields must match LoadFromStream, after the type tag that CreateFromStream takes.
void TGraphicObject::SaveToStream(TMemoryStream& stream) const
{
    MZR_ASSERT(IsIdle());
    stream.WriteS32(GetType());
    stream.WriteS32(CreationGraphicManagerWidth);
    stream.WriteS32(CreationGraphicManagerHeight);
    stream.WriteS32(CreationRect.Left);
    stream.WriteS32(CreationRect.Top);
    stream.WriteS32(CreationRect.Right);
    stream.WriteS32(CreationRect.Bottom);
    FProp.SaveToStream(stream);
}

// An OnChange handler takes the place of the manager's notification; the two are not both called.
void TGraphicObject::Changed() const
{
    if (OnChange)
        OnChange(this);
    else if (GraphicManager)
        GraphicManager->ObjectChanged(const_cast<TGraphicObject*>(this));
}

// A scaled object passes at any size, since zooming out may shrink a good shape below MIN_SIZE.
// Otherwise both sides must exceed it, whichever way the rectangle is mirrored.
bool TGraphicObject::HasValidRect() const
{
    return IsScaled
           || (std::llabs(static_cast<std::int64_t>(FRect.Right) - FRect.Left) > MIN_SIZE
               && std::llabs(static_cast<std::int64_t>(FRect.Bottom) - FRect.Top) > MIN_SIZE);
}

// The way to change properties after construction: a direct write to FProp would leave
// HitTolerance and the cached bounds, which depend on the pen width, out of date.
void TGraphicObject::SetProperties(const TProperties& AProp)
{
    FProp = AProp;
    if (FProp.Names.Contains(PN_PEN_WIDTH))
        HitTolerance = HalfWidth(FProp.PenWidth, 4);
    UpdateBoundsRect();
}

// Commits the current geometry together with the client size it was made for. The size must not be
// zero because later rescaling divides by it.
void TGraphicObject::UpdateCreationInfo()
{
    const TPoint size = GraphicManager->GetParentClientSize();
    MZR_ASSERT(size.X != 0 && size.Y != 0);
    CreationGraphicManagerWidth = size.X;
    CreationGraphicManagerHeight = size.Y;
    CreationRect = FRect;
}

int TGraphicObject::GetBoundsRectInflate() const
{
    // Half the pen width rounded up, and at least 4: widths up to 7 give 4, 9 gives 5 and 20 gives
    // 10.
    return static_cast<int>((std::max<std::int64_t>(FProp.PenWidth, 7) + 1) / 2);
}

void TGraphicObject::UpdateBoundsRect()
{
    BoundsRect = Inflate(NormalizedRect(GetRect()), GetBoundsRectInflate());
}

// Returns FRect with a side of zero length widened to one unit, so a flat shape still covers some
// area. FRect itself is left alone.
TRect TGraphicObject::GetRect() const
{
    TRect r = FRect;
    if (r.Right == r.Left)
        r.Right = Sat(static_cast<std::int64_t>(r.Right) + 1);
    if (r.Bottom == r.Top)
        r.Bottom = Sat(static_cast<std::int64_t>(r.Bottom) + 1);
    return r;
}

TCanvas* TGraphicObject::GetCanvas() const
{
    return GraphicManager ? GraphicManager->GetCanvas() : nullptr;
}

// A selected object counts with its inflated bounds, an unselected one with its bare rectangle.
bool TGraphicObject::IntersectRect(const TRect& R) const
{
    return RectsIntersect(NormalizedRect(R), FSelected ? BoundsRect : NormalizedRect(GetRect()));
}

bool TGraphicObject::InsideRect(const TRect& R) const
{
    const TRect r = FSelected ? BoundsRect : GetRect();
    // Two opposite corners are enough for a rectangle, and it does not matter which two, so a
    // mirrored one works as well.
    return PointInRect(R, r.Left, r.Top) && PointInRect(R, r.Right, r.Bottom);
}

// ===== TLine =====

TLine::TLine(IGraphicHost* AGraphicManager) : TGraphicObject(AGraphicManager)
{
    FProp.Names << PN_PEN_COLOR << PN_PEN_WIDTH << PN_PEN_STYLE << PN_ARROW_STYLE;
}

// Uses the length instead of the two sides, because a level or upright line has one side of zero
// and would fail the base check however long it is.
bool TLine::HasValidRect() const
{
    return IsScaled
           || Sq(static_cast<std::int64_t>(FRect.Right) - FRect.Left)
                      + Sq(static_cast<std::int64_t>(FRect.Bottom) - FRect.Top)
                  > Sq(MIN_SIZE);
}

// Also computes the arrow head corners, which Paint and HitTest read without recomputing. It
// therefore has to run after a change to the end points, the pen width or the arrow style.
void TLine::UpdateBoundsRect()
{
    BoundsRect = NormalizedRect(GetRect());
    const std::int64_t W = static_cast<std::int64_t>(FRect.Right) - FRect.Left;
    const std::int64_t H = static_cast<std::int64_t>(FRect.Bottom) - FRect.Top;
    const TPoint start{FRect.Left, FRect.Top}, end{FRect.Right, FRect.Bottom};
    // A line without length has no direction, so its heads collapse onto the end points. The same
    // is done without arrows, so no old head positions linger.
    if (FProp.ArrowStyle == AS_NONE || (W == 0 && H == 0)) {
        StartHead1 = StartHead2 = start;
        EndHead1 = EndHead2 = end;
    } else {
        // Head sides are Lh long and stand 22.5 degrees to either side of the line. For
        // (0,0)-(100,0) with pen width 1, Lh is 12 and the offsets are about 11.09 and 4.59, so
        // the start head corners are (11,4) and (11,-4), and the end head corners (88,-4) and
        // (88,4).
        const double Lh = 2.0 * FProp.PenWidth + 10;
        const double theta = std::atan2(static_cast<double>(H), static_cast<double>(W));
        const double a = Lh * std::cos(theta + M_PI / 8), b = Lh * std::sin(theta + M_PI / 8);
        const double c = Lh * std::cos(theta - M_PI / 8), d = Lh * std::sin(theta - M_PI / 8);
        StartHead1 = {Trunc(FRect.Left + a), Trunc(FRect.Top + b)};
        StartHead2 = {Trunc(FRect.Left + c), Trunc(FRect.Top + d)};
        EndHead1 = {Trunc(FRect.Right - a), Trunc(FRect.Bottom - b)};
        EndHead2 = {Trunc(FRect.Right - c), Trunc(FRect.Bottom - d)};
    }
    auto widen = [this](const TPoint& p) {
        BoundsRect.Left = std::min(BoundsRect.Left, p.X);
        BoundsRect.Top = std::min(BoundsRect.Top, p.Y);
        BoundsRect.Right = std::max(BoundsRect.Right, p.X);
        BoundsRect.Bottom = std::max(BoundsRect.Bottom, p.Y);
    };
    if (FProp.ArrowStyle == AS_START || FProp.ArrowStyle == AS_BOTH) {
        widen(StartHead1);
        widen(StartHead2);
    }
    if (FProp.ArrowStyle == AS_END || FProp.ArrowStyle == AS_BOTH) {
        widen(EndHead1);
        widen(EndHead2);
    }
    // Inflating comes after the heads are included, so the pen width margin surrounds them too.
    BoundsRect = Inflate(BoundsRect, GetBoundsRectInflate());
}

void TLine::Paint(bool Xor) const
{
    TCanvas* canvas = GetCanvas();
    if (!canvas)
        return;
    const TPenMode mode = Xor ? pmNotXor : pmCopy;
    canvas->Pen = {FProp.PenColor, FProp.PenWidth, FProp.PenStyle, mode};
    canvas->Brush.Style = bsClear;
    canvas->MoveTo(FRect.Left, FRect.Top);
    canvas->LineTo(FRect.Right, FRect.Bottom);
    if (FRect.Right == FRect.Left && FRect.Bottom == FRect.Top)
        return;
    // Heads are solid even on a dashed line.
    canvas->Pen.Style = FProp.PenColor == clNone ? psClear : psSolid;
    canvas->Brush = {FProp.PenColor, FProp.PenColor == clNone ? bsClear : bsSolid};
    const TPoint start{FRect.Left, FRect.Top}, end{FRect.Right, FRect.Bottom};
    if (FProp.ArrowStyle == AS_START || FProp.ArrowStyle == AS_BOTH)
        canvas->Polygon({StartHead1, start, StartHead2});
    if (FProp.ArrowStyle == AS_END || FProp.ArrowStyle == AS_BOTH)
        canvas->Polygon({EndHead1, end, EndHead2});
}

// Tests the shaft and, where a head is drawn, its two slanted sides, with the tolerance derived
// from the pen width in SetProperties.
bool TLine::HitTest(int X, int Y) const
{
    const int t = HitTolerance;
    if (IsPointOnLine(X, Y, FRect.Left, FRect.Top, FRect.Right, FRect.Bottom, t))
        return true;
    if (FProp.ArrowStyle == AS_START || FProp.ArrowStyle == AS_BOTH) {
        if (IsPointOnLine(X, Y, StartHead1.X, StartHead1.Y, FRect.Left, FRect.Top, t)
            || IsPointOnLine(X, Y, StartHead2.X, StartHead2.Y, FRect.Left, FRect.Top, t))
            return true;
    }
    if (FProp.ArrowStyle == AS_END || FProp.ArrowStyle == AS_BOTH) {
        if (IsPointOnLine(X, Y, EndHead1.X, EndHead1.Y, FRect.Right, FRect.Bottom, t)
            || IsPointOnLine(X, Y, EndHead2.X, EndHead2.Y, FRect.Right, FRect.Bottom, t))
            return true;
    }
    return false;
}

// A line has grips at its two ends only. The zone returned describes the direction of the line,
// not which end was hit on a slanted one; ResizeBy ignores it and relies on the end chosen in
// BeginResize.
TGripZone TLine::GripTest(int X, int Y) const
{
    if (!FSelected || !IsIdle())
        return GZ_NONE;
    const bool atStart = ExistGripAt(FRect.Left, FRect.Top, X, Y);
    const bool atEnd = ExistGripAt(FRect.Right, FRect.Bottom, X, Y);
    if (!atStart && !atEnd)
        return GZ_NONE;
    const std::int64_t W = static_cast<std::int64_t>(FRect.Right) - FRect.Left;
    const std::int64_t H = static_cast<std::int64_t>(FRect.Bottom) - FRect.Top;
    if (W == 0) {
        // The end point that was hit: the start when both are in reach.
        const bool startIsUpper = FRect.Top <= FRect.Bottom;
        return atStart == startIsUpper ? GZ_TOP_MIDDLE : GZ_BOTTOM_MIDDLE;
    }
    if (H == 0) {
        const bool startIsLeft = FRect.Left <= FRect.Right;
        return atStart == startIsLeft ? GZ_LEFT_MIDDLE : GZ_RIGHT_MIDDLE;
    }
    // When X and Y grow in the same direction the line runs between top left and bottom right:
    // (0,0)-(10,10) and (10,10)-(0,0) both give GZ_TOP_LEFT, while (0,10)-(10,0) gives
    // GZ_TOP_RIGHT.
    return (W > 0) == (H > 0) ? GZ_TOP_LEFT : GZ_TOP_RIGHT;
}

void TLine::Select(bool ASelected, bool Xor)
{
    FSelected = ASelected;
    if (ASelected) {
        PaintGrip(FRect.Left, FRect.Top, Xor);
        PaintGrip(FRect.Right, FRect.Bottom, Xor);
    }
}

void TLine::BeginResize(int X, int Y)
{
    TGraphicObject::BeginResize(X, Y);
    // Fixes the dragged end for the whole resize, so it does not switch when the ends pass close
    // to each other. The start wins when both are in reach, as in GripTest.
    ResizeStartPoint = ExistGripAt(FRect.Left, FRect.Top, X, Y);
}

void TLine::ResizeBy(int& X, int& Y, int DX, int DY, TGripZone, int MinSizeAllowed)
{
    MZR_ASSERT(IsResizing);
    MZR_ASSERT(MinSizeAllowed >= 0);
    TRect r = FRect;
    if (ResizeStartPoint) {
        r.Left = Sat(static_cast<std::int64_t>(r.Left) + DX);
        r.Top = Sat(static_cast<std::int64_t>(r.Top) + DY);
    } else {
        r.Right = Sat(static_cast<std::int64_t>(r.Right) + DX);
        r.Bottom = Sat(static_cast<std::int64_t>(r.Bottom) + DY);
    }
    // A step that would make the line too short is refused as a whole: end point, X and Y all stay
    // put, unlike the base class, which stops the edge at the minimum.
    if (Sq(static_cast<std::int64_t>(r.Right) - r.Left) + Sq(static_cast<std::int64_t>(r.Bottom) - r.Top)
        > Sq(MinSizeAllowed)) {
        FRect = r;
        X = Sat(static_cast<std::int64_t>(X) + DX);
        Y = Sat(static_cast<std::int64_t>(Y) + DY);
    }
    UpdateBoundsRect();
}

// Leaves out the base class's swapping of edges, because Left/Top is the start and Right/Bottom
// the end. Sorting (0,10)-(10,0) would turn it into (0,0)-(10,10), a different line, and could
// reverse an arrow.
void TLine::EndResize()
{
    MZR_ASSERT(IsResizing);
    UpdateCreationInfo();
    IsResizing = false;
}

TArrow::TArrow(IGraphicHost* AGraphicManager) : TLine(AGraphicManager)
{
    MZR_ASSERT(FProp.Names.Contains(PN_ARROW_STYLE));
    FProp.ArrowStyle = AS_END;
    // The arrow style was set after the base constructors computed the bounds, so heads and bounds
    // must be computed again.
    UpdateBoundsRect();
}

// ===== TRectangle, TEllipse =====

TRectangle::TRectangle(IGraphicHost* AGraphicManager) : TGraphicObject(AGraphicManager)
{
    // Names steers the shared code as well: with both pen width and fill colour present, the base
    // HitTest accepts the interior only when a fill colour is set.
    FProp.Names << PN_FILL_COLOR << PN_FILL_STYLE << PN_PEN_COLOR << PN_PEN_WIDTH << PN_PEN_STYLE;
}

void TRectangle::Paint(bool Xor) const
{
    TCanvas* canvas = GetCanvas();
    if (!canvas)
        return;
    canvas->Pen = {FProp.PenColor, FProp.PenWidth, FProp.PenStyle, Xor ? pmNotXor : pmCopy};
    canvas->Brush = {FProp.FillColor, FProp.FillStyle};
    canvas->Rectangle(FRect);
}

TEllipse::TEllipse(IGraphicHost* AGraphicManager) : TGraphicObject(AGraphicManager)
{
    FProp.Names << PN_FILL_COLOR << PN_FILL_STYLE << PN_PEN_COLOR << PN_PEN_WIDTH << PN_PEN_STYLE;
}

void TEllipse::Paint(bool Xor) const
{
    TCanvas* canvas = GetCanvas();
    if (!canvas)
        return;
    canvas->Pen = {FProp.PenColor, FProp.PenWidth, FProp.PenStyle, Xor ? pmNotXor : pmCopy};
    canvas->Brush = {FProp.FillColor, FProp.FillStyle};
    canvas->Ellipse(FRect.Left, FRect.Top, FRect.Right, FRect.Bottom);
}

// Compares the point with an outer and an inner ellipse, half a pen width either side of the
// outline. For (0,0)-(100,60) with pen width 4 the half axes are 52 and 32 outside, 48 and 28
// inside: (1,30) lies between them and hits, (10,30) is inside both and hits only when filled.
bool TEllipse::HitTest(int X, int Y) const
{
    const std::int64_t t = HalfWidth(FProp.PenWidth, 4);
    const std::int64_t minX = std::min(FRect.Left, FRect.Right), minY = std::min(FRect.Top, FRect.Bottom);
    const std::int64_t a = std::llabs(static_cast<std::int64_t>(FRect.Right) - FRect.Left) / 2;
    const std::int64_t b = std::llabs(static_cast<std::int64_t>(FRect.Bottom) - FRect.Top) / 2;
    const double dx = static_cast<double>(X - (minX + a)), dy = static_cast<double>(Y - (minY + b));
    const double MaxA = static_cast<double>(a + t), MinA = static_cast<double>(a - t);
    const double MaxB = static_cast<double>(b + t), MinB = static_cast<double>(b - t);
    // With a thick pen or a tiny shape the inner ellipse vanishes, and its half axes could not be
    // used as divisors below, so the rectangle test takes over.
    if (MinA <= 0 || MinB <= 0)
        return TGraphicObject::HitTest(X, Y);
    if (dx * dx / (MaxA * MaxA) + dy * dy / (MaxB * MaxB) >= 1)
        return false;
    if (FProp.FillColor != clNone)
        return true;
    return dx * dx / (MinA * MinA) + dy * dy / (MinB * MinB) > 1;
}

// ===== TPolyLine =====

TPolyLine::TPolyLine(IGraphicHost* AGraphicManager) : TGraphicObject(AGraphicManager)
{
    FProp.Names << PN_FILL_COLOR << PN_FILL_STYLE << PN_PEN_COLOR << PN_PEN_WIDTH << PN_PEN_STYLE;
}

TPolyLine::~TPolyLine()
{
    Clear();
}

void TPolyLine::Clear()
{
    CreationMathPointList.clear();
    MathPointList.clear();
    CreationPointTab.clear();
    PointTab.clear();
    PointCount = 0;
    m_region.clear();
    m_hasRegion = false;
}

// The four lists run in parallel and must match PointCount: exact and whole-number points, each in
// a working and a creation version. The exact ones keep fractions that repeated resizing would
// otherwise lose.
bool TPolyLine::IsDataValid() const
{
    const auto n = static_cast<std::size_t>(PointCount);
    return PointCount != 0 && CreationMathPointList.size() == n && MathPointList.size() == n
           && CreationPointTab.size() == n && PointTab.size() == n;
}

bool TPolyLine::IsValid() const
{
    return TGraphicObject::IsValid() && IsDataValid() && PointCount >= 2 && m_hasRegion;
}

bool TPolyLine::HasValidRect() const
{
    return IsScaled
           || Sq(static_cast<std::int64_t>(FRect.Right) - FRect.Left)
                      + Sq(static_cast<std::int64_t>(FRect.Bottom) - FRect.Top)
                  > Sq(MIN_SIZE);
}

// Widens a range just enough to include Value and keeps its direction. With Start 50, End 10 and
// Value 60, Start becomes 60, so a mirrored rectangle stays mirrored.
void TPolyLine::AdjustStartEnd(std::int32_t& Start, std::int32_t& End, std::int32_t Value)
{
    std::int32_t& low = Start <= End ? Start : End;
    std::int32_t& high = Start <= End ? End : Start;
    if (Value < low)
        low = Value;
    else if (Value > high)
        high = Value;
}

// Works only while the shape is being built, before BuildRegion. The creation rectangle must
// already be set to the first point, since it is only ever enlarged here, not initialised.
void TPolyLine::AddPoint(int X, int Y)
{
    MZR_ASSERT(!IsMoving && !IsResizing);
    MZR_ASSERT(!m_hasRegion);
    MZR_ASSERT(CreationMathPointList.size() == static_cast<std::size_t>(PointCount));
    CreationMathPointList.push_back({static_cast<double>(X), static_cast<double>(Y)});
    MathPointList.push_back({static_cast<double>(X), static_cast<double>(Y)});
    ++PointCount;
    // Both tables follow the creation points; while points are added the two
    // lists are equal, so appending gives the rebuilt tables.
    CreationPointTab.push_back({X, Y});
    PointTab.push_back({X, Y});
    // Discards the widening that mouse moves applied to FRect for the unfinished segment; the
    // rectangle then grows from the points actually stored.
    FRect = CreationRect;
    if (X < CreationRect.Left)
        CreationRect.Left = FRect.Left = X;
    if (Y < CreationRect.Top)
        CreationRect.Top = FRect.Top = Y;
    if (X > CreationRect.Right)
        CreationRect.Right = FRect.Right = X;
    if (Y > CreationRect.Bottom)
        CreationRect.Bottom = FRect.Bottom = Y;
    UpdateBoundsRect();
}

// Takes a snapshot of PointTab for the fill test. Later changes to the points need a new call, or
// the same shift applied to the region as in MoveBy.
void TPolyLine::BuildRegion()
{
    m_region = QPolygon(static_cast<int>(PointTab.size()));
    for (std::size_t i = 0; i < PointTab.size(); ++i)
        m_region.setPoint(static_cast<int>(i), PointTab[i].X, PointTab[i].Y);
    m_hasRegion = true;
}

bool TPolyLine::RegionContains(int X, int Y) const
{
    // The odd-even rule treats areas enclosed twice by a self-crossing outline as outside.
    return m_hasRegion && m_region.containsPoint(QPoint(X, Y), Qt::OddEvenFill);
}

void TPolyLine::MouseDownWhileCreating(TMouseButton, TShiftState Shift, int X, int Y)
{
    if (IsCreating) {
        // A double click is just noted; the button release that follows adds its point if needed
        // and then ends the creation.
        WasDoubleClick = (Shift & ssDouble) != 0;
        return;
    }
    FRect = {X, Y, X, Y};
    UpdateCreationInfo();
    CurrentMousePos = {X, Y};
    AddPoint(X, Y);
    IsCreating = true;
}

void TPolyLine::MouseMoveWhileCreating(TShiftState, int X, int Y)
{
    MZR_ASSERT(IsCreating);
    CurrentMousePos = {X, Y};
    // Extends the rectangle to cover the line to the mouse without storing a point; AddPoint later
    // drops this extension.
    AdjustStartEnd(FRect.Left, FRect.Right, X);
    AdjustStartEnd(FRect.Top, FRect.Bottom, Y);
    UpdateBoundsRect();
}

// Adds a point on release and decides whether the shape is complete. Returns true while more
// points are expected.
bool TPolyLine::MouseUpWhileCreating(TMouseButton, TShiftState, int X, int Y)
{
    MZR_ASSERT(IsCreating);
    CurrentMousePos = {X, Y};
    const TPoint L = CreationPointTab.back(), F = CreationPointTab.front();
    auto d2 = [X, Y](const TPoint& p) {
        return Sq(static_cast<std::int64_t>(p.X) - X) + Sq(static_cast<std::int64_t>(p.Y) - Y);
    };
    // The limit is a squared distance, so releases within 4 units of the last point add nothing:
    // for (100,100) and (102,103) it is 4 + 9 = 13. This also keeps the release of the first click
    // from adding a duplicate.
    if (d2(L) > 16) {
        TPoint add{X, Y};
        // Releasing near the first point closes the outline, using that point's exact coordinates
        // so no gap remains.
        if (d2(F) <= 16) {
            IsCreating = false;
            add = F;
        }
        // With only two points, closing would just retrace the same segment, so creation ends
        // without adding another.
        if (IsCreating || PointCount > 2)
            AddPoint(add.X, add.Y);
    }
    if (IsCreating && WasDoubleClick)
        IsCreating = false;
    WasDoubleClick = false;
    if (!IsCreating && PointCount >= 2)
        BuildRegion();
    return IsCreating;
}

void TPolyLine::Paint(bool Xor) const
{
    TCanvas* canvas = GetCanvas();
    if (!canvas)
        return;
    // Marker mode combines the pen with the background by masking, so what lies under the stroke
    // stays readable; Xor drawing takes precedence.
    const TPenMode mode = Xor ? pmNotXor : (MarkerPenMode ? pmMask : pmCopy);
    canvas->Pen.Width = FProp.PenWidth;
    canvas->Pen.Mode = mode;
    // The fill is drawn without a pen and the outline afterwards without a brush. Polygon closes
    // the shape but Polyline does not, so an open outline can be filled without a line being drawn
    // along the closing edge.
    if (FProp.FillColor != clNone && !MarkerPenMode) {
        canvas->Pen.Style = psClear;
        canvas->Brush = {FProp.FillColor, FProp.FillStyle};
        canvas->Polygon(PointTab);
    }
    if (FProp.Names.Contains(PN_PEN_STYLE))
        canvas->Pen.Style = FProp.PenStyle;
    else
        canvas->Pen.Style = FProp.PenColor == clNone ? psClear : psSolid;
    canvas->Pen.Color = FProp.PenColor;
    canvas->Brush.Style = bsClear;
    canvas->Polyline(PointTab);
    // While creating, shows the segment from the last stored point to the mouse.
    if (IsCreating && !PointTab.empty() && !(PointTab.back() == CurrentMousePos)) {
        canvas->MoveTo(PointTab.back().X, PointTab.back().Y);
        canvas->LineTo(CurrentMousePos.X, CurrentMousePos.Y);
    }
}

bool TPolyLine::HitTest(int X, int Y) const
{
    const int h = HitTolerance;
    for (std::size_t i = 1; i < PointTab.size(); ++i)
        if (IsPointOnLine(X, Y, PointTab[i - 1].X, PointTab[i - 1].Y, PointTab[i].X, PointTab[i].Y, h))
            return true;
    if (FProp.FillColor == clNone || MarkerPenMode || PointTab.empty())
        return false;
    if (RegionContains(X, Y))
        return true;
    // The edge from last to first point is not drawn, but it bounds the filled area, so it gets
    // the same tolerance as the other edges.
    return IsPointOnLine(X, Y, PointTab.front().X, PointTab.front().Y, PointTab.back().X, PointTab.back().Y, h);
}

// Keeps all point lists in step with the rectangle. The creation points are overwritten at each
// step, which is why ScaleBy saves them beforehand.
void TPolyLine::MoveBy(int DX, int DY)
{
    TGraphicObject::MoveBy(DX, DY);
    for (std::size_t i = 0; i < MathPointList.size(); ++i) {
        MathPointList[i].X += DX;
        MathPointList[i].Y += DY;
        CreationMathPointList[i] = MathPointList[i];
        PointTab[i] = {Trunc(MathPointList[i].X), Trunc(MathPointList[i].Y)};
        CreationPointTab[i] = PointTab[i];
    }
    if (m_hasRegion)
        m_region.translate(DX, DY);
}

// Stretches the points along with the rectangle. An axis whose new size would not exceed the
// minimum is left unchanged, together with its drag coordinate, while the other axis may still
// change.
void TPolyLine::ResizeBy(int& X, int& Y, int DX, int DY, TGripZone Zone, int MinSizeAllowed)
{
    MZR_ASSERT(IsResizing);
    MZR_ASSERT_TEXT(Zone != GZ_NONE, "GZ_NONE != ResizeGripZone");
    MZR_ASSERT(MinSizeAllowed >= 0);
    const double W = static_cast<double>(FRect.Right) - FRect.Left;
    const double H = static_cast<double>(FRect.Bottom) - FRect.Top;
    const double oldLeft = FRect.Left, oldTop = FRect.Top;
    // Relative change of each side. Moving the right edge of 100..200 by 50 gives 0.5; moving the
    // left edge by 20 gives -0.2, because the sign is flipped below for left and top. A flat side
    // gives 0 instead of dividing by zero.
    double fx = W != 0 ? DX / W : 0, fy = H != 0 ? DY / H : 0;
    std::int64_t rl = FRect.Left, rt = FRect.Top, rr = FRect.Right, rb = FRect.Bottom;
    std::int64_t x2 = X, y2 = Y;
    switch (Zone) {
    case GZ_TOP_MIDDLE:
        rt += DY;
        y2 += DY;
        fy = -fy;
        fx = 0;
        break;
    case GZ_BOTTOM_MIDDLE:
        rb += DY;
        y2 += DY;
        fx = 0;
        break;
    case GZ_LEFT_MIDDLE:
        rl += DX;
        x2 += DX;
        fx = -fx;
        fy = 0;
        break;
    case GZ_RIGHT_MIDDLE:
        rr += DX;
        x2 += DX;
        fy = 0;
        break;
    case GZ_TOP_RIGHT:
        rr += DX;
        rt += DY;
        x2 += DX;
        y2 += DY;
        fy = -fy;
        break;
    case GZ_BOTTOM_RIGHT:
        rr += DX;
        rb += DY;
        x2 += DX;
        y2 += DY;
        break;
    case GZ_BOTTOM_LEFT:
        rl += DX;
        rb += DY;
        x2 += DX;
        y2 += DY;
        fx = -fx;
        break;
    case GZ_TOP_LEFT:
        rl += DX;
        rt += DY;
        x2 += DX;
        y2 += DY;
        fx = -fx;
        fy = -fy;
        break;
    case GZ_NONE: break;
    }
    if (std::llabs(rr - rl) > MinSizeAllowed) {
        FRect.Left = Sat(rl);
        FRect.Right = Sat(rr);
        X = Sat(x2);
    } else {
        fx = 0;
    }
    if (std::llabs(rb - rt) > MinSizeAllowed) {
        FRect.Top = Sat(rt);
        FRect.Bottom = Sat(rb);
        Y = Sat(y2);
    } else {
        fy = 0;
    }
    if (fx != 0 || fy != 0) {
        for (std::size_t i = 0; i < MathPointList.size(); ++i) {
            TMathPoint& p = MathPointList[i];
            // Measured from the old edge and placed at the new one. After the left edge of
            // 100..200 moves by 20, a point at 150 goes to 50 * 0.8 + 120 = 160 and one at 200
            // stays put. With fx at 0 the coordinate does not change.
            p.X = (p.X - oldLeft) * (1 + fx) + FRect.Left;
            p.Y = (p.Y - oldTop) * (1 + fy) + FRect.Top;
            PointTab[i] = {Trunc(p.X), Trunc(p.Y)};
            // Rounding can put a point slightly outside the new rectangle, so the rectangle is
            // widened to contain it.
            AdjustStartEnd(FRect.Left, FRect.Right, PointTab[i].X);
            AdjustStartEnd(FRect.Top, FRect.Bottom, PointTab[i].Y);
        }
        BuildRegion();
        UpdateBoundsRect();
    }
}

void TPolyLine::UpdateCreationInfo()
{
    TGraphicObject::UpdateCreationInfo();
    CreationMathPointList = MathPointList;
    CreationPointTab = PointTab;
}

void TPolyLine::ScaleBy(double XScale, double YScale)
{
    const TMathPointList savedMath = CreationMathPointList;
    const std::vector<TPoint> savedTab = CreationPointTab;
    // The base scaling starts from the creation rectangle, so the points must start from their
    // creation state as well, or rectangle and points would drift apart.
    MathPointList = CreationMathPointList;
    PointTab = CreationPointTab;
    TGraphicObject::ScaleBy(XScale, YScale);
    // The move and resize steps have replaced the creation points with scaled ones; the originals
    // go back so that saving and the next scaling use them.
    CreationMathPointList = savedMath;
    CreationPointTab = savedTab;
    if (PointCount >= 2)
        BuildRegion();
}

void TPolyLine::LoadFromStream(TMemoryStream& stream)
{
    TGraphicObject::LoadFromStream(stream);
    // Drops earlier points and the region, as AddPoint asserts that no region exists.
    Clear();
    const std::int32_t n = stream.ReadS32();
    // Every written object has two points or more; the count is checked
    // against the bytes there before anything is taken for it.
    if (n < 2)
        throw FormatError("A point list needs two points or more");
    // A point takes 8 bytes, two 32-bit coordinates; the product is formed in 64 bits so a huge
    // count cannot wrap round and pass.
    stream.Need(static_cast<std::uint64_t>(n) * 8);
    const std::int32_t x0 = stream.ReadS32(), y0 = stream.ReadS32();
    // The rectangle is rebuilt from the points, replacing the one read by the base class, so the
    // two agree after loading.
    CreationRect = FRect = {x0, y0, x0, y0};
    AddPoint(x0, y0);
    for (std::int32_t i = 1; i < n; ++i) {
        const std::int32_t x = stream.ReadS32(), y = stream.ReadS32();
        AddPoint(x, y);
    }
    BuildRegion();
}

void TPolyLine::SaveToStream(TMemoryStream& stream) const
{
    TGraphicObject::SaveToStream(stream);
    MZR_ASSERT(PointCount > 1);
    stream.WriteS32(PointCount);
    for (const TPoint& p : CreationPointTab) {
        stream.WriteS32(p.X);
        stream.WriteS32(p.Y);
    }
}

// ===== TFreeDraw, TMarker =====

TFreeDraw::TFreeDraw(IGraphicHost* AGraphicManager) : TPolyLine(AGraphicManager)
{
    // Without this property, Paint draws the stroke solid, or not at all when the pen colour is
    // clNone.
    FProp.Names >> PN_PEN_STYLE;
}

void TFreeDraw::MouseMoveWhileCreating(TShiftState, int X, int Y)
{
    MZR_ASSERT(IsCreating);
    CurrentMousePos = {X, Y};
    // Each mouse move stores a point, unlike TPolyLine, where points come from button releases.
    AddPoint(X, Y);
}

bool TFreeDraw::MouseUpWhileCreating(TMouseButton, TShiftState, int X, int Y)
{
    MZR_ASSERT(IsCreating);
    // The last move usually stored this position already; adding it again would leave a duplicate
    // at the end.
    if (!(TPoint{X, Y} == CurrentMousePos)) {
        AddPoint(X, Y);
        CurrentMousePos = {X, Y};
    }
    // A click without movement leaves a single point and no region, so IsValid rejects the object.
    if (PointCount >= 2)
        BuildRegion();
    IsCreating = false;
    return false;
}

TMarker::TMarker(IGraphicHost* AGraphicManager) : TFreeDraw(AGraphicManager)
{
    FProp.Names >> PN_FILL_COLOR >> PN_FILL_STYLE;
    FProp.PenColor = clLime;
    FProp.PenWidth = 20;
    // The copy keeps SetProperties from assigning FProp to itself. The call brings the cached
    // values in line with pen width 20: HitTolerance becomes 10 and the bounds margin 10.
    const TProperties own(FProp);
    SetProperties(own);
    MarkerPenMode = true;
}

bool TMarker::IsValid() const
{
    return TPolyLine::IsValid() && MarkerPenMode;
}

} // namespace vcl

namespace vcl {

// ===== TGraphicObjectList =====

void TGraphicObjectList::Add(TGraphicObject* Object)
{
    MZR_ASSERT(Object != nullptr);
    MZR_ASSERT(Object->IsValid());
    // The list takes its own reference, so the caller keeps the one it had and remains responsible
    // for it.
    Object->AddRef();
    m_items.push_back(Object);
}

void TGraphicObjectList::Insert(int Index, TGraphicObject* Object)
{
    MZR_ASSERT(Object != nullptr);
    // An Index equal to Count() is allowed and appends.
    MZR_ASSERT(Index >= 0 && Index <= Count());
    Object->AddRef();
    m_items.insert(m_items.begin() + Index, Object);
}

void TGraphicObjectList::Remove(int Index)
{
    MZR_ASSERT(Index >= 0 && Index < Count());
    TGraphicObject* object = m_items[static_cast<std::size_t>(Index)];
    // The entry leaves the list before Release, which may destroy the object, so the list holds no
    // dangling pointer at that moment.
    m_items.erase(m_items.begin() + Index);
    object->Release();
}

// Removes the first matching entry only, and throws when the object is not in the list; in that
// case no reference is released.
void TGraphicObjectList::Remove(TGraphicObject* Object)
{
    const auto it = std::find(m_items.begin(), m_items.end(), Object);
    if (it == m_items.end())
        throw EGraphicObjectListError(
            "'TGraphicObjectList::Delete()': The 'GraphicObject' param specified\ncould not be found");
    m_items.erase(it);
    Object->Release();
}

// Returns a borrowed pointer without adding a reference. A caller who needs it beyond its removal
// from the list must call AddRef.
TGraphicObject* TGraphicObjectList::operator[](int Index) const
{
    MZR_ASSERT(Index >= 0 && Index < Count());
    return m_items[static_cast<std::size_t>(Index)];
}

void TGraphicObjectList::Clear()
{
    while (!m_items.empty()) {
        TGraphicObject* object = m_items.front();
        m_items.pop_front();
        object->Release();
    }
}

// Shares the objects instead of cloning them: both lists then hold a reference to the same shapes,
// and a change shows in both. The previous contents of Dest are released.
void TGraphicObjectList::CopyTo(TGraphicObjectList& Dest) const
{
    // Copying onto itself would clear the list before reading it.
    if (&Dest == this)
        return;
    Dest.Clear();
    for (TGraphicObject* object : m_items) {
        object->AddRef();
        Dest.m_items.push_back(object);
    }
}

void TGraphicObjectList::MoveTo(TGraphicObjectList& Dest)
{
    if (&Dest == this)
        return;
    // Dest takes its references before this list gives up its own, so no object's count reaches
    // zero in between.
    CopyTo(Dest);
    Clear();
}

// Replaces the current contents. A count of zero or less gives an empty list. If an object fails
// to load, the exception passes through and those read before it remain in the list.
void TGraphicObjectList::LoadFromStream(TMemoryStream& stream, IGraphicHost* GraphicManager)
{
    Clear();
    const std::int32_t count = stream.ReadS32();
    for (std::int32_t i = 0; i < count; ++i) {
        TGraphicObject* object = CreateObjectFromStream(stream, GraphicManager);
        // An object that came out too small is kept as read; the list holds
        // the only reference.
        m_items.push_back(object);
    }
}

void TGraphicObjectList::SaveToStream(TMemoryStream& stream) const
{
    stream.WriteS32(Count());
    for (const TGraphicObject* object : m_items)
        object->SaveToStream(stream);
}

} // namespace vcl
