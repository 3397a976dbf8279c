// The text box: a word-wrapped text in a styled rectangle, edited in place
// by one editor shared by every text box of the process.

#include "Vcl/GraphicManager/GraphicObject.h"

#include "Platform/Core/Assert.h"

#include <QAbstractScrollArea>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace vcl {

// Number of live text boxes. The destructor deletes the shared editor when this returns to 0.
int TText::InstanceCount = 0;

std::string TText::DefaultFaceName()
{
    // Times New Roman where it is installed; else a serif face that is, the
    // metric twin first, so new text boxes get a font the Font page offers.
    static const std::string name = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* face :
            {PreferredFaceName, "Liberation Serif", "Tinos", "Nimbus Roman", "DejaVu Serif", "Noto Serif", "FreeSerif"})
            if (installed.contains(QString::fromLatin1(face), Qt::CaseInsensitive))
                return std::string(face);
        // None of the listed faces is installed, so Qt is asked which family it would substitute
        // for a serif font. The answer is used only if it is an installed family; failing that,
        // the preferred name is returned as it stands.
        QFont serif(QString::fromLatin1(PreferredFaceName));
        serif.setStyleHint(QFont::Serif);
        const QString family = QFontInfo(serif).family();
        return installed.contains(family, Qt::CaseInsensitive) ? family.toStdString() : std::string(PreferredFaceName);
    }();
    return name;
}
TTextStaticData TText::StaticData;

namespace {

// Also stands in wherever FProp.Font is null, so measuring, painting and editing fall back to the
// same font.
TFont NewTextFont()
{
    TFont f;
    f.Name = TText::DefaultFaceName();
    f.SetSize(9);
    f.Charset = 0; // ANSI_CHARSET
    return f;
}

// Text keeps its line ends as CR LF while the editor works with a bare LF. FromEditorText is the
// way back.
QString ToEditorText(const std::string& text)
{
    QString s = TextFrom8Bit(text);
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return s;
}

// Expects bare LF line ends, as toPlainText gives them; a CR LF passed in here would come out as
// CR CR LF.
std::string FromEditorText(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return TextTo8Bit(s);
}

// Saturates at the 32-bit limits instead of wrapping, for coordinates worked out in 64 bits.
std::int32_t Clamp32(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// The textChanged connection of the shared editor. Before the first SetRichEdit it is an empty
// connection, which disconnect accepts without effect.
QMetaObject::Connection& EditorConnection()
{
    static QMetaObject::Connection connection;
    return connection;
}

} // namespace

// ---- The shared editor ----

void TTextStaticData::Set(QWidget* parent)
{
    // Replacing a live editor here would leave the old one with no pointer to it, so Reset has to
    // come first.
    MZR_ASSERT_TEXT(RichEdit.isNull(), "NULL == RichEdit");
    auto* edit = new QPlainTextEdit(parent);
    edit->hide();
    edit->setFrameShape(QFrame::NoFrame);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A word wider than the box is broken inside the word rather than running out of sight.
    edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    edit->setContextMenuPolicy(Qt::DefaultContextMenu);
    RichEdit = edit;
}

// Runs when the last text box dies. The signal is cut first, so nothing the editor does while
// being deleted can reach a box.
void TTextStaticData::Reset()
{
    QObject::disconnect(EditorConnection());
    // The editor may already be gone with its parent; QPointer knows.
    delete RichEdit.data();
    RichEdit.clear();
    Owner = nullptr;
}

// ---- TText ----

TText::TText(IGraphicHost* AGraphicManager) : TGraphicObject(AGraphicManager)
{
    FProp.Names << PN_FILL_COLOR << PN_FILL_STYLE << PN_PEN_COLOR << PN_PEN_WIDTH << PN_PEN_STYLE << PN_FONT;
    // A new box starts without an outline.
    FProp.PenColor = clNone;
    FProp.PenStyle = psClear;
    FProp.Font = std::make_unique<TFont>(NewTextFont());
    ++InstanceCount;
    // Creating a box ends the edit in progress in another one. No typing is lost, since
    // OnRichEditChange has already stored every change in that box.
    if (StaticData.IsValid() && StaticData.Owner)
        StaticData.Owner->ResetRichEdit();
    UpdateBoundsRect();
}

// The last box takes the editor with it; an earlier one only hides it and gives up ownership.
// Either way Owner never points to a destroyed box.
TText::~TText()
{
    --InstanceCount;
    if (InstanceCount == 0)
        StaticData.Reset();
    else if (StaticData.Owner == this)
        ResetRichEdit();
}

bool TText::IsValid() const
{
    return TGraphicObject::IsValid() && InstanceCount != 0;
}

// Ends the drag that draws the box. JustCreated makes the next Select open the editor with the
// whole text selected.
bool TText::MouseUpWhileCreating(TMouseButton, TShiftState, int X, int Y)
{
    MZR_ASSERT(IsCreating);
    FRect.Right = X;
    FRect.Bottom = Y;
    FRect = NormalizedRect(FRect);
    UpdateCreationInfo();
    UpdateBoundsRect();
    IsCreating = false;
    JustCreated = true;
    return false;
}

// The validity test must stay first, because the last operand dereferences the editor.
bool TText::EditorVisibleForThis() const
{
    return StaticData.IsValid() && StaticData.Owner == this && StaticData.RichEdit->isVisible();
}

// Keys typed into the focused editor stop here, so the base class does not act on them as well.
bool TText::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
    if (EditorVisibleForThis() && StaticData.RichEdit->hasFocus())
        return true;
    return TGraphicObject::KeyDown(Key, Shift);
}

