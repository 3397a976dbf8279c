/*
 * Runs the modal dialog that edits the fill, line and font properties of graphic objects.
 * ExecuteGraphicObjectPropForm turns away an invalid or empty property set; the constructor then
 * builds three pages and fills in those whose properties are named. InOutProp holds the values to
 * compare against, while ChangeProp starts as a copy with its names cleared and gathers the user's
 * changes. Click handlers keep the controls consistent and put colours and the font into
 * ChangeProp at once; widths and styles are read from the controls on closing. done() collects
 * these differences and merges ChangeProp into InOutProp only if something was changed and the
 * line page accepts its width.
 */
#include "Vcl/GraphicManager/GraphicObjectProp.h"

#include "Vcl/GraphicManager/Canvas.h"
#include "Vcl/GraphicManager/GraphicObject.h"

#include "Platform/DialogService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vcl {

namespace {

// Upper limit of the width spin box and of the check made when the dialog is confirmed.
constexpr int MaxLineWidth = 50;
// The index is built from two bits, italic = 1 and bold = 2, so "Bold Italic" is 3.
// FontFromControls compares the list text with these same words, so a changed spelling must be
// changed there too.
const char* const StyleNames[4] = {"Regular", "Italic", "Bold", "Bold Italic"};
// Point sizes offered for scalable fonts; a bitmap font lists its own sizes instead.
const int StandardSizes[16] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// Packs red into the low byte, then green, then blue: Rgb(255, 0, 0) is 255 and Rgb(0, 0, 255) is
// 0xFF0000.
constexpr TColor Rgb(int r, int g, int b)
{
    return r | (g << 8) | (b << 16);
}

// Position is what links a list item to its colour. The fill and line lists use the index
// directly, with entry 0 as "none" and item 19 taken by "Choose..."; the font list has no "none"
// item and so reads entry item + 1. Reordering the table changes what every list stores.
const TColor ColorTable[PropFormColorCount] = {clNone, Rgb(0, 0, 0), Rgb(128, 0, 0), Rgb(0, 128, 0), Rgb(128, 128, 0),
    Rgb(0, 0, 128), Rgb(128, 0, 128), Rgb(0, 128, 128), Rgb(128, 128, 128), Rgb(192, 192, 192), Rgb(255, 0, 0),
    Rgb(0, 255, 0), Rgb(255, 255, 0), Rgb(0, 0, 255), Rgb(255, 0, 255), Rgb(0, 255, 255), Rgb(192, 192, 192),
    Rgb(128, 128, 128), Rgb(255, 255, 255), Rgb(0, 0, 0)};

// Scripts offered for a font, with the character set stored for each.
struct Script {
    QFontDatabase::WritingSystem system;
    int charset;
    const char* name;
};
// The order matters: FontNameComboBoxClick adds the scripts a family supports in this order and
// selects the first, so a family with Latin support starts out as "Western".
const Script Scripts[] = {{QFontDatabase::Latin, 0, "Western"}, {QFontDatabase::Greek, 161, "Greek"},
    {QFontDatabase::Cyrillic, 204, "Cyrillic"}, {QFontDatabase::Hebrew, 177, "Hebrew"},
    {QFontDatabase::Arabic, 178, "Arabic"}, {QFontDatabase::Thai, 222, "Thai"},
    {QFontDatabase::Vietnamese, 163, "Vietnamese"}, {QFontDatabase::Japanese, 128, "Japanese"},
    {QFontDatabase::Korean, 129, "Hangul"}, {QFontDatabase::SimplifiedChinese, 134, "CHINESE_GB2312"},
    {QFontDatabase::TraditionalChinese, 136, "CHINESE_BIG5"}, {QFontDatabase::Symbol, 2, "Symbol"}};

// Draws a colour sample with a black frame. QPainter's one-pixel outline reaches one pixel beyond
// the given width and height, hence the - 1: a 39 by 11 rectangle fills the 40 by 12 pixmap
// exactly.
QIcon Swatch(TColor color, int w = 40, int h = 12)
{
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(ToQColor(color));
    p.drawRect(0, 0, w - 1, h - 1);
    return QIcon(pm);
}

QIcon StyleIcon(TBrushStyle style, TColor color)
{
    QImage img(40, 12, QImage::Format_RGB32);
    img.fill(Qt::white);
    TCanvas c(&img);
    c.Pen = {clBlack, 1, psSolid, pmCopy};
    // Without a fill colour the pattern is drawn in black, so that the styles can still be told
    // apart in the list.
    c.Brush = {color == clNone ? clBlack : color, style};
    c.Rectangle(0, 0, 40, 12);
    return QIcon(QPixmap::fromImage(img));
}

QIcon PenStyleIcon(TPenStyle style)
{
    QImage img(60, 12, QImage::Format_RGB32);
    img.fill(Qt::white);
    TCanvas c(&img);
    c.Pen = {clBlack, 1, style, pmCopy};
    // The thick sample is made of three one-pixel lines in rows 5 to 7 rather than one wide pen,
    // because dash patterns exist for thin lines only.
    for (int row = 5; row <= 7; ++row) {
        c.MoveTo(5, row);
        c.LineTo(55, row);
    }
    return QIcon(QPixmap::fromImage(img));
}

QIcon ArrowIcon(TArrowStyle style)
{
    QImage img(60, 12, QImage::Format_RGB32);
    img.fill(Qt::white);
    TCanvas c(&img);
    c.Pen = {clBlack, 1, psSolid, pmCopy};
    // Each of the three rows draws its own shaft and heads, and together they look like one thick
    // arrow. The heads spread 4 pixels up and down, so they cover rows 1 (5 - 4) to 11 (7 + 4) and
    // just fit the 12-pixel image.
    for (int row = 5; row <= 7; ++row) {
        c.MoveTo(5, row);
        c.LineTo(55, row);
        if (style == AS_START || style == AS_BOTH) {
            c.MoveTo(5, row);
            c.LineTo(11, row - 4);
            c.MoveTo(5, row);
            c.LineTo(11, row + 4);
        }
        if (style == AS_END || style == AS_BOTH) {
            c.MoveTo(55, row);
            c.LineTo(49, row - 4);
            c.MoveTo(55, row);
            c.LineTo(49, row + 4);
        }
    }
    return QIcon(QPixmap::fromImage(img));
}

// Builds the list shared by the fill and line pages: item 0 is the "none" text, item 19 opens the
// colour dialog, and the items between show swatches from ColorTable. Item 19 gets its icon later,
// from RefreshColorIcons, because it shows the object's current colour.
QComboBox* ColorList(const QString& noneText, const char* name)
{
    auto* box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    box->setIconSize(QSize(40, 12));
    for (int i = 0; i < PropFormColorCount; ++i) {
        if (i == 0)
            box->addItem(noneText);
        else if (i == 19)
            box->addItem(QStringLiteral("Choose..."));
        else
            box->addItem(Swatch(ColorTable[i]), QString());
    }
    return box;
}

// Accepts blanks around the number. Empty text, a fraction such as "1.5" or a number too large for
// an int returns false and leaves 0 in value.
bool ParseInt(const QString& text, int& value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

// An index outside the table gives clNone, the same result as index 0.
TColor PropFormColor(int index)
{
    return index >= 0 && index < PropFormColorCount ? ColorTable[index] : clNone;
}

// ===== construction =====

TGraphicObjectPropForm::TGraphicObjectPropForm(QWidget* parent, const std::string& Caption, TProperties& Prop)
    : QDialog(parent), InOutProp(Prop), ChangeProp(Prop)
{
    setObjectName(QStringLiteral("GraphicObjectPropForm"));
    setWindowTitle(QString::fromStdString(Caption));
    // From here on the names in ChangeProp mean "changed by the user". What may be edited is still
    // read from the names in InOutProp.
    ChangeProp.Names.Clear();
    // The font copy lives while the set names it; keep one to edit.
    if (!ChangeProp.Font)
        ChangeProp.Font = std::make_unique<TFont>();

    // The order of the three Build calls fixes the tab indexes 0, 1 and 2 that setTabVisible uses
    // below.
    PageControl = new QTabWidget;
    PageControl->setObjectName(QStringLiteral("PageControl"));
    BuildFillPage();
    BuildLinePage();
    BuildFontPage();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
    // Both buttons end in the virtual done(), as accept() and reject() call it. That is where an
    // OK can still be refused.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addWidget(buttons);
    resize(345, 375);

    // These are the caller's names, not the cleared ones in ChangeProp. A control is enabled when
    // its property is named, and a page is shown when at least one of its properties is.
    const TPropertyNames& n = Prop.Names;
    FillColorComboBox->setEnabled(n.Contains(PN_FILL_COLOR));
    FillStyleComboBox->setEnabled(n.Contains(PN_FILL_STYLE));
    PageControl->setTabVisible(0, n.Contains(PN_FILL_COLOR) || n.Contains(PN_FILL_STYLE));
    LineColorComboBox->setEnabled(n.Contains(PN_PEN_COLOR));
    LineWidthUpDown->setEnabled(n.Contains(PN_PEN_WIDTH));
    LineWidthEdit->setEnabled(n.Contains(PN_PEN_WIDTH));
    LineStyleComboBox->setEnabled(n.Contains(PN_PEN_STYLE));
    ArrowStyleComboBox->setEnabled(n.Contains(PN_ARROW_STYLE));
    PageControl->setTabVisible(1,
        n.Contains(PN_PEN_COLOR) || n.Contains(PN_PEN_WIDTH) || n.Contains(PN_PEN_STYLE) || n.Contains(PN_ARROW_STYLE));
    PageControl->setTabVisible(2, n.Contains(PN_FONT));

    // The Init methods come after the enabling above because they switch off further controls that
    // the current values rule out, such as the fill style when there is no fill. Run earlier,
    // their result would be overwritten.
    if (IsTabVisible(FillSheet))
        InitFillPage();
    if (IsTabVisible(LineSheet))
        InitLinePage();
    if (IsTabVisible(FontSheet))
        InitFontPage();
    // Opens on the first visible page in the order fill, line, font.
    PageControl->setCurrentWidget(IsTabVisible(FillSheet)   ? FillSheet
                                  : IsTabVisible(LineSheet) ? LineSheet
                                                            : FontSheet);
}

TGraphicObjectPropForm::~TGraphicObjectPropForm() = default;

// Asks the tab widget for its own flag rather than the sheet's visibility, so the answer is also
// right before the dialog is shown and for a page that is not the current one.
bool TGraphicObjectPropForm::IsTabVisible(QWidget* sheet) const
{
    return PageControl->isTabVisible(PageControl->indexOf(sheet));
}

void TGraphicObjectPropForm::BuildFillPage()
{
    FillSheet = new QWidget;
    FillSheet->setObjectName(QStringLiteral("FillSheet"));
    FillColorComboBox = ColorList(QStringLiteral("No Fill"), "FillColorComboBox");
    FillStyleComboBox = new QComboBox;
    FillStyleComboBox->setObjectName(QStringLiteral("FillStyleComboBox"));
    FillStyleComboBox->setIconSize(QSize(40, 12));
    // The seven items are added without icons, since their patterns are painted in the current
    // fill colour; RefreshColorIcons supplies them.
    for (int i = 0; i < 7; ++i)
        FillStyleComboBox->addItem(QString());
    auto* grid = new QGridLayout(FillSheet);
    auto* colorLabel = new QLabel(QStringLiteral("&Color"));
    colorLabel->setBuddy(FillColorComboBox);
    auto* styleLabel = new QLabel(QStringLiteral("S&tyle"));
    styleLabel->setBuddy(FillStyleComboBox);
    grid->setRowStretch(0, 1);
    grid->addWidget(colorLabel, 1, 1);
    grid->addWidget(FillColorComboBox, 1, 2);
    grid->addWidget(styleLabel, 2, 1);
    grid->addWidget(FillStyleComboBox, 2, 2);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(3, 1);
    PageControl->addTab(FillSheet, QStringLiteral("F&ill"));
    // activated fires for a choice by the user and not for setCurrentIndex, so the handler can set
    // the list itself without being called again. It also fires when the current item is picked
    // again, which lets "Choose..." be reopened.
    connect(FillColorComboBox, &QComboBox::activated, this, [this] { FillColorComboBoxClick(); });
}

void TGraphicObjectPropForm::BuildLinePage()
{
    LineSheet = new QWidget;
    LineSheet->setObjectName(QStringLiteral("LineSheet"));
    LineColorComboBox = ColorList(QStringLiteral("No Line"), "LineColorComboBox");
    LineWidthEdit = new QLineEdit(QStringLiteral("1"));
    LineWidthEdit->setObjectName(QStringLiteral("LineWidthEdit"));
    LineWidthEdit->setFixedWidth(46);
    LineWidthUpDown = new QSpinBox;
    LineWidthUpDown->setObjectName(QStringLiteral("LineWidthUpDown"));
    LineWidthUpDown->setRange(1, MaxLineWidth);
    LineWidthUpDown->setValue(1);
    LineWidthUpDown->setWrapping(false);
    // Only its arrows show: the edit beside it holds the text.
    LineWidthUpDown->setFixedWidth(18);
    LineStyleComboBox = new QComboBox;
    LineStyleComboBox->setObjectName(QStringLiteral("LineStyleComboBox"));
    LineStyleComboBox->setIconSize(QSize(60, 12));
    // Items are added in enum order and the item index is later cast straight back to TPenStyle.
    // psClear ends the loop and gets no item: it is expressed by "No Line" in the colour list.
    for (int i = psSolid; i < psClear; ++i)
        LineStyleComboBox->addItem(PenStyleIcon(static_cast<TPenStyle>(i)), QString());
    ArrowStyleComboBox = new QComboBox;
    ArrowStyleComboBox->setObjectName(QStringLiteral("ArrowStyleComboBox"));
    ArrowStyleComboBox->setIconSize(QSize(60, 12));
    // As with the pen styles, the item index is the TArrowStyle value and is cast back on closing.
    for (int i = AS_NONE; i <= AS_BOTH; ++i)
        ArrowStyleComboBox->addItem(ArrowIcon(static_cast<TArrowStyle>(i)), QString());

    auto* grid = new QGridLayout(LineSheet);
    const auto label = [](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromLatin1(text));
        l->setBuddy(buddy);
        return l;
    };
    auto* widthRow = new QHBoxLayout;
    widthRow->setSpacing(0);
    widthRow->addWidget(LineWidthEdit);
    widthRow->addWidget(LineWidthUpDown);
    widthRow->addStretch();
    grid->setRowStretch(0, 1);
    grid->addWidget(label("C&olor", LineColorComboBox), 1, 1);
    grid->addWidget(LineColorComboBox, 1, 2);
    grid->addWidget(label("&Width", LineWidthEdit), 2, 1);
    grid->addLayout(widthRow, 2, 2);
    grid->addWidget(label("&Style", LineStyleComboBox), 3, 1);
    grid->addWidget(LineStyleComboBox, 3, 2);
    grid->addWidget(label("&Arrow", ArrowStyleComboBox), 4, 1);
    grid->addWidget(ArrowStyleComboBox, 4, 2);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(3, 1);
    PageControl->addTab(LineSheet, QStringLiteral("&Line"));

    connect(LineColorComboBox, &QComboBox::activated, this, [this] { LineColorComboBoxClick(); });
    connect(LineStyleComboBox, &QComboBox::activated, this, [this] { LineStyleComboBoxClick(); });
    connect(LineWidthEdit, &QLineEdit::textChanged, this, [this] { LineWidthEditChange(); });
    // An arrow click writes its value into the edit. While m_syncingWidth is set the spin box is
    // only following the edit, and writing back would replace what the user is typing: "05" would
    // turn into "5" under the cursor.
    connect(LineWidthUpDown, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_syncingWidth)
            SetWidthText(v);
    });
}

