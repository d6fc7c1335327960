// Only programs that yield a VECTOR and assign nothing leave the sheet, so the callers can make profiles
// of them without checking again.
#include "dialogs/entries/vector_sheet.h"

#include <sstream>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialogs/entries/profile_dialogs.h"
#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "foundation/row_column_words.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/system.h"
#include "session/default_colours.h"
#include "session/layer.h"
#include "session/session.h"

using session::GetDefaultColourDark;
using session::KSubsetAccess;
using session::NextDefaultColourIndex;
using session::Session;

using platform::qt::SetControlId;

// Collects the programs for new profiles and a colour for them. The sheet holds two pages, one for
// entries and one for a typed program, and both report through the same callback. It builds the
// programs of the active page, checks the first for assignments and result type, then runs each
// one in the session. The sheet closes with OK only when all of that succeeds; after a failure the
// list of programs is empty. The colour panel is a separate child above the pages, so its index
// does not depend on the page in use.
CurveExtraDlg::CurveExtraDlg(QWidget* parent) : QWidget(parent), colourIndex(NextDefaultColourIndex()) {
    SetControlId(this, kTemplateId);
    auto* layout = new QHBoxLayout(this);
    auto* box = new QGroupBox("Colour", this);
    auto* row = new QHBoxLayout(box);
    swatch_ = new QPushButton(box);
    SetControlId(swatch_, kSwatchId);
    swatch_->setEnabled(false);
    swatch_->setFixedSize(40, 20);
    auto* change = new QPushButton("Change...", box);
    SetControlId(change, kChangeId);
    row->addWidget(swatch_);
    row->addWidget(change);
    row->addStretch(1);
    layout->addWidget(box);
    connect(change, &QPushButton::clicked, this, &CurveExtraDlg::OnChangeColour);
    Repaint();
}

ColorRef CurveExtraDlg::GetColour() const {
    return GetDefaultColourDark(colourIndex);
}

void CurveExtraDlg::Repaint() {
    const ColorRef c = GetColour();
    swatch_->setStyleSheet(
        QString("background-color: rgb(%1,%2,%3)").arg(c.Red()).arg(c.Green()).arg(c.Blue()));
}

void CurveExtraDlg::OnChangeColour() {
    CurveColourDlg dialog(static_cast<int>(colourIndex), this);
    // The index is unsigned, so a negative result must be turned away here; -1 would otherwise
    // become a huge colour number.
    if (dialog.exec() != QDialog::Accepted || dialog.colourIndex < 0) return;
    colourIndex = static_cast<unsigned>(dialog.colourIndex);
    Repaint();
}

VectorSheet::VectorSheet(bool rows, int initialEntry, Session& session, KSubsetAccess* subset,
                         const std::string& layer, const QString& caption, QWidget* parent, int firstPage)
    : ResizePropSheet(caption, parent, firstPage), session_(session) {
    entries_ = new ArrangePage2(session, rows, subset, initialEntry, layer);
    entries_->SetHideMode(false);
    program_ = new ArrangePage3(session, rows, subset, nullptr, layer);
    for (ArrangePage* p : {static_cast<ArrangePage*>(entries_), static_cast<ArrangePage*>(program_)}) {
        // One callback serves both pages, so the page is looked up from the active index at the
        // time of the call.
        p->applied = [this] { return OnPageApplied(); };
        AddPage(p);
    }
    std::string title = rows ? "By _CHAR_" : "By _GENE_";
    ApplyRowColTerms(title);
    Tabs()->setTabText(0, QString::fromStdString(title));
    // OK and Cancel only.
    if (auto* apply = platform::qt::FindControl<QPushButton>(this, kApplyId)) apply->hide();
    // The colour panel sits above the pages.
    panel_ = new CurveExtraDlg(this);
    SetActivePage(firstPage);
}

void VectorSheet::HideProfileModeChoice() {
    entries_->SetHideMode(true);
}

// The numbers follow the order in which the constructor adds the pages. Other indexes give null,
// which OnPageApplied treats as a failure.
ArrangePage* VectorSheet::PageAt(int i) const {
    return i == 0   ? static_cast<ArrangePage*>(entries_)
           : i == 1 ? static_cast<ArrangePage*>(program_)
                    : nullptr;
}

// Returns 1 with the programs filled, or 0 with the list empty.
int VectorSheet::OnPageApplied() {
    programs.clear();
    ArrangePage* page = PageAt(ActiveIndex());
    if (!page || !page->BuildPrograms(programs) || programs.empty()) {
        programs.clear();
        return 0;
    }
    const script::KProgram& first = programs.front();
    std::ostringstream text;
    first.Print(text);
    script::VariableList assigned;
    first.GetAssignedVariables(assigned);
    const script::KType* type = first.ResultType();
    // An empty refusal means that the checks passed. Assignments are tested before the type, so a
    // program that fails both gets the first message only; a program without a result type is
    // refused like one of the wrong type.
    std::string refusal;
    if (!assigned.empty())
        refusal = ArgString(LoadResString(150)).Arg(text.str()).Text();
    else if (!type || !script::GetType<RefTable>()->IsConvertibleFrom(type))
        refusal = ArgString(LoadResString(141)).Arg(text.str()).Text();
    if (!refusal.empty()) {
        platform::qt::ShowBox(this, refusal, message_box::Ok | message_box::IconWarning);
        programs.clear();
        return 0;
    }
    platform::qt::WaitCursor wait;
    // One failing run drops the whole list, including programs that already ran, so callers do not
    // get a partial set.
    for (script::KProgram& p : programs)
        if (!session_.RunProfileProgram(p)) {
            programs.clear();
            return 0;
        }
    return 1;
}

void VectorSheet::OnInitDialog() {
    ResizePropSheet::OnInitDialog();
    // The sheet grows upward by the panel's height; the panel takes the top. Growing moves the buttons
    // down with the bottom edge and stretches the pages, which then give the panel's height back.
    const int h = panel_->sizeHint().height();
    // With h 60, a height of 400 becomes 460 and the top moves up by 60.
    setGeometry(x(), y() - h, width(), height() + h);
    QTabWidget* tabs = Tabs();
    // The tab geometry is read after the sheet has grown: tabs stretched from 300 to 360 move down
    // by 60 and are 300 high again.
    tabs->setGeometry(tabs->x(), tabs->y() + h, tabs->width(), tabs->height() - h);
    panel_->setGeometry(0, 0, width(), h);
    GetAnchor(CurveExtraDlg::kTemplateId, anchor::Left | anchor::Right | anchor::Top);
    // These calls come after the panel and tabs have been placed, so they meet the final geometry.
    RecordAll(this);
    RecordMinSize(this);
}

void VectorSheet::accept() {
    // A refused program leaves the sheet open, so the person can correct it.
    if (OnPageApplied()) QDialog::accept();
}
