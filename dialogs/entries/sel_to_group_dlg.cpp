// The group list shows each group's swatch, symbol and name as the groups dialog does.
#include "dialogs/entries/sel_to_group_dlg.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/qt/control_id.h"
#include "platform/qt/mnemonics.h"
#include "platform/qt/symbol_font.h"
#include "script/core/program_builder.h"
#include "session/groups.h"
#include "session/selection.h"
#include "session/selection_type.h"

using session::Group;
using session::Groups;
using session::KSelection;

using platform::qt::SetControlId;

namespace {

// The lowest byte is red, then green, then blue; the top byte is ignored. For example 0x336699
// gives red 153, green 102 and blue 51.
QColor FromRgb(std::uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// The group's colour swatch beside its symbol, for the list.
QIcon GroupIcon(const Group& g, int size) {
    return platform::qt::GroupSwatchIcon(FromRgb(g.colour), static_cast<unsigned char>(g.symbol), size);
}

// In a menu, whose icons are square: the symbol in the group's colour, or the swatch without a symbol.
QIcon GroupMenuIcon(const Group& g, int size) {
    // The cast keeps symbol codes above 127 from turning negative where char is signed, which
    // would fail the test below and show a plain swatch. Codes up to 32, the space, have nothing
    // to draw.
    const unsigned char symbol = static_cast<unsigned char>(g.symbol);
    if (symbol > 32) return QIcon(platform::qt::SymbolPixmap(symbol, FromRgb(g.colour), size));
    QPixmap swatch(size, size);
    swatch.fill(FromRgb(g.colour));
    return QIcon(swatch);
}

} // namespace

// Writes one call into program: the grouping variable, the group name as a string except for
// action 3, then the selection as a query. Action 1, for example, becomes GroupReplaceBy with
// three arguments. Returns false for an action out of range or when the builder cannot finish.
bool BuildSelectionToGroupCall(script::KProgram& program, int action, const std::string& groupingName,
                               const std::string& groupName, const KSelection& selection) {
    // Indexed by the action number, so the order must stay that of the radio buttons in
    // SelToGroupDlg.
    static const char* const functions[] = {"GroupAddTo", "GroupReplaceBy", "ClearOneGroup", "GroupClear"};
    if (action < 0 || action > 3) return false;
    script::ProgramBuilder builder(program);
    // The form with the grouping first.
    builder.PushFunctionTaking(functions[action], action == 3 ? 2 : 3);
    builder.PushVariable(groupingName);
    if (action != 3) builder.PushString(groupName);
    builder.PushNode(script::Expression::Make<script::QueryExpression>(selection.Query()));
    return builder.Finish();
}

SelToGroupDlg::SelToGroupDlg(Groups& grouping, const KSelection& selection, QWidget* parent)
    : QDialog(parent), grouping_(grouping), selection_(selection) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Selection to group");
    auto* layout = new QHBoxLayout(this);
    auto* groupsBox = new QGroupBox("Groups", this);
    auto* groupsLayout = new QVBoxLayout(groupsBox);
    list_ = new QListWidget(groupsBox);
    SetControlId(list_, kListId);
    // Room for two squares of 14 pixels and a gap: 28 + 14 / 3 is 28 + 4 = 32, the division being
    // a whole-number one.
    list_->setIconSize(QSize(2 * 14 + 14 / 3, 14));
    for (std::size_t i = 0; i < grouping.GetCount(); ++i) {
        Group* g = grouping.order[i];
        auto* item = new QListWidgetItem(GroupIcon(*g, 14), QString::fromStdString(g->name), list_);
        // accept uses this number as an index into the grouping's order, so groups must not be
        // added, removed or moved while the dialog is open.
        item->setData(Qt::UserRole, static_cast<qulonglong>(i));
        item->setSizeHint(QSize(0, 24));
    }
    if (list_->count() > 0) list_->setCurrentRow(0);
    groupsLayout->addWidget(list_);
    layout->addWidget(groupsBox, 1);

    auto* right = new QVBoxLayout;
    auto* actionBox = new QGroupBox("Action on Selected Entries", this);
    auto* actionLayout = new QVBoxLayout(actionBox);
    const char* texts[] = {"Add current group", "Replace all groups by current group only",
                           "Remove only current group", "Remove all groups"};
    for (int i = 0; i < 4; ++i) {
        // The loop index is at once the action number, the place in actions_ and the offset of the
        // control id.
        actions_[i] = new QRadioButton(texts[i], actionBox);
        SetControlId(actions_[i], kFirstActionId + i);
        actionLayout->addWidget(actions_[i]);
    }
    // Without overlap an entry is in one group only: adding to or taking from one group means nothing.
    if (!grouping.overlap) {
        // Actions 0 and 2 are disabled just below, so the preset has to move to one that remains
        // available before it is checked.
        action = 1;
        actions_[0]->setEnabled(false);
        actions_[2]->setEnabled(false);
    }
    actions_[action]->setChecked(true);
    auto* note = new QLabel("Some actions are only relevant if overlapping groups are enabled.", actionBox);
    note->setWordWrap(true);
    actionLayout->addWidget(note);
    right->addWidget(actionBox);
    right->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &SelToGroupDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SelToGroupDlg::reject);
    right->addWidget(buttons);
    layout->addLayout(right);
}

void SelToGroupDlg::accept() {
    for (int i = 0; i < 4; ++i)
        if (actions_[i]->isChecked()) action = i;
    const QListWidgetItem* item = list_->currentItem();
    // A row can stay current after it has been deselected, hence the second test. Without a
    // selected row group becomes null, which BuildProgram accepts only for action 3.
    group = item && item->isSelected() ? grouping_.order[item->data(Qt::UserRole).toULongLong()] : nullptr;
    QDialog::accept();
}

// Call it after accept, which sets action and group. Removing all groups needs no group; the empty
// name passed in that case is never pushed into the call.
bool SelToGroupDlg::BuildProgram(script::KProgram& program, const std::string& groupingName) const {
    if (!group && action != 3) return false;
    return BuildSelectionToGroupCall(program, action, groupingName, group ? group->name : std::string(),
                                     selection_);
}

GroupMenu::GroupMenu(QWidget* parent) : QMenu(parent) {}

// Can be called again for a changed grouping, as the old entries are cleared first. Ids start at 1
// because IdOf uses 0 for no action. With three groups the ids are 1, 2 and 3, and None gets 23.
void GroupMenu::Build(const Groups& grouping) {
    clear();
    const int n = static_cast<int>(grouping.GetCount());
    for (int i = 0; i < n; ++i) {
        const Group& g = *grouping.order[static_cast<std::size_t>(i)];
        // Escaping keeps an ampersand in a group name visible; a menu would otherwise take it as
        // the mark of a shortcut letter.
        QAction* a = addAction(GroupMenuIcon(g, 14), platform::qt::EscapeMnemonics(g.name));
        a->setData(i + 1);
    }
    QAction* none = addAction("None");
    none->setData(n + 20);
}

// A menu closed without a choice hands back a null action, which gives 0 and so cannot be confused
// with a group or with None.
int GroupMenu::IdOf(const QAction* action) {
    return action ? action->data().toInt() : 0;
}