// The area inside the border, shared by Paint and the editor so that text sits in the same place
// in both. With an inset of 3, a box from 10 to 110 gives 13 to 107. A very small box can come out
// with Right below Left.
TRect TText::GetRichEditBoundsRect() const
{
    const TRect r = NormalizedRect(GetRect());
    const std::int64_t d = GetBoundsRectInflate();
    return {Clamp32(r.Left + d), Clamp32(r.Top + d), Clamp32(r.Right - d), Clamp32(r.Bottom - d)};
}

void TText::Paint(bool Xor) const
{
    TCanvas* canvas = GetCanvas();
    if (!canvas)
        return;
    // Drawing the same outline twice with pmNotXor restores the pixels beneath it.
    const TPenMode mode = Xor ? pmNotXor : pmCopy;
    // While the box is being dragged out, only a thin black frame is drawn, without fill or text.
    if (IsCreating) {
        canvas->Pen = {clBlack, 1, psSolid, mode};
        canvas->Brush.Style = bsClear;
        canvas->Rectangle(GetRect());
        return;
    }
    canvas->Pen = {FProp.PenColor, FProp.PenWidth, FProp.PenStyle, mode};
    canvas->Brush = {FProp.FillColor, FProp.FillStyle};
    canvas->Rectangle(GetRect());
    canvas->Brush.Style = bsClear;
    canvas->Font = FProp.Font ? *FProp.Font : NewTextFont();
    canvas->DrawTextWrapped(GetRichEditBoundsRect(), TextFrom8Bit(Text));
}

// The whole inside counts as a hit, plus a margin of half the pen width but at least 2: a pen of 1
// gives 2, a pen of 10 gives 5. The 64-bit sums cannot overflow at the coordinate limits.
bool TText::HitTest(int X, int Y) const
{
    const std::int64_t h = std::max<std::int64_t>(FProp.PenWidth, 4) / 2;
    const std::int64_t minX = std::min(FRect.Left, FRect.Right), maxX = std::max(FRect.Left, FRect.Right);
    const std::int64_t minY = std::min(FRect.Top, FRect.Bottom), maxY = std::max(FRect.Top, FRect.Bottom);
    return minX - h <= X && X <= maxX + h && minY - h <= Y && Y <= maxY + h;
}

