// Profile sets change while the editor is open; the editor only hands back the steps it collected.
#include "dialogs/entries/profile_dialogs.h"

#include <sstream>

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/combo_fillers.h"
#include "dialogs/curve_list_box.h"
#include "dialogs/entries/vector_sheet.h"
#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "foundation/row_column_words.h"
#include "foundation/visible_name.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "script/ide/edit_command_dlg.h"
#include "session/default_colours.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset.h"
#include "session/updateable.h"

using session::AddAnaViewCurveAction;
using session::AddCurveAction;
using session::AddCurveProgramAction;
using session::AddViewCurveAction;
using session::CurveItem;
using session::CurveList;
using session::DefaultColourCount;
using session::DeleteAnaViewCurveAction;
using session::DeleteCurveProgramAction;
using session::DeleteViewCurveAction;
using session::EditScriptAction;
using session::GetDefaultColourDark;
using session::KSubsetAccess;
using session::NextDefaultColourIndex;
using session::Session;
using session::Updateable;

using platform::qt::SetControlId;

namespace {

// Every dialog here that has both buttons gets them from this helper. The connections name
// QDialog::accept, which is virtual, so a dialog's own accept override still runs and can read its
// widgets before closing. The ids 1 and 2 must stay with OK and Cancel, as the hand-made OK button
// of EditCurveDlg also uses 1.
QDialogButtonBox* OkCancel(QDialog* dialog, const char* okText = nullptr) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    if (okText) buttons->button(QDialogButtonBox::Ok)->setText(okText);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// A swatch inset by 4 pixels with a light edge (fade 0.5) on the top and left and a dark one below.
QIcon Swatch(ColorRef c) {
    QPixmap pixmap(22, 14);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.fillRect(0, 0, 22, 14, QColor(c.Red(), c.Green(), c.Blue()));
    // Each channel moves halfway to 255 for the light edge and is halved for the dark one. A
    // channel of 100 gives 255 - 155 / 2 = 178 here and 50 below.
    p.setPen(QColor(255 - (255 - c.Red()) / 2, 255 - (255 - c.Green()) / 2, 255 - (255 - c.Blue()) / 2));
    p.drawLine(0, 0, 21, 0);
    p.drawLine(0, 0, 0, 13);
    p.setPen(QColor(c.Red() / 2, c.Green() / 2, c.Blue() / 2));
    // The dark lines start at 1, not 0, so the top right and bottom left corner pixels keep the
    // light edge drawn before them.
    p.drawLine(21, 1, 21, 13);
    p.drawLine(1, 13, 21, 13);
    return QIcon(pixmap);
}

// Prints the program and drops the line ends at its tail, so that the text can stand inside a
// message. Line breaks within the program stay. OnEditProfile prints for itself because it needs
// the final line end.
std::string ProgramText(const script::KProgram& p) {
    std::ostringstream os;
    p.Print(os);
    std::string t = os.str();
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
        t.pop_back();
    return t;
}

void Warn(QWidget* parent, const std::string& text) {
    platform::qt::ShowBox(parent, text, message_box::Ok | message_box::IconWarning);
}

// Why a profile program cannot be shown (strings 150 and 141), or empty.
std::string ProfileRefusal(const script::KProgram& p) {
    // Assignments are looked for first, so a program that both assigns and yields the wrong type
    // is refused with string 150. The empty string returned at the end is what lets the editor
    // accept the text.
    script::VariableList assigned;
    p.GetAssignedVariables(assigned);
    if (!assigned.empty()) return ArgString(LoadResString(150)).Arg(ProgramText(p)).Text();
    // A program without a result type is refused just like one whose type does not convert to
    // RefTable; the null test must come before the conversion test.
    const script::KType* type = p.ResultType();
    if (!type || !script::GetType<RefTable>()->IsConvertibleFrom(type))
        return ArgString(LoadResString(141)).Arg(ProgramText(p)).Text();
    return {};
}

} // namespace

