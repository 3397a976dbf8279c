#pragma once
// The CD presentation dialog: a folder that a CD burnt from it starts by itself.
// Created once at start-up and kept until the program ends; its controls
// and behaviour are filled in with the window's own work.
#include <QDialog>

class TCDPresentForm : public QDialog {
    Q_OBJECT
public:
    explicit TCDPresentForm(QWidget* parent = nullptr);
};
