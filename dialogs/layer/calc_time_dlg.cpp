// Unticking a command also unticks what depends on it: a command that reads a frozen value must not run
// on while its input stays fixed.
#include "dialogs/layer/calc_time_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "dialogs/layer/layer_calc_dlg.h"
#include "platform/qt/control_id.h"
#include "script/core/calculator.h"
#include "script/core/dependency_list.h"
#include "script/core/variable_record.h"

using platform::qt::SetControlId;

// The magnitude chooses the form and the signed value is divided, so the sign survives. 100000
// stays "100000"; 1234567 has exponent 6 and mantissa 1.2, giving "1.2e6"; -250000 gives "-2.5e5".
std::string TwoDigitText(long long value) {
    if (value == 0) return "0.000";
    const long long magnitude = std::llabs(value);
    if (magnitude <= 100000) return std::to_string(value);
    const int exponent = static_cast<int>(std::floor(std::log10(static_cast<double>(magnitude))));
    char mantissa[32];
    std::snprintf(mantissa, sizeof mantissa, "%.1f", static_cast<double>(value) / std::pow(10.0, exponent));
    return std::string(mantissa) + "e" + std::to_string(exponent);
}

// Both references are kept, so the programs and the session must outlive the dialog. Row i of the
// list, programs_[i] and execute_[i] belong together; sorting the list or changing the vector
// while the dialog is open would break that.
CalcTimeDlg::CalcTimeDlg(std::vector<script::KProgram>& programs, script::Calculator& session,
                         QWidget* parent)
    : QDialog(parent), programs_(programs), session_(session) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Time-Consuming Calculation"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        tr("You have performed an action which triggers a dynamic recalculation. The estimated time "
           "for this recalculation exceeds the threshold you have set for recalculations. "),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    total_ = new QLineEdit(this);
    SetControlId(total_, kIdTotal);
    total_->setReadOnly(true);
    auto* threshold = new QLineEdit(QString::number(session.TimeThreshold()), this);
    SetControlId(threshold, kIdThreshold);
    threshold->setReadOnly(true);
    form->addRow(tr("Total time :"), total_);
    form->addRow(tr("Treshold :"), threshold);
    layout->addLayout(form);
    auto* hint = new QLabel(
        tr("Here you can unselect commands which should not be reevaluated: they will be added to the "
           "immutable initialization part of the session.\nYou can disable the dynamic "
           "recalculation feature completely at Edit>Static Calculation."),
        this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    list_ = new QTreeWidget(this);
    SetControlId(list_, kIdList);
    list_->setRootIsDecorated(false);
    list_->setColumnCount(3);
    list_->setHeaderLabels({tr("Execute"), tr("Time"), tr("Command")});
    list_->header()->resizeSection(0, 60);
    list_->header()->resizeSection(1, 60);
    list_->header()->resizeSection(2, 500);
    list_->headerItem()->setTextAlignment(1, Qt::AlignRight);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    filling_ = true;
    execute_.assign(programs.size(), 0);
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const script::KProgram& p = programs[i];
        auto* item = new QTreeWidgetItem(list_);
        // A blocked program starts unticked and so does not count in the total.
        execute_[i] = p.Info().Blocked ? 0 : 1;
        item->setCheckState(0, execute_[i] ? Qt::Checked : Qt::Unchecked);
        // The division drops the remainder: a stored time of 2500 shows as "2s" and 999 as
        // "0.000s".
        item->setText(1, QString::fromStdString(TwoDigitText(p.Info().ExecutionTime / 1000) + "s"));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        // The program is printed as source text; simplified() turns its line breaks and runs of
        // blanks into single spaces, so it fits one row.
        std::ostringstream source;
        p.Print(source);
        item->setText(2, QString::fromStdString(source.str()).simplified());
    }
    filling_ = false;
    layout->addWidget(list_, 1);
    // itemChanged reports each change of an item, also those made by ToggleRow. Only a change in
    // the tick column made outside ToggleRow gets through.
    connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (filling_ || column != 0) return;
        const int row = list_->indexOfTopLevelItem(item);
        if (row < 0) return;
        const bool ticked = item->checkState(0) == Qt::Checked;
        // ToggleRow flips the flag, so it may be called only when box and flag differ; a report
        // without a real change would otherwise reverse the row.
        if (ticked != (execute_[static_cast<std::size_t>(row)] != 0)) ToggleRow(row);
    });

    layout->addWidget(layer_dlg::OkCancelButtons(this));
    UpdateTotal();
    resize(680, 420);
}

// Flips the flag first and then brings the box in line, so it works after a click and when called
// directly. Unticking spreads to dependent commands; ticking affects this row alone, and
// dependents unticked earlier stay so.
void CalcTimeDlg::ToggleRow(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= execute_.size()) return;
    auto& flag = execute_[static_cast<std::size_t>(row)];
    flag = flag ? 0 : 1;
    // setCheckState emits itemChanged at once; the flag keeps the handler from entering this
    // method again while rows are being changed.
    filling_ = true;
    list_->topLevelItem(row)->setCheckState(0, flag ? Qt::Checked : Qt::Unchecked);
    if (!flag) {
        // What this command writes, and everything reading that directly or through others.
        script::VariableList assigned;
        programs_[static_cast<std::size_t>(row)].GetAssignedVariables(assigned);
        script::DependencyList names;
        for (const script::VariableEntry& e : assigned)
            if (e.variable) names.AppendNew(e.variable);
        // Suppose A writes x, B computes y from x and C computes z from y. Unticking A starts with
        // x, the dependents add y and z, and the writers of these variables are then unticked: B
        // and C.
        session_.CollectDependentsOfList(names, true, true);
        std::vector<script::KProgram> writers;
        session_.CollectWritersOfVariables(writers, names);
        for (std::size_t i = 0; i < programs_.size(); ++i) {
            const script::KProgram& p = programs_[i];
            // Passes over rows that are already off, among them the clicked one, whose flag was
            // cleared above.
            if (p.Info().Blocked || !execute_[i]) continue;
            // The writers are separate KProgram objects, so they are matched by equality and not
            // by address.
            if (std::find(writers.begin(), writers.end(), p) == writers.end()) continue;
            execute_[i] = 0;
            list_->topLevelItem(static_cast<int>(i))->setCheckState(0, Qt::Unchecked);
        }
    }
    filling_ = false;
    UpdateTotal();
}

QString CalcTimeDlg::TotalText() const {
    return total_->text();
}

void CalcTimeDlg::UpdateTotal() {
    long long sum = 0;
    for (std::size_t i = 0; i < programs_.size(); ++i)
        if (execute_[i]) sum += programs_[i].Info().ExecutionTime;
    // Sums first and divides once, so small times still count: two commands of 600 each show
    // "0.000s" in their rows, but the total is 1200 / 1000 = "1".
    total_->setText(QString::fromStdString(TwoDigitText(sum / 1000)));
}

void CalcTimeDlg::accept() {
    // The unticked programs are gathered in a separate vector because the loop still reads
    // programs_. Their order is kept, and programs that were blocked from the start are included
    // if left unticked.
    std::vector<script::KProgram> unticked;
    for (std::size_t i = 0; i < programs_.size(); ++i)
        if (!execute_[i]) unticked.push_back(programs_[i]);
    // programs_ refers to the caller's vector, so this is where the result is handed over; Cancel
    // leaves that vector alone. execute_ keeps one flag for each program of the former list.
    programs_ = std::move(unticked);
    QDialog::accept();
}
