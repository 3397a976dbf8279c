#pragma once
// The text-field editor: lists a movie's editable text fields (their text,
// variable and font), edits the text of the chosen one and writes the movie
// again with only the changed fields rewritten. Created once at start-up;
// the main window's text-field command shows it through Execute.
#include <QDialog>
#include <QString>

#include <memory>

class CInputScript;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace mantaro {

class TTextEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TTextEditForm(QWidget* parent = nullptr);
    ~TTextEditForm() override;

    // Shows the fields of `movieFile` (a plain movie) modally; OK writes the
    // result to `target`, compressed again when `compressResult` is set.
    // `source` is the movie the user chose (never written over). Answers the
    // file written, or an empty text when nothing was written.
    QString Execute(const QString& movieFile, const QString& target, bool compressResult, const QString& source);

    // Loads the movie and fills the list (the activation's work); false when
    // the movie does not load.
    bool Load(const QString& movieFile);

    QTreeWidget* ListView() const { return m_list; }
    QPlainTextEdit* Memo() const { return m_memo; }
    // Shown above the memo when the text is too long to edit there.
    QLabel* Notice() const { return m_notice; }
    // The longest text the memo holds for editing; a longer one is shown cut
    // short, read-only, and written back as it was.
    static constexpr qsizetype MEMO_LIMIT = 65536;
    QPushButton* OKButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QString WrittenFile() const { return m_written; }

private:
    void FillList();
    void ListViewChange(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void storeMemo(QTreeWidgetItem* row);
    void showInMemo(const QTreeWidgetItem* row);
    void OKButtonClick();
    bool WriteEditedMovie();

    std::unique_ptr<CInputScript> m_script;
    QTreeWidget* m_list = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QLabel* m_notice = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QTreeWidgetItem* m_current = nullptr;
    QString m_movieFile;
    QString m_target;
    QString m_source;
    QString m_written;
    bool m_compress = false;
    bool m_filling = false;
};

} // namespace mantaro
