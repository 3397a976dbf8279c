/*
 * Runs one script editing window: two editor panes stacked in a splitter over a single shared
 * document, so text, markers and undo history are common to both. Loading decodes a file to UTF-8,
 * cuts overlong lines for display and keeps the raw bytes; saving writes those bytes back unless
 * the text was edited. Key, mouse, drag and focus events of both panes pass through one event
 * filter, which applies editor options and feeds the code hint engine before the editor sees them.
 * The engine reads the panes and opens its hint windows through a small view class that must stay
 * alive as long as the engine.
 */
#include "Src/Kelvo/ASDocumentWindow.h"
#include "Src/Kelvo/FileNames.h"

#include "Src/Kelvo/ASLexer.h"
#include "Src/Kelvo/CodeHint.h"
#include "Platform/Core/Assert.h"
#include "Platform/DialogService.h"
#include "Platform/FileNames.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSplitter>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QToolTip>
#include <QTimer>

namespace kelvo {

namespace {

using Sci = QsciScintillaBase;

// One bit for each bookmark's marker number, from bit 0 up; a count of 3 would give binary 111.
// The number margin uses it to show these markers and no others.
constexpr int BOOKMARK_MARKER_MASK = (1 << BOOKMARK_COUNT) - 1;

// Draws the small numbered tile for marker n. The half-pixel offset of the rectangle puts the
// one-pixel outline on pixel centres, so it stays crisp under antialiasing.
QImage bookmarkGlyph(int n)
{
    QImage image(14, 14, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x30, 0x30, 0x80));
    p.setBrush(QColor(0xFF, 0xF0, 0x90));
    p.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 3, 3);
    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(0, 0, 14, 14), Qt::AlignCenter, QString::number(n));
    return image;
}

QString fileNamePart(const QString& path)
{
    return shownFileName(QFileInfo(path).fileName());
}

// A prototype caption with its "~" marks: the stretch between two marks is
// the parameter being typed, shown bold.
QString hintHtml(const QString& caption)
{
    // Splitting at the marks puts marked stretches at odd indexes: "f(~x~, y)" becomes "f(", "x"
    // and ", y", and index 1 is set bold. The pieces are escaped one by one, so a "<" in a
    // prototype cannot turn into markup.
    const QStringList parts = caption.split(QLatin1Char('~'));
    QString html;
    for (int k = 0; k < parts.size(); ++k) {
        const QString text = parts[k].toHtmlEscaped();
        html += (k % 2 == 1) ? QStringLiteral("<b>") + text + QStringLiteral("</b>") : text;
    }
    // Rich text would otherwise fold runs of spaces and wrap the prototype; the pre style keeps it
    // as written.
    return QStringLiteral("<span style=\"white-space:pre\">") + html + QStringLiteral("</span>");
}

// The list shows a member line "~name~ |method" as its name, with the
// kind's mark beside it.
QString shownEntry(const QString& entry)
{
    // An entry without a leading mark is plain text and is listed unchanged, with no image.
    if (!entry.startsWith(QLatin1Char('~')))
        return entry;
    const qsizetype end = entry.indexOf(QLatin1Char('~'), 1);
    if (end < 0)
        return entry.mid(1);
    const QString kind = entry.mid(end + 1);
    // The numbers match the images registered in the constructor: 2 for a method, 3 for an event,
    // 1 for the rest. "~play~ |method" therefore becomes "play?2", where "?2" is the editor's
    // notation for image 2.
    const int image = kind.endsWith(QLatin1String("|method")) ? 2 : kind.endsWith(QLatin1String("|event")) ? 3 : 1;
    return entry.mid(1, end - 1) + QLatin1Char('?') + QString::number(image);
}

// Strips the "?n" ending so that a chosen item compares equal whether or not the editor hands the
// image number back. "play?2" has its mark at index 4 of 6 characters and becomes "play"; a text
// whose last "?" is elsewhere, or is its first character, stays whole.
QString withoutImage(const QString& shown)
{
    const qsizetype mark = shown.lastIndexOf(QLatin1Char('?'));
    return mark > 0 && mark == shown.size() - 2 && shown.back().isDigit() ? shown.left(mark) : shown;
}

QPixmap kindMark(const QColor& colour)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(1.5, 1.5, 9, 9), 2, 2);
    return pixmap;
}

// Tells this list apart from other user lists when the editor reports a choice.
constexpr int HINT_LIST_ID = 1;

QsciScintilla::EolMode eolMode(LineEnd end)
{
    // CrLf leaves the switch and shares the final return with a value outside the enumeration, so
    // there is always a mode to give the editor.
    switch (end) {
    case LineEnd::Lf: return QsciScintilla::EolUnix;
    case LineEnd::Cr: return QsciScintilla::EolMac;
    case LineEnd::CrLf: break;
    }
    return QsciScintilla::EolWindows;
}

} // namespace

// The engine's view of the two panes: text and caret of the upper pane,
// the windows under the caret of the pane that has the focus.
class PaneHintView : public CodeHintView {
public:
    // Keeps plain pointers to the panes and does not own them; both must outlive this object.
    PaneHintView(QsciScintilla* upper, QsciScintilla* lower) : m_upper(upper), m_lower(lower) {}
    ~PaneHintView() override { closeHintWindows(); }