// The index given is both the row to preselect and the answer if nothing else is chosen. An index
// outside the palette, such as -1, leaves the list without a current row.
CurveColourDlg::CurveColourDlg(int index, QWidget* parent) : ResizeDialog(parent), colourIndex(index) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Profile Colour");
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    SetControlId(list_, kListId);
    list_->setViewMode(QListView::IconMode);
    list_->setIconSize(QSize(22, 14));
    list_->setGridSize(QSize(30, 22));
    list_->setMovement(QListView::Static);
    // Colours are added in palette order with nothing between them, so a row number is a default
    // colour index. accept relies on this; sorting or filtering the list would break it.
    for (unsigned i = 0; i < DefaultColourCount(); ++i)
        new QListWidgetItem(Swatch(GetDefaultColourDark(i)), QString(), list_);
    if (index >= 0 && index < list_->count()) list_->setCurrentRow(index);
    layout->addWidget(list_);
    layout->addWidget(OkCancel(this));
    resize(300, 220);
}

// With no swatch selected colourIndex keeps the value from the constructor. OnProfileColour passes
// -1 and can therefore tell an OK without a choice from a chosen colour.
void CurveColourDlg::accept() {
    const QList<QListWidgetItem*> chosen = list_->selectedItems();
    if (!chosen.isEmpty()) colourIndex = list_->row(chosen.front());
    QDialog::accept();
}

// The first list is shown if there is one, otherwise the second, and orientation_ follows that
// choice. shown_ and orientation_ must change together from then on, because ViewRows derives from
// orientation_ the flag under which a view looks up the list on screen. With both lists null the
// dialog opens empty.
EditCurveDlg::EditCurveDlg(Session& session, CurveList* first, CurveList* second, QWidget* parent,
                           bool addFlag, int analysisKind, KSubsetAccess* subset, Updateable* view)
    : ResizeDialog(parent), session_(session), first_(first), second_(second), shown_(first ? first : second),
      orientation_(first != nullptr), addFlag_(addFlag), analysisKind_(analysisKind), subset_(subset),
      view_(view) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Edit Profiles");
    auto* layout = new QHBoxLayout(this);
    auto* box = new QGroupBox("&Profiles", this);
    SetControlId(box, 1104);
    auto* boxLayout = new QVBoxLayout(box);
    list_ = new CurveListBox(box);
    SetControlId(list_, kListId);
    boxLayout->addWidget(list_);
    layout->addWidget(box, 1);
    auto* side = new QVBoxLayout;
    // Makes a button, wires it to a member handler and appends it to the side column, so the order
    // of the calls is the order on screen.
    auto button = [&](const char* text, int id, void (EditCurveDlg::*handler)()) {
        auto* b = new QPushButton(text, this);
        SetControlId(b, id);
        connect(b, &QPushButton::clicked, this, handler);
        side->addWidget(b);
        return b;
    };
    button("Edit...", kEditId, &EditCurveDlg::OnEditProfile);
    QPushButton* add = button("Add new...", kAddId, &EditCurveDlg::OnAddProfile);
    button("Delete", kDeleteId, &EditCurveDlg::OnDeleteProfile);
    button("Color...", kColourId, &EditCurveDlg::OnProfileColour);
    add->setVisible(addFlag_);
    auto* orientation = new QGroupBox("Orientation", this);
    auto* oLayout = new QVBoxLayout(orientation);
    // ApplyRowColTerms rewrites its argument in place, so each placeholder needs a string of its
    // own before it can become a label.
    std::string genes = "_GENES_", chars = "_CHARS_";
    ApplyRowColTerms(genes);
    ApplyRowColTerms(chars);
    firstRadio_ = new QRadioButton(QString::fromStdString(genes), orientation);
    secondRadio_ = new QRadioButton(QString::fromStdString(chars), orientation);
    SetControlId(firstRadio_, kFirstListId);
    SetControlId(secondRadio_, kSecondListId);
    firstRadio_->setEnabled(first_ != nullptr);
    secondRadio_->setEnabled(second_ != nullptr);
    (orientation_ ? firstRadio_ : secondRadio_)->setChecked(true);
    oLayout->addWidget(firstRadio_);
    oLayout->addWidget(secondRadio_);
    side->addWidget(orientation);
    side->addStretch(1);
    // There is no Cancel button, since the handlers have already changed the lists by the time the
    // dialog closes. Leaving with Escape undoes nothing either, and actions still holds the steps
    // collected so far.
    auto* ok = new QPushButton("OK", this);
    SetControlId(ok, 1);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    side->addWidget(ok);
    layout->addLayout(side);
    // The clicked signal comes from the user's choice and not from setChecked, and only from the
    // button that was clicked. Each radio thus needs a handler of its own, unlike the toggled
    // connection in ShowBothPoolCurves.
    connect(firstRadio_, &QRadioButton::clicked, this, &EditCurveDlg::OnShowFirstList);
    connect(secondRadio_, &QRadioButton::clicked, this, &EditCurveDlg::OnShowSecondList);
    Fill();
    resize(460, 300);
}

