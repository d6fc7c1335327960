// The cluster analysis dialog.
#include "analysis/clustering/ui/dendro_calc_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "analysis/clustering/dendrogram/clustering_codes.h"
#include "analysis/clustering/dendrogram/dendrogram.h"
#include "analysis/clustering/ui/custom_simil_dlg.h"
#include "dialogs/layer/layer_calc_dlg.h"
#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "script/core/error.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"

using platform::qt::SetControlId;
using session::KLayerAccess;
using session::KSubsetAccess;

namespace {

// The texts of the buttons, in code order.
constexpr const char* kLinkageTexts[7] = {"UPGMA",           "Ward",           "Single linkage",
                                          "Complete linkage", "Neighbor joining", "UPGMA (large N)",
                                          "UPGMA (large N/p)"};
constexpr const char* kCoefficientTexts[8] = {"Pearson correlation", "Cosine correlation", "Euclidian distance",
                                              "Squared pearson",     "Jaccard",            "Dice",
                                              "Simple matching",     "Custom Function"};

// Checks the record, its type and its value in that order, because the cast from the untyped value
// holds only when the types match. A null record ends in the same undefined-reference error as a
// wrong type, so callers may pass a failed lookup straight in.
template <class T> const T& ValueOf(const script::VariableRecord* variable) {
    if (!variable || !variable->Type() || !variable->Type()->IsSameType(script::GetType<T>()) ||
        !variable->Value())
        script::ThrowUndefinedReference();
    return *static_cast<const T*>(variable->Value());
}

// The dendrogram of the chosen subset and layer in a direction; null when the session did not pair them.
Dendrogram* DendrogramOf(const script::VariableRecord* subset, const script::VariableRecord* layer, bool rows) {
    const KSubsetAccess& s = ValueOf<KSubsetAccess>(subset);
    const KLayerAccess& l = ValueOf<KLayerAccess>(layer);
    // Emptiness is checked on both accesses before the lookup, so GetDendrogram gets two filled
    // ones, and its null can be told apart from a missing value, which throws.
    if (s.IsEmpty() || l.IsEmpty()) script::ThrowUndefinedReference();
    return GetDendrogram(s, l, rows);
}

// An empty name is not looked up. It gives null, which ValueOf later turns into the
// undefined-reference error.
script::VariableRecord* Named(session::Session& session, const std::string& name) {
    return name.empty() ? nullptr : session.FindVariable(name);
}

} // namespace