    QString lineText(int line) const override
    {
        // The editor returns a line together with its line break; the engine gets it without,
        // whichever of CR, LF or CR LF the file uses.
        QString s = m_upper->text(line);
        while (s.endsWith(QLatin1Char('\n')) || s.endsWith(QLatin1Char('\r')))
            s.chop(1);
        return s;
    }
    int caretLine() const override
    {
        int line = 0, column = 0;
        m_upper->getCursorPosition(&line, &column);
        return line;
    }
    int caretColumn() const override
    {
        int line = 0, column = 0;
        m_upper->getCursorPosition(&line, &column);
        return column;
    }
    // When neither pane has the focus the upper one is taken, so there is a usable pane in every
    // case.
    QsciScintilla* focused() const { return m_lower->hasFocus() ? m_lower : m_upper; }
    QPoint caretScreenPos() const override
    {
        QsciScintilla* pane = focused();
        // The editor gives the caret's point relative to its viewport, hence the mapping through
        // the viewport and not through the pane, whose frame would shift the result.
        const long pos = pane->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        const int x = int(pane->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos));
        const int y = int(pane->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos));
        return pane->viewport()->mapToGlobal(QPoint(x, y));
    }
    int fontHeight() const override { return int(m_upper->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL)); }
    int openHintWindow(QPoint at, const QString& text) override
    {
        // The label is a child of the focused pane but a top-level tool tip window, so it can
        // reach beyond the pane's edges. It is also listed in m_windows, and closeHintWindows must
        // delete it while the pane still exists.
        auto* window = new QLabel(focused(), Qt::ToolTip | Qt::FramelessWindowHint);
        window->setObjectName(QStringLiteral("CodeHintWindow"));
        window->setTextFormat(Qt::RichText);
        window->setFrameShape(QFrame::Box);
        window->setMargin(2);
        window->setAutoFillBackground(true);
        window->setPalette(QToolTip::palette());
        // The raw caption with its "~" marks is kept as a property because the label's own text is
        // already HTML; hintCaption reads it back from there.
        window->setProperty("caption", text);
        window->setText(hintHtml(text));
        window->adjustSize();
        window->move(at);
        window->show();
        m_windows.push_back(window);
        // The height includes the frame and is known only after adjustSize, which is why the text
        // is set before it.
        return window->frameGeometry().height();
    }
    void closeHintWindows() override
    {
        for (QLabel* window : m_windows)
            delete window;
        m_windows.clear();
    }
    // The index counts the windows in the order they were opened, from 0, and must not be
    // negative. An index past the last window gives an empty string.
    QString hintCaption(int index) const override
    {
        return index < int(m_windows.size()) ? m_windows[std::size_t(index)]->property("caption").toString()
                                             : QString();
    }
    void setHintCaption(int index, const QString& text) override
    {
        if (index >= int(m_windows.size()))
            return;
        QLabel* window = m_windows[std::size_t(index)];
        // Property and label text are changed together; otherwise hintCaption would report a
        // caption other than the one on screen. The window is then resized because the new text
        // may be longer.
        window->setProperty("caption", text);
        window->setText(hintHtml(text));
        window->adjustSize();
    }
    const std::vector<QLabel*>& windows() const { return m_windows; }

private:
    QsciScintilla* m_upper;
    QsciScintilla* m_lower;
    std::vector<QLabel*> m_windows;
};

// Builds the panes, lexers, undo actions and hint engine in dependency order: both panes must
// exist before they are configured, and the hint view before the engine that holds a pointer to
// it. Lexers are applied last, when everything they touch is in place.
TASDocumentForm::TASDocumentForm(const QString& caption, QWidget* parent) : QMdiSubWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(648, 508);
    // A handle of -1 means the bookmark has no marker in the text.
    m_markerHandles.fill(-1);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(2);
    m_upper = new QsciScintilla(m_splitter);
    m_upper->setObjectName(QStringLiteral("DCMemo"));
    m_lower = new QsciScintilla(m_splitter);
    m_lower->setObjectName(QStringLiteral("DCSplitMemo"));
    // Sharing the document makes an edit in one pane appear in the other and gives both one undo
    // history. That is why text, undo state and markers are read from the upper pane throughout.
    m_lower->setDocument(m_upper->document());
    m_lower->hide();
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_longLineNotice = new QLabel(body);
    m_longLineNotice->setObjectName(QStringLiteral("LongLineNotice"));
    m_longLineNotice->setWordWrap(true);
    m_longLineNotice->setMargin(4);
    m_longLineNotice->setAutoFillBackground(true);
    m_longLineNotice->setBackgroundRole(QPalette::ToolTipBase);
    m_longLineNotice->setForegroundRole(QPalette::ToolTipText);
    m_longLineNotice->hide();
    column->addWidget(m_longLineNotice);
    column->addWidget(m_splitter, 1);
    setWidget(body);

    // There are two lexers of each kind because a lexer object is attached to a single editor; one
    // shared between the panes would remember only the last.
    m_asLexer = new ASLexer(this);
    m_asLexerLower = new ASLexer(this);
    m_htmlLexer = new QsciLexerHTML(this);
    m_htmlLexerLower = new QsciLexerHTML(this);

    m_undoAction = new QAction(QStringLiteral("&Undo"), this);
    m_undoAction->setObjectName(QStringLiteral("UndoAction"));
    connect(m_undoAction, &QAction::triggered, m_upper, &QsciScintilla::undo);
    m_redoAction = new QAction(QStringLiteral("&Redo"), this);
    m_redoAction->setObjectName(QStringLiteral("RedoAction"));
    connect(m_redoAction, &QAction::triggered, m_upper, &QsciScintilla::redo);

    for (QsciScintilla* pane : {m_upper, m_lower})
        configurePane(pane);
    m_upper->SendScintilla(Sci::SCI_SETPASTECONVERTENDINGS, 1UL);

    connect(m_upper, &QsciScintilla::modificationChanged, this, [this](bool modified) {
        // Undoing back to the saved text still leaves the document modified.
        if (modified)
            textChanged();
    });
    for (QsciScintilla* pane : {m_upper, m_lower}) {
        connect(pane, &QsciScintillaBase::SCN_UPDATEUI, this, [this] {
            UpdateCaretStatus();
            emit stateChanged();
        });
        // A zoomed pane draws its numbers larger.
        connect(pane, &QsciScintillaBase::SCN_ZOOM, this, [this] { updateGutters(); });
    }

    m_hintView = std::make_unique<PaneHintView>(m_upper, m_lower);
    m_codeHint = std::make_unique<TCodeHint>(m_hintView.get());
    m_codeHint->SetEnabled(false); // until the frame gives its tables
    // The engine is the default source for quick keys. The pointer is tested before each use, so
    // it may be null.
    m_quickKeySource = m_codeHint.get();
    for (QsciScintilla* pane : {m_upper, m_lower}) {
        // Lists keep the order of the hint files and match without regard to case.
        pane->SendScintilla(Sci::SCI_AUTOCSETORDER, 2UL);
        pane->SendScintilla(Sci::SCI_AUTOCSETIGNORECASE, 1UL);
        pane->registerImage(1, kindMark(QColor(0x40, 0x80, 0xD0))); // property
        pane->registerImage(2, kindMark(QColor(0x90, 0x50, 0xC0))); // method
        pane->registerImage(3, kindMark(QColor(0xE0, 0x90, 0x30))); // event
        // A dot or an opening parenthesis asks for a list in the pane that was typed in. The
        // engine is told of the change afterwards in either case, but a line over the hint limit
        // skips both, since the engine's work would grow with the line.
        connect(pane, &QsciScintillaBase::SCN_CHARADDED, this, [this, pane](int ch) {
            if (caretLineTooLongForHints())
                return;
            if (ch == '.' || ch == '(')
                requestHintList(pane);
            m_codeHint->MemoChange();
        });
        connect(pane, &QsciScintilla::userListActivated, this, [this, pane](int id, const QString& text) {
            if (id == HINT_LIST_ID)
                hintListChosen(pane, text);
        });
        // Scrolling moves the text under hint windows that are placed in screen coordinates, so
        // the engine is told of it in both directions.
        connect(pane->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { m_codeHint->MemoScroll(); });
        connect(pane->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { m_codeHint->MemoScroll(); });
    }
    auto* showHint = new QAction(QStringLiteral("Show Hint"), this);
    showHint->setObjectName(QStringLiteral("ShowHintAction"));
    showHint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Space));
    // With the action on the splitter, this context makes Ctrl+Space work while either pane has
    // the focus and leaves the key free elsewhere in the window.
    showHint->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(showHint, &QAction::triggered, this, [this] {
        m_codeHint->ShowHint();
        requestHintList(focusedPane());
    });
    m_splitter->addAction(showHint);

    setWindowTitle(caption);
    applyLexers();
}

