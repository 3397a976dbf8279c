/*
 * Runs the text-field dialog from loading a movie to writing the changed copy. Execute loads the
 * movie into m_script, and FillList makes one row per text record, each holding the record's
 * index, its original text and its edited text. The memo is a view of the row in m_current:
 * ListViewChange stores it into the row being left before showing the next. OK stores the last
 * row, then WriteEditedMovie copies the row texts back into the records and writes the file. While
 * m_filling is set, selection signals are ignored, because rows are being deleted or created.
 */
#include "Platform/FileNames.h"
#include "Src/Mantaro/Dialogs/TextEdit.h"
#include "Src/Mantaro/Model/WrittenReport.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Engine/InputScript.h"
#include "Platform/DialogService.h"
#include "Src/Mantaro/Dialogs/MovieRewrite.h"

namespace mantaro {

namespace {

// Data roles, all kept on column 0. The visible caption is shortened and flattened by oneLine, so
// the real text must be read from these and not from the caption.
constexpr int RecordRole = Qt::UserRole;       // index into TextList()
constexpr int OriginalRole = Qt::UserRole + 1; // the text as the movie holds it
constexpr int TextRole = Qt::UserRole + 2;     // the text as edited

// The caption keeps to one line, and to what a row can show: laying out a
// huge text in a row would hold the window for a long time.
QString oneLine(QString text)
{
    // Cut before the replacements, so that they too run over at most 513 characters, the last
    // being the ellipsis.
    if (text.size() > 512)
        text = text.left(512) + QChar(0x2026);
    // The pair goes first; otherwise one CR LF would turn into two blanks.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

// Builds the widgets first and connects the signals last, so nothing done during set-up reaches a
// slot.
TTextEditForm::TTextEditForm(QWidget* parent) : QDialog(parent), m_script(std::make_unique<CInputScript>())
{
    setObjectName(QStringLiteral("TTextEditForm"));
    setWindowTitle(QStringLiteral("Text Fields Editor"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(493, 356);
    setMinimumSize(350, 250);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("ListView"));
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({QStringLiteral("Text"), QStringLiteral("Variable"), QStringLiteral("Font face")});
    m_list->setRootIsDecorated(false);
    // Lets the view take one row's height for all instead of measuring each; this holds because
    // captions are kept to one line.
    m_list->setUniformRowHeights(true);
    // Rows are not edited in place: the caption may be a shortened form of the text, so changes go
    // through the memo.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAlternatingRowColors(true);
    QPalette rows = m_list->palette();
    // Alternate rows take the tooltip background colour.
    rows.setColor(QPalette::AlternateBase, rows.color(QPalette::ToolTipBase));
    rows.setColor(QPalette::Inactive, QPalette::AlternateBase, rows.color(QPalette::ToolTipBase));
    m_list->setPalette(rows);
    m_list->header()->resizeSection(0, 320);
    m_list->header()->setStretchLastSection(true);

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo"));
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("LongTextNotice"));
    m_notice->setWordWrap(true);
    m_notice->hide();

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("OKButton"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    // Enter belongs to the memo's lines; Esc and Cancel close without writing.
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 3);
    layout->addWidget(m_notice);
    layout->addWidget(m_memo, 2);
    layout->addLayout(buttons);

    connect(m_list, &QTreeWidget::currentItemChanged, this, &TTextEditForm::ListViewChange);
    connect(m_ok, &QPushButton::clicked, this, &TTextEditForm::OKButtonClick);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because the header only forward-declares CInputScript, and deleting it through the
// unique_ptr needs the full type.
TTextEditForm::~TTextEditForm() = default;

// Clearing m_written first makes cancelling, or a failed write, answer with an empty text. The
// dialog is shown even when Load fails; the list then holds a single explanatory row and OK is
// disabled.
QString TTextEditForm::Execute(
    const QString& movieFile, const QString& target, bool compressResult, const QString& source)
{
    m_written.clear();
    m_target = target;
    m_compress = compressResult;
    m_source = source;
    Load(movieFile);
    platform::dialogs().runModal(*this);
    // The records stay until the next showing replaces them; the rows go.
    {
        // Clearing the list can change the current item, and the slot must not store the memo into
        // a row that is being deleted. m_current is reset because it would otherwise point at a
        // deleted row.
        const QScopedValueRollback filling(m_filling, true);
        m_list->clear();
        m_current = nullptr;
    }
    return m_written;
}

// Resets list, memo and notice before looking at the result, so nothing of an earlier movie
// remains on screen. A movie that loads but has no text fields still answers true, though OK is
// disabled for it.
bool TTextEditForm::Load(const QString& movieFile)
{
    m_movieFile = movieFile;
    const bool loaded =
        m_script->ParseFileKeep(std::filesystem::path(platform::encodeFileName(movieFile).toStdString()));
    m_filling = true;
    m_list->clear();
    m_current = nullptr;
    m_memo->clear();
    m_memo->setReadOnly(false);
    m_notice->hide();
    m_filling = false;
    if (!loaded || m_script->TextList().empty()) {
        if (!loaded)
            m_script->ClearLists();
        auto* row = new QTreeWidgetItem(m_list, {QStringLiteral("This SWF file has no editable text fields!")});
        // The index -1 marks a row without a record; storing, showing and writing all test for it
        // and pass the row over.
        row->setData(0, RecordRole, -1);
        m_ok->setEnabled(false);
        return loaded;
    }
    m_ok->setEnabled(true);
    FillList();
    return true;
}

// Needs at least one text record, since the first row is used without a check; Load makes sure of
// that.
void TTextEditForm::FillList()
{
    m_filling = true;
    m_list->clear();
    const int version = m_script->m_fileVersion;
    for (std::size_t i = 0; i < m_script->TextList().size(); ++i) {
        const TEXTINFO& field = m_script->TextList()[i];
        QString font;
        // The font id is looked up only when the flag says the field has one. The first font with
        // that id wins, and if none matches the column stays empty.
        if (field.m_Flags & ETF_HAS_FONT) {
            for (const FONTINFO& f : m_script->FontList()) {
                if (f.m_fontID == field.m_fontID) {
                    font = mantaro::rewrite::decodeMovieText(f.m_fontName, version);
                    break;
                }
            }
        }
        const QString text = mantaro::rewrite::decodeMovieText(field.m_initialText, version);
        auto* row = new QTreeWidgetItem(
            m_list, {oneLine(text), mantaro::rewrite::decodeMovieText(field.m_varName, version), font});
        row->setData(0, RecordRole, int(i));
        // Both roles start with the same decoded text. Only TextRole changes later, and comparing
        // the two tells WriteEditedMovie which fields were edited.
        row->setData(0, OriginalRole, text);
        row->setData(0, TextRole, text);
    }
    m_filling = false;
    QTreeWidgetItem* first = m_list->topLevelItem(0);
    // The guard is already down, so this may run ListViewChange as well. Setting m_current and
    // filling the memo directly below gives the same state whether or not the signal fires.
    m_list->setCurrentItem(first);
    first->setSelected(true);
    m_current = first;
    showInMemo(first);
}

// Sets text and read-only state together, because storeMemo relies on the read-only flag to know
// that the memo holds a shortened text. A text of exactly 65536 characters can still be edited;
// one of 65537 cannot.
void TTextEditForm::showInMemo(const QTreeWidgetItem* row)
{
    const QString text = row->data(0, TextRole).toString();
    const bool tooLong = text.size() > MEMO_LIMIT;
    m_notice->setVisible(tooLong);
    if (tooLong)
        m_notice->setText(QStringLiteral("This text holds %1 characters: the first %2 are shown, and it cannot be "
                                         "edited here. It is kept as it is.")
                              .arg(text.size())
                              .arg(MEMO_LIMIT));
    m_memo->setReadOnly(tooLong);
    m_memo->setPlainText(tooLong ? text.left(MEMO_LIMIT) : text);
}

// Has to run before the memo receives another row's text, or that text would land in this row.
// Rows that are null or carry no record are skipped.
void TTextEditForm::storeMemo(QTreeWidgetItem* row)
{
    // A read-only memo shows a text too long to edit: the row keeps it whole.
    if (!row || row->data(0, RecordRole).toInt() < 0 || m_memo->isReadOnly())
        return;
    const QString text = m_memo->toPlainText();
    if (text != row->data(0, TextRole).toString()) {
        row->setData(0, TextRole, text);
        row->setText(0, oneLine(text));
    }
}

// Leaving a row keeps what was typed for it.
void TTextEditForm::ListViewChange(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    if (m_filling)
        return;
    // The memo belongs to m_current, so its content is stored only if that is the row being left.
    if (previous && previous == m_current)
        storeMemo(previous);
    m_current = current;
    // No row may be current, and the explanatory row has no text to show.
    if (current && current->data(0, RecordRole).toInt() >= 0)
        showInMemo(current);
}

// The row being edited has not been left, so no selection change has stored it yet; that must
// happen before writing. The dialog closes whether or not the writing succeeds, and refusing to
// overwrite also ends it as rejected.
void TTextEditForm::OKButtonClick()
{
    storeMemo(m_current);
    done(WriteEditedMovie() ? QDialog::Accepted : QDialog::Rejected);
}

// Builds the new movie in memory before asking about overwriting, so a movie that cannot be
// rebuilt fails before the target is touched. Each early exit leaves m_written empty, which is how
// Execute reports that nothing was written.
bool TTextEditForm::WriteEditedMovie()
{
    if (m_script->TextList().empty() || m_target.isEmpty())
        return false;
    const int version = m_script->m_fileVersion;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_list->topLevelItem(i);
        const int record = row->data(0, RecordRole).toInt();
        if (record < 0 || std::size_t(record) >= m_script->TextList().size())
            continue;
        // Taken by reference: the edited text has to land in m_script itself, which
        // rewriteEditTexts reads afterwards.
        TEXTINFO& field = m_script->TextList()[std::size_t(record)];
        const QString text = row->data(0, TextRole).toString();
        // A field the user did not change keeps its bytes, whatever they decode to.
        field.m_editedText = text == row->data(0, OriginalRole).toString()
                                 ? field.m_initialText
                                 : mantaro::rewrite::encodeMovieText(text, version);
    }
    const std::optional<std::vector<std::uint8_t>> movie = mantaro::rewrite::rewriteEditTexts(*m_script);
    if (!movie) {
        platform::dialogs().message(QStringLiteral("Operation failed\n\nThe movie's text fields could not be written."),
            QStringLiteral("Error"), platform::MessageIcon::Error, platform::MessageButtons::OK,
            platform::MessageResult::None, this);
        return false;
    }
    // Any answer other than Yes, including closing the box, leaves the existing file alone.
    if (platform::pathExists(m_target)
        && platform::dialogs().message(QStringLiteral("File already exists. Overwrite?"),
               QFileInfo(m_target).fileName(), platform::MessageIcon::Question, platform::MessageButtons::YesNo,
               platform::MessageResult::None, this)
               != platform::MessageResult::Yes)
        return false;
    QString error;
    // Without a separate source the loaded movie itself is passed as the source file.
    if (!mantaro::rewrite::writeMovie(
            *movie, m_target, m_compress, m_source.isEmpty() ? m_movieFile : m_source, &error)) {
        platform::dialogs().message(QStringLiteral("Operation failed\n\n") + error, QStringLiteral("Error"),
            platform::MessageIcon::Error, platform::MessageButtons::OK, platform::MessageResult::None, this);
        return false;
    }
    // Set only after the write has succeeded.
    m_written = m_target;
    ReportWrittenFile(this, m_target);
    return true;
}

} // namespace mantaro
