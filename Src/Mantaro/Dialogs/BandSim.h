#pragma once
// The bandwidth simulator: plays the selected movie as if downloaded at a chosen speed.
// Created once at start-up and kept until the program ends; its controls
// and behaviour are filled in with the window's own work.
#include <QWidget>

class TBandSimForm : public QWidget {
    Q_OBJECT
public:
    explicit TBandSimForm(QWidget* parent = nullptr);
};
