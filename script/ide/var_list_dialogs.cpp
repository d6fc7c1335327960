// Both lists show the variables through the dependency list control; the dialogs only ask and report.
#include "script/ide/var_list_dialogs.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/qt/control_id.h"
#include "platform/qt/image_list.h"
#include "script/core/variable_info.h"
#include "script/ide/list_ctrls.h"
#include "session/session.h"

using platform::qt::SetControlId;

namespace {

// What the row's icon shows now, as a LockDialog::Overlay value; RowOverlay reads it back. Neither
// this role nor the next may meet one that the list control uses on its own items.
constexpr int kOverlayRole = Qt::UserRole + 40;
// The icon the row had before its first toggle, kept so that the lock can be taken off again.
constexpr int kBaseIconRole = Qt::UserRole + 41;

// Filled in with QString::replace, not with a printf call, so the "%s" here is just a marker to
// search for.
const char* const kDeleteTemplate =
    "The variable '%s' you are about to delete affects the following other variables. These will be deleted "
    "too. Do you want to continue?";

} // namespace

// ------------------------------------------------------------------------------------------ deletion

DeleteVariables::DeleteVariables(const std::string& name, session::Session& session,
                                 const script::DependencyList& list, QWidget* parent)
    : ResizeDialog(parent) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Warning: Deleting Multiple Variables!");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    // The name is the argument, never part of the template: a "%" in it stays as it is.
    text_ = new QLabel(QString(kDeleteTemplate).replace("%s", QString::fromStdString(name)), this);
    SetControlId(text_, kTextId);
    text_->setWordWrap(true);
    top->addWidget(text_, 1);
    auto* icon = new QLabel(this);
    SetControlId(icon, kIconId);
    // Without the picture resource the style's own warning icon takes its place, so the corner is
    // not left empty.
    QIcon picture = platform::qt::ResourceIcon(329);
    if (picture.isNull()) picture = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    icon->setPixmap(picture.pixmap(32, 32));
    top->addWidget(icon, 0, Qt::AlignTop | Qt::AlignRight);
    layout->addLayout(top);
    list_ = new DependenciesListCtrl(this);
    SetControlId(list_, kListId);
    layout->addWidget(list_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* yes = new QPushButton("Yes", this);
    SetControlId(yes, kYesId);
    yes->setDefault(true);
    auto* no = new QPushButton("No", this);
    SetControlId(no, kNoId);
    buttons->addWidget(yes);
    buttons->addWidget(no);
    layout->addLayout(buttons);
    // The dialog's result code is its whole answer; the caller acts on it.
    connect(yes, &QPushButton::clicked, this, &DeleteVariables::accept);
    connect(no, &QPushButton::clicked, this, &DeleteVariables::reject);
    resize(520, 300);

    list_->SetColumns(dependency_columns::Name | dependency_columns::Level | dependency_columns::Time |
                      dependency_columns::Script);
    list_->SetVariables(list, &session);
}

QString DeleteVariables::Text() const {
    return text_->text();
}

// ------------------------------------------------------------------------------------------ locks

LockDialog::LockDialog(const script::DependencyList& list, session::Session& session, QWidget* parent)
    : ResizeDialog(parent), session_(session) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Lock/Unlock Variable");
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox("Variables", this);
    SetControlId(box, kBoxId);
    auto* boxLayout = new QVBoxLayout(box);
    list_ = new DependenciesListCtrl(box);
    SetControlId(list_, kListId);
    // With single selection OnToggle finds at most one selected row, so one click sends at most
    // one lock request.
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    boxLayout->addWidget(list_);
    layout->addWidget(box, 1);
    auto* buttons = new QHBoxLayout;
    auto* toggle = new QPushButton("Toggle", this);
    SetControlId(toggle, kToggleId);
    // An auto-default button would become the dialog's default while it has the focus; this keeps
    // Enter on Exit.
    toggle->setAutoDefault(false);
    auto* exit = new QPushButton("Exit", this);
    SetControlId(exit, kExitId);
    exit->setDefault(true);
    buttons->addWidget(toggle);
    buttons->addStretch(1);
    buttons->addWidget(exit);
    layout->addLayout(buttons);
    connect(toggle, &QPushButton::clicked, this, &LockDialog::OnToggle);
    // Each toggle was already passed to lockRequest when it was made, so closing has nothing left
    // to apply.
    connect(exit, &QPushButton::clicked, this, &LockDialog::accept);
    resize(360, 320);

    // Without overlay bits: rows show the lock only once they were toggled here.
    list_->SetColumns(dependency_columns::Name | dependency_columns::Type);
    list_->SetVariables(list, &session);
}

void LockDialog::OnToggle() {
    for (int row = 0; row < list_->topLevelItemCount(); ++row)
        if (list_->topLevelItem(row)->isSelected()) ToggleRow(row);
}

// Asks for the opposite of the current state, then draws what the flag says afterwards rather than
// what was asked. For an unlocked variable the request is true; if the flag then reads true the
// row gets overlay 1, and if the request was not granted it stays at 0.
void LockDialog::ToggleRow(int row) {
    QTreeWidgetItem* item = list_->topLevelItem(row);
    script::VariableRecord* record = DependenciesListCtrl::VariableOf(item);
    const script::VariableInfo* info = record ? session_.GetVarInfo(record) : nullptr;
    if (!info) return;
    // info is read again after this call, so the handler must leave the variable's info in place.
    // Without a handler the flag does not change and the row only shows the present state.
    if (lockRequest) lockRequest(*record, !info->locked);
    const bool locked = info->locked;
    // Saved on the first toggle only. Later the row's icon may already carry the lock, and saving
    // that one would leave the lock visible after unlocking.
    if (!item->data(0, kBaseIconRole).isValid()) item->setData(0, kBaseIconRole, item->icon(0));
    const QIcon base = item->data(0, kBaseIconRole).value<QIcon>();
    item->setData(0, kOverlayRole, locked ? kLockOverlay : kNoOverlay);
    if (!locked) {
        item->setIcon(0, base);
        return;
    }
    // The lock is painted over a 16 by 16 copy, so the saved base icon stays as it was. The
    // painter has to end before the pixmap goes into an icon.
    QPixmap picture = base.pixmap(16, 16);
    QPainter painter(&picture);
    platform::qt::ResourceIcon(333).paint(&painter, 0, 0, 16, 16);
    painter.end();
    item->setIcon(0, QIcon(picture));
}

// Tells what is drawn, not the lock flag: a locked variable that was not toggled here gives
// kNoOverlay. A row without the role reads as 0, which is that same value, and a row out of range
// gives it too.
int LockDialog::RowOverlay(int row) const {
    const QTreeWidgetItem* item = list_->topLevelItem(row);
    return item ? item->data(0, kOverlayRole).toInt() : kNoOverlay;
}
