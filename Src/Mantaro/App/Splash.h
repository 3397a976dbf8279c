#pragma once
// The start-up picture, shown from the program's entry until the main
// window's first activation has opened the start folder.
#include <QWidget>

class QLabel;

namespace mantaro {

class TSplashForm : public QWidget {
    Q_OBJECT
public:
    // Shows and paints itself at once, so that it is visible while the other
    // forms are being created.
    TSplashForm();

    QWidget* SplashImage() const { return m_splashImage; }
    QLabel* BuildLabel() const { return m_buildLabel; }

private:
    QWidget* m_splashImage;
    QLabel* m_buildLabel;
};

// The splash while it is shown; the main window frees it and sets it to null.
extern TSplashForm* SplashForm;

} // namespace mantaro
