// Every change that the Parts script goes through ExecuteProgram, so it is stored, undone and saved like
// any command; the query, colour, symbol and display mode are changed directly and are not undone.
#include "dialogs/entries/group_dlg.h"

#include <algorithm>
#include <sstream>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialogs/combo_fillers.h"
#include "dialogs/entries/edit_query_dlg.h"
#include "dialogs/entries/group_helper_dialogs.h"
#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "platform/folders.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/symbol_font.h"
#include "query/query_builder_model.h"
#include "query/query_registry.h"
#include "script/core/error.h"
#include "script/core/program_builder.h"
#include "session/group_type.h"
#include "session/groups.h"
#include "session/matrix_repr.h"
#include "session/selection.h"
#include "session/selection_type.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/table_info.h"

using session::ActionList;
using session::AxisBlockLayout;
using session::Group;
using session::Groups;
using session::KSelection;
using session::NewScriptAction;
using session::NewVarAction;
using session::Session;

using platform::qt::SetControlId;

namespace {

// A query in its text form ("SetQuery(2,4)"); empty without one.
std::string QueryText(const quon::Tquery* query) {
    // Callers pass a group's or selection's query as it is, so null has to be accepted here.
    if (!query) return {};
    std::ostringstream os;
    query->Print(os);
    return os.str();
}

QColor FromRgb(std::uint32_t c) {
    // Red is in the lowest byte, then green, then blue: 0xFF8000 gives red 0, green 128, blue 255.
    // The top byte is ignored.
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// The group's colour swatch and its symbol, drawn by the platform layer.
QIcon GroupIcon(const Group& g) {
    return platform::qt::GroupSwatchIcon(FromRgb(g.colour), static_cast<unsigned char>(g.symbol), 14);
}

void Beep() {
    QApplication::beep();
}

} // namespace

// The dialog works on one grouping at a time, held in groups_, which can be null when the axis has
// none; the handlers test for that. The session is held by reference and must outlive the dialog.
GroupDlg::GroupDlg(Session& session, bool rows, QWidget* parent)
    : ResizeDialog(parent), session_(session), rows_(rows), table_(*session.GetTableInfo(rows)),
      groups_(session.GetCurrentGroups(rows)) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Group");
    auto* layout = new QVBoxLayout(this);
    auto* current = new QGroupBox("Current Grouping", this);
    SetControlId(current, 1102);
    auto* top = new QHBoxLayout(current);
    groupings_ = new QComboBox(current);
    SetControlId(groupings_, kGroupingId);
    top->addWidget(groupings_, 1);
    auto button = [this](QWidget* owner, const char* text, int id) {
        auto* b = new QPushButton(text, owner);
        SetControlId(b, id);
        return b;
    };
    QPushButton* create = button(current, "Create New Grouping...", kNewGroupingId);
    QPushButton* remove = button(current, "Delete Grouping...", kDeleteGroupingId);
    top->addWidget(create);
    top->addWidget(remove);
    layout->addWidget(current);
    auto* labels = new QHBoxLayout;
    auto* existing = new QLabel("Existing groups:", this);
    SetControlId(existing, 1101);
    labels->addWidget(existing);
    labels->addStretch(1);
    overlap_ = new QCheckBox("Enable overlapping groups", this);
    SetControlId(overlap_, kOverlapId);
    labels->addWidget(overlap_);
    layout->addLayout(labels);
    auto* body = new QHBoxLayout;
    list_ = new QTreeWidget(this);
    SetControlId(list_, kListId);
    list_->setRootIsDecorated(false);
    // Room for two 14-pixel squares and a gap of 14 / 3 = 4, so 32 by 14; the 14 must match the
    // size that GroupIcon asks for.
    list_->setIconSize(QSize(2 * 14 + 14 / 3, 14));
    // Several groups can be picked for deletion; the commands for a single group take the first
    // selected line.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setHeaderLabels({"Group", "Members", "Query"});
    list_->setColumnWidth(0, 120);
    list_->setColumnWidth(1, 90);
    list_->headerItem()->setTextAlignment(1, Qt::AlignRight);
    body->addWidget(list_, 1);
    auto* side = new QVBoxLayout;
    const struct {
        const char* text;
        int id;
        void (GroupDlg::*handler)();
    } actionsOf[] = {{"Add new...", kAddId, &GroupDlg::OnAddGroup},
                     {"Delete", kDeleteId, &GroupDlg::OnDeleteGroups},
                     {"Rename...", kRenameId, &GroupDlg::OnRenameGroup},
                     {"Edit group query", kEditQueryId, &GroupDlg::OnEditGroupQuery},
                     {"Appearance...", kAppearanceId, &GroupDlg::OnAppearance},
                     {"Create from field...", kFromFieldId, &GroupDlg::OnCreateFromField}};
    // One loop makes the side buttons in the order of the table above, so a new command needs a
    // line there and a handler.
    for (const auto& a : actionsOf) {
        QPushButton* b = button(this, a.text, a.id);
        connect(b, &QPushButton::clicked, this, a.handler);
        side->addWidget(b);
    }
    side->addStretch(1);
    // Exit accepts, since each command has taken effect by then and there is nothing left to
    // confirm.
    QPushButton* exit = button(this, "Exit", 1);
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    side->addWidget(exit);
    body->addLayout(side);
    layout->addLayout(body, 1);
    connect(create, &QPushButton::clicked, this, &GroupDlg::OnCreateGrouping);
    connect(remove, &QPushButton::clicked, this, &GroupDlg::OnDeleteGrouping);
    // clicked is sent for the user's clicks, not for setChecked, so showing another grouping's
    // state in the box does not run OnOverlap.
    connect(overlap_, &QCheckBox::clicked, this, &GroupDlg::OnOverlap);
    connect(groupings_, &QComboBox::currentIndexChanged, this, &GroupDlg::OnGroupingChanged);
    resize(700, 360);
    FillGroupingCombo();
    FillGroupList();
    // A first selection gives Delete, Rename and the other group commands something to act on at
    // once.
    if (list_->topLevelItemCount() > 0) list_->topLevelItem(0)->setSelected(true);
    overlap_->setChecked(groups_ && groups_->overlap);
}

