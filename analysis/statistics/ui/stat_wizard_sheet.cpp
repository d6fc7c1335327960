#include "analysis/statistics/ui/stat_wizard_sheet.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWizardPage>
#include <algorithm>
#include <climits>
#include <sstream>

#include "analysis/statistics/stat_wizard_scripts.h"
#include "dialogs/combo_fillers.h"
#include "foundation/message_box.h"
#include "foundation/row_column_words.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "script/core/function.h"
#include "script/core/function_category.h"
#include "script/core/function_table.h"
#include "script/core/program.h"
#include "script/core/program_builder.h"
#include "script/core/ref_table.h"
#include "script/core/variable_record.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"

using session::Groups;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::Session;

using platform::qt::FindControl;
using platform::qt::SetControlId;

namespace {

bool IsType(const script::KType* type, const script::KType* wanted) {
    return type && wanted && type->IsSameType(wanted);
}

bool IsStatisticsFunction(const script::KFunction& f) {
    if (!IsType(f.ReturnType(), script::GetType<RefTable>())) return false;
    const std::vector<script::CategoryEntry> path = f.GetCategories();
    if (std::none_of(path.begin(), path.end(),
                     [](const script::CategoryEntry& c) { return c.id == script::kCategoryStatistics; }))
        return false;
    // The wizard asks for a population of a layer: a statistic without a layer is no entry of it.
    return std::any_of(f.Parameters().begin(), f.Parameters().end(),
                       [](const script::KFunction::Parameter& p) {
                           return IsType(p.type, script::GetType<KLayerAccess>());
                       });
}

// "Name(a, b)": the function with its parameters' names (their types' names where they have none).
std::string CallPattern(const script::KFunction& f) {
    std::string text = f.GetName() + "(";
    for (std::size_t i = 0; i < f.ParameterCount(); ++i) {
        const script::KFunction::Parameter& p = f.ParameterAt(i);
        if (i > 0) text += ", ";
        text += !p.name.empty() ? p.name : p.type ? p.type->TypeName() : "value";
    }
    if (!f.fixedArguments) text += f.ParameterCount() > 0 ? ", ..." : "...";
    return text + ")";
}

std::vector<std::string> SplitExtras(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ';'))
        if (item.find_first_not_of(" \t") != std::string::npos) out.push_back(item);
    return out;
}

std::string ParameterLabel(const script::KFunction& f, std::size_t i) {
    const script::KFunction::Parameter& p = f.ParameterAt(i);
    if (!p.name.empty()) return p.name + ":";
    return std::string(p.type ? p.type->TypeName() : "value") + ":";
}

} // namespace

std::vector<StatWizardEntry> StatWizardEntries(Session& session) {
    std::vector<StatWizardEntry> entries;
    for (script::FunctionTable* table : {&session.BuiltinScope(), &session.UserScope()})
        for (const script::FunctionPtr& f : table->Functions()) {
            if (!f || !IsStatisticsFunction(*f)) continue;
            entries.push_back({0, f->GetName(), CallPattern(*f), f->GetHelp(), {}, f.get()});
        }
    for (const StatWizardScript& record : StatWizardScripts()) {
        StatWizardEntry e{record.kind,        record.functionName, record.name,
                          record.description, record.extraArgs,    nullptr};
        script::FunctionList found;
        if (!record.functionName.empty()) session.UserScope().CollectOverloads(record.functionName, found);
        // Of several forms, the one over a layer's population is the wizard's.
        for (const script::FunctionPtr& f : found)
            if (!e.function || (f && IsStatisticsFunction(*f) && !IsStatisticsFunction(*e.function)))
                e.function = f.get();
        if (e.name.empty()) e.name = record.functionName;
        entries.push_back(std::move(e));
    }
    return entries;
}

StatArgKind StatArgKindOf(const script::KFunction& function, std::size_t parameter) {
    const script::KFunction::Parameter& p = function.ParameterAt(parameter);
    if (IsType(p.type, script::GetType<KLayerAccess>())) return StatArgKind::Layer;
    if (IsType(p.type, script::GetType<KSubsetAccess>())) return StatArgKind::Subset;
    if (IsType(p.type, script::GetType<Groups>())) return StatArgKind::Groups;
    if (IsType(p.type, script::GetType<bool>()))
        return p.name == "row" || p.name == "rows" ? StatArgKind::Population : StatArgKind::Flag;
    if (IsType(p.type, script::GetType<int>())) return StatArgKind::Integer;
    if (IsType(p.type, script::GetType<float>())) return StatArgKind::Number;
    if (IsType(p.type, script::GetType<std::string>())) return StatArgKind::Text;
    return StatArgKind::Expression;
}

