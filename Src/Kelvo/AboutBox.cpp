/*
 * Paints a frameless dialog of fixed size by hand, with a child label for the version on top; as
 * there is no title bar, its own mouse and key handlers close it.
 */
#include "Src/Kelvo/AboutBox.h"

#include "Src/Kelvo/Constants.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

namespace kelvo {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setFixedSize(296, 204);
    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("VersionLabel"));
    m_version->setAttribute(Qt::WA_TranslucentBackground);
    m_version->setText(QStringLiteral("Kelvo script editor, build ")
                       + QString::fromLatin1(VERSION_TEXT.data(), qsizetype(VERSION_TEXT.size())));
    QPalette palette = m_version->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_version->setPalette(palette);
    m_version->move(33, 187);
    // Sized once the text is in, since the label sits in no layout that would fit it.
    m_version->adjustSize();
}

void TAboutBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(0x1B, 0x3A, 0x6B));
    sky.setColorAt(1, QColor(0x4F, 0x8E, 0xC9));
    p.fillRect(rect(), sky);
    QFont title = font();
    title.setPixelSize(44);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 40, width(), 60), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Kelvo"));
    QFont sub = font();
    sub.setPixelSize(14);
    p.setFont(sub);
    p.drawText(QRect(0, 100, width(), 24), Qt::AlignHCenter, QStringLiteral("ActionScript editor"));
    p.setPen(QColor(255, 255, 255, 90));
    // QPainter draws an outline one pixel beyond a rectangle's width and height; shrinking by one
    // keeps the right and bottom edges in view.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TAboutBox::mouseReleaseEvent(QMouseEvent*)
{
    accept();
}

void TAboutBox::keyPressEvent(QKeyEvent* event)
{
    // Handled before the base class, which would reject the dialog on Esc; this way key and click
    // give the same result.
    if (event->key() == Qt::Key_Escape)
        accept();
    else
        QDialog::keyPressEvent(event);
}

} // namespace kelvo
