/*
 * Runs the options dialog, of which the user sees the Internet page. The constructor builds the
 * controls with default values, FormActivate lays the stored values over them whenever the dialog
 * is shown, and OKButtonClick writes them back. Controls that are hidden take part in both steps.
 * FormActivate also leaves m_newsAddressKnown and m_newsStored for OKButtonClick, which needs them
 * to choose the news flag it writes. The full-screen colour is not held here but reached through
 * the read and write functions of m_fullScreenBackground, either of which may be unset.
 */
#include "Src/Mantaro/Dialogs/Options.h"
#include "Src/Mantaro/Model/Text.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "Engine/Constants.h"
#include "Platform/DialogService.h"
#include "Src/Mantaro/Model/StoredColour.h"
#include "Platform/SettingsStore.h"
#include "Src/Mantaro/Model/SettingsKeys.h"
#include "Src/Mantaro/Dialogs/NewsGetter.h"

namespace mantaro {

namespace {

QCheckBox* check(const char* name, const char* caption, bool on, QWidget* parent)
{
    auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(on);
    return box;
}

QLabel* label(const char* name, const char* caption, QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf8(caption), parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

void TOptionsForm::fitHeight()
{
    // The box keeps its width; a note (the news address one names a path)
    // takes what lines it needs, so the box grows to show it whole.
    const int width = 313;
    // The fixed size from the last call is lifted first, so that it does not bind the layout while
    // the new height is worked out.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    layout()->activate();
    // The wrapped note makes the height depend on the width, so it is asked for at 313 pixels. A
    // wanted height of 300 gives a box of 313 by 300, while 200 gives 313 by 232, the least
    // height.
    const int wanted = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    setFixedSize(width, std::max(232, wanted));
}

TOptionsForm::TOptionsForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TOptionsForm"));
    setWindowTitle(QStringLiteral("Options"));
    setFixedSize(313, 232);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));

    auto* appearence = new QWidget(m_pages);
    appearence->setObjectName(QStringLiteral("Appearence"));
    auto* appearenceLayout = new QVBoxLayout(appearence);
    m_gridCheck = check("GridCheck", "Display grid", true, appearence);
    m_rowCheck = check("RowCheck", "Select entire row", true, appearence);
    appearenceLayout->addWidget(m_gridCheck);
    appearenceLayout->addWidget(m_rowCheck);
    appearenceLayout->addStretch(1);

    auto* fullscreenPage = new QWidget(m_pages);
    fullscreenPage->setObjectName(QStringLiteral("Fullscreen"));
    auto* fullscreenLayout = new QGridLayout(fullscreenPage);
    m_label3 = label("Label3", "Background color", fullscreenPage);
    m_image = new QLabel(fullscreenPage);
    m_image->setObjectName(QStringLiteral("Image"));
    m_image->setFixedSize(25, 25);
    m_image->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_sliderCheck = check("SliderCheck", "Show slider", true, fullscreenPage);
    fullscreenLayout->addWidget(m_label3, 0, 0);
    fullscreenLayout->addWidget(m_image, 0, 1);
    fullscreenLayout->addWidget(m_sliderCheck, 1, 0, 1, 2);
    fullscreenLayout->setRowStretch(2, 1);