// The direction goes both to the base, which presets the radio buttons, and to the maker. The
// controls come first, then the texts, then the codes of the stored dendrogram. That lookup throws
// for a subset or layer without value, so constructing the dialog can throw.
DendroCalcDlg::DendroCalcDlg(session::Session& session, const std::string& subsetName,
                             const std::string& layerName, QWidget* parent, bool rows)
    : DataAnaDlg(kTemplateId, session, subsetName, layerName, rows, parent), maker_(rows) {
    setWindowTitle(tr("Matrix-based Cluster Analysis"));
    auto* linkageGroup = new QGroupBox(tr("Clustering"), this);
    SetControlId(linkageGroup, kLinkageGroupId);
    auto* linkageLayout = new QVBoxLayout(linkageGroup);
    // The loop index is the linkage code, the text index and the id offset at once: code 5 is
    // "UPGMA (large N)" with id 106. Reordering the texts alone would mislabel the codes.
    for (int code = 0; code < 7; ++code) {
        auto* b = new QRadioButton(kLinkageTexts[code], linkageGroup);
        SetControlId(b, kFirstLinkageId + code);
        linkageLayout->addWidget(b);
        linkage_[static_cast<std::size_t>(code)] = b;
        // Only a click on a linkage runs the rule; a coefficient click does not.
        connect(b, &QRadioButton::clicked, this, &DendroCalcDlg::ApplyAvailability);
    }
    linkageLayout->addStretch(1);
    auto* coefficientGroup = new QGroupBox(tr("Similarity coefficient"), this);
    SetControlId(coefficientGroup, kCoefficientGroupId);
    auto* coefficientLayout = new QVBoxLayout(coefficientGroup);
    for (int code = 0; code < 8; ++code) {
        auto* b = new QRadioButton(kCoefficientTexts[code], coefficientGroup);
        SetControlId(b, kFirstCoefficientId + code);
        coefficientLayout->addWidget(b);
        coefficient_[static_cast<std::size_t>(code)] = b;
    }
    // The clicked signal comes from the user and not from setChecked, so presetting the custom
    // coefficient or checking it in OnCustom does not open the function dialog again.
    connect(coefficient_[clustering::kCustom], &QRadioButton::clicked, this, &DendroCalcDlg::OnCustom);
    editCustom_ = new QPushButton(tr("Edit custom>>"), coefficientGroup);
    SetControlId(editCustom_, kEditCustomId);
    // Push buttons in a dialog are auto-default unless told otherwise; without this, Enter could
    // open the function dialog instead of confirming.
    editCustom_->setAutoDefault(false);
    connect(editCustom_, &QPushButton::clicked, this, &DendroCalcDlg::OnCustom);
    coefficientLayout->addWidget(editCustom_, 0, Qt::AlignRight);

    auto* grid = new QGridLayout(this);
    grid->addWidget(BasedOnGroup(), 0, 0);
    auto* choosers = new QVBoxLayout;
    choosers->addWidget(LayerGroup());
    choosers->addWidget(SubsetGroup());
    grid->addLayout(choosers, 0, 1);
    grid->addWidget(linkageGroup, 1, 0);
    grid->addWidget(coefficientGroup, 1, 1);
    grid->addWidget(layer_dlg::OkCancelButtons(this), 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    FinishTexts();

    // The buttons show the codes of the dendrogram the dialog is about.
    Dendrogram* tree = DendrogramOf(Named(session, subsetName), Named(session, layerName), rows);
    // A missing dendrogram or a code outside the known range falls back to 0 in both groups, which
    // is "UPGMA" with "Pearson correlation". The check also keeps the array index below in range.
    const int linkage = tree && clustering::IsLinkageCode(tree->Linkage()) ? tree->Linkage() : 0;
    const int coefficient =
        tree && clustering::IsCoefficientCode(tree->Coefficient()) ? tree->Coefficient() : 0;
    linkage_[static_cast<std::size_t>(linkage)]->setChecked(true);
    coefficient_[static_cast<std::size_t>(coefficient)]->setChecked(true);
    // setChecked sends no clicked signal, so the rule has to be run by hand for the preset
    // linkage.
    ApplyAvailability();
}

int DendroCalcDlg::CheckedLinkage() const {
    for (int code = 0; code < 7; ++code)
        if (linkage_[static_cast<std::size_t>(code)]->isChecked()) return code;
    return -1;
}

int DendroCalcDlg::CheckedCoefficient() const {
    for (int code = 0; code < 8; ++code)
        if (coefficient_[static_cast<std::size_t>(code)]->isChecked()) return code;
    return -1;
}

// The checked coefficient is looked up apart from its enabled state, since a disabled radio button
// stays checked and CheckedCoefficient would still report it. Without the switch to Pearson, OK
// could store a coefficient the linkage does not allow.
void DendroCalcDlg::ApplyAvailability() {
    const std::array<bool, 8> allowed = clustering::AllowedCoefficients(CheckedLinkage());
    const int chosen = CheckedCoefficient();
    for (int code = 0; code < 8; ++code)
        coefficient_[static_cast<std::size_t>(code)]->setEnabled(allowed[static_cast<std::size_t>(code)]);
    if (chosen >= 0 && !allowed[static_cast<std::size_t>(chosen)])
        coefficient_[clustering::kPearson]->setChecked(true);
}

// Serves both the custom radio button and the edit button. The name and arguments travel through
// the maker, so a second opening shows the last confirmed ones, and Cancel leaves them as they
// were.
void DendroCalcDlg::OnCustom() {
    CustomSimilDlg custom(GetSession(), this);
    custom.functionName = maker_.customFunction;
    custom.extraArguments = maker_.customArguments;
    if (custom.exec() == QDialog::Accepted) {
        maker_.customFunction = custom.functionName;
        maker_.customArguments = custom.extraArguments;
    }
    // The custom coefficient is chosen when the linkage allows it; the large-set linkages compute no
    // matrix a function could fill.
    QRadioButton* button = coefficient_[clustering::kCustom];
    // Reached after Cancel too, so the edit button selects the custom coefficient either way.
    if (button->isEnabled()) button->setChecked(true);
}

// Throws when no subset with a value is selected, so accept calls it inside its try block.
std::int64_t DendroCalcDlg::EntryCount() const {
    const KSubsetAccess& s = ValueOf<KSubsetAccess>(SelectedSubset());
    const session::Subset& subset = s.GetSubset();
    return static_cast<std::int64_t>(RowsChecked() ? subset.Rows().Size() : subset.Columns().Size());
}

// Every way out that does not confirm comes before the maker's codes are written. Without a layer
// or a subset, OK does nothing and the dialog stays open.
void DendroCalcDlg::accept() {
    if (!SelectedLayer() || !SelectedSubset()) return;
    try {
        Dendrogram* tree = DendrogramOf(SelectedSubset(), SelectedLayer(), RowsChecked());
        // The subset and layer have values but no dendrogram in this direction, so the dialog
        // closes as cancelled and its caller starts no calculation.
        if (!tree) {
            reject();
            return;
        }
        // No question means the size needs no consent. Any answer but Yes returns with the dialog
        // still open, so another linkage can be tried.
        if (const std::optional<std::string> question = clustering::LargeMatrixQuestion(EntryCount(), CheckedLinkage());
            question && platform::qt::ShowBox(this, *question, message_box::YesNo | message_box::IconInformation) !=
                            message_box::IdYes)
            return;
    } catch (const std::exception& e) {
        platform::qt::ShowBox(this, e.what(), message_box::Ok | message_box::IconWarning);
        return;
    }
    maker_.linkage = CheckedLinkage();
    maker_.coefficient = CheckedCoefficient();
    // The base closes the dialog and adds direction, layer and subset to the same maker.
    DataAnaDlg::accept();
}
