#pragma once
// The search, replace and go-to-line dialogs of the Edit menu.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QsciScintilla;

namespace kelvo {

struct SearchOptions {
    QString text;
    QString replacement;
    bool matchCase = false;
    bool wholeWord = false;
    bool backwards = false;
};

class TSearchDialog : public QDialog {
    Q_OBJECT
public:
    enum class Answer { Cancel = QDialog::Rejected, Find = QDialog::Accepted, ReplaceAll = 2 };
    TSearchDialog(bool replace, const SearchOptions& start, QWidget* parent = nullptr);
    SearchOptions options() const;
    QLineEdit* findEdit() const { return m_find; }
    QLineEdit* replaceEdit() const { return m_replace; }

private:
    QLineEdit* m_find = nullptr;
    QLineEdit* m_replace = nullptr;
    QCheckBox* m_case = nullptr;
    QCheckBox* m_word = nullptr;
    QCheckBox* m_back = nullptr;
};

class TGoToLineDialog : public QDialog {
    Q_OBJECT
public:
    TGoToLineDialog(int current, int lines, QWidget* parent = nullptr);
    int line() const; // 1-based
    QSpinBox* lineEdit() const { return m_line; }

private:
    QSpinBox* m_line = nullptr;
};

// Finds from the caret (the first search) or goes on with the last one.
// False when the text does not occur.
bool findText(QsciScintilla& pane, const SearchOptions& options, bool first);
// Replaces every occurrence; the number replaced.
int replaceAll(QsciScintilla& pane, const SearchOptions& options);

} // namespace kelvo
