/*
 * Shows a frameless box of fixed size: a picture that covers all of it, with the build number laid
 * over the top right corner. The painting is a free function, so the same picture can fill any
 * rectangle of any painter. The picture widget does not handle clicks; the form watches it through
 * an event filter, and both a click and Esc end in reject().
 */
#include "Src/Mantaro/Dialogs/About.h"
#include "Src/Mantaro/Model/Text.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "Engine/Constants.h"

namespace mantaro {

namespace {

// The picture of the box, the same artwork as the splash's.
class AboutPicture : public QWidget {
public:
    // The attribute promises Qt that every pixel gets painted, so the background is not erased
    // first. The gradient fills the whole rectangle and keeps that promise.
    explicit AboutPicture(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        PaintProductPicture(painter, rect());
    }
};

} // namespace

void PaintProductPicture(QPainter& painter, const QRect& area)
{
    // A plain picture until the program's artwork is made.
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, QColor(0x20, 0x3a, 0x5c));
    gradient.setColorAt(1, QColor(0x0b, 0x16, 0x26));
    painter.fillRect(area, gradient);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSize(28);
    font.setBold(true);
    painter.setFont(font);
    // Taking 40 pixels off the bottom puts the centred title 20 pixels above the middle.
    painter.drawText(area.adjusted(0, 0, 0, -40), Qt::AlignCenter, fromView(swf::PRODUCT_TITLE));
}

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TAboutForm"));
    setWindowTitle(QStringLiteral("About Mantaro"));
    QPalette shadow = palette();
    shadow.setColor(QPalette::Window, shadow.color(QPalette::Shadow));
    setPalette(shadow);
    setAutoFillBackground(true);
    setFixedSize(450, 287);

    m_image = new AboutPicture(this);
    m_image->setObjectName(QStringLiteral("Image"));
    m_image->setGeometry(0, 0, 450, 287);
    m_image->installEventFilter(this);

    const std::string_view version = swf::PRODUCT_VERSION;
    m_versionLabel =
        new QLabel(QStringLiteral("Build ") + QString::fromUtf8(version.data(), qsizetype(version.size())), this);
    m_versionLabel->setObjectName(QStringLiteral("VersionLabel"));
    m_versionLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    QPalette text = m_versionLabel->palette();
    text.setColor(QPalette::WindowText, Qt::white);
    m_versionLabel->setPalette(text);
    // The left edge is 450 - 12 - 200 = 238, so the right-aligned text ends at 438, 12 pixels from
    // the border. Created after the picture, the label lies above it.
    m_versionLabel->setGeometry(450 - 12 - 200, 10, 200, m_versionLabel->sizeHint().height());

    // Without a screen the box stays where the window system puts it. The centring needs the fixed
    // size set above.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TAboutForm::ImageClick()
{
    reject();
}

void TAboutForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event)
{
    // Only the release of the left button counts; other events go on to QDialog.
    if (watched == m_image && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ImageClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace mantaro