void TGraphicObjectPropForm::BuildFontPage()
{
    FontSheet = new QWidget;
    FontSheet->setObjectName(QStringLiteral("FontSheet"));
    FontNameComboBox = new QComboBox;
    FontNameComboBox->setObjectName(QStringLiteral("FontNameComboBox"));
    FontNameComboBox->setEditable(true);
    // Typed text stays in the edit field and is not added to the list, so the handlers read
    // currentText rather than rely on an item index.
    FontNameComboBox->setInsertPolicy(QComboBox::NoInsert);
    FontStyleComboBox = new QComboBox;
    FontStyleComboBox->setObjectName(QStringLiteral("FontStyleComboBox"));
    FontSizeComboBox = new QComboBox;
    FontSizeComboBox->setObjectName(QStringLiteral("FontSizeComboBox"));
    FontSizeComboBox->setEditable(true);
    FontSizeComboBox->setInsertPolicy(QComboBox::NoInsert);
    FontStrikeoutCheckBox = new QCheckBox(QStringLiteral("Stri&keout"));
    FontStrikeoutCheckBox->setObjectName(QStringLiteral("FontStrikeoutCheckBox"));
    FontUnderlineCheckBox = new QCheckBox(QStringLiteral("&Underline"));
    FontUnderlineCheckBox->setObjectName(QStringLiteral("FontUnderlineCheckBox"));
    FontColorComboBox = new QComboBox;
    FontColorComboBox->setObjectName(QStringLiteral("FontColorComboBox"));
    FontColorComboBox->setIconSize(QSize(40, 12));
    // Items 0 to 18 show table entries 1 to 19, as a font has no "none" colour. "Choose..." thus
    // lands on item 19, the same position as in the other two colour lists.
    for (int i = 0; i < 19; ++i)
        FontColorComboBox->addItem(Swatch(ColorTable[i + 1]), QString());
    FontColorComboBox->addItem(QStringLiteral("Choose..."));
    FontScriptComboBox = new QComboBox;
    FontScriptComboBox->setObjectName(QStringLiteral("FontScriptComboBox"));
    FontPreviewPanel = new QFrame;
    FontPreviewPanel->setObjectName(QStringLiteral("FontPreviewPanel"));
    static_cast<QFrame*>(FontPreviewPanel)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    FontPreviewPanel->setMinimumSize(140, 70);
    // The label is a plain child of the panel without a layout; UpdateFontPreview sizes and
    // centres it by hand.
    FontPreviewLabel = new QLabel(QString::fromUtf8("Aa\u00BABbYyZz"), FontPreviewPanel);
    FontPreviewLabel->setObjectName(QStringLiteral("FontPreviewLabel"));
    FontInfoLabel = new QLabel(QStringLiteral("FONT INFO"));
    FontInfoLabel->setObjectName(QStringLiteral("FontInfoLabel"));

    auto* grid = new QGridLayout(FontSheet);
    const auto label = [](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromLatin1(text));
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label("&Font:", FontNameComboBox), 0, 0);
    grid->addWidget(label("St&yle:", FontStyleComboBox), 0, 1);
    grid->addWidget(label("&Size:", FontSizeComboBox), 0, 2);
    grid->addWidget(FontNameComboBox, 1, 0);
    grid->addWidget(FontStyleComboBox, 1, 1);
    grid->addWidget(FontSizeComboBox, 1, 2);
    auto* effects = new QGroupBox(QStringLiteral("Effects"));
    effects->setObjectName(QStringLiteral("FontEffectsGroupBox"));
    auto* ev = new QVBoxLayout(effects);
    ev->addWidget(FontStrikeoutCheckBox);
    ev->addWidget(FontUnderlineCheckBox);
    ev->addWidget(label("&Color", FontColorComboBox));
    ev->addWidget(FontColorComboBox);
    auto* preview = new QGroupBox(QStringLiteral("Preview"));
    preview->setObjectName(QStringLiteral("FontPreviewGroupBox"));
    auto* pv = new QVBoxLayout(preview);
    pv->addWidget(FontPreviewPanel);
    pv->addWidget(label("Sc&ript:", FontScriptComboBox));
    pv->addWidget(FontScriptComboBox);
    grid->addWidget(effects, 2, 0);
    grid->addWidget(preview, 2, 1, 1, 2);
    grid->addWidget(FontInfoLabel, 3, 0, 1, 3);
    PageControl->addTab(FontSheet, QStringLiteral("Fo&nt"));

    connect(FontNameComboBox, &QComboBox::activated, this, [this] { FontNameComboBoxClick(true); });
    connect(FontColorComboBox, &QComboBox::activated, this, [this] { FontColorComboBoxClick(); });
    connect(FontStyleComboBox, &QComboBox::activated, this, [this] { FontChanged(); });
    connect(FontScriptComboBox, &QComboBox::activated, this, [this] { FontChanged(); });
    // Unlike activated, currentTextChanged also fires when code clears, fills or selects in the
    // list. The flag keeps such changes from counting as edits by the user.
    connect(FontSizeComboBox, &QComboBox::currentTextChanged, this, [this] {
        if (!InitializingFontPage)
            FontChanged();
    });
    connect(FontStrikeoutCheckBox, &QCheckBox::clicked, this, [this] { FontChanged(); });
    connect(FontUnderlineCheckBox, &QCheckBox::clicked, this, [this] { FontChanged(); });
}