    auto* internet = new QWidget(m_pages);
    internet->setObjectName(QStringLiteral("Internet"));
    auto* internetLayout = new QVBoxLayout(internet);
    m_newsCheck = check("NewsCheck", "Enable news ", true, internet);
    internetLayout->addWidget(m_newsCheck);
    // The sentence and its number do not fit one line of the fixed-size
    // dialog in every font: the number and its unit go below.
    m_label1 = label("Label1", "Check for updated news every", internet);
    internetLayout->addWidget(m_label1);
    auto* intervalRow = new QHBoxLayout;
    m_newsEdit = new QSpinBox(internet);
    m_newsEdit->setObjectName(QStringLiteral("NewsEdit"));
    m_newsEdit->setRange(options::NEWS_INTERVAL_MIN, options::NEWS_INTERVAL_MAX);
    m_newsEdit->setValue(options::NEWS_INTERVAL_DEFAULT);
    m_label2 = label("Label2", "minutes", internet);
    intervalRow->addWidget(m_newsEdit);
    intervalRow->addWidget(m_label2);
    intervalRow->addStretch(1);
    internetLayout->addLayout(intervalRow);
    m_label4 = label("Label4", "When fresh news arrive:", internet);
    m_animateIconCheck = check("AnimateIconCheck", "Animate trayicon", false, internet);
    m_playSoundCheck = check("PlaySoundCheck", "Play sound", false, internet);
    m_versionCheck = check("VersionCheck", "Check for new versions at startup", true, internet);
    // Hidden, but still loaded and saved with the rest, so pressing OK carries the stored choice
    // over.
    m_versionCheck->hide();
    internetLayout->addWidget(m_label4);
    internetLayout->addWidget(m_animateIconCheck);
    internetLayout->addWidget(m_playSoundCheck);
    internetLayout->addWidget(m_versionCheck);
    m_newsOffLabel = new QLabel(internet);
    m_newsOffLabel->setObjectName(QStringLiteral("NewsOffLabel"));
    m_newsOffLabel->setWordWrap(true);
    m_newsOffLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_newsOffLabel->hide();
    internetLayout->addWidget(m_newsOffLabel);
    internetLayout->addStretch(1);

    m_pages->addTab(appearence, QStringLiteral("Appearence"));
    m_pages->addTab(fullscreenPage, QStringLiteral("Fullscreen"));
    const int internetIndex = m_pages->addTab(internet, QStringLiteral("Internet"));
    // Tabs 0 and 1 are the Appearence and Fullscreen pages, by the order of the addTab calls
    // above. Hiding them leaves their controls alive, and FormActivate and OKButtonClick go on
    // using them.
    m_pages->setTabVisible(0, false);
    m_pages->setTabVisible(1, false);
    m_pages->setCurrentIndex(internetIndex);

    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("OKButton"));
    m_okButton->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("CancelButton"));
    // Without this, Cancel would become the default button while it has the focus, and Enter would
    // press it instead of OK.
    m_cancelButton->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);

    connect(m_newsCheck, &QCheckBox::toggled, this, &TOptionsForm::NewsCheckClick);
    connect(m_okButton, &QPushButton::clicked, this, &TOptionsForm::OKButtonClick);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The spin box and the line edit inside it are both watched, so a key is filtered whichever of
    // the two receives it.
    m_newsEdit->installEventFilter(this);
    if (QLineEdit* edit = m_newsEdit->findChild<QLineEdit*>())
        edit->installEventFilter(this);
    // toggled is emitted only on a change, and the box was ticked before the connection was made,
    // so the dependent controls are set once by hand.
    NewsCheckClick();
}

void TOptionsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Puts the dialog's middle on the middle of the parent's window. With that at (500, 400) and a
    // size of 313 by 232, whose own centre is (156, 115), the corner goes to (344, 285).
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    m_pages->setCurrentWidget(m_pages->findChild<QWidget*>(QStringLiteral("Internet")));
    // Loading at every showing, not once in the constructor, replaces edits left over from a
    // cancelled visit with the stored values.
    FormActivate();
}