void GroupDlg::OnInitDialog() {
    ResizeDialog::OnInitDialog();
    RecordMinSize(this);
}

std::string GroupDlg::ShownName() const {
    return groups_ ? groups_->Name() : std::string();
}

void GroupDlg::FillGroupingCombo() {
    // Without the block, refilling the combo would call OnGroupingChanged, which refills the combo
    // itself.
    const QSignalBlocker block(groupings_);
    const std::string name = ShownName();
    ::FillGroupingCombo(this, kGroupingId, session_, name.c_str(), rows_);
}

// Rebuilds the list from groups_. Line i is groups_->order[i], which SelectedGroup and
// OnDeleteGroups rely on, so the list must not be sorted. The selection is lost here and callers
// set it again where they need it.
void GroupDlg::FillGroupList() {
    list_->clear();
    if (!groups_) return;
    // One pass over the entries counts all groups. An entry in two overlapping groups counts in
    // both: entries in {A}, {A, B} and {} give A 2 and B 1. Null groups and indexes outside the
    // list are skipped.
    std::vector<int> members(groups_->GetCount(), 0);
    for (const auto& entry : groups_->membership)
        for (const Group* g : entry)
            if (g && g->index >= 0 && static_cast<std::size_t>(g->index) < members.size())
                ++members[static_cast<std::size_t>(g->index)];
    for (std::size_t i = 0; i < groups_->GetCount(); ++i) {
        const Group& g = *groups_->order[i];
        auto* item = new QTreeWidgetItem(list_);
        item->setIcon(0, GroupIcon(g));
        item->setText(0, QString::fromStdString(g.name));
        item->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
        item->setText(1, QString::number(members[i]));
        item->setTextAlignment(1, Qt::AlignRight);
        const QString query = QString::fromStdString(QueryText(g.query.Get()));
        item->setText(2, query);
        item->setToolTip(0, query);
        item->setToolTip(2, query);
    }
}

// The lines come in rising order, which OnDeleteGroups needs for its shift of positions.
std::vector<int> GroupDlg::SelectedRows() const {
    std::vector<int> rows;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (list_->topLevelItem(i)->isSelected()) rows.push_back(i);
    return rows;
}

