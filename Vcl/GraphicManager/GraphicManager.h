#pragma once
// The graphic manager: owns the graphic objects drawn over one widget (its
// parent) and turns the mouse and key input its owner forwards into editing:
// creating objects with the current tool, selecting by click or rectangle,
// moving, resizing, deleting, z-order and style changes. It draws only on
// its canvas; whenever part of the parent must be shown again it asks the
// owner through OnParentNeedsRepaint, which the owner serves before
// returning (a glass panel's RepaintRect does).
//
// Typical owner (the annotator over its glass panel):
//   manager.SetParent(panel); manager.Canvas = panel->GetCanvas();
//   manager.OnParentNeedsRepaint = [panel](const TRect& r, bool call) { panel->RepaintRect(r, call); };
//   panel->OnPaint = [&](const TRect& r) { manager.Paint(&r); };
//   panel mouse events -> MouseDown/MouseMove/MouseUp; key events -> KeyDown...
//   manager.SetEnabled(true);
// Objects move between the manager and outside lists (one per annotation)
// by reference count with MoveObjectsTo/MoveObjectsFrom/CopyObjectsTo.

#include "Vcl/GraphicManager/Canvas.h"
#include "Vcl/GraphicManager/GraphicHost.h"
#include "Vcl/GraphicManager/GraphicObject.h"
#include "Vcl/GraphicManager/MemoryStream.h"
#include "Vcl/GraphicManager/Properties.h"

#include <QCursor>
#include <QImage>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QAction;

namespace vcl {

enum TGraphicManagerTool : std::uint8_t {
    GMT_SELECT = 0,
    GMT_LINE = 1,
    GMT_ARROW = 2,
    GMT_RECTANGLE = 3,
    GMT_ELLIPSE = 4,
    GMT_POLYLINE = 5,
    GMT_FREEDRAW = 6,
    GMT_MARKER = 7,
    GMT_PICTURE = 8,
    GMT_TEXT = 9,
    GMT_FIRST = GMT_SELECT,
    GMT_LAST = GMT_TEXT
};

enum TGraphicManagerStatus : std::uint8_t {
    GMS_IDLE = 0,
    GMS_SELECT = 1,
    GMS_CREATE = 2,
    GMS_RESIZE = 3,
    GMS_MOVE = 4,
    GMS_POPUP = 5,
    GMS_PROPERTIES = 6,
    GMS_PRINT = 7
};

// What the mouse is over or doing; 4..11 are the grips (grip zone + 3).
enum TMouseCursorEvent : std::uint8_t {
    MCE_OBJ_NONE = 0,
    MCE_OBJ_BODY = 1,
    MCE_MOVE = 2,
    MCE_RESIZE = 3,
    MCE_GRIP_TOP_MIDDLE = 4,
    MCE_GRIP_BOTTOM_MIDDLE = 5,
    MCE_GRIP_LEFT_MIDDLE = 6,
    MCE_GRIP_RIGHT_MIDDLE = 7,
    MCE_GRIP_TOP_RIGHT = 8,
    MCE_GRIP_BOTTOM_RIGHT = 9,
    MCE_GRIP_BOTTOM_LEFT = 10,
    MCE_GRIP_TOP_LEFT = 11,
    MCE_LAST = MCE_GRIP_TOP_LEFT
};

// Virtual key codes the manager reacts to.
inline constexpr std::uint16_t VK_ESCAPE = 27;
inline constexpr std::uint16_t VK_DELETE = 46;

// Cursors by number: 101..109 the creation tools, 110 over an object, 111
// moving. The annotator adds its own numbers.
class TCursorTable {
public:
    static QCursor Get(int id);
    static void Set(int id, const QCursor& cursor);
    static bool Contains(int id);
    // Draws the library's own cursors (once per process).
    static void LoadLibraryCursors();
};

class TGraphicManager : public QObject, public IGraphicHost {
    Q_OBJECT

public:
    explicit TGraphicManager(QObject* owner = nullptr);
    ~TGraphicManager() override;

    // ---- events (each may be empty)
    std::function<void(const TRect& ParentRectToRepaint, bool CallOnPaint)> OnParentNeedsRepaint;
    std::function<void(TGraphicObject* Object, TMouseCursorEvent Event, QCursor& MouseCursor)> OnMouseCursorNeedsChange;
    std::function<void(TGraphicObject* Object)> OnBeginObjectCreation;
    std::function<void(TGraphicObject* Object, bool ObjectCreationCancelled)> OnEndObjectCreation;
    std::function<void(TGraphicManager* GraphicManager)> OnChange;
    // In place of the properties dialog: true when confirmed (Prop edited in place).
    std::function<bool(const std::string& Caption, TProperties& Prop)> OnInvokePropertiesDialog;
    std::function<void(std::string& PictureFilePath)> OnChoosePictureFile;
    std::function<void(TGraphicObject* Object)> OnCancelChoosePictureFile;
    // How the popup menu is run; the default is QMenu::exec. Answers the
    // chosen action or null. Tests put a scripted choice here.
    std::function<QAction*(QMenu* menu, const QPoint& globalPos)> PopupRunner;
    // The mouse position in the parent's coordinates; the default asks the
    // platform's cursor.
    std::function<TPoint()> CursorPosProvider;