// ===== fill page =====

void TGraphicObjectPropForm::RefreshColorIcons()
{
    // Repaints the icons that depend on the edited colours: item 19 of each colour list shows the
    // current colour, and the fill patterns are drawn in the fill colour. It touches controls of
    // all three pages, so it needs every page to be built, even the hidden ones. Black stands in
    // for "none" in the icons.
    FillColorComboBox->setItemIcon(19, Swatch(ChangeProp.FillColor == clNone ? clBlack : ChangeProp.FillColor));
    // Item 0 is the solid brush and item i stands for brush style i + 1, which skips bsClear; "No
    // Fill" in the colour list takes its place.
    for (int i = 0; i < 7; ++i)
        FillStyleComboBox->setItemIcon(
            i, StyleIcon(i == 0 ? bsSolid : static_cast<TBrushStyle>(i + 1), ChangeProp.FillColor));
    LineColorComboBox->setItemIcon(19, Swatch(ChangeProp.PenColor == clNone ? clBlack : ChangeProp.PenColor));
    if (ChangeProp.Font)
        FontColorComboBox->setItemIcon(19, Swatch(ChangeProp.Font->Color));
}

void TGraphicObjectPropForm::InitFillPage()
{
    // A present colour is shown on item 19 through its swatch, even if the table holds the same
    // colour, so any colour can be displayed without a search.
    const int colorItem = InOutProp.FillColor == clNone ? 0 : 19;
    FillColorComboBox->setCurrentIndex(colorItem);
    // The inverse of the item-to-style mapping: brush style 4 selects item 3, which gives 3 + 1 =
    // 4 again on closing. The clamp keeps the index within the seven items.
    const int styleItem = InOutProp.FillStyle == bsSolid || InOutProp.FillColor == clNone
                              ? 0
                              : std::clamp<int>(InOutProp.FillStyle - 1, 0, 6);
    FillStyleComboBox->setCurrentIndex(styleItem);
    if (InOutProp.FillColor == clNone)
        FillStyleComboBox->setEnabled(false);
    FillColorComboBoxPrevSelItemIndex = colorItem;
    RefreshColorIcons();
}

