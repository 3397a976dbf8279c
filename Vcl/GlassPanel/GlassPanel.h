#pragma once
// A sheet of glass over another widget (its target, the player): it shows
// the target's picture with its owner's drawing on top, and hands the
// mouse and keys to the owner.
//
// Two layers: Layer1 holds the target's picture (rendered by the target's
// paint source wherever it changed), Layer2 is the composition: the part
// of Layer1 being shown, then the owner's OnPaint over it, then to the
// screen. RepaintRect(r, false) shows the last composition of r again
// without asking the owner, so the owner can draw feedback (XOR rubber
// bands) on GetCanvas() and just bring it to the screen. Child widgets (a
// text editor) lie on top of everything.

#include "Vcl/GlassPanel/PaintSource.h"
#include "Vcl/GraphicManager/Canvas.h"
#include "Vcl/GraphicManager/GraphicObject.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

namespace vcl {

class TGlassPanel : public QWidget {
    Q_OBJECT

public:
    explicit TGlassPanel(QWidget* parent = nullptr);
    ~TGlassPanel() override;

    // Where the owner draws (Layer2); it stays the same object for the
    // panel's life.
    TCanvas* GetCanvas() const { return m_canvas.get(); }

    // The picture under the glass; null shows white with a black frame.
    // Setting the same source does nothing; a new one is shown at once.
    void SetTargetControl(TPaintSource* source);
    TPaintSource* GetTargetControl() const { return m_source; }

    // Shows `rect` (all when null) again at once; with CallOnPaint false
    // the last composition is shown without asking the owner.
    void RepaintRect(const TRect* rect, bool CallOnPaint);
    void InvalidateRect(const TRect* rect);

    // The owner's drawing on GetCanvas(), limited to `rect`.
    std::function<void(TGlassPanel* sender, const TRect& rect)> OnPaint;
    std::function<void(TGlassPanel*, TMouseButton, TShiftState, int X, int Y)> OnMouseDown;
    std::function<void(TGlassPanel*, TShiftState, int X, int Y)> OnMouseMove;
    std::function<void(TGlassPanel*, TMouseButton, TShiftState, int X, int Y)> OnMouseUp;
    // Key in the platform's virtual-key numbering (27 Escape, 46 Delete);
    // the handler sets it to 0 when it used it.
    std::function<void(TGlassPanel*, std::uint16_t& Key, TShiftState)> OnKeyDown;
    // After the layers took the new size (the owner rescales its drawing).
    std::function<void(TGlassPanel*)> OnResize;

    const QImage& Layer1() const { return m_layer1; }
    const QImage& Layer2() const { return m_layer2; }

    static TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
    // 0 when the key has no virtual-key number here.
    static std::uint16_t VirtualKeyOf(int qtKey);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SourceChanged(const QRect& area);
    QPoint SourceOffset() const;
    void ResizeLayers();
    void PullAllFromSource();
    void Compose(const QRect& rect);

    QPointer<TPaintSource> m_source;
    QMetaObject::Connection m_sourceConnection;
    QImage m_layer1;
    QImage m_layer2;
    std::unique_ptr<TCanvas> m_canvas;
    // Panel areas whose picture the source has to render again.
    QRegion m_sourceDirty;
    bool m_skipOnPaint = false;
    QRect m_skipRect;
};

} // namespace vcl
