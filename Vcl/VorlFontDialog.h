#pragma once
// A font dialog that can also offer a font colour and a background colour:
// with ColorOptions on it shows the group "  Color options  " with a swatch
// and a button for each colour; each button opens the colour dialog preset
// with its swatch. The colours are taken back when the dialog closes,
// confirmed or not, so callers look at Execute()'s answer first.

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>

class QFontDialog;

namespace vcl {

class TVorlFontDialog : public QDialog {
    Q_OBJECT
public:
    explicit TVorlFontDialog(QWidget* parent = nullptr);
    ~TVorlFontDialog() override;

    bool ColorOptions() const { return m_colorOptions; }
    void SetColorOptions(bool on) { m_colorOptions = on; }
    QColor FontColor() const { return m_fontColor; }
    void SetFontColor(const QColor& c);
    QColor BackgroundColor() const { return m_backgroundColor; }
    void SetBackgroundColor(const QColor& c) { m_backgroundColor = c; }
    QFont Font() const { return m_font; }
    void SetFont(const QFont& f) { m_font = f; }

    // Runs the dialog modally through the dialogs service; true when confirmed.
    bool Execute();

    // While the dialog runs (for the code that fills it in tests).
    QFontDialog* fontChooser() const { return m_chooser; }
    QGroupBox* colorGroup() const { return m_group; }
    QFrame* fontColorSwatch() const { return m_fontSwatch; }
    QFrame* backgroundSwatch() const { return m_backgroundSwatch; }
    QPushButton* fontColorButton() const { return m_fontButton; }
    QPushButton* backgroundColorButton() const { return m_backgroundButton; }

protected:
    void DoShow();
    void DoClose();

private:
    void OnColorButtonClickEvent(QPushButton* sender);
    static void fill(QFrame* swatch, const QColor& c);
    static QColor swatchColor(const QFrame* swatch);

    bool m_colorOptions = false;
    QColor m_fontColor = Qt::black;
    QColor m_backgroundColor = Qt::white;
    QFont m_font;

    QFontDialog* m_chooser = nullptr;
    QPointer<QGroupBox> m_group;
    QPointer<QFrame> m_fontSwatch;
    QPointer<QPushButton> m_fontButton;
    QPointer<QFrame> m_backgroundSwatch;
    QPointer<QPushButton> m_backgroundButton;
};

} // namespace vcl
