#pragma once
// The options dialog: whether news are fetched, how often, and what fresh
// news do. Two more pages ("Appearence", "Fullscreen") and the version check
// box are hidden; their values are read and written all the same.
// Made once at start-up; every showing reloads the stored values, and OK
// writes them all back.
#include <QDialog>

#include "Src/Mantaro/Model/StoredColour.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace mantaro {

namespace options {
// The interval is stored in milliseconds as a 32-bit value: at most this
// many minutes fit.
inline constexpr int NEWS_INTERVAL_MIN = 5;
inline constexpr int NEWS_INTERVAL_MAX = 35791;
inline constexpr int NEWS_INTERVAL_DEFAULT = 60;
} // namespace options

class TOptionsForm : public QDialog {
    Q_OBJECT
public:
    explicit TOptionsForm(QWidget* parent = nullptr);

    // The full-screen player whose background colour the dialog shows and
    // stores, handed over by whoever made both; none leaves it out.
    void setFullScreenBackground(const fullscreen::ColourValueAccess& access) { m_fullScreenBackground = access; }

    void FormActivate();
    void OKButtonClick();
    void NewsCheckClick();

    QTabWidget* PageControl() const { return m_pages; }
    QCheckBox* GridCheck() const { return m_gridCheck; }
    QCheckBox* RowCheck() const { return m_rowCheck; }
    QCheckBox* SliderCheck() const { return m_sliderCheck; }
    QCheckBox* VersionCheck() const { return m_versionCheck; }
    QCheckBox* NewsCheck() const { return m_newsCheck; }
    QSpinBox* NewsEdit() const { return m_newsEdit; }
    QCheckBox* AnimateIconCheck() const { return m_animateIconCheck; }
    QCheckBox* PlaySoundCheck() const { return m_playSoundCheck; }
    QLabel* Label1() const { return m_label1; }
    QLabel* Label2() const { return m_label2; }
    QLabel* Label4() const { return m_label4; }
    QLabel* Image() const { return m_image; }
    QPushButton* OKButton() const { return m_okButton; }
    QPushButton* CancelButton() const { return m_cancelButton; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitHeight();
    void paintSwatch();

    fullscreen::ColourValueAccess m_fullScreenBackground;
    QTabWidget* m_pages = nullptr;
    QCheckBox* m_gridCheck = nullptr;
    QCheckBox* m_rowCheck = nullptr;
    QCheckBox* m_sliderCheck = nullptr;
    QCheckBox* m_versionCheck = nullptr;
    QCheckBox* m_newsCheck = nullptr;
    QSpinBox* m_newsEdit = nullptr;
    QCheckBox* m_animateIconCheck = nullptr;
    QCheckBox* m_playSoundCheck = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_label3 = nullptr;
    QLabel* m_label4 = nullptr;
    QLabel* m_newsOffLabel = nullptr; // why news are off, while there is no news address
    bool m_newsAddressKnown = true;
    bool m_newsStored = true; // the stored "EnableNews", kept while news are off
    QLabel* m_image = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace mantaro