// Passes the one list on as first or second and null for the other, which is what disables the
// other radio. directView_ is set only after the delegated constructor has run; that is early
// enough because only the add and delete handlers read it.
EditCurveDlg::EditCurveDlg(Session& session, CurveList& list, bool isFirst, int analysisKind,
                           KSubsetAccess* subset, Updateable* view, bool directView, QWidget* parent,
                           bool addFlag)
    : EditCurveDlg(session, isFirst ? &list : nullptr, isFirst ? nullptr : &list, parent, addFlag,
                   analysisKind, subset, view) {
    directView_ = directView;
}

// Rebuilds the rows from shown_ and selects the first one. The list is cleared before the null
// test, so a missing list shows as empty and not as stale rows.
void EditCurveDlg::Fill() {
    list_->clear();
    if (!shown_) return;
    list_->SetList(*shown_);
    if (list_->count() > 0) list_->setCurrentRow(0);
}

// The null test guards against a call from outside, as the handler is public; the radio itself is
// disabled when its list is missing.
void EditCurveDlg::OnShowFirstList() {
    if (!first_) return;
    shown_ = first_;
    orientation_ = true;
    Fill();
}

void EditCurveDlg::OnShowSecondList() {
    if (!second_) return;
    shown_ = second_;
    orientation_ = false;
    Fill();
}

void EditCurveDlg::OnProfileColour() {
    CurveItem* profile = list_->GetSelectedItem();
    if (!profile) return;
    // Opens without a preselected swatch, so OK alone leaves colourIndex at -1 and the profile as
    // it was.
    CurveColourDlg dialog(-1, this);
    if (dialog.exec() != QDialog::Accepted || dialog.colourIndex < 0) return;
    // The palette index is turned into a colour value here. The profile stores the colour itself,
    // and its rows need only a repaint, not a refill.
    profile->SetColour(
        static_cast<std::int32_t>(GetDefaultColourDark(static_cast<unsigned>(dialog.colourIndex)).Value()));
    list_->viewport()->update();
}