// Stores the picked colour in ChangeProp at once and adjusts the style list to it. Whether the
// colour counts as a change is decided in UpdateFillChangeProp, so picking another colour and then
// the old one again leaves nothing to write.
void TGraphicObjectPropForm::FillColorComboBoxClick()
{
    const int item = FillColorComboBox->currentIndex();
    if (item == 19) {
        const TColor initial = ChangeProp.FillColor == clNone ? clBlack : ChangeProp.FillColor;
        const auto chosen = platform::dialogs().chooseColour(this, ToQColor(initial));
        if (chosen) {
            ChangeProp.FillColor = Rgb(chosen->red(), chosen->green(), chosen->blue());
        } else {
            // When the colour dialog is cancelled the list returns to the item selected before,
            // and ChangeProp keeps its colour.
            FillColorComboBox->setCurrentIndex(FillColorComboBoxPrevSelItemIndex);
            return;
        }
    } else {
        ChangeProp.FillColor = ColorTable[item];
    }
    // Without a fill there is no pattern to choose, so the style goes back to item 0 and is
    // locked. A colour unlocks it again, but only if the caller offered the style for editing.
    if (FillColorComboBox->currentIndex() == 0) {
        FillStyleComboBox->setEnabled(false);
        FillStyleComboBox->setCurrentIndex(0);
    } else {
        FillStyleComboBox->setEnabled(InOutProp.Names.Contains(PN_FILL_STYLE));
    }
    FillColorComboBoxPrevSelItemIndex = FillColorComboBox->currentIndex();
    RefreshColorIcons();
}