void TText::SetRichEdit()
{
    QWidget* parent = GraphicManager->GetTextEditorParent();
    if (!parent)
        return;
    if (!StaticData.IsValid())
        StaticData.Set(parent);
    QPlainTextEdit* edit = StaticData.RichEdit;
    // Must come before setPlainText below: loading the text fires textChanged, which would count
    // as an edit by the user and call Changed.
    QObject::disconnect(EditorConnection());
    if (edit->parentWidget() != parent)
        edit->setParent(parent);
    StaticData.Owner = this;
    const TRect r = GetRichEditBoundsRect();
    // The inset can leave a zero or negative size, so the editor gets at least one pixel each way.
    edit->setGeometry(r.Left, r.Top, std::max(1, r.Width()), std::max(1, r.Height()));
    edit->setFont(ToQFont(FProp.Font ? *FProp.Font : NewTextFont()));
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Highlight, ToQColor(clHighlight));
    pal.setColor(QPalette::HighlightedText, ToQColor(clHighlightText));
    if (FProp.Font)
        pal.setColor(QPalette::Text, ToQColor(FProp.Font->Color));
    edit->setPlainText(ToEditorText(Text));
    // The box's fill over the window colour, behind the text.
    QImage background(std::max(1, r.Width()), std::max(1, r.Height()), QImage::Format_RGB32);
    {
        TCanvas bg(&background);
        bg.Pen.Style = psClear;
        bg.Brush = {clWindow, bsSolid};
        // Reaches one past the image, so the last column and row are filled even if the canvas
        // leaves out a rectangle's far edge.
        bg.Rectangle(0, 0, background.width() + 1, background.height() + 1);
        if (FProp.FillColor != clNone) {
            bg.Brush = {FProp.FillColor, FProp.FillStyle};
            bg.Rectangle(0, 0, background.width() + 1, background.height() + 1);
        }
    }
    pal.setBrush(QPalette::Base, QBrush(background));
    edit->setPalette(pal);
    edit->show();
    edit->raise();
    edit->setFocus();
    // Looks Owner up at each change instead of capturing this box, so the connection holds no
    // pointer to a box that may be gone.
    EditorConnection() = QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [] {
        if (StaticData.Owner)
            StaticData.Owner->OnRichEditChange();
    });
}

// Hides the editor whoever owns it, but clears Owner only for this box. Callers therefore check
// ownership first or call through Owner.
void TText::ResetRichEdit()
{
    QObject::disconnect(EditorConnection());
    if (StaticData.IsValid())
        StaticData.RichEdit->hide();
    if (StaticData.Owner == this)
        StaticData.Owner = nullptr;
}

// Keeps Text up to date with each change, which is why closing the editor needs no separate save.
void TText::OnRichEditChange()
{
    if (!StaticData.IsValid())
        return;
    Text = FromEditorText(StaticData.RichEdit->toPlainText());
    Changed();
}

// Deselecting closes the editor. Selecting opens it at once for a new box; for others only when
// the cursor is inside the text area, so a click on the border just selects.
void TText::Select(bool ASelected, bool Xor)
{
    TGraphicObject::Select(ASelected, Xor);
    if (!ASelected) {
        if (StaticData.Owner == this)
            ResetRichEdit();
        return;
    }
    if (IsMoving || IsResizing || !GraphicManager->GetTextEditorParent())
        return;
    if (JustCreated) {
        SetRichEdit();
        if (StaticData.IsValid())
            StaticData.RichEdit->selectAll();
        JustCreated = false;
        return;
    }
    const TPoint cursor = GraphicManager->GetCursorPosInParent();
    if (!PointInRect(GetRichEditBoundsRect(), cursor.X, cursor.Y))
        return;
    // Already editing: only the focus is taken back, because SetRichEdit would reload the text and
    // lose the caret and selection.
    if (EditorVisibleForThis()) {
        StaticData.RichEdit->setFocus();
        return;
    }
    SetRichEdit();
    if (!StaticData.IsValid())
        return;
    QPlainTextEdit* edit = StaticData.RichEdit;
    // From the parent's coordinates to the editor's: a cursor at x 120 over an editor at x 100
    // gives 20. The caret then lands where the user clicked.
    const QPoint inEditor(cursor.X - edit->x(), cursor.Y - edit->y());
    edit->setTextCursor(edit->cursorForPosition(inEditor));
}