// Collects programs in a VectorSheet and turns each defined one into a profile. Without a view the
// profile goes into the shown pool, with a view it goes through the view; either way its program
// is inserted into the session and two steps are recorded, the profile's and then the program's.
void EditCurveDlg::OnAddProfile() {
    if (!shown_) return;
    const script::VariableRecord* layer = session_.CurrentLayerVariable();
    VectorSheet sheet(!orientation_, -1, session_, nullptr, layer ? layer->name : std::string(),
                      QString::fromStdString(LoadResString(140)), this);
    if (sheet.exec() != QDialog::Accepted) return;
    for (std::size_t i = 0; i < sheet.programs.size(); ++i) {
        script::KProgram& program = sheet.programs[i];
        if (!program.IsDefined()) continue;
        // Only the program at position 0 takes the colour picked in the sheet. With three defined
        // programs, numbers 1 and 2 each draw a fresh default index. Undefined programs are
        // skipped before this line and so use up no colour.
        const unsigned index = i == 0 ? sheet.Panel()->colourIndex : NextDefaultColourIndex();
        const CurveItem item(program, static_cast<std::int32_t>(GetDefaultColourDark(index).Value()), false);
        if (!view_) {
            // Add and AddProfile may return null when nothing was added. The loop then moves on
            // before any step is recorded, so actions never describes a profile that did not get
            // in. The program inserted is the one of the kept item, not of the local one.
            CurveItem* added = shown_->Add(item);
            if (!added) continue;
            session_.InsertProgram(added->GetProgram());
            actions.push_back(std::make_shared<AddCurveAction>(*added, *shown_));
        } else {
            CurveItem* kept = view_->AddProfile(item, ViewRows());
            if (!kept) continue;
            // The profile's program joins the session, as every profile a view shows has it there.
            session_.InsertProgram(kept->GetProgram());
            script::VariableRecord* subset = subset_ ? subset_->GetVariable() : nullptr;
            // The direct step identifies the target by the view; the other also carries the
            // analysis kind. OnDeleteProfile must choose by the same flag for its steps to match
            // these.
            if (directView_)
                actions.push_back(std::make_shared<AddViewCurveAction>(*kept, ViewRows(), view_, subset));
            else
                actions.push_back(std::make_shared<AddAnaViewCurveAction>(
                    *kept, ViewRows(), view_, subset, static_cast<std::uint32_t>(analysisKind_)));
        }
        // Shared by both branches and reached only when the profile was accepted, so each profile
        // step is followed by its program step.
        actions.push_back(
            std::make_shared<AddCurveProgramAction>(session_, std::vector<script::KProgram>{program}));
    }
    Fill();
}

// Removes the selected profile in one of two ways: from the view, with the steps recorded here, or
// from the session's variables, where DeleteVariables is handed actions.
void EditCurveDlg::OnDeleteProfile() {
    CurveItem* profile = list_->GetSelectedItem();
    if (!profile) return;
    if (view_) {
        // The steps and the removals below work from this copy, so they do not depend on the
        // listed item while the view is taking its profile out.
        const CurveItem copy = *profile;
        // The program step comes before the profile step, the reverse of the order in
        // OnAddProfile.
        actions.push_back(std::make_shared<DeleteCurveProgramAction>(
            session_, std::vector<script::KProgram>{copy.GetProgram()}));
        script::VariableRecord* subset = subset_ ? subset_->GetVariable() : nullptr;
        if (directView_)
            actions.push_back(std::make_shared<DeleteViewCurveAction>(copy, ViewRows(), view_, subset));
        else
            actions.push_back(std::make_shared<DeleteAnaViewCurveAction>(
                copy, ViewRows(), view_, subset, static_cast<std::uint32_t>(analysisKind_)));
        session_.RemoveProgram(copy.GetProgram());
        view_->RemoveProfile(copy, ViewRows());
        list_->RemoveItem(profile);
        list_->clearSelection();
        return;
    }
    // A stored profile is its own VECTOR variable: that variable goes (not whatever its program reads),
    // and the list shows the pool as it is afterwards.
    script::VariableRecord* variable = session_.FindVariable(profile->Name());
    // Only a variable of exactly the RefTable type is deleted. If the name is unknown or belongs
    // to something of another type, nothing is deleted and the list is merely refilled.
    if (variable && variable->Type() && variable->Type()->IsSameType(script::GetType<RefTable>())) {
        std::vector<std::string> names{profile->Name()};
        session_.DeleteVariables(names, actions);
    }
    Fill();
    // Fill has just selected row 0; clearing that keeps the next profile from being marked right
    // after a deletion.
    list_->clearSelection();
}

