#pragma once
// The About box: a picture with the version over its lower left part; Esc
// or a click on the picture closes it.

#include <QDialog>

class QLabel;

namespace kelvo {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    QLabel* VersionLabel() const { return m_version; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_version = nullptr;
};

} // namespace kelvo