StatWizardSheet::StatWizardSheet(Session& session, const std::string* layer, script::VariableRecord* subset,
                                 QWidget* parent, bool population)
    : QWizard(parent), session_(session), layer_(layer ? *layer : std::string()),
      subset_(subset ? subset->name : std::string()), entries_(StatWizardEntries(session)) {
    setWindowTitle("Statistics Wizard");
    setObjectName("StatWizardSheet");
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage);
    SetControlId(button(QWizard::FinishButton), kFinishId);

    auto* choose = new QWizardPage(this);
    choose->setTitle("Statistic");
    choose->setSubTitle("Choose the statistic to compute for every entry.");
    auto* chooseLayout = new QVBoxLayout(choose);
    list_ = new QListWidget(choose);
    SetControlId(list_, kListId);
    for (const StatWizardEntry& e : entries_)
        list_->addItem(QString::fromStdString(e.name));
    chooseLayout->addWidget(list_, 1);
    description_ = new QLabel(choose);
    SetControlId(description_, kDescriptionId);
    description_->setWordWrap(true);
    description_->setMinimumHeight(48);
    description_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    chooseLayout->addWidget(description_);
    addPage(choose);

    auto* argumentsPage = new QWizardPage(this);
    argumentsPage->setTitle("Arguments");
    argumentsPage->setSubTitle("The population and what the statistic is computed on.");
    auto* argumentsLayout = new QVBoxLayout(argumentsPage);
    auto* populationBox = new QGroupBox("Population", argumentsPage);
    auto* populationLayout = new QHBoxLayout(populationBox);
    std::string genes = "_GENES_", chars = "_CHARS_";
    ApplyRowColTerms(genes);
    ApplyRowColTerms(chars);
    rowsButton_ = new QRadioButton(QString::fromStdString(genes), populationBox);
    columnsButton_ = new QRadioButton(QString::fromStdString(chars), populationBox);
    SetControlId(rowsButton_, kRowsId);
    SetControlId(columnsButton_, kColumnsId);
    (population ? rowsButton_ : columnsButton_)->setChecked(true);
    populationLayout->addWidget(rowsButton_);
    populationLayout->addWidget(columnsButton_);
    populationLayout->addStretch(1);
    argumentsLayout->addWidget(populationBox);
    arguments_ = new QWidget(argumentsPage);
    form_ = new QFormLayout(arguments_);
    argumentsLayout->addWidget(arguments_);
    missing_ = new QLabel(argumentsPage);
    SetControlId(missing_, kMissingId);
    missing_->setWordWrap(true);
    argumentsLayout->addWidget(missing_);
    argumentsLayout->addStretch(1);
    addPage(argumentsPage);

    connect(list_, &QListWidget::currentRowChanged, this, [this] { ShowDescription(); });
    connect(rowsButton_, &QRadioButton::toggled, this, [this] { FillGroupings(); });
    connect(this, &QWizard::currentIdChanged, this, [this](int id) {
        if (id == 1) BuildArgumentPage();
    });

    std::string last;
    ReadString("Function", last);
    int row = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == last) row = static_cast<int>(i);
    if (!entries_.empty()) list_->setCurrentRow(row);
    ShowDescription();
    resize(520, 420);
}

const StatWizardEntry* StatWizardSheet::Chosen() const {
    const int row = list_->currentRow();
    if (row < 0 || row >= static_cast<int>(entries_.size())) return nullptr;
    return &entries_[static_cast<std::size_t>(row)];
}

bool StatWizardSheet::Population() const {
    return rowsButton_->isChecked();
}

void StatWizardSheet::ShowDescription() {
    const StatWizardEntry* e = Chosen();
    description_->setText(e ? QString::fromStdString(e->description) : QString());
}

void StatWizardSheet::BuildArgumentPage() {
    while (form_->rowCount() > 0)
        form_->removeRow(0);
    missing_->clear();
    const StatWizardEntry* e = Chosen();
    if (!e) return;
    if (!e->function) {
        missing_->setText(QString::fromStdString("The function " + e->functionName + " is not defined."));
        return;
    }
    const script::KFunction& f = *e->function;
    const std::size_t extras = SplitExtras(e->extraArgs).size();
    const std::size_t asked = f.ParameterCount() > extras ? f.ParameterCount() - extras : 0;
    int integers = 0;
    for (std::size_t i = 0; i < asked; ++i) {
        const int id = kFirstArgumentId + static_cast<int>(i);
        const QString label = QString::fromStdString(ParameterLabel(f, i));
        QWidget* editor = nullptr;
        switch (StatArgKindOf(f, i)) {
        case StatArgKind::Layer: {
            auto* combo = new QComboBox(arguments_);
            FillVariableCombo(combo, session_, layer_.empty() ? nullptr : layer_.c_str(),
                              script::GetType<KLayerAccess>());
            if (combo->currentIndex() < 0 && combo->count() > 0) combo->setCurrentIndex(0);
            editor = combo;
            break;
        }
        case StatArgKind::Subset: {
            auto* combo = new QComboBox(arguments_);
            FillVariableCombo(combo, session_, subset_.empty() ? nullptr : subset_.c_str(),
                              script::GetType<KSubsetAccess>());
            if (combo->currentIndex() < 0 && combo->count() > 0) combo->setCurrentIndex(0);
            editor = combo;
            break;
        }
        case StatArgKind::Groups:
            editor = new QComboBox(arguments_);
            break;
        case StatArgKind::Population:
            // The population above answers it.
            continue;
        case StatArgKind::Flag:
            editor = new QCheckBox(arguments_);
            break;
        case StatArgKind::Integer: {
            auto* spin = new QSpinBox(arguments_);
            spin->setRange(-1, INT_MAX);
            // Group numbers come first and second: 1, 2, ...
            spin->setValue(++integers);
            editor = spin;
            break;
        }
        case StatArgKind::Number:
            editor = new QLineEdit("0", arguments_);
            break;
        case StatArgKind::Text:
        case StatArgKind::Expression:
            editor = new QLineEdit(arguments_);
            break;
        }
        SetControlId(editor, id);
        form_->addRow(label, editor);
    }
    FillGroupings();
}