// Edits a profile's program in place and runs it again. The old text is kept for both the undo
// step and the way back after a failed run. Exceptions are caught and shown here because they must
// not pass out of a slot into Qt's event loop.
void EditCurveDlg::OnEditProfile() {
    CurveItem* profile = list_->GetSelectedItem();
    if (!profile) return;
    try {
        script::KProgram program = profile->GetProgram();
        // As the program prints it, its line end kept: compiled again, it is the program it was.
        std::ostringstream printed;
        program.Print(printed);
        // Has to be taken before the editor opens, since the editor is given the program itself
        // and the old text could not be printed afterwards.
        const std::string old = printed.str();
        EditCommandDlg edit(program, session_, this);
        // A text that makes no profile is refused while the editor is still open.
        edit.check = [this](const script::KProgram& candidate) { return ProfileRefusal(candidate); };
        if (edit.exec() != QDialog::Accepted) return;
        actions.push_back(std::make_shared<EditScriptAction>(session_, program, old));
        // A failed run empties the handle it was given, so the profile's own program runs through a copy.
        script::KProgram run = program;
        if (session_.RunProgram(run)) {
            // The view hears of the change only after a successful run, when there are new values
            // to draw.
            if (view_) view_->ProfilesChanged();
            list_->viewport()->update();
        } else {
            // The session has shown why; the profile keeps its old program, compiled afresh since the new
            // text may declare what the old one declares.
            program.Recompile(old);
            script::KProgram again = program;
            session_.RunProgram(again);
        }
    } catch (const std::exception& e) {
        Warn(this, e.what());
    } catch (...) {
        Warn(this, "Unknown exception occurred!");
    }
}

// A null second pool selects the plain form: another control id, no radios, and orientation left
// at true so that the first pool is listed.
ShowBothPoolCurves::ShowBothPoolCurves(CurveList& first, CurveList* second, QWidget* parent)
    : ResizeDialog(parent), first_(first), second_(second) {
    SetControlId(this, second ? kTemplateId : 498);
    setWindowTitle("Show Stored Profiles");
    auto* layout = new QVBoxLayout(this);
    if (second_) {
        auto* box = new QGroupBox("Profile Set", this);
        auto* row = new QHBoxLayout(box);
        std::string genes = "_GENES_", chars = "_CHARS_";
        ApplyRowColTerms(genes);
        ApplyRowColTerms(chars);
        firstRadio_ = new QRadioButton(QString::fromStdString(genes), box);
        auto* secondRadio = new QRadioButton(QString::fromStdString(chars), box);
        SetControlId(firstRadio_, kFirstId);
        SetControlId(secondRadio, kSecondId);
        firstRadio_->setChecked(true);
        row->addWidget(firstRadio_);
        row->addWidget(secondRadio);
        layout->addWidget(box);
        // The two radios exclude each other, so this one signal covers both: on is true when the
        // first pool is picked and false when the second is. It is connected after setChecked
        // because ShowList uses list_, which is not created until further down.
        connect(firstRadio_, &QRadioButton::toggled, this, [this](bool on) {
            orientation = on;
            ShowList();
        });
    }
    list_ = new CurveListBox(this);
    SetControlId(list_, kListId);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(list_, 1);
    layout->addWidget(OkCancel(this, "Insert Selected"));
    // The first fill has to be explicit, as no toggle has been seen yet.
    ShowList();
    resize(360, 300);
}

QListWidget* ShowBothPoolCurves::List() const {
    return list_;
}

// Switching pools clears the rows, and with them the selection, so choices made in one pool do not
// carry over to the other. The test of second_ keeps the null pointer from being read.
void ShowBothPoolCurves::ShowList() {
    list_->clear();
    list_->SetList(orientation || !second_ ? first_ : *second_);
    if (list_->count() > 0) list_->setCurrentRow(0);
}