// The hint labels are children of the panes, which the base class destructor deletes later, while
// the hint view holds plain pointers to them. Hiding them here empties that list first, so no
// label is deleted twice.
TASDocumentForm::~TASDocumentForm()
{
    // The engine's windows go before the panes they belong to.
    m_codeHint->HideHints();
}

QsciScintilla* TASDocumentForm::focusedPane() const
{
    return m_lower->hasFocus() ? m_lower : m_upper;
}

void TASDocumentForm::SetCodeHintDataSource(const TCodeHintDataSource* tables)
{
    m_codeHint->SetDataSource(tables);
}

void TASDocumentForm::EnableCodeHints(bool on)
{
    m_codeHint->SetEnabled(on);
}

void TASDocumentForm::HideCodeHints()
{
    m_codeHint->HideHints();
}

// Asks the engine for entries at the caret and opens them as a user list. The raw entries and the
// shown ones are kept as parallel lists, equal in index, so that the choice can be traced back to
// its raw form.
void TASDocumentForm::requestHintList(QsciScintilla* pane)
{
    QStringList entries;
    bool show = false;
    if (!m_codeHint->HintPopup(entries, show) || !show || entries.isEmpty())
        return;
    m_hintListEntries = entries;
    m_hintListShown.clear();
    for (const QString& entry : entries)
        m_hintListShown << shownEntry(entry);
    // The caret's byte position when the list opens; hintListChosen replaces the text from here to
    // the caret.
    m_hintListStart = int(pane->SendScintilla(Sci::SCI_GETCURRENTPOS));
    pane->showUserList(HINT_LIST_ID, m_hintListShown);
}

// Turns the shown text back into the raw entry, passes it through the engine and puts it in the
// pane. Where two shown entries read the same, the first one wins.
void TASDocumentForm::hintListChosen(QsciScintilla* pane, const QString& shown)
{
    qsizetype index = -1;
    for (qsizetype k = 0; k < m_hintListShown.size() && index < 0; ++k)
        if (withoutImage(m_hintListShown[k]) == withoutImage(shown))
            index = k;
    QString text = index >= 0 ? m_hintListEntries[index] : shown;
    // The index has been used by now; the lists are dropped before the engine is called, so they
    // describe no list that is already closed.
    m_hintListEntries.clear();
    m_hintListShown.clear();
    m_codeHint->HintInsert(text);
    // What was typed since the list opened is replaced by the entry.
    const long here = pane->SendScintilla(Sci::SCI_GETCURRENTPOS);
    // With the list opened at position 120 and "pl" typed since, the caret is at 122 and 120 to
    // 122 is replaced. If the caret has moved before the start, or no start is stored, the range
    // is empty and the entry is simply inserted.
    const long from = m_hintListStart >= 0 && m_hintListStart <= here ? m_hintListStart : here;
    pane->SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(from), here);
    pane->replaceSelectedText(text);
    m_hintListStart = -1;
    m_codeHint->MemoChange();
}

// Gives one pane the settings that belong to the view and not to the shared document, which is why
// the constructor calls it for each pane.
void TASDocumentForm::configurePane(QsciScintilla* pane)
{
    pane->setUtf8(true);
    // The editor's per-change notices cost a scan of the whole text each (a
    // keystroke in a 5 MB script took 15 ms); the document learns of changes
    // from leaving the save point and from the view updates instead.
    pane->SendScintilla(Sci::SCI_SETMODEVENTMASK, 0UL);
    pane->setEolMode(eolMode(m_format.lineEnd));
    pane->setTabWidth(4);
    pane->setIndentationWidth(4);
    pane->setMarginType(0, QsciScintilla::NumberMargin);
    // Bookmarks are drawn in the line number margin itself, so the other two margins are closed
    // below.
    pane->setMarginMarkerMask(0, BOOKMARK_MARKER_MASK);
    pane->setMarginWidth(1, 0);
    pane->setMarginWidth(2, 0);
    for (int n = 0; n < BOOKMARK_COUNT; ++n)
        pane->markerDefine(bookmarkGlyph(n), n);
    // Marker images belong to the pane although the markers belong to the document; each pane
    // needs its own definitions to draw them.
    pane->setSelectionBackgroundColor(QColor(0x00, 0x00, 0x80));
    pane->setSelectionForegroundColor(Qt::white);
    pane->setCaretLineBackgroundColor(QApplication::palette().color(QPalette::ToolTipBase));
    pane->setEdgeColor(QApplication::palette().color(QPalette::Disabled, QPalette::Text));
    // The editor's built-in menu stays off; eventFilter shows the document's own menu instead.
    pane->setContextMenuPolicy(Qt::NoContextMenu);
    // The Linux editors' redo key beside Ctrl+Y; the pane takes its keys before the frame does.
    if (QsciCommand* redo = pane->standardCommands()->find(QsciCommand::Redo))
        redo->setAlternateKey(QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z).toCombined());
    // Keys and focus changes arrive at the pane, mouse and drag events at its viewport, so both
    // are watched.
    pane->installEventFilter(this);
    pane->viewport()->installEventFilter(this);
    pane->viewport()->setAcceptDrops(true);
}

