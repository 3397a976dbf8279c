#pragma once
// A panel with its own bevel colours, a caption placed horizontally and
// vertically, and four corner pictures. No window of the suite uses it.

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <array>

namespace pellum {

enum class TAlignmentVert { tavTop, tavCenter, tavBottom };
enum class TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };
enum class TAlignmentHorz { taLeftJustify, taRightJustify, taCenter };

class TArtPanel : public QWidget {
    Q_OBJECT
public:
    enum Corner { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };

    explicit TArtPanel(QWidget* parent = nullptr);

    // Every setter repaints only when the value changed.
    TAlignmentHorz AlignmentHorz() const { return m_alignmentHorz; }
    void setAlignmentHorz(TAlignmentHorz value);
    TAlignmentVert AlignmentVert() const { return m_alignmentVert; }
    void setAlignmentVert(TAlignmentVert value);
    QColor ColorHighlight() const { return m_highlight; }
    void setColorHighlight(const QColor& value);
    QColor ColorShadow() const { return m_shadow; }
    void setColorShadow(const QColor& value);
    bool EdgesTransparent() const { return m_edgesTransparent; }
    void setEdgesTransparent(bool value);
    // The panel keeps its own copy of the picture, and always repaints.
    const QImage& Edge(Corner corner) const { return m_edges[static_cast<std::size_t>(corner)]; }
    void setEdge(Corner corner, const QImage& picture);

    QString Caption() const { return m_caption; }
    void setCaption(const QString& value);
    QColor Color() const { return m_color; }
    void setColor(const QColor& value);
    TPanelBevel BevelOuter() const { return m_bevelOuter; }
    void setBevelOuter(TPanelBevel value);
    TPanelBevel BevelInner() const { return m_bevelInner; }
    void setBevelInner(TPanelBevel value);
    int BevelWidth() const { return m_bevelWidth; }
    void setBevelWidth(int value);
    int BorderWidth() const { return m_borderWidth; }
    void setBorderWidth(int value);

    // The picture with its bottom-left pixel's colour left out.
    static QImage transparentEdge(const QImage& picture);

protected:
    void paintEvent(QPaintEvent* event) override;
    // What the panel itself draws; derived panels draw on top of it.
    void paintPanel(QPainter& painter);

private:
    void frame3D(QPainter& painter, QRect& rect, TPanelBevel bevel, int width) const;
    template <typename T> void assign(T& member, const T& value)
    {
        if (member == value)
            return;
        member = value;
        update();
    }

    TAlignmentHorz m_alignmentHorz = TAlignmentHorz::taCenter;
    TAlignmentVert m_alignmentVert = TAlignmentVert::tavCenter;
    QColor m_highlight;
    QColor m_shadow;
    bool m_edgesTransparent = true;
    std::array<QImage, 4> m_edges;
    QString m_caption;
    QColor m_color;
    TPanelBevel m_bevelOuter = TPanelBevel::bvRaised;
    TPanelBevel m_bevelInner = TPanelBevel::bvNone;
    int m_bevelWidth = 1;
    int m_borderWidth = 0;
};

} // namespace pellum