void ShowBothPoolCurves::accept() {
    // result is emptied first so that it holds this OK's choice alone. The rows are walked from
    // the top, which puts the profiles in list order whatever order they were clicked in. Rows
    // without an item are passed over.
    result.Items().clear();
    for (int r = 0; r < list_->count(); ++r)
        if (list_->item(r)->isSelected())
            if (CurveItem* item = list_->ItemAt(r)) result.Add(*item);
    QDialog::accept();
}

// Draws numbers until one gives a free name. If the counter yields 3 and Profile_3 exists, the
// next draw gives Profile_4. Numbers drawn are spent even if the dialog is then cancelled, so call
// this once per dialog.
std::string StoreCurveDlg::ProposedName(Session& session) {
    std::string name;
    do
        name = "Profile_" + std::to_string(session.NextProfileNumber());
    while (session.FindVariable(name));
    return name;
}

StoreCurveDlg::StoreCurveDlg(const std::string& proposed, const CurveItem& profile, QWidget* parent)
    : QDialog(parent), name(proposed) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Store Profile");
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* swatch = new QPushButton(this);
    SetControlId(swatch, kSwatchId);
    // The button only displays the profile's colour; disabling it keeps it from being pressed.
    swatch->setEnabled(false);
    swatch->setFixedSize(30, 20);
    const ColorRef c = ColorRef::FromValue(static_cast<std::uint32_t>(profile.Colour()));
    swatch->setStyleSheet(
        QString("background-color: rgb(%1,%2,%3)").arg(c.Red()).arg(c.Green()).arg(c.Blue()));
    name_ = new QLineEdit(QString::fromStdString(proposed), this);
    SetControlId(name_, kNameId);
    row->addWidget(swatch);
    row->addWidget(name_, 1);
    layout->addLayout(row);
    auto* program = new QPlainTextEdit(QString::fromStdString(CurveItemText(profile)), this);
    SetControlId(program, kProgramId);
    program->setReadOnly(true);
    layout->addWidget(program);
    layout->addWidget(new QLabel("Comment:", this));
    comment_ = new QLineEdit(this);
    SetControlId(comment_, kCommentId);
    layout->addWidget(comment_);
    layout->addWidget(OkCancel(this));
}

// The comment is kept as typed, while the name passes through VisibleName.
void StoreCurveDlg::accept() {
    comment = comment_->text().toStdString();
    // What does not show around the name is not kept, and a name that shows nothing is no name, as a
    // variable takes it.
    name = VisibleName(name_->text().toStdString());
    // Joined only when there is a comment: Profile_2 with the comment control becomes
    // Profile_2|control. A caller that reads name gets both parts and must not append comment
    // again.
    if (!comment.empty()) name += "|" + comment;
    QDialog::accept();
}

RowColDlg::RowColDlg(const std::string& caption, QWidget* parent) : QDialog(parent) {
    SetControlId(this, kTemplateId);
    std::string title = caption;
    ApplyRowColTerms(title);
    setWindowTitle(QString::fromStdString(title));
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox("Orientation", this);
    auto* row = new QHBoxLayout(box);
    std::string gene = "_GENE_", chr = "_CHAR_";
    ApplyRowColTerms(gene);
    ApplyRowColTerms(chr);
    auto* rowRadio = new QRadioButton(QString::fromStdString(gene), box);
    column_ = new QRadioButton(QString::fromStdString(chr), box);
    SetControlId(rowRadio, kRowId);
    SetControlId(column_, kColumnId);
    // Matches the initial choice of 0. choice is written only in accept, so a cancelled dialog
    // also leaves 0 and the caller has to look at the result of exec.
    rowRadio->setChecked(true);
    row->addWidget(rowRadio);
    row->addWidget(column_);
    layout->addWidget(box);
    layout->addWidget(OkCancel(this));
}

void RowColDlg::accept() {
    choice = column_->isChecked() ? 1 : 0;
    QDialog::accept();
}
