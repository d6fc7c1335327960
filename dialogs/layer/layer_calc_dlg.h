// The base of the Layer menu's dialogs: each turns the person's choices into one script command that writes
// a layer, either back into the layer it reads ("Current") or into a new layer it declares on OK.
#pragma once

#include <string>
#include <vector>

#include <QDialog>

#include "script/core/program.h"

class QBoxLayout;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QRadioButton;
namespace session {
class Session;
class KSubsetAccess;
} // namespace session
namespace script {
class ProgramBuilder;
class VariableRecord;
} // namespace script

namespace layer_dlg {

// Control ids the statistics-style templates share.
enum CommonId : int {
    kIdOk = 1,
    kIdCancel = 2,
    kIdName = 1007,
    kIdNewLayer = 1056,
    kIdCurrent = 1058,
    kIdSubsetList = 1071,
    kIdSourceList = 1145,
};

// Shows a refused entry in a warning box (exclamation icon); the dialog stays open.
void Warn(QWidget* parent, const std::string& text);
// The number typed into an edit; "Please enter a number." and false when it is none.
bool ReadFloat(QWidget* dialog, int editId, float& value);
bool ReadInt(QWidget* dialog, int editId, int& value);
// OK (1) and Cancel (2) wired to the dialog's accept and reject.
QDialogButtonBox* OkCancelButtons(QDialog* dialog);
// "_GENE_" and its siblings replaced by the person's words in every text of the window.
void ApplyRowColTerms(QWidget& window);
// A call of the function's form that gives an integer (the command forms), else of its first form.
void PushIntFunction(script::ProgramBuilder& builder, const char* name);
// A float as the edits show it: the shortest text that reads back as the same float.
QString FloatText(float value);

} // namespace layer_dlg

class KLayerCalcDlg : public QDialog {
    Q_OBJECT
public:
    KLayerCalcDlg(session::Session& session, int templateId, QWidget* parent = nullptr);

    // What the opener reads after OK.
    script::KProgram program;
    // 1: the result goes into the source layer; 0: into a new layer named targetName.
    int useCurrent = 0;
    std::string targetName;
    script::VariableRecord* targetLayer = nullptr;
    script::VariableRecord* sourceLayer = nullptr;
    // Names whose programs are locked when the result goes into an existing layer (none of these dialogs).
    bool lockFlag = false;
    std::vector<std::string> lockList;

    // Declares the new layer when asked, writes the command and checks it. On any failure the reason is
    // shown, a layer declared by this attempt is removed again (so that a retry is not refused with
    // "exists") and false is the answer.
    bool Commit();
    virtual void WriteProgram(script::KProgram& target) = 0;
    // The comment of a new layer.
    virtual std::string Description() const = 0;

    session::Session& GetSession() const { return session_; }
    int TemplateId() const { return templateId_; }
    const std::string& SourceName() const;

protected:
    session::Session& session_;

private:
    int templateId_;
};

// The statistics-style dialogs: the source list, "New layer"/"Current" with the new name, and (in most
// templates) the "Statistics based on:" subset list. Derived dialogs add their controls to Body().
class StatLayerDlg : public KLayerCalcDlg {
    Q_OBJECT
public:
    StatLayerDlg(session::Session& session, int templateId, bool hasSubsetList, QWidget* parent = nullptr);

    // The subset the statistics are computed over; the session's current one at construction.
    script::VariableRecord* statisticsSubset = nullptr;
    const std::string& SubsetName() const;

    // Runs once, before the dialog is first shown (or by a caller that drives it without showing it).
    void InitDialog();
    // The shared OK: the choices read, checked, committed; the dialog closes only when all succeed.
    void accept() override;
    virtual bool Validate() { return true; }

protected:
    void showEvent(QShowEvent* event) override;
    virtual void OnInitDialog();
    // The controls' texts read into the fields (the base's: the name); false when a number is refused.
    virtual bool ControlsToFields();
    // The source list's selection changed (after the base has taken the new source).
    virtual void OnSourceChanged() {}
    QBoxLayout* Body() const { return body_; }
    QComboBox* SourceList() const { return sourceList_; }
    QComboBox* SubsetList() const { return subsetList_; }

    // The call's common arguments pushed by name.
    void PushTarget(script::ProgramBuilder& builder) const;
    void PushSource(script::ProgramBuilder& builder) const;
    void PushSubset(script::ProgramBuilder& builder) const;

    std::string rememberedName_;

private:
    void OnNewLayer();
    void OnCurrent();
    void OnSourceSelection();

    QBoxLayout* body_ = nullptr;
    QComboBox* sourceList_ = nullptr;
    QComboBox* subsetList_ = nullptr;
    QRadioButton* newLayer_ = nullptr;
    QRadioButton* current_ = nullptr;
    QLineEdit* name_ = nullptr;
    bool initialised_ = false;
};
