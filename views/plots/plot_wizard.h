// The plot wizard: four pages that collect what a typical plot needs (direction and subset, entries or
// layers, the plot kind and colours). It builds nothing itself; the caller reads the pages after Finish.
// The pages remember the last choices under "PlotWizard".
#pragma once

#include <QWizard>
#include <QWizardPage>
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/dialog_setting.h"
#include "foundation/color_ref.h"
#include "script/core/program.h"

class QButtonGroup;
class QComboBox;
class QListWidget;

namespace script {
class VariableRecord;
}
namespace session {
class KSubsetAccess;
class Session;
} // namespace session

class IndexListCtrl;

namespace views {

namespace plot_wizard {

// "Indices": count then the indices, 32-bit little-endian, as base64 text.
std::string EncodeIndices(const std::vector<std::uint32_t>& indices);
// False (and nothing kept) for text that is not such a list.
bool DecodeIndices(const std::string& text, std::vector<std::uint32_t>& indices);
// "Layers": count, then each name's byte length and bytes.
std::string EncodeLayers(const std::vector<std::string>& names);
bool DecodeLayers(const std::string& text, std::vector<std::string>& names);

// Entry modes of page 2.
enum EntryMode : int { kSelection = 0, kGroupAverage = 1, kEntries = 2 };
// The mode a page starts in from the remembered one, the selected count and whether there are groups.
int SettleEntryMode(int mode, std::size_t selected, bool groups);

// Plot kinds of page 4 (the plot frame's 0-based script kinds) and colour modes.
enum Kind : int { kScatter = 0, kLine = 1, kBar = 2, k3D = 3, kTime = 4, kBox = 5, kHistogram = 6, kMa = 7 };
enum Colour : int { kCurveColour = 0, kGroupColour = 1, kEntryColour = 2 };
// The stored kind corrected for n profiles and the orientation; scatter of two switches to entry colour.
void CorrectKind(int& kind, int& colour, std::size_t profiles, bool rows);

} // namespace plot_wizard

class PlotWizardSheet;

class PlotWizType : public QWizardPage, public DialogSetting {
public:
    PlotWizType(session::Session& session, script::VariableRecord* currentSubset, QWidget* parent = nullptr);
    std::string SettingName() const override { return "PlotWizard"; }
    void initializePage() override;
    bool validatePage() override;

    bool Rows() const { return orientation == 0; }
    script::VariableRecord* subset = nullptr;
    int orientation = 0;
    int dataMode = 0;

private:
    void Rename();

    session::Session& session_;
    QButtonGroup* orientationGroup_;
    QButtonGroup* modeGroup_;
    std::string text1029_;
    std::string text1062_;
    bool filled_ = false;
};

class PlotWizEntries : public QWizardPage, public DialogSetting {
public:
    PlotWizEntries(session::Session& session, PlotWizType& type, QWidget* parent = nullptr);
    std::string SettingName() const override { return "PlotWizard"; }
    void initializePage() override;
    bool validatePage() override;

    std::vector<std::uint32_t> chosenEntries;
    int groupIndex = -1;
    int rowMode = -1;
    int colMode = -1;
    int modeUsed = -1;
    bool rememberedRows = false;
    std::vector<std::uint32_t> rememberedIndices;
    // Whether the plotted axis has groups: without any, no profile can take a group's colour.
    bool axisHasGroups = false;
    IndexListCtrl* List() const { return list_; }

private:
    int& Mode() { return type_.Rows() ? rowMode : colMode; }
    const session::KSubsetAccess& Subset() const;

    session::Session& session_;
    PlotWizType& type_;
    IndexListCtrl* list_;
    QButtonGroup* modeGroup_;
    QComboBox* groups_;
    std::string text1029_ = "Selection: %1 selected of %2";
    std::string text1032_ = "Group average of grouping %1";
    bool groupChosen_ = false;
};

class PlotWizLayer : public QWizardPage, public DialogSetting {
public:
    PlotWizLayer(session::Session& session, PlotWizType& type, script::VariableRecord* currentLayer,
                 QWidget* parent = nullptr);
    std::string SettingName() const override { return "PlotWizard"; }
    void initializePage() override;
    bool validatePage() override;

    std::vector<script::VariableRecord*> chosenLayers;
    // ">": the selected session layers join the layers to plot unless one there begins with their name.
    void Add();
    void AddAll();
    void Remove();
    void RemoveAll();

private:
    session::Session& session_;
    PlotWizType& type_;
    QComboBox* combo_;
    QListWidget* sessionLayers_;
    QListWidget* plotLayers_;
    std::vector<QWidget*> listControls_;
    bool filled_ = false;
};

class PlotWizAppearance : public QWizardPage, public DialogSetting {
public:
    PlotWizAppearance(PlotWizType& type, PlotWizEntries& entries, PlotWizLayer& layers,
                      QWidget* parent = nullptr);
    std::string SettingName() const override { return "PlotWizard"; }
    void initializePage() override;
    bool validatePage() override;
    void cleanupPage() override;

    int plotKind = -1;
    int colourMode = 0;
    std::size_t Profiles() const;

private:
    void Clicked(int kind);
    void ReadBack();

    PlotWizType& type_;
    PlotWizEntries& entries_;
    PlotWizLayer& layers_;
    QButtonGroup* kinds_;
    QButtonGroup* colours_;
};

// One plotted line of a finished wizard: its program, not yet run, and its colour.
struct WizardProfile {
    script::KProgram program;
    ColorRef colour;
};

class PlotFrame;

class PlotWizardSheet : public QWizard {
public:
    PlotWizardSheet(session::Session& session, script::VariableRecord* currentSubset,
                    script::VariableRecord* currentLayer, QWidget* parent = nullptr);

    // The lines the pages ask for: per chosen entry of the layer by its key, per group of the axis as the
    // average of the group's query, or per chosen layer (of the chosen group's query, or of the chosen
    // entries' keys averaged when there are several).
    std::vector<WizardProfile> Profiles() const;
    // Sets the plot's kind, adds the lines and picks the colour mode, as one undo step.
    void Apply(PlotFrame& frame) const;

    // Owned by the wizard; they keep their results after the run until the sheet goes.
    PlotWizType* type;
    PlotWizEntries* entries;
    PlotWizLayer* layer;
    PlotWizAppearance* appearance;

private:
    session::Session& session_;
};

} // namespace views
