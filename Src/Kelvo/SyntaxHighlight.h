#pragma once
// The Syntax Highlight dialog: the six syntax colours, picked from a grid of
// sixteen colours or the colour dialog, shown on a small sample script.

#include "Src/Kelvo/Settings.h"

#include <QDialog>
#include <QWidget>
#include <array>
#include <utility>
#include <vector>

class QFrame;
class QListWidget;
class QPushButton;
class QTextEdit;

namespace kelvo {

// The sixteen colours of the grid, by index.
extern const std::array<ColorRef, 16> GRID_COLORS;

// A 4 x 4 grid of the sixteen colours with a marker on the chosen one.
class TColorGrid : public QWidget {
    Q_OBJECT
public:
    explicit TColorGrid(QWidget* parent = nullptr);
    int ForegroundIndex() const { return m_index; }
    void SetForegroundIndex(int index);
    bool ForegroundEnabled() const { return m_marker; }
    void SetForegroundEnabled(bool on);
    ColorRef ForegroundColor() const { return GRID_COLORS[std::size_t(m_index)]; }
    QRect cellRect(int index) const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_index = 0;
    bool m_marker = true;
};

// The sample's ranges of each element as (first character, number of
// characters), counting each line break as two characters.
using SampleRanges = std::vector<std::pair<int, int>>;
const SampleRanges& sampleRanges(SyntaxElement element);
// The sample's lines.
const QStringList& sampleLines();
// The document position of a sample offset that counts line breaks as two.
int samplePosition(int offset);

class TSyntaxHighlightForm : public QDialog {
    Q_OBJECT
public:
    explicit TSyntaxHighlightForm(QWidget* parent = nullptr);

    void SetColors(const SyntaxColorList& colors);
    void SetBackgroundColor(ColorRef colour);
    const SyntaxColorList& colors() const { return m_colors; }
    ColorRef GetCommentColor() const { return m_colors[Comment]; }
    ColorRef GetStringColor() const { return m_colors[String]; }
    ColorRef GetKeywordColor() const { return m_colors[Keyword]; }
    ColorRef GetMethodColor() const { return m_colors[Method]; }
    ColorRef GetPropertyColor() const { return m_colors[Property]; }
    ColorRef GetTextColor() const { return m_colors[PlainText]; }

    void FormActivate();
    void ListBoxClick();
    void ColorGridClick();
    void CustomColorButtonClick();
    // The click at document position `pos` of the sample.
    void SampleRichEditMouseUp(int pos);

    int selectedElement() const;
    void selectElement(int element);
    ColorRef panelColor() const { return m_panel; }
    // The text colour the sample shows at a document position.
    ColorRef sampleColorAt(int pos) const;

    QListWidget* ListBox() const { return m_list; }
    TColorGrid* ColorGrid() const { return m_grid; }
    QTextEdit* SampleRichEdit() const { return m_sample; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ColorElement(int element);
    void ColorSampleRange(int first, int count, ColorRef colour);
    void StoreCurrentColor();
    void SelectGridColor();
    void setPanel(ColorRef colour);

    SyntaxColorList m_colors{};
    ColorRef m_panel = 0;
    QListWidget* m_list = nullptr;
    TColorGrid* m_grid = nullptr;
    QFrame* m_colorPanel = nullptr;
    QTextEdit* m_sample = nullptr;
};

} // namespace kelvo
