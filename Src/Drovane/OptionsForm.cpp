/*
 * Builds a fixed-size dialog whose buttons end it through QDialog's accept and reject, and runs it
 * as a local object, so it is gone once the result is returned.
 */
#include "Src/Drovane/OptionsForm.h"

#include "Platform/DialogService.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace Vorlane::Mantaro::Drovane {

TOptionsForm::TOptionsForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TOptionsForm"));
    setWindowTitle(QStringLiteral("Options"));
    setFixedSize(276, 263);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("OkButton"));
    m_ok->setGeometry(112, 230, 75, 25);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    m_cancel->setGeometry(193, 230, 75, 25);
    // With autoDefault off, Enter still presses OK while Cancel has the focus.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The fixed size must be set by now: half of 276 by 263, (137, 131), is taken from the
    // screen's centre. Without a screen the position is left alone.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

int ShowOptions(QWidget* parent)
{
    TOptionsForm form(parent);
    return platform::dialogs().runModal(form);
}

} // namespace Vorlane::Mantaro::Drovane