// Names the fill properties that differ from InOutProp. The style follows the colour: turning a
// solid red fill into "No Fill" gives bsClear, so both colour and style are named if the caller
// offered both.
void TGraphicObjectPropForm::UpdateFillChangeProp()
{
    if (InOutProp.Names.Contains(PN_FILL_COLOR) && InOutProp.FillColor != ChangeProp.FillColor)
        ChangeProp.Names << PN_FILL_COLOR;
    if (InOutProp.Names.Contains(PN_FILL_STYLE)) {
        const int item = FillStyleComboBox->currentIndex();
        TBrushStyle style;
        if (item <= 0)
            style = ChangeProp.FillColor == clNone ? bsClear : bsSolid;
        else
            style = static_cast<TBrushStyle>(item + 1);
        if (style != InOutProp.FillStyle) {
            ChangeProp.Names << PN_FILL_STYLE;
            ChangeProp.FillStyle = style;
        }
    }
}

// ===== line page =====

void TGraphicObjectPropForm::SetWidthText(int width)
{
    // Also runs LineWidthEditChange through textChanged when the text differs, so the spin box
    // follows, and a width above 1 sets the line style to solid.
    LineWidthEdit->setText(QString::number(width));
}

void TGraphicObjectPropForm::InitLinePage()
{
    // Values from a file may lie outside what the lists offer; they are
    // shown clamped and written back only when the user changes them.
    const int colorItem = InOutProp.PenColor == clNone ? 0 : 19;
    LineColorComboBox->setCurrentIndex(colorItem);
    {
        // The guard keeps the spin box from writing to the edit; the text is set explicitly right
        // after.
        const QScopedValueRollback syncing(m_syncingWidth, true);
        LineWidthUpDown->setValue(std::clamp(InOutProp.PenWidth, 1, MaxLineWidth));
    }
    // Must come before the style is selected below: a width above 1 makes LineWidthEditChange
    // select item 0, which would wipe out a style set earlier.
    SetWidthText(std::clamp(InOutProp.PenWidth, 1, MaxLineWidth));
    // psClear and anything above it has no item in the list, so the first one is shown and the
    // list is locked.
    if (InOutProp.PenStyle >= psClear) {
        LineStyleComboBox->setCurrentIndex(0);
        LineStyleComboBox->setEnabled(false);
    } else {
        LineStyleComboBox->setCurrentIndex(InOutProp.PenStyle);
    }
    ArrowStyleComboBox->setCurrentIndex(std::clamp<int>(InOutProp.ArrowStyle, AS_NONE, AS_BOTH));
    // The width can be edited only for a visible solid line. The style counts here only if the
    // caller offered it; otherwise the style list does not restrict the width.
    const bool widthOff = InOutProp.PenColor == clNone
                          || (InOutProp.Names.Contains(PN_PEN_STYLE)
                              && (!LineStyleComboBox->isEnabled() || LineStyleComboBox->currentIndex() != 0));
    if (widthOff) {
        LineWidthUpDown->setEnabled(false);
        LineWidthEdit->setEnabled(false);
    }
    LineColorComboBoxPrevSelItemIndex = colorItem;
    RefreshColorIcons();
}

// Works like the fill colour handler, but also governs width and style. "No Line" sets the width
// to 1 and the style to solid and locks both; a colour unlocks them as far as the caller's names
// and the selected style allow.
void TGraphicObjectPropForm::LineColorComboBoxClick()
{
    const int item = LineColorComboBox->currentIndex();
    if (item == 19) {
        const TColor initial = ChangeProp.PenColor == clNone ? clBlack : ChangeProp.PenColor;
        const auto chosen = platform::dialogs().chooseColour(this, ToQColor(initial));
        if (chosen) {
            ChangeProp.PenColor = Rgb(chosen->red(), chosen->green(), chosen->blue());
        } else {
            LineColorComboBox->setCurrentIndex(LineColorComboBoxPrevSelItemIndex);
            return;
        }
    } else {
        ChangeProp.PenColor = ColorTable[item];
    }
    if (LineColorComboBox->currentIndex() == 0) {
        LineWidthUpDown->setEnabled(false);
        LineStyleComboBox->setEnabled(false);
        SetWidthText(1);
        LineStyleComboBox->setCurrentIndex(0);
    } else {
        // A style other than item 0 keeps the width locked at 1, even when a colour is picked
        // again.
        LineWidthUpDown->setEnabled(InOutProp.Names.Contains(PN_PEN_WIDTH) && LineStyleComboBox->currentIndex() == 0);
        LineStyleComboBox->setEnabled(InOutProp.Names.Contains(PN_PEN_STYLE));
    }
    LineColorComboBoxPrevSelItemIndex = LineColorComboBox->currentIndex();
    LineWidthEdit->setEnabled(LineWidthUpDown->isEnabled());
    RefreshColorIcons();
}

void TGraphicObjectPropForm::LineStyleComboBoxClick()
{
    if (LineStyleComboBox->currentIndex() == 0) {
        LineWidthUpDown->setEnabled(InOutProp.Names.Contains(PN_PEN_WIDTH));
    } else {
        // Dashes exist for thin lines only.
        LineWidthUpDown->setEnabled(false);
        // Setting the text to 1 does not undo the style just picked, since LineWidthEditChange
        // resets the style only for widths above 1.
        SetWidthText(1);
    }
    LineWidthEdit->setEnabled(LineWidthUpDown->isEnabled());
}

