#pragma once
#include <QMainWindow>

// The main program's explorer-like window.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
};