void TText::BeginMove()
{
    TGraphicObject::BeginMove();
    // The editor's place is set only in SetRichEdit, so it would stay behind while the box moves.
    if (StaticData.Owner == this)
        ResetRichEdit();
}

void TText::BeginResize(int X, int Y)
{
    TGraphicObject::BeginResize(X, Y);
    if (StaticData.Owner == this)
        ResetRichEdit();
}

// Measures a line in the old font, applies the properties, then measures again to fit the box.
// Without a canvas nothing can be measured and the box keeps its size.
void TText::SetProperties(const TProperties& AProp)
{
    MZR_ASSERT(IsIdle());
    TCanvas* canvas = GetCanvas();
    std::int32_t oldLine = 0;
    if (canvas) {
        canvas->Font = FProp.Font ? *FProp.Font : NewTextFont();
        oldLine = canvas->TextHeight(QStringLiteral("W"));
    }
    TGraphicObject::SetProperties(AProp);
    if (canvas) {
        canvas->Font = FProp.Font ? *FProp.Font : NewTextFont();
        // A larger font grows the box in proportion, so the text that fitted
        // still fits (a smaller one leaves the box as the user sized it).
        const std::int32_t newLine = canvas->TextHeight(QStringLiteral("W"));
        if (oldLine > 0 && newLine > oldLine) {
            // Left and Top stay fixed. With the line height going from 12 to 18, a box from 10 to
            // 110 has span 100 * 18 / 12 = 150 and ends at 160. A reversed box has a negative span
            // and grows the other way.
            const auto grow = [&](std::int32_t from, std::int32_t& to) {
                const std::int64_t span = static_cast<std::int64_t>(to) - from;
                to = Clamp32(from + span * newLine / oldLine);
            };
            grow(FRect.Left, FRect.Right);
            grow(FRect.Top, FRect.Bottom);
            UpdateBoundsRect();
        }
        const std::int32_t minW = canvas->TextWidth(QStringLiteral("W")) + 8;
        const std::int32_t minH = canvas->TextHeight(QStringLiteral("W")) + 8;
        bool grown = false;
        // Whatever the font, one W has to fit with 8 to spare. The side with the larger coordinate
        // moves, so this also works with the corners reversed: 10 to 14 with a minimum of 20
        // becomes 10 to 30.
        if (std::llabs(static_cast<std::int64_t>(FRect.Right) - FRect.Left) < minW) {
            if (FRect.Right > FRect.Left)
                FRect.Right = Clamp32(static_cast<std::int64_t>(FRect.Left) + minW);
            else
                FRect.Left = Clamp32(static_cast<std::int64_t>(FRect.Right) + minW);
            grown = true;
        }
        if (std::llabs(static_cast<std::int64_t>(FRect.Bottom) - FRect.Top) < minH) {
            if (FRect.Bottom > FRect.Top)
                FRect.Bottom = Clamp32(static_cast<std::int64_t>(FRect.Top) + minH);
            else
                FRect.Top = Clamp32(static_cast<std::int64_t>(FRect.Bottom) + minH);
            grown = true;
        }
        if (grown)
            UpdateBoundsRect();
    }
    // An open editor is set up again to take on the new font, colours and size.
    if (EditorVisibleForThis())
        SetRichEdit();
}

void TText::LoadFromStream(TMemoryStream& stream)
{
    TGraphicObject::LoadFromStream(stream);
    const std::int32_t n = stream.ReadS32();
    // Checked before the cast, which would turn -1 into an enormous unsigned length.
    if (n < 0)
        throw FormatError("Invalid text length of a text object");
    Text = stream.ReadString(static_cast<std::uint64_t>(n));
}

// Writes in the order LoadFromStream reads: base data, byte length, then the bytes with their CR
// LF line ends.
void TText::SaveToStream(TMemoryStream& stream) const
{
    TGraphicObject::SaveToStream(stream);
    stream.WriteS32(static_cast<std::int32_t>(Text.size()));
    stream.WriteString(Text);
}

} // namespace vcl
