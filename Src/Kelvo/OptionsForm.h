#pragma once
// The Options dialog: edits the editor options; Apply and OK put them into
// every open document, Default fills in the defaults without applying them.

#include "Src/Kelvo/EditorOptions.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QSpinBox;
class QPushButton;

namespace kelvo {

class TOptionsForm : public QDialog {
    Q_OBJECT
public:
    // `options` is the program's one record; `applyToDocuments` puts it into every document.
    TOptionsForm(TEditorOptions& options, std::function<void()> applyToDocuments, QWidget* parent = nullptr);

    void OptionsToControls();
    void ControlsToOptions();
    void SetDefaults();
    void ApplyButtonClick();
    void OKButtonClick();

    QCheckBox* checkBox(const char* name) const;
    QSpinBox* SpacesInTabEdit() const { return m_spacesInTab; }
    QSpinBox* MarginPosEdit() const { return m_marginPos; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void updateEnabling();

    TEditorOptions& m_options;
    std::function<void()> m_apply;
    QSpinBox* m_spacesInTab = nullptr;
    QSpinBox* m_marginPos = nullptr;
    QLabel* m_hint = nullptr;
};

} // namespace kelvo
