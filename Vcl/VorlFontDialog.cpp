#include "VorlFontDialog.h"

#include "Platform/DialogService.h"

#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vcl {

TVorlFontDialog::TVorlFontDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FontDialog"));
    setWindowTitle(QStringLiteral("Font"));
    auto* layout = new QVBoxLayout(this);
    m_chooser = new QFontDialog(this);
    m_chooser->setWindowFlags(Qt::Widget);
    m_chooser->setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::NoButtons);
    layout->addWidget(m_chooser);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

TVorlFontDialog::~TVorlFontDialog() = default;

void TVorlFontDialog::SetFontColor(const QColor& c) { m_fontColor = c; }

void TVorlFontDialog::fill(QFrame* swatch, const QColor& c)
{
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window, c);
    swatch->setPalette(palette);
    swatch->setProperty("colour", c);
    swatch->update();
}

QColor TVorlFontDialog::swatchColor(const QFrame* swatch) { return swatch->property("colour").value<QColor>(); }

bool TVorlFontDialog::Execute()
{
    m_chooser->setCurrentFont(m_font);
    DoShow();
    const int result = platform::dialogs().runModal(*this);
    if (result == QDialog::Accepted)
        m_font = m_chooser->currentFont();
    DoClose();
    return result == QDialog::Accepted;
}

void TVorlFontDialog::DoShow()
{
    if (!m_colorOptions)
        return;
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    m_group = new QGroupBox(QStringLiteral("  Color options  "), this);
    m_group->setFixedSize(150, 120);
    auto makeRow = [this](QFrame*& swatch, QPushButton*& button, const QString& caption, int top) {
        swatch = new QFrame(m_group);
        swatch->setFrameStyle(QFrame::Box | QFrame::Plain);
        swatch->setAutoFillBackground(true);
        swatch->setGeometry(10, top, 25, 25);
        button = new QPushButton(caption, m_group);
        button->setGeometry(10 + 25 + 5, top, 100, 25);
        connect(button, &QPushButton::clicked, this, [this, button] { OnColorButtonClickEvent(button); });
    };
    QFrame* fontSwatch = nullptr;
    QPushButton* fontButton = nullptr;
    QFrame* backgroundSwatch = nullptr;
    QPushButton* backgroundButton = nullptr;
    makeRow(fontSwatch, fontButton, QStringLiteral("&Font color..."), 30);
    makeRow(backgroundSwatch, backgroundButton, QStringLiteral("&Background color..."), 70);
    m_fontSwatch = fontSwatch;
    m_fontButton = fontButton;
    m_backgroundSwatch = backgroundSwatch;
    m_backgroundButton = backgroundButton;
    fill(m_fontSwatch, m_fontColor);
    fill(m_backgroundSwatch, m_backgroundColor);
    layout->insertWidget(1, m_group);
    m_group->update();
}

void TVorlFontDialog::OnColorButtonClickEvent(QPushButton* sender)
{
    QFrame* swatch = sender == m_fontButton ? m_fontSwatch.data() : m_backgroundSwatch.data();
    if (!swatch)
        return;
    const auto chosen = platform::dialogs().chooseColour(this, swatchColor(swatch));
    if (!chosen)
        return;
    fill(swatch, *chosen);
}

void TVorlFontDialog::DoClose()
{
    if (!m_colorOptions || !m_group)
        return;
    m_fontColor = swatchColor(m_fontSwatch);
    m_backgroundColor = swatchColor(m_backgroundSwatch);
    delete m_group; // with its swatches and buttons
}

} // namespace vcl
