// "Matrix-based Cluster Analysis": layer, subset, direction, linkage and similarity coefficient of a
// hierarchical clustering, with the custom similarity function and the question before a large matrix.
#pragma once

#include <array>
#include <string>

#include "analysis/clustering/dendrogram/dendro_program_maker.h"
#include "analysis/clustering/ui/layer_subset_dlg.h"

class QPushButton;
class QRadioButton;

// The choices live in the maker, which the main frame's analysis road turns into the CalculateDendro or
// CalculateColDendro call. The dialog only reads the stored dendrogram: its codes preset the buttons,
// and the call, once run, stores the codes it was made with.
class DendroCalcDlg : public DataAnaDlg {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 398,
        kFirstLinkageId = 101,  // 101..107: linkage codes 0..6
        kFirstCoefficientId = 201, // 201..208: coefficient codes 0..7
        kEditCustomId = 1006,
        kLinkageGroupId = 1074,
        kCoefficientGroupId = 1075,
    };

    // "Accessing undefined reference!" when the preset subset or layer names no variable with a value.
    DendroCalcDlg(session::Session& session, const std::string& subsetName, const std::string& layerName,
                  QWidget* parent, bool rows);

    DendroProgramMaker& Maker() override { return maker_; }
    // The first checked button of each group, as its code (-1 for none).
    int CheckedLinkage() const;
    int CheckedCoefficient() const;
    QRadioButton* LinkageButton(int code) const { return linkage_[static_cast<std::size_t>(code)]; }
    QRadioButton* CoefficientButton(int code) const { return coefficient_[static_cast<std::size_t>(code)]; }

    // Enables the coefficients the checked linkage allows; a coefficient it does not allow gives way to
    // "Pearson correlation".
    void ApplyAvailability();

protected:
    void accept() override;

private:
    void OnCustom();
    // The number of entries the clustering compares: the chosen subset's rows or columns.
    std::int64_t EntryCount() const;

    DendroProgramMaker maker_;
    std::array<QRadioButton*, 7> linkage_{};
    std::array<QRadioButton*, 8> coefficient_{};
    QPushButton* editCustom_ = nullptr;
};