// Unbinds editor commands from the given keys, so that a key the frame uses for itself is no
// longer taken by the pane. Both the main and the alternate key of a command are checked.
void TASDocumentForm::reserveKeys(const QList<QKeySequence>& keys)
{
    for (QsciScintilla* pane : {m_upper, m_lower}) {
        for (QsciCommand* command : pane->standardCommands()->commands()) {
            // The pane's own undo and redo do what the frame's would, on whichever key.
            if (command->command() == QsciCommand::Undo || command->command() == QsciCommand::Redo)
                continue;
            for (const QKeySequence& key : keys) {
                if (key.isEmpty())
                    continue;
                // Only the first stroke of a sequence is compared, as an editor command is bound
                // to a single key combination.
                const int combined = key[0].toCombined();
                // The editor's own undo, redo and clipboard keys do what the frame's would.
                if (key == QKeySequence::Undo || key == QKeySequence::Redo || key == QKeySequence::Cut
                    || key == QKeySequence::Copy || key == QKeySequence::Paste)
                    continue;
                if (command->key() == combined)
                    command->setKey(0);
                if (command->alternateKey() == combined)
                    command->setAlternateKey(0);
            }
        }
    }
}

void TASDocumentForm::styleMargins(QsciScintilla* pane)
{
    pane->setMarginsBackgroundColor(QColor(0xE5, 0xE5, 0xE5));
    pane->setMarginsForegroundColor(QColor(0x99, 0x99, 0x99));
    QFont marginFont = m_look.font;
    // Margin numbers are two points smaller than the text, 8 for a font of 10. The lower bound
    // also covers a font sized in pixels, which reports -1 points.
    marginFont.setPointSize(std::max(1, m_look.font.pointSize() - 2));
    pane->setMarginsFont(marginFont);
}

QByteArray TASDocumentForm::text() const
{
    const long length = m_upper->SendScintilla(Sci::SCI_GETLENGTH);
    // The pointer leads into the editor's own buffer and holds only until the next change, so the
    // bytes are copied at once. They are UTF-8, whatever the file's encoding.
    const auto* bytes = reinterpret_cast<const char*>(m_upper->SendScintilla(Sci::SCI_GETCHARACTERPOINTER));
    return bytes ? QByteArray(bytes, qsizetype(length)) : QByteArray();
}

// Replaces the whole text as a fresh starting point. Emptying the undo buffer keeps Undo from
// bringing back the previous text, and the save point lets the next edit be noticed. The panes
// must not be read-only, or the editor ignores the change.
void TASDocumentForm::setText(const QByteArray& bytes)
{
    // Filling the editor can leave the save point and reach textChanged; the flag keeps that from
    // marking a just loaded document as modified.
    m_loading = true;
    m_upper->SendScintilla(Sci::SCI_CLEARALL);
    // The length is passed explicitly, so a zero byte in the text does not end it early.
    m_upper->SendScintilla(Sci::SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()), bytes.constData());
    m_upper->SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    m_upper->SendScintilla(Sci::SCI_SETSAVEPOINT);
    m_upper->setCursorPosition(0, 0);
    m_loading = false;
}

// Called when the text leaves the save point. The first call marks the document modified and adds
// the star to its title; later ones leave both as they are until a save or load clears the flag.
void TASDocumentForm::textChanged()
{
    if (m_loading)
        return;
    if (!m_modified) {
        m_modified = true;
        setWindowTitle(fileNamePart(m_fileName) + QLatin1Char('*'));
    }
    UpdateCaretStatus();
    emit stateChanged();
}

void TASDocumentForm::setCaptionFromFile(const QString& path)
{
    // Builds the title afresh, which also removes the star that textChanged adds.
    setWindowTitle(fileNamePart(path) + (m_fileReadOnly ? QStringLiteral(" [Read Only]") : QString()));
}

namespace {

// Write-protected as a Linux editor sees it: this user may not write it, or
// no one may (its mode has no write bit; the superuser could, but the file
// says it is not to be changed).
bool writeProtected(const QString& path)
{
    const QByteArray native = platform::encodeFileName(path);
    struct stat st {};
    // A file that cannot be examined, such as one that does not exist yet, counts as not
    // protected; a save then reports its own error.
    if (::stat(native.constData(), &st) != 0)
        return false;
    // Mode 0444 is protected even for the superuser because no write bit is set. Mode 0644 owned
    // by someone else has a write bit but fails the access test.
    return (st.st_mode & 0222) == 0 || ::access(native.constData(), W_OK) != 0;
}

} // namespace

// The mode governs line breaks typed from now on; breaks already in the text are not converted.
void TASDocumentForm::setTextFormat(const TextFormat& format)
{
    m_format = format;
    for (QsciScintilla* pane : {m_upper, m_lower})
        pane->setEolMode(eolMode(format.lineEnd));
}

