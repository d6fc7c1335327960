// Report lists of script variables: the variables of a scope with their values, and variables with their
// dependency level and calculation figures in columns that a mask switches on and off.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QString>
#include <QTreeWidget>

#include "platform/qt/image_list.h"
#include "script/core/dependency_list.h"

namespace script {
class Calculator;
class Scope;
class VariableRecord;
} // namespace script

// Rows carry their variable record; the list holds references into the scope, so its owner calls
// SetVariables again before those variables go away.
class VarListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit VarListCtrl(QWidget* parent = nullptr);

    // The columns "Name" and "Value".
    void InitColumns();
    // Lists the scope's variables, its own first, then those of each enclosing scope outward; the
    // variable selected before stays selected.
    void SetVariables(script::Scope* scope);
    // Rebuilds the rows from the list; the row of the same name as the selected one stays selected.
    void Refill();

    script::Scope* Scope() const { return scope_; }
    const std::vector<script::VariableRecord*>& Variables() const { return variables_; }
    static script::VariableRecord* VariableOf(const QTreeWidgetItem* item);
    script::VariableRecord* SelectedVariable() const;
    // The printed value of a row's variable; empty without a value or when printing fails.
    static QString TipText(const QTreeWidgetItem* item);

signals:
    // A double click on a row: the owner opens the evaluation of that variable in the scope.
    void WatchRequested(script::VariableRecord* variable, script::Scope* scope);

protected:
    bool viewportEvent(QEvent* event) override;

private:
    script::Scope* scope_ = nullptr;
    std::vector<script::VariableRecord*> variables_;
    platform::qt::ImageList images_;
};

// Column bits of the mask; 0x1000 and 0x2000 show the undeletable and the lock overlays.
namespace dependency_columns {
enum : int {
    Name = 1 << 0,
    Level = 1 << 1,
    Time = 1 << 2,
    Type = 1 << 3,
    Script = 1 << 4,
    Evaluations = 1 << 5,
    UndeletableIcon = 0x1000,
    LockIcon = 0x2000,
};
}

class DependenciesListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    enum : int { kUndeletableIconCommand = 335, kLockIconCommand = 333 };
    // A column of the table: its bit, the command and title string id, its initial width.
    struct Column {
        int bit;
        int id;
        int width;
    };
    static const std::vector<Column>& Columns();

    explicit DependenciesListCtrl(QWidget* parent = nullptr);

    // Shows Name and the columns of the mask's set bits, in bit order.
    void SetColumns(int mask);
    int Mask() const { return mask_; }
    // Copies the rows (unless they are the control's own) and refills; the calculator is not owned.
    void SetVariables(const script::DependencyList& rows, script::Calculator* calculator);
    void Refill();

    // A command of the header menu: a column id toggles its column, 335 and 333 toggle the overlays.
    void OnCommand(int command);
    // The header menu's commands in order (0 for the separator) with their check marks and states.
    struct MenuItem {
        int command;
        QString text;
        bool checked;
        bool enabled;
    };
    std::vector<MenuItem> HeaderMenuItems() const;

    static script::VariableRecord* VariableOf(const QTreeWidgetItem* item);
    // The overlay index of a row: 1 lock, 2 undeletable, 3 both (which shows none), 0 none.
    static int OverlayOf(const QTreeWidgetItem* item);
    // The column position of a bit among the shown columns; -1 when not shown.
    int ColumnOfBit(int bit) const;
    // The text of a row's cell under a column bit; empty when the column is not shown.
    QString CellText(const QTreeWidgetItem* item, int bit) const;

private:
    void InsertColumn(int position, const Column& column);
    void RemoveColumn(int position);
    void ShowHeaderMenu(const QPoint& pos);
    void ApplyHeaderLabels();

    int mask_ = dependency_columns::Name;
    script::Calculator* calculator_ = nullptr;
    script::DependencyList rows_;
    platform::qt::ImageList images_;
    // The shown columns in display order, as bits.
    std::vector<int> shown_;
};
