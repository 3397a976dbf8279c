#pragma once
// The mail settings dialog: the outgoing server and its login.
// Created once at start-up and kept until the program ends; its controls
// and behaviour are filled in with the window's own work.
#include <QDialog>

class TMailConfForm : public QDialog {
    Q_OBJECT
public:
    explicit TMailConfForm(QWidget* parent = nullptr);
};