// Reads first and touches the document only on success, so a failed read leaves the open text,
// bookmarks and format as they were.
TextFileResult TASDocumentForm::LoadFromFile(const QString& path)
{
    QByteArray bytes;
    TextFormat format;
    const TextFileResult result = readTextFile(path, bytes, format);
    if (!result.ok)
        return result;
    ClearAllBookmarks();
    setTextFormat(format);
    const QByteArray utf8 = decodeText(bytes, format);
    const QByteArray shown = splitLongLines(utf8, LONG_LINE_LIMIT, SHOWN_PIECE, lineEndBytes(format.lineEnd));
    // A changed size is the sign that breaks were added. This must be known before setWordWrap
    // below, which keeps wrapping off for a cut file.
    m_longLinesCut = shown.size() != utf8.size();
    setWordWrap(m_look.wordWrap); // before the text: wrapping comes with it
    // A read-only document takes no new text: the mode follows the text.
    for (QsciScintilla* pane : {m_upper, m_lower})
        pane->setReadOnly(false);
    setText(shown);
    m_fileReadOnly = writeProtected(path);
    // A cut text has line breaks the file does not, so it must never become the source of a save.
    // Read-only panes keep it unmodified, and Save then writes m_fileBytes.
    for (QsciScintilla* pane : {m_upper, m_lower})
        pane->setReadOnly(m_longLinesCut || m_fileReadOnly);
    m_longLineNotice->setText(
        QStringLiteral("This file has a line longer than %1 characters. It is shown cut into shorter lines and "
                       "cannot be edited here; saving it writes the file as it is.")
            .arg(QLocale().toString(qlonglong(LONG_LINE_LIMIT))));
    m_longLineNotice->setVisible(m_longLinesCut);
    m_fileBytes = bytes;
    m_haveFileBytes = true;
    setCaptionFromFile(path);
    m_saved = true;
    m_modified = false;
    UpdateCaretStatus();
    emit stateChanged();
    return result;
}

// Writes the document to m_fileName and returns true only when the file was written. On a refusal
// or failure the modified flag stays, so closing the window will ask again.
bool TASDocumentForm::Save()
{
    if (m_fileReadOnly) {
        // Its protection is the user's to remove, not a save's.
        platform::dialogs().message(QStringLiteral("\"%1\" is read-only. Use Save As to save it under another name.")
                                        .arg(fileNamePart(m_fileName)),
            QStringLiteral("Kelvo"), platform::MessageIcon::Warning, platform::MessageButtons::OK,
            platform::MessageResult::None, this);
        return false;
    }
    // An unmodified document is saved from the bytes it was read from, so nothing is lost through
    // decoding and encoding again. The text is encoded only after an edit or when no file bytes
    // exist yet.
    QByteArray bytes = m_fileBytes;
    if (m_modified || !m_haveFileBytes) {
        if (!encodeText(text(), m_format, bytes)) {
            const auto answer = platform::dialogs().message(
                QStringLiteral("The text has characters that Windows-1252 cannot hold. Save \"%1\" as UTF-8?")
                    .arg(m_fileName),
                QStringLiteral("Kelvo"), platform::MessageIcon::Warning, platform::MessageButtons::YesNo,
                platform::MessageResult::None, this);
            if (answer != platform::MessageResult::Yes)
                return false;
            // After a Yes the document itself becomes UTF-8 and keeps its line ends, so the
            // following saves do not ask again.
            setTextFormat({TextEncoding::Utf8, false, m_format.lineEnd});
            encodeText(text(), m_format, bytes);
        }
    }
    const TextFileResult result = writeTextFile(m_fileName, bytes);
    if (!result.ok) {
        platform::dialogs().message(result.error, QStringLiteral("Kelvo"), platform::MessageIcon::Error,
            platform::MessageButtons::OK, platform::MessageResult::None, this);
        return false;
    }
    m_fileBytes = bytes;
    m_haveFileBytes = true;
    // The time is taken after writing; otherwise FileTimeChanged would take this save for a change
    // made by another program.
    StoreFileTime();
    setCaptionFromFile(m_fileName);
    // A new save point is needed for the next edit to be signalled, since the editor reports only
    // the moment of leaving it.
    m_upper->SendScintilla(Sci::SCI_SETSAVEPOINT);
    m_modified = false;
    m_saved = true;
    emit stateChanged();
    return true;
}

bool TASDocumentForm::SaveAs(const QString& path)
{
    m_fileName = path;
    // The protection belonged to the old file. It has to be cleared before Save, which refuses
    // while it is set.
    m_fileReadOnly = false;
    if (!Save())
        return false;
    // The new file may be edited, unless the text on show is cut into pieces.
    for (QsciScintilla* pane : {m_upper, m_lower})
        pane->setReadOnly(m_longLinesCut);
    return true;
}

namespace {

QString caretStatusText(const QString& line, const QString& lines, const QString& column)
{
    return QStringLiteral("Line %1 of %2, Col %3").arg(line, lines, column);
}

} // namespace

QString TASDocumentForm::caretStatus() const
{
    int line = 0;
    int column = 0;
    m_upper->getCursorPosition(&line, &column);
    return caretStatusText(
        QString::number(line + 1), QString::number(std::max(1, m_upper->lines())), QString::number(column + 1));
}

// Gives a status text at least as wide as the present one can get by moving the caret, for
// reserving room. With digit 8 and 1200 lines, both line fields become "8888".
QString TASDocumentForm::widestCaretStatus(QChar digit) const
{
    int line = 0;
    int column = 0;
    m_upper->getCursorPosition(&line, &column);
    const auto digitsOf = [](qint64 n) { return QString::number(n).size(); };
    const QString lines(digitsOf(std::max(1, m_upper->lines())), digit);
    // The column field has room for the longest line shown uncut plus one, or for the present
    // column if that has more digits.
    const QString columns(std::max(digitsOf(qint64(column) + 1), digitsOf(qint64(LONG_LINE_LIMIT) + 1)), digit);
    return caretStatusText(lines, lines, columns);
}

void TASDocumentForm::UpdateCaretStatus()
{
    // Caret and text changes pass here: a line count that gained or lost a
    // digit resizes the gutter.
    const int digits = int(QString::number(m_upper->lines()).size());
    // Going from 99 to 100 lines changes the digit count from 2 to 3 and widens the gutter; going
    // from 100 to 101 does not, which spares measuring text at each caret move.
    if (digits != m_gutterDigits) {
        m_gutterDigits = digits;
        updateGutters();
    }
    emit caretStatusChanged(caretStatus());
}

