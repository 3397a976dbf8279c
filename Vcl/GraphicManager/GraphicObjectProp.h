#pragma once
// The object properties dialog: fill, line and font of the selected graphic
// objects. It shows only what the given property set names (a page without
// any of its properties is hidden, a control without its property is
// disabled), and on OK writes back only the values the user changed.

#include "Vcl/GraphicManager/Properties.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace vcl {

// The colour lists' table: [0] none, [1..18] the standard colours, [19] black.
TColor PropFormColor(int index);
inline constexpr int PropFormColorCount = 20;

class TGraphicObjectPropForm : public QDialog {
    Q_OBJECT

public:
    // Fills the dialog from `Prop`, which must be valid; nothing runs yet.
    TGraphicObjectPropForm(QWidget* parent, const std::string& Caption, TProperties& Prop);
    ~TGraphicObjectPropForm() override;

    // Accepted only when confirmed with at least one value changed; then
    // the changes are in the caller's set.
    bool ModalResultOk() const { return m_confirmed; }
    const TProperties& GetChangeProp() const { return ChangeProp; }

    // OK runs the closing checks; a refused width keeps the dialog open.
    void done(int r) override;

    // Controls, by their names in the window.
    QTabWidget* PageControl = nullptr;
    QWidget* FillSheet = nullptr;
    QWidget* LineSheet = nullptr;
    QWidget* FontSheet = nullptr;
    QComboBox* FillColorComboBox = nullptr;
    QComboBox* FillStyleComboBox = nullptr;
    QComboBox* LineColorComboBox = nullptr;
    QLineEdit* LineWidthEdit = nullptr;
    QSpinBox* LineWidthUpDown = nullptr;
    QComboBox* LineStyleComboBox = nullptr;
    QComboBox* ArrowStyleComboBox = nullptr;
    QComboBox* FontNameComboBox = nullptr;
    QComboBox* FontStyleComboBox = nullptr;
    QComboBox* FontSizeComboBox = nullptr;
    QCheckBox* FontStrikeoutCheckBox = nullptr;
    QCheckBox* FontUnderlineCheckBox = nullptr;
    QComboBox* FontColorComboBox = nullptr;
    QComboBox* FontScriptComboBox = nullptr;
    QLabel* FontPreviewLabel = nullptr;
    QWidget* FontPreviewPanel = nullptr;
    QLabel* FontInfoLabel = nullptr;

    // What the user's picks do (also called by tests in place of clicks).
    void FillColorComboBoxClick();
    void LineColorComboBoxClick();
    void LineStyleComboBoxClick();
    void LineWidthEditChange();
    void FontNameComboBoxClick(bool byUser);
    void FontColorComboBoxClick();
    void FontChanged();

    bool IsTabVisible(QWidget* sheet) const;

private:
    void BuildFillPage();
    void BuildLinePage();
    void BuildFontPage();
    void InitFillPage();
    void InitLinePage();
    void InitFontPage();
    void UpdateFontPreview();
    void UpdateFillChangeProp();
    bool UpdateLineChangeProp();
    void UpdateFontChangeProp();
    void RefreshColorIcons();
    TFont FontFromControls() const;
    void SetWidthText(int width);

    TProperties& InOutProp;
    TProperties ChangeProp;
    bool InitializingFontPage = false;
    int FillColorComboBoxPrevSelItemIndex = -1;
    int LineColorComboBoxPrevSelItemIndex = -1;
    bool m_syncingWidth = false;
    bool m_confirmed = false;
};

// Runs the dialog modally (through the dialog service) on `Prop`; true when
// the user confirmed a change, which is then in `Prop`.
bool ExecuteGraphicObjectPropForm(QWidget* parent, const std::string& Caption, TProperties& Prop);

} // namespace vcl