void StatWizardSheet::FillGroupings() {
    const StatWizardEntry* e = Chosen();
    if (!e || !e->function) return;
    for (std::size_t i = 0; i < e->function->ParameterCount(); ++i)
        if (StatArgKindOf(*e->function, i) == StatArgKind::Groups) {
            const int id = kFirstArgumentId + static_cast<int>(i);
            FillGroupingCombo(arguments_, id, session_, nullptr, Population());
            if (auto* combo = FindControl<QComboBox>(arguments_, id); combo && combo->count() > 0)
                combo->setCurrentIndex(0);
        }
}

std::string StatWizardSheet::BuildCall(std::string& reason) const {
    const StatWizardEntry* e = Chosen();
    if (!e) {
        reason = "Choose a statistic.";
        return {};
    }
    if (!e->function) {
        reason = "The function " + e->functionName + " is not defined.";
        return {};
    }
    const script::KFunction& f = *e->function;
    const std::vector<std::string> extras = SplitExtras(e->extraArgs);
    const std::size_t asked = f.ParameterCount() > extras.size() ? f.ParameterCount() - extras.size() : 0;
    script::KProgram built = session_.NewProgram();
    try {
        script::ProgramBuilder b(built);
        b.PushFunctionObject(f, false);
        for (std::size_t i = 0; i < asked; ++i) {
            const std::string name = ParameterLabel(f, i);
            const int id = kFirstArgumentId + static_cast<int>(i);
            switch (StatArgKindOf(f, i)) {
            case StatArgKind::Layer:
            case StatArgKind::Subset:
            case StatArgKind::Groups: {
                auto* combo = FindControl<QComboBox>(arguments_, id);
                if (!combo || combo->currentIndex() < 0) {
                    reason = "Choose the " + name.substr(0, name.size() - 1) + ".";
                    return {};
                }
                b.PushVariable(combo->currentText().toStdString());
                break;
            }
            case StatArgKind::Population:
                b.PushText(Population() ? "true" : "false");
                break;
            case StatArgKind::Flag: {
                auto* box = FindControl<QCheckBox>(arguments_, id);
                b.PushText(box && box->isChecked() ? "true" : "false");
                break;
            }
            case StatArgKind::Integer: {
                auto* spin = FindControl<QSpinBox>(arguments_, id);
                b.PushInt(spin ? spin->value() : 0);
                break;
            }
            case StatArgKind::Number: {
                auto* edit = FindControl<QLineEdit>(arguments_, id);
                bool ok = false;
                const float v = edit ? edit->text().trimmed().toFloat(&ok) : 0.0f;
                if (!ok) {
                    reason = "Please enter a number for " + name.substr(0, name.size() - 1) + ".";
                    return {};
                }
                b.PushFloat(v);
                break;
            }
            case StatArgKind::Text: {
                auto* edit = FindControl<QLineEdit>(arguments_, id);
                b.PushString(edit ? edit->text().toStdString() : std::string());
                break;
            }
            case StatArgKind::Expression: {
                auto* edit = FindControl<QLineEdit>(arguments_, id);
                const std::string text = edit ? edit->text().trimmed().toStdString() : std::string();
                if (text.empty()) {
                    reason = "Enter the " + name.substr(0, name.size() - 1) + ".";
                    return {};
                }
                b.PushText(text);
                break;
            }
            }
        }
        for (const std::string& extra : extras)
            b.PushText(extra);
        if (!b.Finish()) {
            reason = "The call of " + f.GetName() + " could not be built.";
            return {};
        }
    } catch (const std::exception& ex) {
        reason = ex.what();
        return {};
    }
    std::ostringstream text;
    built.Print(text);
    return script::KProgram::StripCommandEnd(text.str());
}

void StatWizardSheet::accept() {
    if (currentId() != 1) BuildArgumentPage();
    std::string reason;
    const std::string call = BuildCall(reason);
    if (call.empty()) {
        platform::qt::ShowBox(this, reason, message_box::Ok | message_box::IconWarning);
        return;
    }
    program = call;
    rows = !Population();
    if (const StatWizardEntry* e = Chosen()) WriteString("Function", e->name);
    QWizard::accept();
}