void TOptionsForm::FormActivate()
{
    {
        const platform::SettingsStore store(registryKey());
        if (!store.isOpen())
            return;
        // A value that cannot be read leaves its box as it stands.
        const auto flag = [&store](const platform::FlagSetting& key, QCheckBox* box) {
            if (const auto value = store.read(key))
                box->setChecked(*value);
        };
        flag(settings::Grid, m_gridCheck);
        flag(settings::RowSelect, m_rowCheck);
        flag(settings::Slider, m_sliderCheck);
        flag(settings::CheckNewVersion, m_versionCheck);
        flag(settings::EnableNews, m_newsCheck);
        // The stored colour is passed on to its owner at once, before OK is pressed. paintSwatch
        // below then reads it back from there.
        if (const auto colour = store.read(settings::FullScreenBkg); colour && m_fullScreenBackground.write)
            m_fullScreenBackground.write(*colour);
        // Whole minutes only: 900000 ms shows as 15, and so does 930000, which OK then stores as
        // 900000.
        if (const auto interval = store.read(settings::NewsReadInterval))
            m_newsEdit->setValue(*interval / settings::kMsPerMinute); // below the least interval: the least
        if (const auto action = store.read(settings::NewsAction)) {
            // The action packs two choices into one number: 2 for the animated icon and 1 for the
            // sound. So 3 ticks both boxes, 1 only the sound and 0 neither. OKButtonClick builds
            // the number the same way.
            m_animateIconCheck->setChecked(*action / 2 != 0);
            m_playSoundCheck->setChecked(*action % 2 != 0);
        }
    }
    // Without a news address no news can come, whatever the stored choice:
    // the box shows that, and OK leaves the stored choice as it is.
    m_newsAddressKnown = !ConfiguredNewsUrl(registryKey()).isEmpty();
    m_newsOffLabel->setText(m_newsAddressKnown ? QString() : NewsOffNotice(registryKey()));
    m_newsOffLabel->setVisible(!m_newsAddressKnown);
    // Measured after the note's text and visibility are set, since both change the height needed.
    fitHeight();
    // This must come before the box is unticked below. Taken afterwards, it would be false
    // whenever the address is missing, and OK would overwrite the user's stored choice with it.
    m_newsStored = m_newsCheck->isChecked();
    if (!m_newsAddressKnown)
        m_newsCheck->setChecked(false);
    m_newsCheck->setEnabled(m_newsAddressKnown);
    // Called directly because setChecked() emits nothing when the box already had that state.
    NewsCheckClick();
    paintSwatch();
}

void TOptionsForm::paintSwatch()
{
    QPixmap swatch(m_image->size());
    // Without a read function the swatch shows clBackground.
    swatch.fill(
        fullscreen::colourOf(m_fullScreenBackground.read ? m_fullScreenBackground.read() : fullscreen::clBackground));
    m_image->setPixmap(swatch);
}

void TOptionsForm::NewsCheckClick()
{
    const bool on = m_newsCheck->isChecked();
    for (QWidget* w :
        std::initializer_list<QWidget*>{m_newsEdit, m_animateIconCheck, m_playSoundCheck, m_label1, m_label2, m_label4})
        w->setEnabled(on);
}

void TOptionsForm::OKButtonClick()
{
    platform::SettingsStore store(registryKey());
    if (store.isOpen()) {
        store.write(settings::Grid, m_gridCheck->isChecked());
        store.write(settings::RowSelect, m_rowCheck->isChecked());
        store.write(settings::Slider, m_sliderCheck->isChecked());
        store.write(settings::CheckNewVersion, m_versionCheck->isChecked());
        store.write(settings::EnableNews, m_newsAddressKnown ? m_newsCheck->isChecked() : m_newsStored);
        // Without a read function there is no colour to save, and the stored one is left
        // untouched.
        if (m_fullScreenBackground.read)
            store.write(settings::FullScreenBkg, m_fullScreenBackground.read());
        store.write(settings::NewsReadInterval, m_newsEdit->value() * settings::kMsPerMinute);
        store.write(
            settings::NewsAction, (m_animateIconCheck->isChecked() ? 2 : 0) + (m_playSoundCheck->isChecked() ? 1 : 0));
        // The flush comes before accept(), which ends the dialog and lets its caller go on.
        store.flush();
    }
    accept();
}

bool TOptionsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched != m_okButton) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Only printable characters are judged. Arrow keys have no text and Backspace gives a
        // control character, so both pass, while "-" or "a" is dropped with a beep.
        const bool character = !text.isEmpty() && text.at(0).isPrint();
        // Digits and Backspace only; Enter still reaches the OK button.
        if (character && !text.at(0).isDigit()) {
            platform::dialogs().beep();
            // Answering true ends the event here, so the character never reaches the number box.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace mantaro
