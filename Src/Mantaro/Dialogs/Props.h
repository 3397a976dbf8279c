#pragma once
// The properties dialog: a movie's header facts and its stage-size rewrite.
// Created once at start-up and kept until the program ends; its controls
// and behaviour are filled in with the window's own work.
#include <QDialog>

class TPropertiesForm : public QDialog {
    Q_OBJECT
public:
    explicit TPropertiesForm(QWidget* parent = nullptr);
};