// Runs on each change of the text, whether typed or set by code. Text that is no number is ignored
// here, so the user can empty the field and type anew; UpdateLineChangeProp judges the final text.
void TGraphicObjectPropForm::LineWidthEditChange()
{
    int width = 0;
    if (!ParseInt(LineWidthEdit->text(), width))
        return;
    if (width >= 1 && width <= MaxLineWidth) {
        // Only a width the spin box can hold is passed on, with the guard set so that the text
        // stays as typed.
        const QScopedValueRollback syncing(m_syncingWidth, true);
        LineWidthUpDown->setValue(width);
    }
    // The other half of the rule that dashes go with width 1: typing 3 while a dashed style is
    // selected switches the style to solid.
    if (width > 1)
        LineStyleComboBox->setCurrentIndex(0);
}

// Checks the width and names the line properties that differ from InOutProp. Returns false, with
// the old width put back and a message shown, when the text is not an integer from 1 to
// MaxLineWidth; the caller must then keep the dialog open.
bool TGraphicObjectPropForm::UpdateLineChangeProp()
{
    int width = 0;
    // Unreadable text becomes 0, which the range check below rejects, so both kinds of bad entry
    // share one message.
    if (!ParseInt(LineWidthEdit->text(), width))
        width = 0;
    if (width < 1 || width > MaxLineWidth) {
        SetWidthText(InOutProp.PenWidth);
        platform::dialogs().message(
            QStringLiteral("The new value specified for the 'Line Width' field is\ninvalid. It has been reverted back "
                           "to the old value.\n\nMake sure to specify an integer value between\n1 and ")
                + QString::number(LineWidthUpDown->maximum()) + QStringLiteral(" for the new value wanted."),
            QStringLiteral("Invalid entry"), platform::MessageIcon::Warning, platform::MessageButtons::OK,
            platform::MessageResult::None, this);
        // After the message the line page is brought to the front with the text selected, so the
        // user can type a new width straight away, even if OK was pressed on another page.
        PageControl->setCurrentWidget(LineSheet);
        LineWidthEdit->setFocus();
        LineWidthEdit->selectAll();
        return false;
    }
    if (InOutProp.Names.Contains(PN_PEN_WIDTH) && width != InOutProp.PenWidth) {
        ChangeProp.Names << PN_PEN_WIDTH;
        ChangeProp.PenWidth = width;
    }
    TPenStyle style =
        LineStyleComboBox->currentIndex() < 0 ? psClear : static_cast<TPenStyle>(LineStyleComboBox->currentIndex());
    if (InOutProp.Names.Contains(PN_PEN_COLOR)) {
        if (ChangeProp.PenColor != InOutProp.PenColor)
            ChangeProp.Names << PN_PEN_COLOR;
        // "No Line" is stored as colour clNone together with style psClear, whatever item the
        // style list shows.
        if (ChangeProp.PenColor == clNone)
            style = psClear;
    }
    if (InOutProp.Names.Contains(PN_PEN_STYLE) && style != InOutProp.PenStyle) {
        ChangeProp.Names << PN_PEN_STYLE;
        ChangeProp.PenStyle = style;
    }
    const auto arrow = static_cast<TArrowStyle>(std::max(0, ArrowStyleComboBox->currentIndex()));
    if (InOutProp.Names.Contains(PN_ARROW_STYLE) && arrow != InOutProp.ArrowStyle) {
        ChangeProp.Names << PN_ARROW_STYLE;
        ChangeProp.ArrowStyle = arrow;
    }
    return true;
}

// ===== font page =====

void TGraphicObjectPropForm::InitFontPage()
{
    // Fills the page from the object's font. The flag is held for the whole method because filling
    // the lists fires signals that would otherwise mark the font as changed.
    InitializingFontPage = true;
    const TFont& font = InOutProp.Font ? *InOutProp.Font : *ChangeProp.Font;
    QStringList families = QFontDatabase::families();
    families.sort(Qt::CaseInsensitive);
    families.removeDuplicates();
    FontNameComboBox->addItems(families);
    const QString name = QString::fromStdString(font.Name);
    // MatchFixedString ignores case. A family that is not installed is appended to the list, so
    // its name is still shown and selected.
    int index = FontNameComboBox->findText(name, Qt::MatchFixedString);
    if (index < 0) {
        FontNameComboBox->addItem(name);
        index = FontNameComboBox->count() - 1;
    }
    FontNameComboBox->setCurrentIndex(index);
    // Has to run before style, size and script are selected, since it clears and refills those
    // lists for the family. Passing false keeps it from reporting a change by the user.
    FontNameComboBoxClick(false);
    int styleIndex = (font.Style & fsItalic) ? 1 : 0;
    if (font.Style & fsBold)
        styleIndex += 2;
    // findText gives -1 when the family is missing or has no such style. Size, colour and script
    // are then left without a value from the font.
    FontStyleComboBox->setCurrentIndex(FontStyleComboBox->findText(QString::fromLatin1(StyleNames[styleIndex])));
    const bool haveStyle = FontStyleComboBox->currentIndex() >= 0;
    if (haveStyle) {
        // Points at the fixed 96 pixels per inch; an exact half is dropped.
        const double exact = std::abs(static_cast<double>(font.Height)) * 72.0 / FontPixelsPerInch;
        // Subtracting a half and rounding up sends an exact half down: height -14 is 10.5 points
        // and shows 10, while -15 is 11.25 and shows 11, and -16 is exactly 12.
        const int size = static_cast<int>(std::ceil(exact - 0.5));
        const int sizeIndex = FontSizeComboBox->findText(QString::number(size));
        // A size outside the list, such as 13 for a scalable font, goes into the edit field as
        // text.
        if (sizeIndex >= 0)
            FontSizeComboBox->setCurrentIndex(sizeIndex);
        else
            FontSizeComboBox->setEditText(QString::number(size));
    }
    FontColorComboBox->setCurrentIndex(haveStyle ? 19 : -1);
    FontStrikeoutCheckBox->setChecked(font.Style & fsStrikeOut);
    FontUnderlineCheckBox->setChecked(font.Style & fsUnderline);
    int scriptIndex = -1;
    if (haveStyle)
        for (int i = 0; i < FontScriptComboBox->count(); ++i)
            if (FontScriptComboBox->itemData(i).toInt() == font.Charset)
                scriptIndex = i;
    FontScriptComboBox->setCurrentIndex(scriptIndex);
    *ChangeProp.Font = font;
    // Follows the copy into ChangeProp.Font because the font swatch is painted from that copy.
    RefreshColorIcons();
    // Cleared before the preview call, as UpdateFontPreview returns at once while the flag is set.
    InitializingFontPage = false;
    UpdateFontPreview();
}