    // ---- published state
    bool GetAutoScaleOnResize() const { return FAutoScaleOnResize; }
    void SetAutoScaleOnResize(bool value);
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool value);
    QWidget* GetParent() const;
    void SetParent(QWidget* value);
    QMenu* GetPopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* value);
    bool GetOptimizedPaint() const { return FOptimizedPaint; }
    void SetOptimizedPaint(bool value);
    bool GetSelectOnlyObjectsInsideSelRect() const { return FSelectOnlyObjectsInsideSelRect; }
    void SetSelectOnlyObjectsInsideSelRect(bool value);
    TGraphicManagerTool GetTool() const { return FTool; }
    // A value outside GMT_FIRST..GMT_LAST is refused (false).
    bool SetTool(int value);
    TGraphicManagerStatus GetStatus() const { return FStatus; }
    // Whether drawing on the canvas outside a painting pass must be brought
    // to the screen with a repaint without the owner's paint (a layered
    // parent such as the glass panel).
    bool ParentDoubleBuffered = true;

    // The canvas objects, grips and feedback are drawn on (owner's).
    TCanvas* Canvas = nullptr;
    // Drag thresholds (the platform's start-drag distance at construction).
    int DragThresholdX = 4;
    int DragThresholdY = 4;

    const TGraphicObjectList& ObjectList() const { return FObjectList; }
    const TGraphicObjectList& SelectList() const { return FSelectList; }
    TGraphicObject* GetCurrentObject() const { return CurrentObject; }
    bool HasSelectionRect() const { return FHasSelectionRect; }
    TRect GetSelectionRect() const { return SelectionRect; }

    // ---- self-check
    bool IsValid(bool SkipCurrentObject) const;
    bool IsStrongValid() const;
    bool ParentIsAssigned() const;
    bool CanvasIsAssigned() const { return Canvas != nullptr; }
    // Throws EGraphicManagerError when no parent is assigned.
    void ParentMustBeAssigned() const;

    // ---- input from the owner (parent client coordinates)
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    void MouseMove(TShiftState Shift, int X, int Y);
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    void KeyDown(std::uint16_t& Key, TShiftState Shift);
    void KeyPress(char& Key);
    void KeyUp(std::uint16_t& Key, TShiftState Shift);

    // ---- selection and editing
    void SelectObject(TGraphicObject* Object, bool Toggle);
    bool HasSelection() const { return FSelectList.Count() != 0; }
    void DeleteSelection();
    void BringToFront();
    void SendToBack();
    // Opens the properties of the object concerned (pressed, or the popup
    // menu's object) or of the whole selection and applies the answer.
    void ChangeProperties();
    bool InvokePropertiesDialog(const std::string& Caption, TProperties& Prop);
    TGraphicObject* GetObjectGripAt(int X, int Y) const;
    TGraphicObject* GetObjectHitAt(int X, int Y) const;
    // The object the popup menu was opened on, while its command runs.
    TGraphicObject* GetPopupObject() const { return PopupObject; }

    bool CancelCurrentOperation(bool Force);
    void SwitchToIdleState();
    void CaptureMouse(bool Capture);
    bool IsMouseCaptured() const { return FIsMouseCaptured; }
    void UpdateMouseCursor();
    virtual void MouseCursorNeedsChange(TGraphicObject* Object, TMouseCursorEvent Event);
    // The cursor chosen last (also applied to the parent).
    QCursor GetLastCursor() const { return FLastCursor; }
    TMouseCursorEvent GetLastCursorEvent() const { return FLastCursorEvent; }

    // ---- move and resize of the selection
    void BeginMoveSelectedObjects();
    void MoveSelectedObjects(int DX, int DY);
    void EndMoveSelectedObjects();
    void BeginResizeSelectedObjects(int X, int Y);
    void ResizeSelectedObjects(int& X, int& Y, int DX, int DY);
    void EndResizeSelectedObjects();

    // ---- painting
    // Paints the objects over `ClipRect` (the whole parent when null); from
    // the parent's paint.
    void Paint(const TRect* ClipRect = nullptr);
    virtual void PaintObjects(const TRect& Rect, bool Repaint, bool PaintSelected);
    virtual void PaintObject(const TGraphicObject* Object, bool Xor);
    virtual void BeginPaint() {}
    virtual void EndPaint() {}
    virtual void RepaintParentRect(const TRect& Rect, bool CallOnPaint);
    void PaintAllObjects();
    void PaintSelectionRect();

    // ---- printing and scaling
    // Paints every object into `PrinterCanvasRect` of the canvas, scaled so
    // the parent's area maps onto it. False (nothing done) unless the
    // manager is enabled, idle, has a parent and canvas and no print runs.
    bool Print(TCanvas* PrinterCanvas, const TRect& PrinterCanvasRect);
    bool IsPrinting() const { return FStatus == GMS_PRINT; }
    void Scale(int Width, int Height, bool Repaint);
    void Resize();
    TPoint GetParentSize() const { return {ParentWidth, ParentHeight}; }

    // ---- clearing and transfer
    void Clear(bool Repaint);
    void CopyObjectsFrom(TGraphicObjectList& List, bool Repaint);
    void MoveObjectsFrom(TGraphicObjectList& List, bool Repaint);
    void CopyObjectsTo(TGraphicObjectList& List);
    void MoveObjectsTo(TGraphicObjectList& List, bool Repaint);
    // An empty stream is an empty drawing. A damaged one throws
    // (StreamReadError, FormatError) and leaves the manager empty.
    virtual void LoadFromStream(TMemoryStream& Stream, bool Repaint);
    virtual void SaveToStream(TMemoryStream& Stream) const;
    void AssignOnObjectChangeEventHandler();

    // ---- services for the objects
    virtual TGraphicObject* CreateObject(TGraphicObjectType Type);
    void OnObjectChange(TGraphicObject* Object);
    virtual void Changed();
    virtual std::string ChoosePictureFile() override;
    virtual void CancelChoosePictureFile(TGraphicObject* Object) override;

    // IGraphicHost
    bool IsValid() const override { return IsValid(true); }
    TPoint GetParentClientSize() const override;
    TCanvas* GetCanvas() const override { return Canvas; }
    TPoint GetCursorPosInParent() const override;
    QWidget* GetTextEditorParent() const override;
    void ObjectChanged(TGraphicObject* Object) override { OnObjectChange(Object); }
    void ReportError(const std::string& message) override;

    static int RuntimeInstanceCount;

