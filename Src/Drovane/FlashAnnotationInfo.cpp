/*
 * Lets the user edit the description of one annotation in a small modal form. The constructor
 * decodes the stored bytes into m_shown and the edit; ShowFlashAnnotationInfo runs the form and
 * calls ApplyDescription only after OK, so leaving it in another way changes nothing.
 * ApplyDescription compares the edit with m_shown and encodes the text just when the two differ.
 */
#include "Src/Drovane/FlashAnnotationInfo.h"

#include "Platform/Core/Assert.h"
#include "Platform/DialogService.h"
#include "Vcl/GraphicManager/Canvas.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <limits>

namespace Vorlane::Mantaro::Drovane {

TFlashAnnotationInfoForm::TFlashAnnotationInfoForm(TFlashAnnotation& FlashAnnotation, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_annotation(FlashAnnotation)
{
    MZR_ASSERT(m_annotation.IsValid());
    setObjectName(QStringLiteral("TFlashAnnotationInfoForm"));
    setWindowTitle(QStringLiteral("Flash Annotation Properties"));
    setFixedSize(232, 111);

    m_label = new QLabel(QStringLiteral("&Description"), this);
    m_label->setObjectName(QStringLiteral("DescriptionLabel"));
    m_label->setGeometry(8, 10, 216, 16);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("DescriptionEdit"));
    // A stored description may be longer than an edit takes by default.
    m_edit->setMaxLength(std::numeric_limits<int>::max());
    m_edit->setGeometry(8, 28, 216, 22);
    // The buddy makes the label's mnemonic, Alt+D, move the focus to the edit.
    m_label->setBuddy(m_edit);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("OkButton"));
    m_ok->setGeometry(68, 76, 75, 25);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    m_cancel->setGeometry(149, 76, 75, 25);
    // Without auto-default, Cancel does not become the default button when it gets the focus; OK
    // keeps that role.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_shown = vcl::TextFrom8Bit(m_annotation.Description);
    m_edit->setText(m_shown);
    // With all of the text selected and the focus in the edit, typing at once replaces the old
    // description.
    m_edit->selectAll();
    m_edit->setFocus();
}

void TFlashAnnotationInfoForm::ApplyDescription()
{
    MZR_ASSERT(m_annotation.IsValid());
    const QString text = m_edit->text();
    // The text shown was decoded from the stored bytes; writing it back
    // unchanged must not re-encode them.
    if (text != m_shown)
        m_annotation.Description = vcl::TextTo8Bit(text);
}

bool ShowFlashAnnotationInfo(QWidget* parent, TFlashAnnotation& annotation)
{
    TFlashAnnotationInfoForm form(annotation, parent);
    if (platform::dialogs().runModal(form) != QDialog::Accepted)
        return false;
    form.ApplyDescription();
    return true;
}

} // namespace Vorlane::Mantaro::Drovane