// Refills the style, size and script lists for the named family and selects the first entry of
// each, so picking another font does not carry over the old size or style. A family that is not
// installed leaves them empty and disabled. byUser tells whether the result counts as a change.
void TGraphicObjectPropForm::FontNameComboBoxClick(bool byUser)
{
    // The old value is saved because InitFontPage calls this with the flag already set and still
    // needs it set afterwards.
    const bool wasInitializing = InitializingFontPage;
    InitializingFontPage = true;
    FontStyleComboBox->clear();
    FontSizeComboBox->clear();
    FontScriptComboBox->clear();
    const QString family = FontNameComboBox->currentText();
    const bool exists = QFontDatabase::families().contains(family, Qt::CaseInsensitive);
    if (exists) {
        for (const Script& s : Scripts)
            if (QFontDatabase::writingSystems(family).contains(s.system))
                FontScriptComboBox->addItem(QString::fromLatin1(s.name), s.charset);
        QFont info = FontInfoLabel->font();
        info.setBold(false);
        FontInfoLabel->setFont(info);
        if (QFontDatabase::isSmoothlyScalable(family)) {
            FontInfoLabel->setText(QStringLiteral("This is a TrueType font"));
            // Said where an installed face stands in for the usual one.
            const std::string standIn = TText::DefaultFaceName();
            if (family.compare(QString::fromStdString(standIn), Qt::CaseInsensitive) == 0
                && standIn != TText::PreferredFaceName)
                FontInfoLabel->setText(QStringLiteral("This TrueType font stands in for %1, which is not installed")
                                           .arg(QString::fromLatin1(TText::PreferredFaceName)));
            for (int size : StandardSizes)
                FontSizeComboBox->addItem(QString::number(size));
            for (const char* s : StyleNames)
                FontStyleComboBox->addItem(QString::fromLatin1(s));
        } else {
            // A bitmap font offers only the sizes and styles it has.
            FontInfoLabel->setText(QStringLiteral("This is a Raster font"));
            QList<int> sizes = QFontDatabase::pointSizes(family);
            std::sort(sizes.begin(), sizes.end());
            for (int size : sizes)
                FontSizeComboBox->addItem(QString::number(size));
            const QStringList styles = QFontDatabase::styles(family);
            for (int i = 0; i < 4; ++i) {
                // i follows the order of StyleNames: 1 and 3 are italic, 2 and 3 are bold. A
                // weight of 600 or more counts as bold, and the first face that fits adds the
                // entry, so each style appears at most once.
                const bool italic = i == 1 || i == 3, bold = i >= 2;
                for (const QString& st : styles)
                    if (QFontDatabase::italic(family, st) == italic
                        && (QFontDatabase::weight(family, st) >= 600) == bold) {
                        FontStyleComboBox->addItem(QString::fromLatin1(StyleNames[i]));
                        break;
                    }
            }
        }
    }
    // An empty style list marks the font as unusable for editing. Everything but the name list is
    // then disabled, so the user can still choose another family. Other methods test whether the
    // style list is enabled to recognise this state.
    const bool any = FontStyleComboBox->count() != 0;
    for (QWidget* w : {static_cast<QWidget*>(FontStyleComboBox), static_cast<QWidget*>(FontSizeComboBox),
             static_cast<QWidget*>(FontScriptComboBox), static_cast<QWidget*>(FontStrikeoutCheckBox),
             static_cast<QWidget*>(FontUnderlineCheckBox), static_cast<QWidget*>(FontColorComboBox)})
        w->setEnabled(any);
    if (any) {
        // Item 19 carries the swatch of the current font colour, so a change of family keeps the
        // colour.
        FontColorComboBox->setCurrentIndex(19);
        FontStyleComboBox->setCurrentIndex(0);
        FontSizeComboBox->setCurrentIndex(0);
        FontScriptComboBox->setCurrentIndex(FontScriptComboBox->count() ? 0 : -1);
    } else {
        QFont info = FontInfoLabel->font();
        info.setBold(true);
        FontInfoLabel->setFont(info);
        FontInfoLabel->setText(QStringLiteral("This is a missing font, rendered approximately"));
        FontStyleComboBox->setCurrentIndex(-1);
        FontSizeComboBox->setCurrentIndex(-1);
        FontSizeComboBox->setEditText(QString());
        FontScriptComboBox->setCurrentIndex(-1);
        FontColorComboBox->setCurrentIndex(-1);
    }
    // Restored before FontChanged, which does nothing while the flag is set.
    InitializingFontPage = wasInitializing;
    if (byUser)
        FontChanged();
}