int TASDocumentForm::gutterWidth() const
{
    return gutterWidth(m_upper);
}

int TASDocumentForm::gutterWidth(QsciScintilla* pane) const
{
    // Bookmarks need some more room beside the numbers, so the gutter widens while at least one is
    // set. Whoever changes the bookmarks must call updateGutters.
    const int room = m_bookmarks.none() ? 25 : 32;
    // Wide enough for the widest number the margin can show now: as many
    // of the widest digit as the last line's number has, measured in the
    // margin's own font at the pane's own zoom, so that six digits and
    // more are not cut, in any font and after Ctrl+wheel.
    char widest = '0';
    long widestWidth = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        const char text[] = {digit, '\0'};
        const long width =
            pane->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, QsciScintillaBase::STYLE_LINENUMBER, text);
        if (width > widestWidth) {
            widest = digit;
            widestWidth = width;
        }
    }
    const QByteArray digits(QByteArray::number(std::max(m_upper->lines(), 1)).size(), widest);
    const long shown =
        pane->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, QsciScintillaBase::STYLE_LINENUMBER, digits.constData());
    // The wider of two measures wins. With a font of 10 points, no bookmarks and digits 42 pixels
    // wide, they are 10 + 25 = 35 and 42 + 25 - 12 = 55, so the gutter is 55.
    return std::max(m_look.font.pointSize() + room, int(shown) + room - 12);
}

void TASDocumentForm::updateGutters()
{
    for (QsciScintilla* pane : {m_upper, m_lower})
        pane->setMarginWidth(0, m_options.GutterVisible ? gutterWidth(pane) : 0);
}

// Returns -1 for a number out of range or a bookmark not set. The line is looked up through the
// marker's handle, because the marker moves with its line as text above it is added or removed.
int TASDocumentForm::bookmarkLine(int n) const
{
    if (n < 0 || n >= BOOKMARK_COUNT || !m_bookmarks.isSet(n))
        return -1;
    return m_upper->markerLine(m_markerHandles[std::size_t(n)]);
}

// Sets bookmark n on the upper pane's caret line, or removes it wherever it is. The handle and the
// bit in m_bookmarks change together: a set bit has a valid handle, a cleared one has -1.
void TASDocumentForm::ToggleBookmark(int n)
{
    MZR_ASSERT(n >= 0 && n < BOOKMARK_COUNT);
    auto& handle = m_markerHandles[std::size_t(n)];
    if (m_bookmarks.isSet(n)) {
        m_upper->markerDeleteHandle(handle);
        handle = -1;
    } else {
        int line = 0;
        int column = 0;
        m_upper->getCursorPosition(&line, &column);
        handle = m_upper->markerAdd(line, n);
    }
    m_bookmarks.toggle(n);
    updateGutters();
}

void TASDocumentForm::GoToBookmark(int n)
{
    const int line = bookmarkLine(n);
    if (line < 0)
        return;
    m_upper->setCursorPosition(line, 0);
    const long onScreen = m_upper->SendScintilla(Sci::SCI_LINESONSCREEN);
    m_upper->SendScintilla(
        Sci::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(std::max(0L, long(line) - onScreen / 2)));
    m_bookmarks.visit(n);
}

// Removes markers by number, handles and bits together, then narrows the gutter. LoadFromFile
// calls it before the new text comes in, so no marker of the old text survives.
void TASDocumentForm::ClearAllBookmarks()
{
    for (int n = 0; n < BOOKMARK_COUNT; ++n)
        m_upper->markerDeleteAll(n);
    m_markerHandles.fill(-1);
    m_bookmarks.clear();
    updateGutters();
}

// Returns false and leaves the argument untouched when the file has no readable time;
// StoreFileTime then keeps the last known one.
bool TASDocumentForm::ReadFileTime(QDateTime& time) const
{
    const QDateTime t = fileModificationTime(m_fileName);
    if (!t.isValid())
        return false;
    time = t;
    return true;
}

void TASDocumentForm::StoreFileTime()
{
    QDateTime t;
    if (ReadFileTime(t))
        m_fileTime = t;
}

bool TASDocumentForm::FileTimeChanged() const
{
    QDateTime t;
    // A file that has vanished or cannot be read counts as changed. Any difference counts, also a
    // time earlier than the stored one.
    return !ReadFileTime(t) || t != m_fileTime;
}

// Replaces the two characters before the caret, the typed quick key, with the method name. At
// column 1 the range starts at 0 and covers a single character.
void TASDocumentForm::InsertMethod(const QString& name)
{
    MZR_ASSERT(!name.isEmpty());
    int line = 0;
    int column = 0;
    m_upper->getCursorPosition(&line, &column);
    // The source is asked before the text is altered, and told of the insertion only once it is
    // done. A method with parameters gets an opening parenthesis, others a space.
    const bool parameters = m_quickKeySource && m_quickKeySource->CurrentItemHasParameters();
    m_upper->setSelection(line, std::max(0, column - 2), line, column);
    m_upper->replaceSelectedText(name + (parameters ? QStringLiteral("(") : QStringLiteral(" ")));
    if (m_quickKeySource)
        m_quickKeySource->MethodInserted(name);
}

void TASDocumentForm::applyLook(const DocumentLook& look)
{
    m_look = look;
    // Hidden or not in use, the lexers all get the new look, so splitting the window or switching
    // the syntax later needs no further update.
    for (ASLexer* lexer : {m_asLexer, m_asLexerLower})
        lexer->setScheme(look.font, look.fontColor, look.backgroundColor, look.syntaxColors);
    for (QsciLexerHTML* lexer : {m_htmlLexer, m_htmlLexerLower}) {
        lexer->setDefaultFont(look.font);
        // Style -1 stands for all styles of the lexer.
        lexer->setFont(look.font, -1);
        lexer->setDefaultPaper(toQColor(look.backgroundColor));
        lexer->setPaper(toQColor(look.backgroundColor), -1);
    }
    setWordWrap(look.wordWrap);
    applyLexers();
    updateGutters();
}

