#pragma once
// The properties dialog: name, folder, type, size and icon of the selected
// item or items, and for one movie its stage size, frame rate and frame
// count. Changing the size or rate writes "<name>_resized.swf" beside the
// movie (compressed again when the movie was). Created once at start-up;
// the main window's properties commands show it through Execute.
#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace mantaro {

// What the main window knows of the selection.
struct TPropertiesInput {
    QStringList paths;    // the selected items
    QString typeText;     // the file list's type text of the one item
    qint64 totalSize = 0; // of the whole selection
};

class TPropertiesForm : public QDialog {
    Q_OBJECT
public:
    explicit TPropertiesForm(QWidget* parent = nullptr);

    // Fills the dialog and shows it modally; answers the dialog's result.
    int Execute(const TPropertiesInput& input);
    // The resized movie the last OK wrote; empty when none.
    QString WrittenFile() const { return m_written; }

    void FormActivate(const TPropertiesInput& input);
    void FormDeactivate();
    void OKButtonClick();

    QLabel* NameLabel() const { return m_name; }
    QLineEdit* LocationEdit() const { return m_location; }
    QLabel* TypeLabel() const { return m_type; }
    QLabel* SizeLabel() const { return m_size; }
    QLabel* Image() const { return m_image; }
    QSpinBox* WidthEdit() const { return m_width; }
    QSpinBox* HeightEdit() const { return m_height; }
    QSpinBox* FrameRateEdit() const { return m_frameRate; }
    QLineEdit* FramesEdit() const { return m_frames; }
    QPushButton* OKButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

    QString FilePath;
    int OldWidth = 0;
    int OldHeight = 0;
    int OldFrameRate = 0;
    bool IsPlainMovie = false;
    bool IsCompressedMovie = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMovieFields(bool on);

    QLabel* m_image = nullptr;
    QLabel* m_name = nullptr;
    QLineEdit* m_location = nullptr;
    QLabel* m_type = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_movieLabels[4] = {};
    QSpinBox* m_width = nullptr;
    QSpinBox* m_height = nullptr;
    QSpinBox* m_frameRate = nullptr;
    QLineEdit* m_frames = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QString m_written;
};

} // namespace mantaro