// Starts from a copy of ChangeProp.Font, so what the controls cannot supply is kept: the colour,
// and the height when the size text is not a positive number. Needs ChangeProp.Font to be
// non-null.
TFont TGraphicObjectPropForm::FontFromControls() const
{
    TFont font = *ChangeProp.Font;
    font.Name = FontNameComboBox->currentText().toStdString();
    int size = 0;
    if (ParseInt(FontSizeComboBox->currentText(), size) && size > 0)
        font.Height = -(size * FontPixelsPerInch / 72);
    const QString style = FontStyleComboBox->currentText();
    std::uint8_t bits = 0;
    if (style == QLatin1String("Italic") || style == QLatin1String("Bold Italic"))
        bits |= fsItalic;
    if (style == QLatin1String("Bold") || style == QLatin1String("Bold Italic"))
        bits |= fsBold;
    if (FontStrikeoutCheckBox->isChecked())
        bits |= fsStrikeOut;
    if (FontUnderlineCheckBox->isChecked())
        bits |= fsUnderline;
    font.Style = bits;
    // With no script selected the character set becomes 1; the one in ChangeProp.Font is not kept.
    font.Charset = FontScriptComboBox->currentIndex() >= 0
                       ? static_cast<std::uint8_t>(FontScriptComboBox->currentData().toInt())
                       : std::uint8_t{1};
    return font;
}

void TGraphicObjectPropForm::UpdateFontPreview()
{
    if (InitializingFontPage)
        return;
    // A disabled style list means the family is missing, so no sample is shown.
    if (!FontStyleComboBox->isEnabled()) {
        FontPreviewLabel->setFont(ToQFont(InOutProp.Font ? *InOutProp.Font : *ChangeProp.Font));
        FontPreviewLabel->hide();
        return;
    }
    int size = 0;
    // While the size is being retyped it may be empty or zero for a moment; the sample is hidden
    // until it can be read again.
    if (FontStyleComboBox->currentIndex() < 0 || !ParseInt(FontSizeComboBox->currentText(), size) || size <= 0) {
        FontPreviewLabel->hide();
        return;
    }
    const TFont font = FontFromControls();
    FontPreviewLabel->setFont(ToQFont(font));
    QPalette pal = FontPreviewLabel->palette();
    pal.setColor(QPalette::WindowText, ToQColor(font.Color));
    FontPreviewLabel->setPalette(pal);
    FontPreviewLabel->adjustSize();
    const QSize panel = FontPreviewPanel->size();
    const QSize text = FontPreviewLabel->sizeHint();
    // Leaves at least 3 pixels on each side: in a panel 140 wide, a text 200 wide is cut to 134
    // and placed at x = 3, while one 60 wide is centred at x = 40.
    const int w = std::min(text.width(), panel.width() - 6), h = std::min(text.height(), panel.height() - 6);
    FontPreviewLabel->setGeometry((panel.width() - w) / 2, (panel.height() - h) / 2, w, h);
    FontPreviewLabel->show();
}

void TGraphicObjectPropForm::FontChanged()
{
    if (InitializingFontPage)
        return;
    // Called after each user action on the font page. It refreshes the preview, names the font as
    // changed and brings ChangeProp.Font up to date.
    UpdateFontPreview();
    ChangeProp.Names << PN_FONT;
    // The controls' font, or the last one that was valid when they show none.
    if (FontStyleComboBox->isEnabled()) {
        int size = 0;
        const TFont font = FontFromControls();
        if (ParseInt(FontSizeComboBox->currentText(), size) && size > 0)
            *ChangeProp.Font = font;
        else {
            // With an unusable size the rest of the font is still taken over, and the height stays
            // at the last valid one.
            ChangeProp.Font->Name = font.Name;
            ChangeProp.Font->Style = font.Style;
            ChangeProp.Font->Charset = font.Charset;
        }
    }
}

void TGraphicObjectPropForm::FontColorComboBoxClick()
{
    const int item = FontColorComboBox->currentIndex();
    if (item == 19) {
        const auto chosen = platform::dialogs().chooseColour(this, ToQColor(ChangeProp.Font->Color));
        if (chosen)
            ChangeProp.Font->Color = Rgb(chosen->red(), chosen->green(), chosen->blue());
    } else if (item >= 0) {
        // The list starts at table entry 1, so item 0 stores ColorTable[1], which is black.
        ChangeProp.Font->Color = ColorTable[item + 1];
    }
    RefreshColorIcons();
    // The colour is already in ChangeProp.Font at this point. It has to be, because
    // FontFromControls takes the colour from there and not from the list.
    FontChanged();
}

// Drops the font copy when the user did not change the font, so that only a named font is left to
// merge. Page code uses ChangeProp.Font without a null check, so call this only when the dialog is
// certain to close.
void TGraphicObjectPropForm::UpdateFontChangeProp()
{
    if (!ChangeProp.Names.Contains(PN_FONT))
        ChangeProp.Font.reset();
}

// ===== closing =====

void TGraphicObjectPropForm::done(int r)
{
    // Cancel, Escape and the window's close button arrive here as a rejection and close without
    // touching InOutProp.
    if (r != QDialog::Accepted) {
        QDialog::done(r);
        return;
    }
    // Saved rather than cleared on a refusal, as the names may already hold PN_FONT from the font
    // page. Fill names added below are withdrawn and worked out afresh at the next OK.
    const TPropertyNames saved = ChangeProp.Names;
    UpdateFillChangeProp();
    // Only a visible line page is checked; a hidden one was never filled from the object. On a bad
    // width the dialog stays open with its names restored.
    if (IsTabVisible(LineSheet) && !UpdateLineChangeProp()) {
        ChangeProp.Names = saved;
        return;
    }
    // Comes after the last check that can refuse, since it may leave ChangeProp.Font null and an
    // open dialog still needs it.
    UpdateFontChangeProp();
    // OK without any change closes as a rejection, so the caller is not told to apply anything.
    if (ChangeProp.Names.Empty()) {
        QDialog::done(QDialog::Rejected);
        return;
    }
    InOutProp |= ChangeProp;
    m_confirmed = true;
    QDialog::done(QDialog::Accepted);
}

// Shows the dialog for the properties named in Prop and waits for it to close. Returns false
// without showing anything if Prop is invalid or names nothing.
bool ExecuteGraphicObjectPropForm(QWidget* parent, const std::string& Caption, TProperties& Prop)
{
    if (!Prop.IsValid() || Prop.Names.Empty())
        return false;
    TGraphicObjectPropForm form(parent, Caption, Prop);
    platform::dialogs().runModal(form);
    return form.ModalResultOk();
}

} // namespace vcl
