#include "Vcl/VorlFontDialog.h"

#include "Platform/DialogService.h"

#include <QDialogButtonBox>
#include <algorithm>
#include <QFontDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace vcl {

namespace {

// Enter or Esc that a field of the chooser leaves unhandled ends the dialog
// around it (the chooser has no buttons of its own to take them).
class ChooserKeys : public QObject {
public:
    explicit ChooserKeys(QDialog* dialog) : QObject(dialog), m_dialog(dialog) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_dialog->accept();
            return true;
        }
        if (key == Qt::Key_Escape) {
            m_dialog->reject();
            return true;
        }
        return false;
    }

private:
    QDialog* m_dialog;
};

} // namespace

TVorlFontDialog::TVorlFontDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FontDialog"));
    setWindowTitle(QStringLiteral("Font"));
    auto* layout = new QVBoxLayout(this);
    m_chooser = new QFontDialog(this);
    m_chooser->setWindowFlags(Qt::Widget);
    m_chooser->setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::NoButtons);
    layout->addWidget(m_chooser);
    // The chooser is a dialog of its own: Esc or Enter in its lists and
    // fields ends it, which would hide it inside this one for good. Its end
    // is this dialog's end, and it stays shown for the next run.
    m_chooser->installEventFilter(new ChooserKeys(this));
    connect(m_chooser, &QDialog::finished, this, [this](int result) {
        m_chooser->setVisible(true);
        if (result == QDialog::Accepted)
            accept();
        else
            reject();
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

TVorlFontDialog::~TVorlFontDialog() = default;

void TVorlFontDialog::SetFontColor(const QColor& c)
{
    m_fontColor = c;
}

void TVorlFontDialog::fill(QFrame* swatch, const QColor& c)
{
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window, c);
    swatch->setPalette(palette);
    swatch->setProperty("colour", c);
    swatch->update();
}

QColor TVorlFontDialog::swatchColor(const QFrame* swatch)
{
    return swatch->property("colour").value<QColor>();
}

bool TVorlFontDialog::Execute()
{
    m_chooser->setCurrentFont(m_font);
    // Every run starts where the first did, on the first field (the list
    // of fonts), not on the button that ended the last run.
    if (QWidget* last = focusWidget())
        last->clearFocus();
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
    // The colour group takes the place of the effects group.
    for (QGroupBox* box : m_chooser->findChildren<QGroupBox*>()) {
        const QString title = box->title().remove(QLatin1Char('&'));
        if (title == QLatin1String("Effects"))
            box->hide();
        else if (title == QLatin1String("Sample"))
            box->setMinimumHeight(80); // it shared its row with the effects
    }
    m_group = new QGroupBox(QStringLiteral("  Color options  "), this);
    int buttonWidth = 100;
    auto makeRow = [this, &buttonWidth](QFrame*& swatch, QPushButton*& button, const QString& caption, int top) {
        swatch = new QFrame(m_group);
        swatch->setFrameStyle(QFrame::Box | QFrame::Plain);
        swatch->setAutoFillBackground(true);
        swatch->setGeometry(10, top, 25, 25);
        button = new QPushButton(caption, m_group);
        // At least as wide as the caption needs in the desktop's font.
        buttonWidth = std::max(buttonWidth, button->sizeHint().width());
        connect(button, &QPushButton::clicked, this, [this, button] { OnColorButtonClickEvent(button); });
    };
    QFrame* fontSwatch = nullptr;
    QPushButton* fontButton = nullptr;
    QFrame* backgroundSwatch = nullptr;
    QPushButton* backgroundButton = nullptr;
    makeRow(fontSwatch, fontButton, QStringLiteral("&Font color..."), 30);
    makeRow(backgroundSwatch, backgroundButton, QStringLiteral("&Background color..."), 70);
    fontButton->setGeometry(10 + 25 + 5, 30, buttonWidth, 25);
    backgroundButton->setGeometry(10 + 25 + 5, 70, buttonWidth, 25);
    m_group->setFixedSize(10 + 25 + 5 + buttonWidth + 10, 120);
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
    for (QGroupBox* box : m_chooser->findChildren<QGroupBox*>()) {
        box->setMinimumHeight(0);
        box->show();
    }
}

} // namespace vcl
