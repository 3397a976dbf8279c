#pragma once
// The About box: the program's picture without a frame, with the build over
// it. Esc or a click on the picture closes it.

#include <QDialog>

class QLabel;

namespace Vorlane::Mantaro::Drovane {

// "Mantaro Edition Build 2.0.1"
QString AboutVersionText();

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    QWidget* AboutImage() const { return m_image; }
    QLabel* VersionInfoLabel() const { return m_version; }

    void AboutImageClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_image = nullptr;
    QLabel* m_version = nullptr;
};

// The Help menu's About command: shows the box modally.
void ShowAbout(QWidget* parent);

} // namespace Vorlane::Mantaro::Drovane