void TASDocumentForm::setWordWrap(bool on)
{
    // The wish is stored even when a cut file prevents wrapping, so the next ordinary file loaded
    // here wraps again.
    m_look.wordWrap = on;
    // Wrapping a cut file's tens of thousands of lines holds the window for a second.
    m_upper->setWrapMode(on && !m_longLinesCut ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    if (isSplit())
        m_lower->setWrapMode(m_upper->wrapMode());
}

void TASDocumentForm::applyLexers()
{
    const struct {
        QsciScintilla* pane;
        QsciLexer* lexer;
    } panes[] = {{m_upper, m_html ? static_cast<QsciLexer*>(m_htmlLexer) : m_asLexer},
        {m_lower, m_html ? static_cast<QsciLexer*>(m_htmlLexerLower) : m_asLexerLower}};
    for (const auto& p : panes) {
        if (m_options.ColorSyntax) {
            // Setting a lexer anew is needed only when it differs; for the same one a recolour is
            // enough to show a changed scheme.
            if (p.pane->lexer() != p.lexer)
                p.pane->setLexer(p.lexer);
            else
                p.pane->recolor();
        } else {
            p.pane->setLexer(nullptr);
            p.pane->setFont(m_look.font);
            p.pane->setColor(toQColor(m_look.fontColor));
        }
        // Paper and margins come after the lexer or font, because those calls can rewrite the
        // editor's styles, the line number style among them.
        p.pane->setPaper(toQColor(m_look.backgroundColor));
        styleMargins(p.pane);
    }
}

void TASDocumentForm::ApplyEditorOptions(const TEditorOptions& options)
{
    // Stored first, since applyLexers and the later gutter updates read the options from this
    // member.
    m_options = options;
    applyToPane(options, *m_upper, gutterWidth(m_upper), true);
    applyToPane(options, *m_lower, gutterWidth(m_lower), isSplit());
    applyLexers();
    m_upper->viewport()->update();
    m_lower->viewport()->update();
}

void TASDocumentForm::selectSyntaxParser()
{
    // Upper case makes the test independent of how the name is written: "page.Htm" gets the HTML
    // lexer. Other endings, and names without one, get the ActionScript lexer.
    const QString suffix = QFileInfo(m_fileName).suffix().toUpper();
    m_html = suffix == QLatin1String("HTML") || suffix == QLatin1String("HTM");
    applyLexers();
}

bool TASDocumentForm::isSplit() const
{
    // Asks whether the pane was hidden on purpose. Testing for visibility would say no whenever
    // the whole window is not on screen, even if it is split.
    return !m_lower->isHidden();
}

void TASDocumentForm::toggleSplit()
{
    if (isSplit()) {
        m_lower->hide();
        return;
    }
    // The lower bound keeps both sizes positive even before the window has been laid out.
    const int half = std::max(1, m_splitter->height() / 2);
    m_lower->show();
    m_splitter->setSizes({half, half});
    // setWordWrap passes over a hidden lower pane, so its wrapping is brought up to date when it
    // appears.
    m_lower->setWrapMode(m_upper->wrapMode());
    m_lower->setCaretLineVisible(m_options.ColoredLine);
}

// Returns true when the window may close: nothing was changed, the user gave up the changes, or
// they were saved. Cancel and a failed save both return false and keep the window open.
bool TASDocumentForm::CloseQuery()
{
    if (!m_modified)
        return true;
    const auto answer =
        platform::dialogs().message(QStringLiteral("The text in the ") + m_fileName
                                        + QStringLiteral(" file has been changed.\n\nDo you want to save the changes?"),
            QStringLiteral("Kelvo"), platform::MessageIcon::Warning, platform::MessageButtons::YesNoCancel,
            platform::MessageResult::None, this);
    if (answer == platform::MessageResult::No)
        return true;
    if (answer != platform::MessageResult::Yes)
        return false;
    // A document that has never been loaded or saved has no file of its own yet, so a name is
    // asked for before saving.
    if (!m_saved) {
        platform::FileDialogRequest request;
        request.parent = this;
        request.caption = QStringLiteral("Save As");
        request.filter = QStringLiteral("ActionScript Files (*.as)|*.as|Text Files (*.txt)|*.txt|All Files (*.*)|*.*");
        request.defaultSuffix = QStringLiteral("as");
        request.fileName = m_fileName;
        request.confirmOverwrite = true;
        const auto chosen = platform::dialogs().saveFile(request);
        if (!chosen.accepted())
            return false; // nothing saved: the document stays open with its changes
        m_fileName = chosen.file();
    }
    return Save();
}

void TASDocumentForm::closeWithoutQuery()
{
    // The flag makes closeEvent skip the question, so unsaved changes are dropped.
    m_closingWithoutQuery = true;
    close();
}

void TASDocumentForm::closeEvent(QCloseEvent* event)
{
    if (!m_closingWithoutQuery && !CloseQuery()) {
        event->ignore();
        return;
    }
    // Sent before the base class handles the event, while the window is still whole; the window
    // deletes itself once closed.
    emit closed();
    QMdiSubWindow::closeEvent(event);
}

void TASDocumentForm::showContextMenu(QsciScintilla* pane, const QPoint& globalPos)
{
    (void)pane;
    QMenu menu(this);
    // The undo history is that of the shared document, so the upper pane's answer holds for both
    // panes.
    m_undoAction->setEnabled(m_upper->isUndoAvailable());
    m_redoAction->setEnabled(m_upper->isRedoAvailable());
    menu.addAction(m_undoAction);
    menu.addAction(m_redoAction);
    menu.addSeparator();
    // A null entry in the list stands for a separator.
    for (QAction* action : m_contextActions) {
        if (action)
            menu.addAction(action);
        else
            menu.addSeparator();
    }
    menu.exec(globalPos);
}

void TASDocumentForm::clickedInUpperPane()
{
    if (m_upper->hasSelectedText())
        return;
    // A click past the end of a line can leave the caret in virtual space. Setting an empty
    // selection at the same position brings it back to the real end of the line.
    if (m_upper->SendScintilla(Sci::SCI_GETSELECTIONNCARETVIRTUALSPACE, 0UL) > 0) {
        const long pos = m_upper->SendScintilla(Sci::SCI_GETCURRENTPOS);
        m_upper->SendScintilla(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(pos));
    }
}

bool TASDocumentForm::caretLineTooLongForHints() const
{
    const long pos = m_upper->SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long line = m_upper->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
    // The length is in bytes and includes the line break, so a line of non-ASCII letters reaches
    // the limit with fewer characters.
    return m_upper->SendScintilla(Sci::SCI_LINELENGTH, static_cast<unsigned long>(line)) > HINT_LINE_LIMIT;
}

// Applies the options that change what a key does, before the editor handles it. Returns true when
// the key is used up and must not reach the pane.
bool TASDocumentForm::editorOptionKey(QsciScintilla* pane, const QKeyEvent& key)
{
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    // Without group undo every typed key is an undo step of its own.
    if (!m_options.GroupUndo && !key.text().isEmpty()) {
        // The pair holds no edit; it merely closes the current undo step, so the character about
        // to arrive is not joined to the previous ones.
        pane->SendScintilla(Sci::SCI_BEGINUNDOACTION);
        pane->SendScintilla(Sci::SCI_ENDUNDOACTION);
    }
    // The special keys below act on a plain caret. With a modifier held or text selected, Left and
    // Tab keep the editor's own behaviour.
    if (mods != Qt::NoModifier || pane->hasSelectedText())
        return false;
    const long pos = pane->SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long line = pane->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
    // Without the Notepad style Left stops at the start of a line.
    if (key.key() == Qt::Key_Left && !m_options.NotePadCursorStyle)
        return pos == pane->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    // Smart tabs: Tab goes to the start of the next word of the line above.
    if (key.key() == Qt::Key_Tab && m_options.SmartTabs && line > 0) {
        const long column = pane->SendScintilla(Sci::SCI_GETCOLUMN, static_cast<unsigned long>(pos));
        const QString above = pane->text(int(line - 1));
        long at = 0;
        for (qsizetype i = 0; i < above.size(); ++i, ++at) {
            const bool wordStart = !above[i].isSpace() && (i == 0 || above[i - 1].isSpace());
            if (above[i] == QLatin1Char('\r') || above[i] == QLatin1Char('\n'))
                break;
            // With "foo   bar" above and the caret at column 4, the starts are 0 and 6; 6 is the
            // first beyond 4, so two spaces are added. Without such a start the loop ends and the
            // editor handles Tab as usual.
            if (wordStart && at > column) {
                pane->SendScintilla(Sci::SCI_ADDTEXT, static_cast<unsigned long>(at - column),
                    QByteArray(qsizetype(at - column), ' ').constData());
                return true;
            }
        }
    }
    return false;
}

// Returning true swallows an event, while leaving the switch hands it on to the editor. Hint and
// quick key handling therefore sees a key press before the character is in the text.
bool TASDocumentForm::eventFilter(QObject* watched, QEvent* event)
{
    QsciScintilla* pane = nullptr;
    if (watched == m_upper || watched == m_upper->viewport())
        pane = m_upper;
    else if (watched == m_lower || watched == m_lower->viewport())
        pane = m_lower;
    if (!pane)
        return QMdiSubWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Alt with a character no menu took is a command key, never text.
        if ((key->modifiers() & Qt::AltModifier) && !(key->modifiers() & Qt::ControlModifier) && !key->text().isEmpty()
            && key->text().front().isPrint())
            return true;
        // Comes before the quick key tracking, so a key used up here is reported neither to it nor
        // to the hint engine.
        if (editorOptionKey(pane, *key))
            return true;
        m_quick.keyDown(key->key(), key->isAutoRepeat());
        if (caretLineTooLongForHints())
            m_codeHint->HideHints();
        else if (key->key() == Qt::Key_Escape)
            m_codeHint->KeyPress(QChar(27));
        else if (!key->text().isEmpty())
            m_codeHint->KeyPress(key->text().front());
        break;
    }
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!caretLineTooLongForHints())
            m_codeHint->KeyUp(key->key());
        // The release is reported even on an overlong line, since the tracker needs it to pair
        // with the press it was given. A completed quick key comes back as a non-empty string and
        // is then looked up in the source.
        const QString quick = m_quick.keyUp(key->key(), key->isAutoRepeat());
        if (!quick.isEmpty() && m_quickKeySource) {
            const QString name = m_quickKeySource->FindQuickKey(quick);
            if (!name.isEmpty())
                InsertMethod(name);
        }
        break;
    }
    case QEvent::ContextMenu: {
        const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        QPoint at;
        // A menu opened from the keyboard has no useful mouse position, so it is placed at the
        // caret.
        if (menuEvent->reason() == QContextMenuEvent::Keyboard) {
            const long pos = m_upper->SendScintilla(Sci::SCI_GETCURRENTPOS);
            const int x = int(m_upper->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, pos));
            const int y = int(m_upper->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, pos));
            at = m_upper->viewport()->mapToGlobal(QPoint(x, y));
        } else {
            at = menuEvent->globalPos();
        }
        showContextMenu(pane, at);
        return true;
    }
    case QEvent::MouseButtonRelease:
        // Queued to run after the editor has handled the release itself; at this point the caret
        // and selection are not final.
        if (pane == m_upper && watched == m_upper->viewport())
            QTimer::singleShot(0, this, &TASDocumentForm::clickedInUpperPane);
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Drags with file addresses are taken for the window, which reports the paths through
        // filesDropped. Other drags, such as selected text, go on to the editor.
        if (drag->mimeData()->hasUrls()) {
            drag->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->mimeData()->hasUrls()) {
            const QStringList paths = platform::pathsOfFileUrls(drop->mimeData()->urls());
            drop->acceptProposedAction();
            emit filesDropped(paths);
            return true;
        }
        break;
    }
    case QEvent::FocusIn: UpdateCaretStatus(); break;
    case QEvent::FocusOut:
        // The completion list takes the focus for a moment; the prototype
        // windows stay while it is open.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            m_codeHint->HideHints();
        break;
    default: break;
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

} // namespace kelvo