Group* GroupDlg::SelectedGroup() const {
    const std::vector<int> rows = SelectedRows();
    // The line is checked against the grouping as well as the list, so a list longer than the
    // grouping gives null and not a read past its end.
    if (rows.empty() || !groups_ || static_cast<std::size_t>(rows.front()) >= groups_->GetCount())
        return nullptr;
    return groups_->order[static_cast<std::size_t>(rows.front())];
}

// Takes the starting width and display mode from the block that shows the groups; Refresh writes
// them back. The block is not owned, and null leaves Refresh with the callback alone.
void GroupDlg::SetGroupBlock(AxisBlockLayout* block) {
    block_ = block;
    if (!block_) return;
    blockWidth = block_->tab;
    // A stored mode outside 0 to 3 is moved to the nearest end: 7 becomes 3.
    displayMode = std::clamp(block_->group, 0, 3);
}

void GroupDlg::Refresh() {
    // The block gets its new values before the callback runs, so that the redraw already uses
    // them.
    if (block_) {
        block_->tab = blockWidth;
        block_->group = displayMode;
    }
    if (refreshDisplay) refreshDisplay();
}

void GroupDlg::UpdateBlockWidth() {
    // 10 for each level of overlap plus 20: an overlap of 1 gives 30 and of 3 gives 50. Call it
    // after the groups have changed and before Refresh, which hands the width on.
    if (groups_) blockWidth = 10 * static_cast<int>(groups_->GetMaxOverlap()) + 20;
}

// Adds the program to the session, records its undo step if asked, runs it and keeps it in
// programs. On false the step has been taken back and a message shown, by the session or here, so
// callers just return or restore their list.
bool GroupDlg::ExecuteProgram(script::KProgram& program, bool record) {
    // The grouping as its programs left it: nothing to recalculate when the dialog closes.
    const auto upToDate = [this] {
        // Works on groups_ as it is at this moment, so a caller that makes a new grouping must set
        // groups_ before running its first program.
        if (!groups_ || !groups_->owner) return;
        std::vector<script::KProgram> writers;
        session_.CollectWriters(writers, *groups_->owner);
        for (const script::KProgram& p : writers)
            p.Info().UpToDate = true;
    };
    // Copied before the session receives the program by non-const reference; the undo step and the
    // removal both use this copy.
    const script::KProgram step = program;
    bool added = false;
    // A refused step (a name taken, or one that shows nothing) is no step of the session: its program goes
    // with its undo entry, or every recalculation would fail on it again.
    const auto takeBack = [&] {
        // If the session refused the program or threw while adding it, there is nothing to remove.
        if (!added) return;
        session_.RemoveProgram(step);
        if (record && !actions.empty()) actions.pop_back();
        upToDate();
    };
    try {
        if (!session_.AddProgram(program)) {
            platform::qt::ShowBox(this, "The command could not be added to the session.",
                                  message_box::Ok | message_box::IconWarning);
            return false;
        }
        // Set directly after the program went in, so that an exception from the run also takes it
        // out again.
        added = true;
        if (record)
            actions.push_back(
                std::make_shared<NewScriptAction>(session_, std::vector<script::KProgram>{step}));
        // A failure is told by the session.
        if (!session_.RunProgram(program)) {
            takeBack();
            return false;
        }
        programs.push_back(program);
        upToDate();
        return true;
    } catch (const std::exception& e) {
        // The step is taken back before the box opens, so the session is in order while the
        // message waits for an answer.
        takeBack();
        platform::qt::ShowBox(this, e.what(), message_box::Ok | message_box::IconWarning);
        return false;
    }
}

