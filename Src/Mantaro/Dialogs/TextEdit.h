#pragma once
// The text-field editor: the initial texts of a movie's editable text fields.
// Created once at start-up and kept until the program ends; its controls
// and behaviour are filled in with the window's own work.
#include <QDialog>

class TTextEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TTextEditForm(QWidget* parent = nullptr);
};
