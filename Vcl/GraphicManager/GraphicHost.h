#pragma once
// What a graphic object may ask of its owner (the graphic manager): nothing
// more than this, so objects can be created, edited and streamed in tests
// without any window.

#include "Vcl/GraphicManager/Geometry.h"

#include <string>

class QWidget;

namespace vcl {

class TCanvas;
class TGraphicObject;

class IGraphicHost {
public:
    virtual ~IGraphicHost() = default;

    virtual bool IsValid() const { return true; }
    // Client size of the control the objects are drawn over (X width, Y height).
    virtual TPoint GetParentClientSize() const = 0;
    // The canvas all painting goes to; null while there is none.
    virtual TCanvas* GetCanvas() const = 0;
    // Asks the owner for a picture file; empty when none was chosen. The
    // asking object may be released while this runs.
    virtual std::string ChoosePictureFile() { return {}; }
    virtual void CancelChoosePictureFile(TGraphicObject* /*object*/) {}
    // The mouse cursor in the parent's client coordinates.
    virtual TPoint GetCursorPosInParent() const { return {-1, -1}; }
    // The widget a text box's editor is laid on; null when there is none.
    virtual QWidget* GetTextEditorParent() const { return nullptr; }
    // An object changed its own content (a text box's text).
    virtual void ObjectChanged(TGraphicObject* /*object*/) {}
    // A failure the user must hear of (a picture that cannot be loaded).
    virtual void ReportError(const std::string& /*message*/) {}
};

} // namespace vcl