// Asks for a name, offers the current selection as the group's content, then adds the group by
// script. The grouping changes in ExecuteProgram, and nothing is touched if either the dialog is
// cancelled or the call fails to build.
void GroupDlg::OnAddGroup() {
    if (!groups_) return;
    CTextDialog ask("Group Name", "Enter the name of the new group:", this);
    if (ask.exec() != QDialog::Accepted) return;
    const KSelection* selection = session_.GetSelectionConst(rows_);
    bool withSelection = false;
    // The question appears for a selection with at least one entry; otherwise the group is added
    // without a query.
    if (selection && selection->HasSelected()) {
        const std::string text =
            ArgString("Do you want to assign the current selection to the new group?\n The "
                      "current selection counts %1 entries and corresponds to query:%2.")
                .Arg(static_cast<int>(selection->CountSelected()))
                .Arg(QueryText(selection->Query()))
                .Text();
        withSelection = platform::qt::ShowBox(this, text, message_box::YesNo | message_box::IconQuestion) ==
                        message_box::IdYes;
    }
    script::KProgram program = session_.NewProgram();
    try {
        script::ProgramBuilder builder(program);
        // The number must match the arguments pushed below: grouping and name make 2, and the
        // selection's query is the third.
        builder.PushFunctionTaking("GroupAdd", withSelection ? 3 : 2, script::GetType<Groups>());
        builder.PushVariable(ShownName());
        builder.PushString(ask.text);
        if (withSelection)
            builder.PushNode(script::Expression::Make<script::QueryExpression>(selection->Query()));
        if (!builder.Finish()) return;
    } catch (const std::exception& e) {
        platform::qt::ShowBox(this, e.what(), message_box::Ok | message_box::IconWarning);
        return;
    }
    if (!ExecuteProgram(program, true)) return;
    UpdateBlockWidth();
    FillGroupList();
    Refresh();
    if (int n = list_->topLevelItemCount()) {
        // The last line, where the added group is expected, becomes the single selected one, so
        // that the next command acts on it.
        list_->clearSelection();
        list_->topLevelItem(n - 1)->setSelected(true);
    }
}

void GroupDlg::OnDeleteGroups() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty() || !groups_) {
        Beep();
        return;
    }
    // The names are collected before anything is deleted, because each deletion changes the order
    // that the line numbers point into.
    std::vector<std::string> names;
    for (int r : rows)
        names.push_back(groups_->order[static_cast<std::size_t>(r)]->name);
    std::string joined;
    for (const std::string& n : names)
        joined += (joined.empty() ? "" : ", ") + n;
    if (platform::qt::ShowBox(this, "Do you want to delete the group '" + joined + "'?",
                              message_box::YesNo | message_box::IconWarning,
                              "Confirmation") != message_box::IdYes)
        return;
    // Painting is held back while lines go one by one. The loop leaves with break, not return, so
    // that updates are switched on again after a failure too.
    list_->setUpdatesEnabled(false);
    bool complete = true;
    for (std::size_t k = 0; k < names.size(); ++k) {
        script::KProgram program = session_.NewProgram();
        script::ProgramBuilder builder(program);
        builder.PushFunctionTaking("GroupDelete", 2, script::GetType<Groups>());
        builder.PushVariable(ShownName());
        builder.PushString(names[k]);
        if (!builder.Finish() || !ExecuteProgram(program, true)) {
            complete = false;
            break;
        }
        delete list_->takeTopLevelItem(rows[k] - static_cast<int>(k));
    }
    list_->setUpdatesEnabled(true);
    if (!complete) return;
    UpdateBlockWidth();
    FillGroupList();
    Refresh();
}

void GroupDlg::OnRenameGroup() {
    Group* group = SelectedGroup();
    if (!group) {
        Beep();
        return;
    }
    CTextDialog ask("Rename group", "Enter new name of group", this);
    // The dialog opens with the present name, and returns the edited one in the same field.
    ask.text = group->name;
    if (ask.exec() != QDialog::Accepted) return;
    const std::string old = group->name;
    script::KProgram program = session_.NewProgram();
    script::ProgramBuilder builder(program);
    builder.PushFunctionTaking("GroupRename", 3, script::GetType<Groups>());
    builder.PushVariable(ShownName());
    builder.PushString(old);
    builder.PushString(ask.text);
    if (!builder.Finish() || !ExecuteProgram(program, true)) return;
    FillGroupList();
    // The list needs the new name in any case; the display is redrawn after a rename just in mode
    // 3.
    if (displayMode == 3) Refresh();
}

