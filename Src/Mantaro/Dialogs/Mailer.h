#pragma once
// The send-mail dialog: mails the selected movie as an attachment.
// Created once at start-up and kept until the program ends; its controls
// and behaviour are filled in with the window's own work.
#include <QDialog>

class TSendMailForm : public QDialog {
    Q_OBJECT
public:
    explicit TSendMailForm(QWidget* parent = nullptr);
};
