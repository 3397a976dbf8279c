/*
 * Edits the dialog's own copy of the six syntax colours and shows each change at once on a
 * read-only sample script. SetColors fills the copy before the dialog is shown, and showing it
 * repaints the sample. List row, SyntaxElement value and index into m_colors are one and the same
 * number. A picked colour goes first to the panel, from there into m_colors and then onto the
 * sample; a click in the sample goes the other way and finds the element by its colour. Cancel
 * does not roll the copy back, so the dialog's result tells whether to take it.
 */
#include "Src/Kelvo/SyntaxHighlight.h"

#include "Platform/DialogService.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>

namespace kelvo {

// The byte order is that of ColorRef, so 0x000080 is dark red and 0xFF0000 is blue.
// SelectGridColor looks for exact values; a shade one step off gets no marker.
const std::array<ColorRef, 16> GRID_COLORS = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
    0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

TColorGrid::TColorGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ColorGrid"));
}

// The index must be 0 to 15, since painting and ForegroundColor() use it unchecked. No clicked()
// is emitted, so the form can move the marker without storing a colour.
void TColorGrid::SetForegroundIndex(int index)
{
    m_index = index;
    update();
}

void TColorGrid::SetForegroundEnabled(bool on)
{
    m_marker = on;
    update();
}

QRect TColorGrid::cellRect(int index) const
{
    // Whole-number division: at 112 x 104 each cell is 28 x 26. With other sizes up to three
    // pixels at the right and bottom belong to no cell, and a click there does nothing.
    const int w = width() / 4;
    const int h = height() / 4;
    return QRect((index % 4) * w, (index / 4) * h, w, h);
}

void TColorGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    for (int i = 0; i < 16; ++i) {
        const QRect r = cellRect(i).adjusted(1, 1, -1, -1);
        p.fillRect(r, toQColor(GRID_COLORS[std::size_t(i)]));
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    if (m_marker) {
        const QRect r = cellRect(m_index).adjusted(4, 4, -5, -5);
        const ColorRef c = GRID_COLORS[std::size_t(m_index)];
        // The sum of the three channels runs from 0 to 765, and the marker is black above 380,
        // about half. Grey 0x808080 gives 384 and a black marker; 0x0000FF gives 255 and a white
        // one.
        const int brightness = int(c & 0xFF) + int((c >> 8) & 0xFF) + int((c >> 16) & 0xFF);
        p.setPen(QPen(brightness > 380 ? Qt::black : Qt::white, 2));
        p.drawText(r, Qt::AlignCenter, QStringLiteral("FG"));
    }
}

void TColorGrid::mousePressEvent(QMouseEvent* event)
{
    for (int i = 0; i < 16; ++i) {
        if (cellRect(i).contains(event->position().toPoint())) {
            // The index is set before clicked() goes out because ColorGridClick reads
            // ForegroundColor() from it. The marker comes back on here if a custom colour had
            // hidden it.
            m_index = i;
            m_marker = true;
            update();
            emit clicked();
            return;
        }
    }
}

// The offsets in sampleRanges() are counted by hand from this text, so a change to any line, even
// in its leading blanks, shifts the ranges behind it.
const QStringList& sampleLines()
{
    static const QStringList lines = {
        QStringLiteral("/* on mouse up event*/"),
        QStringLiteral("onClipEvent(mouseUp) {"),
        QStringLiteral("   TRACE(\"mouse up\"); //debug"),
        QStringLiteral("   _root._height = 110;"),
        QStringLiteral("   _root.stop();"),
        QStringLiteral("  showme();"),
        QStringLiteral("}"),
    };
    return lines;
}

// Each break counts as two, so the second line starts at 24 and the third at 48. The string range
// {57, 10} is therefore column 9 of the third line, the quoted text with both quotes.
const SampleRanges& sampleRanges(SyntaxElement element)
{
    static const std::array<SampleRanges, SYNTAX_ELEMENT_COUNT> ranges = {
        SampleRanges{{0, 24}, {69, 8}},
        SampleRanges{{57, 10}},
        SampleRanges{{23, 13}, {36, 7}, {80, 7}, {103, 10}},
        SampleRanges{{113, 4}},
        SampleRanges{{88, 7}},
        SampleRanges{{50, 6}, {123, 7}},
    };
    return ranges[std::size_t(element)];
}