void GroupDlg::OnEditGroupQuery() {
    Group* group = SelectedGroup();
    if (!group || !groups_) {
        Beep();
        return;
    }
    // The builder edits a model made from the group's query, so Cancel leaves the group as it was.
    QueryBuilderModel model(platform::StartupFolder(), group->query.Get());
    model.FillPalette(ApplicationQueryRegistry());
    EditQueryDlg dialog(model, rows_, session_, session_.CurrentLayerVariable(),
                        session_.CurrentSubsetVariable(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The line number is kept because FillGroupList drops the selection; a selected line exists,
    // or SelectedGroup would have returned null.
    const int row = SelectedRows().front();
    // The group keeps only the entries its new query selects.
    for (auto& entry : groups_->membership)
        std::erase(entry, group);
    try {
        groups_->SetGroupQuery(KQuery(model.Result()), group->name);
    } catch (const std::exception& e) {
        platform::qt::ShowBox(this, e.what(), message_box::Ok | message_box::IconWarning);
    }
    FillGroupList();
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        list_->topLevelItem(i)->setSelected(false);
    if (row >= 0 && row < list_->topLevelItemCount()) list_->topLevelItem(row)->setSelected(true);
    Refresh();
}

// The dialog gets the group itself, while the display mode travels through a field of the dialog:
// copied in before, read back after OK. The mode belongs to the whole block and not to this group.
void GroupDlg::OnAppearance() {
    Group* group = SelectedGroup();
    if (!group) {
        Beep();
        return;
    }
    GroupAppearDlg dialog(*group, this);
    dialog.displayMode = displayMode;
    if (dialog.exec() != QDialog::Accepted) return;
    displayMode = dialog.displayMode;
    FillGroupList();
    Refresh();
}

void GroupDlg::OnCreateFromField() {
    CreateGroupsFromField(0);
}

// Fills the current grouping from an information field; the argument is the field offered first.
// OnCreateGrouping also comes here with the field that the new grouping is named after.
void GroupDlg::CreateGroupsFromField(int field) {
    if (!groups_) return;
    GenGroupsField dialog(table_, field, this);
    // The field number is checked even after OK, since the dialog may return without a valid
    // field.
    if (dialog.exec() != QDialog::Accepted || dialog.field < 0 || dialog.field >= table_.GetFieldCount())
        return;
    script::KProgram program = session_.NewProgram();
    script::ProgramBuilder builder(program);
    // The six arguments are the grouping, the nested call that reads the field, the three limits
    // and the separator; the nested call counts as one.
    builder.PushFunctionTaking("GroupFromMaxField", 6, script::GetType<Groups>());
    builder.PushVariable(ShownName());
    builder.PushFunction(rows_ ? "RowGetFieldNr" : "ColGetFieldNr");
    builder.PushString(table_.GetField(dialog.field).title);
    // A limit that is switched off still fills its place, with the table's count for the number of
    // groups and 0 for the two entry limits, so the count of arguments stays 6.
    builder.PushInt(dialog.useMaxGroups ? dialog.maxGroups : static_cast<int>(table_.Count()));
    builder.PushInt(dialog.useMinEntries ? dialog.minEntries : 0);
    builder.PushInt(dialog.useMaxEntries ? dialog.maxEntries : 0);
    builder.PushString(dialog.separator);
    if (!builder.Finish()) return;
    // The list is emptied before the run and filled again on either outcome, so after a refusal it
    // shows the groups that are there.
    list_->clear();
    if (!ExecuteProgram(program, true)) {
        FillGroupList();
        return;
    }
    FillGroupList();
    if (list_->topLevelItemCount() > 0) list_->topLevelItem(0)->setSelected(true);
    // The program may have changed the overlap setting, so the box is read from the grouping
    // again.
    overlap_->setChecked(groups_->overlap);
    UpdateBlockWidth();
    Refresh();
}

// Creates and installs a variable for the grouping, runs the program that initializes it, then
// makes it current. A failure in the second step undoes the first, so the user keeps the grouping
// shown before.
void GroupDlg::OnCreateGrouping() {
    NewGrouping dialog(session_, rows_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    script::VariableRecord* variable = nullptr;
    try {
        variable = session_.CreateVariable(script::GetType<Groups>(), dialog.name);
        // A null variable is turned into an exception, so that it ends in the same message box as
        // a failed installation.
        if (!variable) throw KError(ArgString(LoadResString(61245)).Arg(dialog.name).Text());
        session_.InstallVariable(*variable);
    } catch (const std::exception& e) {
        platform::qt::ShowBox(this, e.what(), message_box::Ok | message_box::IconWarning);
        return;
    }
    // The length before the creation is recorded; cutting back to it drops the undo steps of this
    // attempt and no earlier ones.
    const std::size_t mark = actions.size();
    actions.push_back(std::make_shared<NewVarAction>(session_, *variable));
    Groups* previous = groups_;
    // Switched before the program runs, because ExecuteProgram marks the writers of groups_ as up
    // to date; the previous grouping is kept for a refusal.
    groups_ = static_cast<Groups*>(variable->content.value);
    script::KProgram program = session_.NewProgram();
    script::ProgramBuilder builder(program);
    builder.PushFunction(rows_ ? "InitializeRowGroup" : "InitializeColGroup");
    // The grouping under the name the session gave it, without what did not show around the typed one.
    builder.PushVariable(variable->name);
    builder.PushVariableExpr(session_.SessionVariable());
    if (!builder.Finish() || !ExecuteProgram(program, true)) {
        // A grouping whose program was refused is not left behind half made.
        actions.resize(mark);
        groups_ = previous;
        // The name is copied before the variable goes. The deletion's undo steps land in a local
        // list that is thrown away, because the creation was taken out of the undo list too.
        std::vector<std::string> names{variable->name};
        ActionList dropped;
        session_.DeleteVariables(names, dropped);
        return;
    }
    SetCurrentGrouping();
    FillGroupingCombo();
    FillGroupList();
    Refresh();
    // Named after a field: the groups of that field follow at once (the last field of that title).
    int field = -1;
    for (int f = 0; f < table_.GetFieldCount(); ++f)
        if (table_.GetField(f).title == dialog.name) field = f;
    // The field's dialog opens with that field chosen; cancelling it keeps the new grouping
    // without those groups.
    if (field >= 0) CreateGroupsFromField(field);
}

// Runs when the user picks another grouping. An item without a variable or content leaves the
// dialog as it is.
void GroupDlg::OnGroupingChanged() {
    script::VariableRecord* variable = GetComboSelectionData(this, kGroupingId);
    if (!variable || !variable->content.value) return;
    // groups_ changes first, since SetCurrentGrouping takes the name for its call from it.
    groups_ = static_cast<Groups*>(variable->content.value);
    SetCurrentGrouping();
    FillGroupingCombo();
    FillGroupList();
    overlap_->setChecked(groups_->overlap);
    Refresh();
}

void GroupDlg::SetCurrentGrouping() {
    // Nothing is run if the grouping is current already, so calling this twice does no harm.
    if (!groups_ || groups_ == session_.GetCurrentGroups(rows_)) return;
    script::KProgram program = session_.NewProgram();
    script::ProgramBuilder builder(program);
    builder.PushFunctionTaking(rows_ ? "SetCurrentRowGroup" : "SetCurrentColGroup", 1);
    builder.PushVariable(ShownName());
    // Run directly and not through ExecuteProgram, so the choice of grouping adds no undo step and
    // no entry in programs.
    if (builder.Finish()) session_.RunProgram(program);
    Refresh();
}

void GroupDlg::OnOverlap() {
    if (!groups_) return;
    script::KProgram program = session_.NewProgram();
    script::ProgramBuilder builder(program);
    builder.PushFunction("GroupSetOverlap");
    // The new state is the opposite of the grouping's own flag and is not read from the box: an
    // overlapping grouping sends 0, any other sends 1.
    builder.PushInt(groups_->overlap ? 0 : 1);
    if (builder.Finish()) ExecuteProgram(program, true);
}

void GroupDlg::OnDeleteGrouping() {
    if (!groups_ || !groups_->owner) return;
    // The table's default grouping is recognized by its variable, not its name, and stays.
    if (groups_->owner == table_.DefaultGroupsVariable()) {
        platform::qt::ShowBox(this, "You cannot remove the default group.", message_box::Ok);
        return;
    }
    // The name is copied out because the variable it belongs to is about to be deleted; the undo
    // steps go to the dialog's list.
    std::vector<std::string> names{groups_->owner->name};
    session_.DeleteVariables(names, actions);
    // The deleted grouping's data are gone: show the axis's current grouping from here on.
    groups_ = session_.GetCurrentGroups(rows_);
    FillGroupingCombo();
    FillGroupList();
    Refresh();
}
