/*
 * Builds and shows the borderless About box. The constructor stacks a painted picture and, above
 * it, a label with the version text, then centres the dialog on the primary screen. Mouse releases
 * on the picture pass through eventFilter to AboutImageClick, and Escape is caught in
 * keyPressEvent; both paths end in reject(). ShowAbout creates the form and hands it to the dialog
 * service.
 */
#include "Src/Drovane/AboutForm.h"

#include "Platform/DialogService.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace Vorlane::Mantaro::Drovane {

namespace {

constexpr int PICTURE_WIDTH = 360;
constexpr int PICTURE_HEIGHT = 216;

// The picture: a film strip with a pen stroke over one of its frames.
class AboutPicture : public QWidget {
public:
    // WA_OpaquePaintEvent tells Qt not to erase the widget first, so paintEvent has to cover its
    // whole rectangle; the gradient fill does that.
    explicit AboutPicture(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, height());
        sky.setColorAt(0, QColor(0x2A, 0x1E, 0x4F));
        sky.setColorAt(1, QColor(0x6C, 0x4F, 0xA8));
        p.fillRect(rect(), sky);

        const QRect strip(24, 96, width() - 48, 64);
        p.fillRect(strip, QColor(0x18, 0x18, 0x18));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xEE, 0xEE, 0xEE));
        // With a strip from x 24 to 335, holes start at 30 and the last one at 318, since 334 + 8
        // would pass the edge.
        for (int x = strip.left() + 6; x + 8 < strip.right(); x += 16) {
            p.drawRect(x, strip.top() + 4, 8, 6);
            p.drawRect(x, strip.bottom() - 9, 8, 6);
        }
        p.setBrush(QColor(0xF4, 0xF1, 0xE6));
        for (int i = 0; i < 4; ++i)
            p.drawRect(strip.left() + 10 + i * 78, strip.top() + 15, 66, 34);
        QPen stroke(QColor(0xE5, 0x3B, 0x2F), 3);
        p.setPen(stroke);
        p.setBrush(Qt::NoBrush);
        // Circles the second frame, which spans x 112 to 178, with an ellipse from 110 to 186.
        p.drawEllipse(QRect(strip.left() + 86, strip.top() + 10, 76, 44));

        QFont title = font();
        title.setPixelSize(40);
        title.setBold(true);
        p.setFont(title);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 22, width(), 56), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Drovane"));
        p.setPen(QColor(255, 255, 255, 90));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

} // namespace

QString AboutVersionText()
{
    return QStringLiteral("Mantaro") + QLatin1Char(' ') + QStringLiteral("Edition Build") + QLatin1Char(' ')
           + QStringLiteral("2.0.1");
}

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TAboutForm"));
    setWindowTitle(QStringLiteral("About Drovane"));
    setFixedSize(PICTURE_WIDTH, PICTURE_HEIGHT);

    m_image = new AboutPicture(this);
    m_image->setObjectName(QStringLiteral("AboutImage"));
    m_image->setGeometry(0, 0, PICTURE_WIDTH, PICTURE_HEIGHT);
    m_image->installEventFilter(this);

    m_version = new QLabel(QStringLiteral("Version Info"), this);
    m_version->setObjectName(QStringLiteral("VersionInfoLabel"));
    m_version->setAttribute(Qt::WA_TranslucentBackground);
    // Clicks on the text fall through to the picture below, so they close the box too.
    m_version->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette text = m_version->palette();
    text.setColor(QPalette::WindowText, Qt::white);
    m_version->setPalette(text);
    m_version->move(33, 187);
    m_version->setText(AboutVersionText());
    // Sized after the real text is set, which is longer than the placeholder.
    m_version->adjustSize();

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TAboutForm::AboutImageClick()
{
    reject();
}

void TAboutForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        reject();
        return;
    }
    // Other keys skip QDialog's handler, so Enter triggers no default button.
    event->ignore();
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event)
{
    // The event type is tested before the cast, which is valid for mouse events alone.
    if (watched == m_image && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        AboutImageClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ShowAbout(QWidget* parent)
{
    TAboutForm form(parent);
    platform::dialogs().runModal(form);
}

} // namespace Vorlane::Mantaro::Drovane
