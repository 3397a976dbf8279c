/*
 * Builds the start-up window in its constructor: a picture filling the whole form, a build label
 * above it, then placement on the screen and an immediate paint.
 */
#include "Src/Mantaro/App/Splash.h"
#include "Src/Mantaro/Dialogs/About.h"
#include "Src/Mantaro/Model/Text.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include "Engine/Constants.h"

namespace mantaro {

TSplashForm* SplashForm = nullptr;

namespace {

// The picture covers every pixel, so the window never erases its background
// first (no flicker while the other forms are made).
class SplashPicture : public QWidget {
public:
    explicit SplashPicture(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        PaintProductPicture(painter, rect());
    }
};

} // namespace

TSplashForm::TSplashForm() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TSplashForm"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(451, 287);

    // Created before the label, because later siblings are stacked on top and the picture would
    // otherwise hide the text.
    m_splashImage = new SplashPicture(this);
    m_splashImage->setObjectName(QStringLiteral("SplashImage"));
    m_splashImage->setGeometry(rect());

    m_buildLabel = new QLabel(QStringLiteral("Build ") + fromView(swf::PRODUCT_VERSION), this);
    m_buildLabel->setObjectName(QStringLiteral("BuildLabel"));
    m_buildLabel->setAttribute(Qt::WA_TranslucentBackground);
    QPalette text = m_buildLabel->palette();
    text.setColor(QPalette::WindowText, Qt::white);
    m_buildLabel->setPalette(text);
    // The label must have its final size before the move, which places it 12 pixels from the right
    // edge and 10 from the bottom.
    m_buildLabel->adjustSize();
    m_buildLabel->move(width() - m_buildLabel->width() - 12, height() - m_buildLabel->height() - 10);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    // repaint() draws at once, whereas update() would wait for an event loop that is not yet
    // running.
    repaint();
}

} // namespace mantaro
