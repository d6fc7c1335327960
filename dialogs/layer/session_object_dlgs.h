// Dialogs that make or reconfigure session objects: a layer defined by a formula, a subset from the
// selection, and the key fields of the two tables.
#pragma once

#include <string>

#include <QDialog>

#include "dialogs/dialog_setting.h"
#include "dialogs/layer/layer_calc_dlg.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

class KNewLayerDlg : public KLayerCalcDlg {
    Q_OBJECT
public:
    enum : int { kTemplateId = 273, kIdExpression = 1014, kIdComment = 1061, kIdBuilder = 1006 };
    explicit KNewLayerDlg(session::Session& session, QWidget* parent = nullptr);

    std::string expression;
    std::string comment;

    void WriteProgram(script::KProgram& target) override;
    std::string Description() const override { return comment; }

    // The check of the typed formula, without the dialog: empty when it compiles to a measurement or a layer
    // (or is empty), else the text the warning box shows.
    static std::string CheckExpression(session::Session& session, const std::string& text,
                                       script::KProgram& compiled);

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void OnExpressionBuilder();
    void FieldsToControls();
    void ControlsToFields();
    script::KProgram expressionProgram_;
    QLineEdit* name_;
    QLineEdit* expression_;
    QLineEdit* comment_;
    bool initialised_ = false;
};

class KSubsetDialog : public QDialog, public DialogSetting {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 266,
        kIdName = 1007,
        kIdCurrentParent = 1012,
        kIdCompleteParent = 1013,
        kIdComment = 1065
    };
    KSubsetDialog(session::Session& session, QWidget* parent = nullptr);
    std::string SettingName() const override { return "NewSubsetDlg"; }

    script::VariableRecord* subsetVariable = nullptr;
    std::string name;
    int parentChoice = 1; // 0 the current subset, 1 the complete set
    std::string comment;

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    session::Session& session_;
};

class KSetKeyDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 303, kIdRows = 1069, kIdColumns = 1070 };
    explicit KSetKeyDlg(session::Session& session, QWidget* parent = nullptr);
    // After OK: the chosen field per table, -1 for "Internal number".
    int rowKey = -1;
    int columnKey = -1;

protected:
    void accept() override;
};
