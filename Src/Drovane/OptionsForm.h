#pragma once
// The Options dialog. The annotator has no options yet: the dialog offers
// only OK and Cancel, and neither changes anything.

#include <QDialog>

class QPushButton;

namespace Vorlane::Mantaro::Drovane {

class TOptionsForm : public QDialog {
    Q_OBJECT
public:
    explicit TOptionsForm(QWidget* parent = nullptr);

    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// The Tools menu's Options command: shows the dialog modally and answers
// its result (QDialog::Accepted for OK).
int ShowOptions(QWidget* parent);

} // namespace Vorlane::Mantaro::Drovane