// Walks the lines, taking length + 2 off the offset but adding only length + 1 to the position, as
// the document holds one character per break. The first line has 22 characters, so offsets 23 and
// 24 both give 23, the start of the second line; offset 57 gives 55.
int samplePosition(int offset)
{
    int position = 0;
    for (const QString& line : sampleLines()) {
        const int length = int(line.size());
        if (offset <= length)
            return position + offset;
        offset -= length;
        if (offset < 2)
            return position + length + offset; // inside the line break
        offset -= 2;
        position += length + 1;
    }
    // An offset beyond the text ends here. The last line has no break after it, so the one counted
    // for it is taken off again, which gives the document's end.
    return position > 0 ? position - 1 : 0;
}

TSyntaxHighlightForm::TSyntaxHighlightForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SyntaxHighlightForm"));
    setWindowTitle(QStringLiteral("Syntax Highlight"));
    setFixedSize(316, 390);
    auto label = [this](const char* text, int x, int y) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->move(x, y);
        return l;
    };
    QLabel* elementLabel = label("&Element:", 24, 16);
    QLabel* colorLabel = label("&Color:", 184, 16);
    label("Sample:", 24, 192);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListBox"));
    m_list->setGeometry(24, 40, 113, 137);
    // The items must stand in SyntaxElement order, because the row is used as the index into
    // m_colors.
    for (const char* item : {"Comment", "String", "Keyword", "Method", "Property", "Plain text "})
        m_list->addItem(QString::fromUtf8(item));
    elementLabel->setBuddy(m_list);
    // The handler uses the grid and the panel, which are created further down, so no row may be
    // selected until both exist.
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { ListBoxClick(); });

    m_grid = new TColorGrid(this);
    m_grid->setGeometry(184, 40, 112, 104);
    colorLabel->setBuddy(m_grid);
    connect(m_grid, &TColorGrid::clicked, this, &TSyntaxHighlightForm::ColorGridClick);

    m_colorPanel = new QFrame(this);
    m_colorPanel->setObjectName(QStringLiteral("ColorPanel"));
    m_colorPanel->setGeometry(184, 152, 25, 25);
    m_colorPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_colorPanel->setAutoFillBackground(true);

    auto* custom = new QPushButton(QStringLiteral("Custom color..."), this);
    custom->setObjectName(QStringLiteral("CustomColorButton"));
    custom->setGeometry(216, 152, std::max(81, custom->sizeHint().width()), 25);
    connect(custom, &QPushButton::clicked, this, &TSyntaxHighlightForm::CustomColorButtonClick);

    m_sample = new QTextEdit(this);
    m_sample->setObjectName(QStringLiteral("SampleRichEdit"));
    m_sample->setGeometry(24, 216, 273, 121);
    m_sample->setReadOnly(true);
    m_sample->setPlainText(sampleLines().join(QLatin1Char('\n')));
    // Mouse events of a text edit arrive at its viewport, so a filter on m_sample itself would not
    // see the clicks.
    m_sample->viewport()->installEventFilter(this);

    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setGeometry(72, 352, 75, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setGeometry(168, 352, 75, 25);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSyntaxHighlightForm::SetColors(const SyntaxColorList& colors)
{
    m_colors = colors;
}

void TSyntaxHighlightForm::SetBackgroundColor(ColorRef colour)
{
    QPalette palette = m_sample->palette();
    palette.setColor(QPalette::Base, toQColor(colour));
    m_sample->setPalette(palette);
}

int TSyntaxHighlightForm::selectedElement() const
{
    // With no row selected currentRow() is -1; that counts as row 0 and keeps the index valid.
    return std::max(0, m_list->currentRow());
}

void TSyntaxHighlightForm::selectElement(int element)
{
    // Without the blocker the row change would run ListBoxClick. Callers set the panel themselves
    // after this.
    const QSignalBlocker block(m_list);
    m_list->setCurrentRow(element);
}

void TSyntaxHighlightForm::setPanel(ColorRef colour)
{
    m_panel = colour;
    QPalette palette = m_colorPanel->palette();
    palette.setColor(QPalette::Window, toQColor(colour));
    m_colorPanel->setPalette(palette);
}

void TSyntaxHighlightForm::showEvent(QShowEvent* event)
{
    FormActivate();
    QDialog::showEvent(event);
}

void TSyntaxHighlightForm::FormActivate()
{
    selectElement(0);
    setPanel(m_colors[0]);
    for (int i = 0; i < SYNTAX_ELEMENT_COUNT; ++i)
        ColorElement(i);
}

// Both ends are mapped separately, so a range may span breaks: {0, 24} becomes positions 0 to 23.
// Merging sets the foreground and leaves the rest of the format alone.
void TSyntaxHighlightForm::ColorSampleRange(int first, int count, ColorRef colour)
{
    QTextCursor cursor(m_sample->document());
    cursor.setPosition(samplePosition(first));
    cursor.setPosition(samplePosition(first + count), QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setForeground(toQColor(colour));
    cursor.mergeCharFormat(format);
}

void TSyntaxHighlightForm::ColorElement(int element)
{
    for (const auto& [first, count] : sampleRanges(SyntaxElement(element)))
        ColorSampleRange(first, count, m_colors[std::size_t(element)]);
}

// Takes the colour from m_panel, so setPanel must come first; ColorElement must come after, as it
// paints from m_colors.
void TSyntaxHighlightForm::StoreCurrentColor()
{
    m_colors[std::size_t(selectedElement())] = m_panel;
}

void TSyntaxHighlightForm::SelectGridColor()
{
    for (std::size_t i = 0; i < GRID_COLORS.size(); ++i) {
        if (GRID_COLORS[i] == m_panel) {
            m_grid->SetForegroundIndex(int(i));
            m_grid->SetForegroundEnabled(true);
            return;
        }
    }
    // A colour outside the grid hides the marker but keeps the old index.
    m_grid->SetForegroundEnabled(false);
}

void TSyntaxHighlightForm::ListBoxClick()
{
    setPanel(m_colors[std::size_t(selectedElement())]);
    SelectGridColor();
}

void TSyntaxHighlightForm::ColorGridClick()
{
    setPanel(m_grid->ForegroundColor());
    StoreCurrentColor();
    ColorElement(selectedElement());
}

void TSyntaxHighlightForm::CustomColorButtonClick()
{
    const auto chosen = platform::dialogs().chooseColour(this, toQColor(m_panel));
    // A cancelled colour dialog leaves panel, stored colour and sample as they were.
    if (!chosen)
        return;
    setPanel(fromQColor(*chosen));
    SelectGridColor();
    StoreCurrentColor();
    ColorElement(selectedElement());
}

ColorRef TSyntaxHighlightForm::sampleColorAt(int pos) const
{
    QTextCursor cursor(m_sample->document());
    cursor.setPosition(pos);
    // A cursor's format is that of the character before it, so the cursor steps over the character
    // at pos to read that one's colour.
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    return fromQColor(cursor.charFormat().foreground().color());
}

void TSyntaxHighlightForm::SampleRichEditMouseUp(int pos)
{
    const ColorRef colour = sampleColorAt(pos);
    // The loop does not stop at a match, so when elements share a colour the last of them in list
    // order ends up selected. Stored colours do not change.
    for (int i = 0; i < SYNTAX_ELEMENT_COUNT; ++i) {
        if (m_colors[std::size_t(i)] == colour) {
            selectElement(i);
            setPanel(colour);
            SelectGridColor();
        }
    }
}

bool TSyntaxHighlightForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_sample->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        SampleRichEditMouseUp(m_sample->cursorForPosition(mouse->position().toPoint()).position());
    }
    // The release is passed on, so the text edit still handles it after the element has been
    // picked.
    return QDialog::eventFilter(watched, event);
}

} // namespace kelvo
