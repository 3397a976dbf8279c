#pragma once
// The annotation properties dialog: the description of one annotation in a
// single-line edit. OK writes the edited text back; Cancel, Esc and the
// window's close button leave the annotation as it was.

#include "Src/Drovane/FlashAnnotation.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Vorlane::Mantaro::Drovane {

class TFlashAnnotationInfoForm : public QDialog {
    Q_OBJECT
public:
    // The annotation must be valid (on a frame); it is not owned and must
    // outlive the form.
    explicit TFlashAnnotationInfoForm(TFlashAnnotation& FlashAnnotation, QWidget* parent = nullptr);

    // Writes the edit's text into the annotation's description. A text the
    // user left as shown keeps the description's bytes, whatever their
    // encoding.
    void ApplyDescription();

    TFlashAnnotation& FlashAnnotation() const { return m_annotation; }
    QLabel* DescriptionLabel() const { return m_label; }
    QLineEdit* DescriptionEdit() const { return m_edit; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    TFlashAnnotation& m_annotation;
    QString m_shown;
    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// The Information command: shows the dialog modally over `parent` for
// `annotation`. True when it was closed with OK; the description then holds
// the edited text (it may be the same as before; the caller compares).
bool ShowFlashAnnotationInfo(QWidget* parent, TFlashAnnotation& annotation);

} // namespace Vorlane::Mantaro::Drovane
