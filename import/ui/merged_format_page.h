// The merged file format page: a table of many arrays laid out by clicking its first value cell and by
// naming its key fields.
#pragma once

#include <vector>

#include "dialogs/dialog_setting.h"
#include "import/ui/conditional_showing.h"
#include "import/wizards/column_proposal.h"
#include "import/wizards/merged_layout.h"

class QCheckBox;
class QLabel;
class QSpinBox;
class QTableWidget;

class ImportNewFormat2Merg : public CondiontalShowing, public DialogSetting {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 878,
        kArrayRowsId = 1007,
        kGeneColumnsId = 1008,
        kGeneTitlesId = 1074,
        kArrayTitlesId = 1022,
        kPerArrayId = 1061,
        kArrayKeyId = 1065,
        kGeneKeyId = 1066,
        kLayerFieldId = 1067,
        kGridId = 1034,
        kTableOnlyId = 1075,
        kTableNoteId = 1101
    };
    ImportNewFormat2Merg(import::Format& format, QWidget* parent = nullptr);
    std::string SettingName() const override { return "ImportMergedFormat"; }
    bool IsApplicable() override;

    const import::MergedLayout& Layout() const { return layout_; }
    QTableWidget* Grid() const { return grid_; }
    // The lines the grid shows, as the import reads them: 1-based numbers in the file.
    const std::vector<int>& GridLines() const { return gridLines_; }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void ReadControls();
    void ShowLayout();
    void Redraw();
    // The grid from the preview: the table only when the format skips what is not part of it.
    void FillGrid();

    import::Format& format_;
    import::MergedLayout layout_;
    bool filled_ = false;
    QSpinBox* arrayRows_;
    QSpinBox* geneColumns_;
    QCheckBox* geneTitles_;
    QCheckBox* arrayTitles_;
    QSpinBox* perArray_;
    QSpinBox* arrayKey_;
    QSpinBox* geneKey_;
    QSpinBox* layerField_;
    QCheckBox* tableOnly_;
    QLabel* tableNote_;
    QTableWidget* grid_;
    import::TextPreview preview_;
    import::TableRows rows_;
    std::vector<int> gridLines_;
};
