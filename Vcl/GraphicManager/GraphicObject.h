#pragma once
// Graphic objects drawn over a movie frame (lines, arrows, rectangles,
// ellipses, polylines, free-hand strokes, markers, pictures, text boxes), the
// reference-holding object list, and their stream form, the graphic-object
// stream that ends up inside movie files.
//
// Geometry is in client pixels of the owner's parent control. Every object
// keeps the parent size at which its geometry was last set (its creation
// size and rectangle); the owner rescales objects from that snapshot, never
// cumulatively. Objects reach their owner only through IGraphicHost.

#include "Vcl/GraphicManager/Canvas.h"
#include "Vcl/GraphicManager/Geometry.h"
#include "Vcl/GraphicManager/GraphicHost.h"
#include "Vcl/GraphicManager/MemoryStream.h"
#include "Vcl/GraphicManager/Properties.h"
#include "Vcl/GraphicManager/RefCountClass.h"

#include <QImage>
#include <QPointer>
#include <QPolygon>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class QPlainTextEdit;
class QWidget;

namespace vcl {

enum TGraphicObjectType : std::uint8_t {
    GOT_LINE = 0,
    GOT_ARROW = 1,
    GOT_RECTANGLE = 2,
    GOT_ELLIPSE = 3,
    GOT_POLYLINE = 4,
    GOT_FREEDRAW = 5,
    GOT_MARKER = 6,
    GOT_PICTURE = 7,
    GOT_TEXT = 8,
    GOT_FIRST = GOT_LINE,
    GOT_LAST = GOT_TEXT
};

enum TGripZone : std::uint8_t {
    GZ_NONE = 0,
    GZ_TOP_MIDDLE = 1,
    GZ_BOTTOM_MIDDLE = 2,
    GZ_LEFT_MIDDLE = 3,
    GZ_RIGHT_MIDDLE = 4,
    GZ_TOP_RIGHT = 5,
    GZ_BOTTOM_RIGHT = 6,
    GZ_BOTTOM_LEFT = 7,
    GZ_TOP_LEFT = 8
};

enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };
using TShiftState = unsigned;
inline constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64;

// A width or height must exceed this.
inline constexpr int MIN_SIZE = 14;
// A grip square reaches this far to each side of its grip point.
inline constexpr int GRIP_REACH = 3;

class TGraphicObject : public TRefCountClass {
public:
    explicit TGraphicObject(IGraphicHost* AGraphicManager);
    ~TGraphicObject() override;

    // A new object of the kind, count 1 (the caller's reference). An unknown
    // kind throws FormatError.
    static TGraphicObject* Create(int Type, IGraphicHost* GraphicManager);
    // An object read from one object record, count 1.
    static TGraphicObject* CreateFromStream(TMemoryStream& stream, IGraphicHost* GraphicManager);
    static TRect GetNormalizedRect(const TRect& r) { return NormalizedRect(r); }
    static bool IsPointOnLine(int X, int Y, int X1, int Y1, int X2, int Y2, int Tolerance);

