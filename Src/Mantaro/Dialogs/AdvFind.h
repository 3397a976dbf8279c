#pragma once
// The advanced find window: searches folders for movies by their facts, beside the main window.
// Created once at start-up and kept until the program ends; its controls
// and behaviour are filled in with the window's own work.
#include <QWidget>

class TfrmAdvFind : public QWidget {
    Q_OBJECT
public:
    explicit TfrmAdvFind(QWidget* parent = nullptr);
};