private:
    void ReleaseCreationObject(TGraphicObject* O);
    TRect ParentClientRect() const;
    void RepaintArea(const TRect& r) { PaintObjects(r, true, true); }
    void FlushRect(const TRect& r);
    bool Optimized() const { return FOptimizedPaint && !PaintedSinceXorDraw; }
    void DrawXorImage(const TGraphicObject* o);
    void DrawPlainImage(TGraphicObject* o);
    void SetPopupObject(TGraphicObject* o);
    template <typename F> void FeedbackStep(F&& change);
    TRect SelectedBounds() const;
    void ApplyCursor(const QCursor& cursor, TMouseCursorEvent event);

    TGraphicObjectList FObjectList;
    TGraphicObjectList FSelectList;
    bool FAutoScaleOnResize = true;
    bool FEnabled = false;
    QPointer<QWidget> FParent;
    QPointer<QMenu> FPopupMenu;
    bool FOptimizedPaint = false;
    bool FSelectOnlyObjectsInsideSelRect = true;
    TGraphicManagerTool FTool = GMT_SELECT;
    TGraphicManagerStatus FStatus = GMS_IDLE;

    int ParentWidth = 0;
    int ParentHeight = 0;
    TGraphicObject* CurrentObject = nullptr;
    // A counted reference on the object the popup menu was opened on; held
    // only while the menu and its command run.
    TGraphicObject* PopupObject = nullptr;
    TGripZone CurrentResizeGripZone = GZ_NONE;
    bool IsMaybeResize = false;
    bool IsMaybeMove = false;
    bool FHasSelectionRect = false;
    int LastX = 0;
    int LastY = 0;
    TRect SelectionRect;
    bool FIsMouseCaptured = false;
    bool PaintedSinceXorDraw = false;
    bool PaintSelectedObjects = true;
    bool FOverrideCursorSet = false;
    QCursor FLastCursor;
    TMouseCursorEvent FLastCursorEvent = MCE_OBJ_NONE;
};

class EGraphicManagerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Union of two rectangles; an empty one (width or height 0) counts as none.
TRect UnionRect(const TRect& a, const TRect& b);

// The frame stretched over an image of `size` with the manager's objects
// printed over it (geometry scaled to the image; null when the manager
// cannot print now).
QImage ComposeFrameWithObjects(const QImage& frame, TGraphicManager& manager, const QSize& size);
// Prints the frame and the objects into `target` of `painter` (a
// printer's). Printer engines ignore raster operations (the marker's mask,
// XOR), so both are composed in one image first, at the device's
// resolution but at most `maxDpi` pixels per inch, which bounds its memory.
bool PrintFrameWithObjects(
    QPainter& painter, const QRect& target, const QImage& frame, TGraphicManager& manager, int maxDpi = 300);

} // namespace vcl
