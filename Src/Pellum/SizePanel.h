#pragma once
// A block of a time-slot grid: start and end time, its grid cell, three
// record ids and three labels (client name in bold, service, mobile phone)
// drawn in a fixed layout. Dragging in its right half stretches it
// vertically. No window of the suite uses it.

#include "Src/Pellum/ArtPanel.h"

#include <QDateTime>
#include <QRect>
#include <functional>
#include <vector>

namespace pellum {

// One text the panel draws: which label, where, and how.
struct SizePanelText {
    enum class Label { Name, Service, Phone };
    enum class Style { WordWrap, SingleLineElided, SingleLineCentredElided };
    Label label = Label::Name;
    QRect box; // from its left/top to its right/bottom edge
    Style style = Style::WordWrap;
    friend bool operator==(const SizePanelText&, const SizePanelText&) = default;
};

// The texts of a panel of width w and height h, given the heights the three
// labels take word-wrapped in the width 2 to w - 2 (the name in bold).
std::vector<SizePanelText> LayoutSizePanel(int w, int h, int nameHeight, int serviceHeight, int phoneHeight);

enum class HitZone { Nowhere, Client, BottomBorder };
// The right half (x > w / 2) answers the bottom sizing border where the
// panel would answer its client area, except while being designed.
HitZone SizePanelHitTest(const QSize& size, const QPoint& point, bool designing = false);

class TSizePanel : public TArtPanel {
    Q_OBJECT
public:
    explicit TSizePanel(QWidget* parent = nullptr);

    // Plain stored values: setting one does not repaint.
    QDateTime StartTime, EndTime;
    int RowHeight = 0, ColWidth = 0;
    int GridCol = 0, GridRow = 0;
    int ID_Serviciu = 0, ID_Client = 0, ID_Angajat = 0;
    QString NumeClientLabel;
    QString ServiciuLabel;
    QString Tel_MobilLabel;
    // May veto a resize by the drag (new width, new height, may resize).
    std::function<void(TSizePanel*, int, int, bool&)> OnCanResize;

    void SetDimensions(int left, int top, int height);
    HitZone OnNCHitTest(const QPoint& point) const { return SizePanelHitTest(size(), point, m_designing); }
    void setDesigning(bool on) { m_designing = on; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_designing = false;
    bool m_dragging = false;
    int m_dragStartY = 0;
    int m_dragStartHeight = 0;
};

} // namespace pellum
