#pragma once
// The About box: the program's picture with its build number, without a
// frame. Esc or a click on the picture closes it. Made for one showing.
#include <QDialog>

class QLabel;
class QPainter;
class QRect;

namespace mantaro {

// The program's picture (About box and splash), filling `area`.
void PaintProductPicture(QPainter& painter, const QRect& area);

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    QWidget* Image() const { return m_image; }
    QLabel* VersionLabel() const { return m_versionLabel; }

    void ImageClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_image = nullptr;
    QLabel* m_versionLabel = nullptr;
};

} // namespace mantaro