    virtual TGraphicObjectType GetType() const = 0;
    virtual std::string GetName() const = 0;
    virtual bool IsValid() const;
    virtual void MouseDownWhileCreating(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMoveWhileCreating(TShiftState Shift, int X, int Y);
    // True while the object wants more input.
    virtual bool MouseUpWhileCreating(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual bool KeyDown(std::uint16_t& Key, TShiftState Shift);
    virtual bool KeyPress(char& Key);
    virtual bool KeyUp(std::uint16_t& Key, TShiftState Shift);
    virtual void Paint(bool Xor) const = 0;
    virtual bool HitTest(int X, int Y) const;
    virtual TGripZone GripTest(int X, int Y) const;
    virtual void Select(bool ASelected, bool Xor);
    virtual void BeginMove();
    virtual void MoveBy(int DX, int DY);
    virtual void EndMove();
    virtual void BeginResize(int X, int Y);
    virtual void ResizeBy(int& X, int& Y, int DX, int DY, TGripZone Zone, int MinSizeAllowed);
    virtual void EndResize();
    virtual void ScaleBy(double XScale, double YScale);
    virtual bool CancelCurrentOperation(bool Force);
    // The object record after its type. Throws StreamReadError or FormatError.
    virtual void LoadFromStream(TMemoryStream& stream);
    virtual void SaveToStream(TMemoryStream& stream) const;
    virtual void Changed() const;
    virtual bool HasValidRect() const;
    virtual void SetProperties(const TProperties& AProp);
    virtual void UpdateCreationInfo();
    virtual void UpdateBoundsRect();

    // FRect, one pixel wide or high where it is zero.
    TRect GetRect() const;
    TPoint GetCreationGraphicManagerSize() const { return {CreationGraphicManagerWidth, CreationGraphicManagerHeight}; }
    bool Selected() const { return FSelected; }
    void SetSelected(bool value) { Select(value, false); }
    TCanvas* GetCanvas() const;
    bool IntersectRect(const TRect& R) const;
    bool InsideRect(const TRect& R) const;
    void PaintGrip(int X, int Y, bool Xor) const;
    static bool ExistGripAt(int GripX, int GripY, int X, int Y);
    int GetBoundsRectInflate() const;
    IGraphicHost* GetGraphicManager() const { return GraphicManager; }

    TRect BoundsRect;
    TProperties FProp;
    TRect FRect;
    bool FSelected = false;
    std::function<void(const TGraphicObject*)> OnChange;
    std::int32_t CreationGraphicManagerWidth = 0;
    std::int32_t CreationGraphicManagerHeight = 0;
    TRect CreationRect;
    std::int32_t HitTolerance = 2;
    bool IsCreating = false;
    bool IsMoving = false;
    bool IsResizing = false;
    bool IsScaled = false;

protected:
    bool IsIdle() const { return !IsCreating && !IsMoving && !IsResizing; }
    void PaintGrips(const TRect& r, bool Xor) const;

    IGraphicHost* GraphicManager = nullptr;
};

// ---- Line, arrow, rectangle, ellipse ----

class TLine : public TGraphicObject {
public:
    explicit TLine(IGraphicHost* AGraphicManager);
    TGraphicObjectType GetType() const override { return GOT_LINE; }
    std::string GetName() const override { return "Line"; }
    void Paint(bool Xor) const override;
    bool HitTest(int X, int Y) const override;
    TGripZone GripTest(int X, int Y) const override;
    void Select(bool ASelected, bool Xor) override;
    void BeginResize(int X, int Y) override;
    void ResizeBy(int& X, int& Y, int DX, int DY, TGripZone Zone, int MinSizeAllowed) override;
    void EndResize() override;
    bool HasValidRect() const override;
    void UpdateBoundsRect() override;

    bool ResizeStartPoint = true;
    TPoint StartHead1, StartHead2, EndHead1, EndHead2;
};

class TArrow : public TLine {
public:
    explicit TArrow(IGraphicHost* AGraphicManager);
    TGraphicObjectType GetType() const override { return GOT_ARROW; }
    std::string GetName() const override { return "Line"; }
};

class TRectangle : public TGraphicObject {
public:
    explicit TRectangle(IGraphicHost* AGraphicManager);
    TGraphicObjectType GetType() const override { return GOT_RECTANGLE; }
    std::string GetName() const override { return "Rectangle"; }
    void Paint(bool Xor) const override;
};

class TEllipse : public TGraphicObject {
public:
    explicit TEllipse(IGraphicHost* AGraphicManager);
    TGraphicObjectType GetType() const override { return GOT_ELLIPSE; }
    std::string GetName() const override { return "Ellipse"; }
    void Paint(bool Xor) const override;
    bool HitTest(int X, int Y) const override;
};

// ---- Polyline, free draw, marker ----

struct TMathPoint {
    double X = 0;
    double Y = 0;
};
using TMathPointList = std::deque<TMathPoint>;

class TPolyLine : public TGraphicObject {
public:
    explicit TPolyLine(IGraphicHost* AGraphicManager);
    ~TPolyLine() override;
    TGraphicObjectType GetType() const override { return GOT_POLYLINE; }
    std::string GetName() const override { return "Polyline"; }
    bool IsValid() const override;
    void MouseDownWhileCreating(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMoveWhileCreating(TShiftState Shift, int X, int Y) override;
    bool MouseUpWhileCreating(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void Paint(bool Xor) const override;
    bool HitTest(int X, int Y) const override;
    void MoveBy(int DX, int DY) override;
    void ResizeBy(int& X, int& Y, int DX, int DY, TGripZone Zone, int MinSizeAllowed) override;
    void ScaleBy(double XScale, double YScale) override;
    void LoadFromStream(TMemoryStream& stream) override;
    void SaveToStream(TMemoryStream& stream) const override;
    bool HasValidRect() const override;
    void UpdateCreationInfo() override;

    void Clear();
    bool IsDataValid() const;
    void AddPoint(int X, int Y);
    static void AdjustStartEnd(std::int32_t& Start, std::int32_t& End, std::int32_t Value);
    bool HasRegion() const { return m_hasRegion; }
    bool RegionContains(int X, int Y) const;

    std::int32_t PointCount = 0;
    TMathPointList CreationMathPointList;
    TMathPointList MathPointList;
    std::vector<TPoint> CreationPointTab;
    std::vector<TPoint> PointTab;
    bool MarkerPenMode = false;
    TPoint CurrentMousePos;
    bool WasDoubleClick = false;

protected:
    void BuildRegion();

private:
    QPolygon m_region;
    bool m_hasRegion = false;
};

class TFreeDraw : public TPolyLine {
public:
    explicit TFreeDraw(IGraphicHost* AGraphicManager);
    TGraphicObjectType GetType() const override { return GOT_FREEDRAW; }
    std::string GetName() const override { return "Free Draw"; }
    void MouseMoveWhileCreating(TShiftState Shift, int X, int Y) override;
    bool MouseUpWhileCreating(TMouseButton Button, TShiftState Shift, int X, int Y) override;
};

class TMarker : public TFreeDraw {
public:
    explicit TMarker(IGraphicHost* AGraphicManager);
    TGraphicObjectType GetType() const override { return GOT_MARKER; }
    std::string GetName() const override { return "Marker"; }
    bool IsValid() const override;
};

// ---- Picture ----

// While one lives on a thread, pictures read from streams there decode only
// as long as their pixels fit in the bytes it allows (their headers are read
// first): a stream of small pictures that claim huge sizes cannot take the
// memory of the machine. A picture left undecoded keeps its data and is
// written back unchanged.
class TPictureDecodeBudget {
public:
    explicit TPictureDecodeBudget(std::uint64_t bytes);
    ~TPictureDecodeBudget();
    TPictureDecodeBudget(const TPictureDecodeBudget&) = delete;
    TPictureDecodeBudget& operator=(const TPictureDecodeBudget&) = delete;
    std::uint64_t Remaining() const { return m_remaining; }
    // Takes `bytes` from the budget; false (nothing taken) when they do not fit.
    bool Take(std::uint64_t bytes);
    static TPictureDecodeBudget* Current();

private:
    std::uint64_t m_remaining;
    TPictureDecodeBudget* m_outer;
};

class TPicture : public TGraphicObject {
public:
    explicit TPicture(IGraphicHost* AGraphicManager);
    ~TPicture() override;
    TGraphicObjectType GetType() const override { return GOT_PICTURE; }
    std::string GetName() const override { return "Picture"; }
    bool IsValid() const override;
    bool MouseUpWhileCreating(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void Paint(bool Xor) const override;
    bool CancelCurrentOperation(bool Force) override;
    void LoadFromStream(TMemoryStream& stream) override;
    void SaveToStream(TMemoryStream& stream) const override;

    // Loads a picture file; false (and `error` set) when it cannot be read
    // or decoded.
    bool LoadPictureFile(const std::string& path, std::string* error = nullptr);
    // The picture as given bytes of one of the known formats.
    bool SetPictureData(const std::vector<std::uint8_t>& fileBytes, std::string* error = nullptr);

    // The decoded picture; null when the stored data is of a kind that
    // cannot be shown here (it is kept and written back unchanged).
    QImage Image;
    // The image's graphic class and the data that class writes.
    std::string ImageClassName;
    std::vector<std::uint8_t> ImageData;
    bool ChoosingPictureFile = false;

private:
    void DecodeImageData();
    // The component stream as read, written back as it was unless the
    // picture was replaced.
    std::vector<std::uint8_t> m_storedTail;
};

// ---- Text ----

class TText;

// The one in-place editor shared by every text box of the process.
struct TTextStaticData {
    QPointer<QPlainTextEdit> RichEdit;
    TText* Owner = nullptr; // the text box the editor serves
    bool IsValid() const { return !RichEdit.isNull(); }
    void Set(QWidget* parent);
    void Reset();
};

class TText : public TGraphicObject {
public:
    // The face new text boxes use: PreferredFaceName when it is installed,
    // else an installed serif face.
    static constexpr const char* PreferredFaceName = "Times New Roman";
    static std::string DefaultFaceName();

    explicit TText(IGraphicHost* AGraphicManager);
    ~TText() override;
    TGraphicObjectType GetType() const override { return GOT_TEXT; }
    std::string GetName() const override { return "Text"; }
    bool IsValid() const override;
    bool MouseUpWhileCreating(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    bool KeyDown(std::uint16_t& Key, TShiftState Shift) override;
    void Paint(bool Xor) const override;
    bool HitTest(int X, int Y) const override;
    void Select(bool ASelected, bool Xor) override;
    void BeginMove() override;
    void BeginResize(int X, int Y) override;
    void SetProperties(const TProperties& AProp) override;
    void LoadFromStream(TMemoryStream& stream) override;
    void SaveToStream(TMemoryStream& stream) const override;

    TRect GetRichEditBoundsRect() const;
    void SetRichEdit();
    void ResetRichEdit();
    void OnRichEditChange();
    bool EditorVisibleForThis() const;

    static int InstanceCount;
    static TTextStaticData StaticData;

    std::string Text = "Some text";
    bool JustCreated = false;
};

// ---- Object list ----

class TGraphicObjectList {
public:
    TGraphicObjectList() = default;
    TGraphicObjectList(const TGraphicObjectList&) = delete;
    TGraphicObjectList& operator=(const TGraphicObjectList&) = delete;
    virtual ~TGraphicObjectList() { Clear(); }

    int Count() const { return static_cast<int>(m_items.size()); }
    void Add(TGraphicObject* Object);
    void Insert(int Index, TGraphicObject* Object);
    void Remove(int Index);
    // Throws EGraphicObjectListError when the object is not in the list.
    void Remove(TGraphicObject* Object);
    TGraphicObject* operator[](int Index) const;
    void Clear();
    void CopyTo(TGraphicObjectList& Dest) const;
    void MoveTo(TGraphicObjectList& Dest);
    TGraphicObject* CreateObjectFromStream(TMemoryStream& stream, IGraphicHost* GraphicManager) const
    {
        return TGraphicObject::CreateFromStream(stream, GraphicManager);
    }
    // Replaces the content by the objects of a graphic-object stream. On a
    // failure the objects read before it stay and the error is thrown on.
    void LoadFromStream(TMemoryStream& stream, IGraphicHost* GraphicManager);
    void SaveToStream(TMemoryStream& stream) const;

private:
    std::deque<TGraphicObject*> m_items;
};

class EGraphicObjectListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vcl
