/*
 * Four wizard pages ask for axis and data mode, entries, layers and appearance, and the sheet
 * turns the answers into script programs that are added to a plot frame as profiles. Later pages
 * hold references to earlier ones and read their fields directly, so a page's validatePage must
 * have filled those fields before the next page is initialised. Validated choices are written as
 * stored values and read back as defaults; index and layer lists are packed into bytes and Base64
 * for this. Once the pages are done, Apply calls Profiles to build one program per curve, runs
 * each, and hands those that succeed to the frame.
 */
#include "views/plots/plot_wizard.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "dialogs/combo_fillers.h"
#include "dialogs/entries/index_list_ctrl.h"
#include "foundation/base64.h"
#include "foundation/color_ref.h"
#include "foundation/debug_stream.h"
#include "foundation/message_box.h"
#include "foundation/progress_link.h"
#include "foundation/row_column_words.h"
#include "platform/qt/control_id.h"
#include "platform/qt/mnemonics.h"
#include "query/leaves/query_functions.h"
#include "script/builtins/group_functions.h"
#include "script/builtins/layer_functions.h"
#include "script/core/error.h"
#include "script/core/program.h"
#include "script/core/program_builder.h"
#include "script/core/variable_record.h"
#include "session/curve_list.h"
#include "session/default_colours.h"
#include "session/groups.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset.h"
#include "session/table_info.h"
#include "views/plots/plot_frame.h"

using platform::qt::SetControlId;

namespace views {

namespace plot_wizard {

namespace {

// Lowest byte first, whatever the machine's byte order: 258 is appended as the bytes 2, 1, 0, 0.
// GetInt reads the same order.
void PutInt(std::string& bytes, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reads four bytes at the given position and moves it past them. On failure both the position and
// the value stay as they were, so the caller can simply give up.
bool GetInt(const std::string& bytes, std::size_t& at, std::uint32_t& v) {
    // The subtraction is unsigned and wraps to a huge number when the position lies past the end;
    // the second test catches that case.
    if (bytes.size() - at < 4 || at > bytes.size()) return false;
    v = 0;
    // The step through unsigned char matters: a plain char of 0x80 or more could be negative, and
    // its sign bits would then overwrite the higher bytes.
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]))
             << (8 * i);
    at += 4;
    return true;
}

// Returns an empty string on failure, which the pages treat like a value that was never stored.
std::string Encode(const std::string& bytes) {
    std::string out(Base64EncodedLength(bytes.size(), kBase64NoLineBreaks) + 1, '\0');
    // Goes in as the room available in the buffer and is used afterwards as the number of
    // characters written, so the resize cuts off the spare byte.
    std::size_t length = out.size();
    // A profile value is one line.
    if (!Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data(), length,
                      kBase64NoLineBreaks))
        return {};
    out.resize(length);
    DebugStream() << out << "\n";
    return out;
}

bool Decode(const std::string& text, std::string& bytes) {
    // Base64 text never decodes to more bytes than it has characters, so the text's own size is
    // room enough; the resize below trims the rest.
    bytes.assign(text.size(), '\0');
    std::size_t length = bytes.size();
    if (!Base64Decode(text.data(), text.size(), reinterpret_cast<unsigned char*>(bytes.data()), length))
        return false;
    bytes.resize(length);
    return true;
}

} // namespace

// The count comes first, then the indices, four bytes each: {5, 7} becomes 2, 5, 7 in 12 bytes
// before Base64. An empty list is still the four bytes of its zero count.
std::string EncodeIndices(const std::vector<std::uint32_t>& indices) {
    std::string bytes;
    PutInt(bytes, static_cast<std::uint32_t>(indices.size()));
    for (std::uint32_t i : indices)
        PutInt(bytes, i);
    return Encode(bytes);
}

// The caller's vector is replaced only after everything was read, so a damaged value leaves it
// untouched.
bool DecodeIndices(const std::string& text, std::vector<std::uint32_t>& indices) {
    std::string bytes;
    std::size_t at = 0;
    std::uint32_t n = 0;
    // The order of the tests counts: GetInt moves the position to 4 before the remaining bytes are
    // measured. Limiting the count to what those bytes can hold keeps a damaged count from asking
    // for a huge vector, and means the reads in the loop below cannot fail.
    if (!Decode(text, bytes) || !GetInt(bytes, at, n) || n > (bytes.size() - at) / 4) return false;
    std::vector<std::uint32_t> out(n);
    for (std::uint32_t& v : out)
        GetInt(bytes, at, v);
    indices = std::move(out);
    return true;
}

// Each name is preceded by its length rather than followed by a separator, so it may contain any
// character. One layer "ab" takes 4 + 4 + 2 = 10 bytes before Base64.
std::string EncodeLayers(const std::vector<std::string>& names) {
    std::string bytes;
    PutInt(bytes, static_cast<std::uint32_t>(names.size()));
    for (const std::string& name : names) {
        PutInt(bytes, static_cast<std::uint32_t>(name.size()));
        bytes += name;
    }
    return Encode(bytes);
}

// Like DecodeIndices, fills the caller's vector only when the whole value was readable.
bool DecodeLayers(const std::string& text, std::vector<std::string>& names) {
    std::string bytes;
    std::size_t at = 0;
    std::uint32_t n = 0;
    // Even an empty name needs four bytes for its length, so a quarter of the remaining bytes is
    // an upper limit for the number of names.
    if (!Decode(text, bytes) || !GetInt(bytes, at, n) || n > (bytes.size() - at) / 4) return false;
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t length = 0;
        // The length is compared with the bytes left, not added to the position, so a huge value
        // cannot overflow the sum.
        if (!GetInt(bytes, at, length) || length > bytes.size() - at) return false;
        out.push_back(bytes.substr(at, length));
        at += length;
    }
    names = std::move(out);
    return true;
}

// Finds a mode whose button can be used; a negative mode means none was chosen yet. The group test
// has to come last because the earlier steps may choose the group average: kSelection with nothing
// selected and no groups first becomes kGroupAverage and then kEntries. With 3 selected entries,
// -1 becomes kSelection.
int SettleEntryMode(int mode, std::size_t selected, bool groups) {
    if (selected == 0 && mode == kSelection) mode = kGroupAverage;
    if (mode < 0) mode = selected == 0 ? kGroupAverage : kSelection;
    if (!groups && mode == kGroupAverage) mode = selected == 0 ? kEntries : kSelection;
    return mode;
}

// Brings stored settings into line with the number of profiles n and the axis. The default for an
// unknown kind is chosen first so that the later rules apply to it too: kind -1 with n = 2 becomes
// kScatter, which then forces kEntryColour. With n = 1 it becomes kLine and the colour stays if it
// is in range.
void CorrectKind(int& kind, int& colour, std::size_t n, bool rows) {
    if (kind < 0 || kind > kMa) kind = n < 2 ? kLine : kScatter;
    if (kind == kScatter && n < 2) kind = kLine;
    if (kind == k3D && n < 3) kind = kLine;
    if (kind == kTime && !rows) kind = kLine;
    if (kind == kScatter && n == 2) colour = kEntryColour;
    if (colour < 0 || colour > kEntryColour) colour = kCurveColour;
}

} // namespace plot_wizard

namespace {

// The index is what the group's checkedId() later reports, and pages use it directly as their
// setting; the id only names the control. Membership of a button group also keeps two sets of
// radio buttons on the same page from unchecking each other.
QRadioButton* Radio(QWidget* page, QButtonGroup* group, QLayout* layout, int id, const std::string& text,
                    int index) {
    auto* b = new QRadioButton(QString::fromStdString(text), page);
    SetControlId(b, id);
    group->addButton(b, index);
    layout->addWidget(b);
    return b;
}

void Warn(session::Session& session, const char* text) {
    session.ShowMessage(ArgMessageBox(text, message_box::Ok | message_box::IconWarning));
}

// Replaces the first occurrence of each mark and leaves a text without marks unchanged: "Different
// %1s, one layer" with "row" gives "Different rows, one layer".
std::string Filled(std::string text, const std::string& a, const std::string& b = {}) {
    const auto put = [&](const char* mark, const std::string& value) {
        const std::size_t at = text.find(mark);
        if (at != std::string::npos) text.replace(at, 2, value);
    };
    put("%1", a);
    put("%2", b);
    return text;
}

} // namespace

// ---------------------------------------------------------------- page 1

PlotWizType::PlotWizType(session::Session& session, script::VariableRecord* currentSubset, QWidget* parent)
    : QWizardPage(parent), subset(currentSubset), session_(session) {
    SetControlId(this, 769);
    setTitle("Type");
    setSubTitle("The Plot Wizard provides an interactive way to obtain the most frequently used plots. Choose "
                "the essential features of your plot here.");
    auto* layout = new QVBoxLayout(this);
    auto* combo = new QComboBox(this);
    SetControlId(combo, 1069);
    layout->addWidget(combo);
    // Two separate groups, so that choosing an axis does not clear the choice of data mode.
    orientationGroup_ = new QButtonGroup(this);
    modeGroup_ = new QButtonGroup(this);
    std::string rows = "_GENES_", columns = "_CHARS_";
    ApplyRowColTerms(rows);
    ApplyRowColTerms(columns);
    Radio(this, orientationGroup_, layout, 1060, rows, 0);
    Radio(this, orientationGroup_, layout, 1032, columns, 1);
    // The texts are kept with their marks, because Rename fills them again each time the axis
    // changes.
    text1029_ = "Different %1s, one layer";
    text1062_ = "One %1, different layers ";
    Radio(this, modeGroup_, layout, 1029, text1029_, 0);
    Radio(this, modeGroup_, layout, 1062, text1062_, 1);
    connect(orientationGroup_, &QButtonGroup::idClicked, this, [this](int) { Rename(); });
}

// Takes both settings from the buttons and rewrites the mode texts with the word for the chosen
// axis. checkedId() is -1 while nothing is checked, which counts as the first button here.
void PlotWizType::Rename() {
    orientation = std::max(0, orientationGroup_->checkedId());
    dataMode = std::max(0, modeGroup_->checkedId());
    const std::string word = orientation == 0 ? RowWord(false) : ColumnWord(false);
    modeGroup_->button(0)->setText(QString::fromStdString(Filled(text1029_, word)));
    modeGroup_->button(1)->setText(QString::fromStdString(Filled(text1062_, word)));
}

void PlotWizType::initializePage() {
    // The page is filled once; a later call must not replace what the user has chosen since.
    if (filled_) return;
    filled_ = true;
    FillSubsetCombo(this, 1069, session_, subset ? subset->name.c_str() : nullptr);
    ReadValue("IsGene", orientation);
    ReadValue("Type", dataMode);
    // Stored values other than 1 fall back to the first button. Checking a button from code does
    // not emit idClicked, so Rename has to be called explicitly, after both groups have a checked
    // button.
    orientationGroup_->button(orientation == 1 ? 1 : 0)->setChecked(true);
    modeGroup_->button(dataMode == 1 ? 1 : 0)->setChecked(true);
    Rename();
}

// Settles the axis, data mode and subset that the following pages depend on. Values are stored
// only once the subset has proved usable; returning false keeps the wizard on this page.
bool PlotWizType::validatePage() {
    orientation = std::max(0, orientationGroup_->checkedId());
    dataMode = std::max(0, modeGroup_->checkedId());
    subset = GetComboSelectionData(this, 1069);
    if (!subset) {
        Warn(session_, "You must select a subset!");
        return false;
    }
    // A subset without a value would fail on the next page, inside the dialog's event loop; say so here.
    try {
        if (session::KSubsetAccess* access = GetSelectedSubset(this, 1069)) access->GetSubset();
    } catch (const KError& e) {
        session_.ShowMessage(ArgMessageBox(std::string(e.what()), message_box::Ok | message_box::IconWarning));
        return false;
    }
    WriteValue("IsGene", orientation);
    WriteValue("Type", dataMode);
    return true;
}

// ---------------------------------------------------------------- page 2

PlotWizEntries::PlotWizEntries(session::Session& session, PlotWizType& type, QWidget* parent)
    : QWizardPage(parent), session_(session), type_(type) {
    SetControlId(this, 770);
    setTitle("Entries");
    setSubTitle("Collect the entries you want to plot. If you have chosen to plot one profile per layer "
                "multiple selection will be averaged.");
    int isGene = 1;
    ReadValue("IsGene", isGene);
    // The stored indices are positions on one axis, so the axis they came from is remembered with
    // them; 0 stands for rows, as on the first page. Without a stored value they count as columns.
    rememberedRows = isGene == 0;
    std::string indices;
    ReadString("Indices", indices);
    // A value that cannot be decoded leaves the remembered list as it was, so the result can be
    // ignored.
    if (!indices.empty()) plot_wizard::DecodeIndices(indices, rememberedIndices);
    // Rows and columns each remember their own entry mode.
    ReadValue("RowEntries", rowMode);
    ReadValue("ColEntries", colMode);
    auto* layout = new QVBoxLayout(this);
    modeGroup_ = new QButtonGroup(this);
    Radio(this, modeGroup_, layout, 1029, text1029_, 0);
    Radio(this, modeGroup_, layout, 1032, text1032_, 1);
    groups_ = new QComboBox(this);
    SetControlId(groups_, 1069);
    layout->addWidget(groups_);
    Radio(this, modeGroup_, layout, 1060, "Entries", 2);
    list_ = new IndexListCtrl(this);
    SetControlId(list_, 1034);
    layout->addWidget(list_);
    connect(modeGroup_, &QButtonGroup::idClicked, this, [this](int id) { groups_->setEnabled(id == 1); });
}

// Looks up the first page's combo on each call instead of keeping a reference, so it follows a
// changed choice there. Throws when nothing is selected.
const session::KSubsetAccess& PlotWizEntries::Subset() const {
    session::KSubsetAccess* s = GetSelectedSubset(&type_, 1069);
    if (!s) throw KError("Accessing undefined reference!");
    return *s;
}

// Unlike the first page, this one is rebuilt each time it is initialised, because the axis, subset
// and data mode may have changed in the meantime.
void PlotWizEntries::initializePage() {
    const bool rows = type_.Rows();
    const session::KSubsetAccess& access = Subset();
    const session::Subset& subset = access.GetSubset();
    const std::vector<std::uint32_t>& entries = rows ? subset.Rows().Entries() : subset.Columns().Entries();
    const session::KTableInfo* table = session_.GetTableInfoConst(rows);
    const session::Groups* groups = session_.GetCurrentGroupsConst(rows);
    const bool hasGroups = groups && groups->GetCount() > 0;
    axisHasGroups = hasGroups;
    groups_->clear();
    if (hasGroups) {
        for (const session::Group* g : groups->order)
            groups_->addItem(QString::fromStdString(g->name));
        // The stored group name serves only until a group has been confirmed in this wizard; after
        // that the confirmed position is restored. A stored name that matches no group falls back
        // to the first one.
        if (!groupChosen_) {
            std::string name;
            ReadString("Group", name);
            groups_->setCurrentIndex(0);
            if (!name.empty()) {
                SelectComboPrefix(groups_, name.c_str());
                if (groups_->currentIndex() < 0) groups_->setCurrentIndex(0);
            }
        } else {
            groups_->setCurrentIndex(groupIndex);
        }
    }
    // Indices remembered for rows mean nothing on columns and the reverse, so they are dropped
    // before the list would preselect them.
    if (rememberedRows != rows) {
        rememberedIndices.clear();
        rememberedRows = rows;
    }
    if (table) list_->SetEntries(*table, entries, rememberedIndices);
    modeGroup_->button(1)->setEnabled(hasGroups);
    // The combo matters for the result only with one profile per layer; otherwise Profiles draws a
    // curve for every group that has members in the subset. While hidden it still keeps its
    // current index, which validatePage reads.
    groups_->setVisible(hasGroups && type_.dataMode == 1);
    const session::KSelection* selection = session_.GetSelectionConst(rows);
    // Only selected entries inside the subset count; a selection lying entirely outside it
    // disables the first button.
    std::size_t selected = 0;
    for (std::uint32_t e : entries)
        if (selection && selection->IsSelected(e)) ++selected;
    modeGroup_->button(0)->setText(QString::fromStdString(
        Filled(text1029_, std::to_string(selected), std::to_string(entries.size()))));
    modeGroup_->button(0)->setEnabled(selected > 0);
    modeGroup_->button(1)->setText(
        platform::qt::EscapeMnemonics(Filled(text1032_, groups ? groups->Name() : "")));
    // A reference, so the settled mode is stored back into the page for this axis. SettleEntryMode
    // applies the same conditions that disabled the buttons above, so neither disabled button ends
    // up checked.
    int& mode = Mode();
    mode = plot_wizard::SettleEntryMode(mode, selected, hasGroups);
    modeGroup_->button(mode)->setChecked(true);
    chosenEntries.clear();
    groups_->setEnabled(mode == 1);
}

// Turns the chosen mode into a list of entries, which must not be empty. The appearance page
// counts these entries and Profiles builds its programs from them.
bool PlotWizEntries::validatePage() {
    const bool rows = type_.Rows();
    int& mode = Mode();
    if (modeGroup_->checkedId() >= 0) mode = modeGroup_->checkedId();
    // Kept apart from the two per-axis modes so that Profiles can see which mode produced the
    // chosen entries.
    modeUsed = mode;
    const session::Subset& subset = Subset().GetSubset();
    const std::vector<std::uint32_t>& entries = rows ? subset.Rows().Entries() : subset.Columns().Entries();
    chosenEntries.clear();
    if (mode == plot_wizard::kGroupAverage) {
        groupIndex = groups_->currentIndex();
        const session::Groups* groups = session_.GetCurrentGroupsConst(rows);
        // The groups are fetched anew here, so the combo's position is checked against their
        // present number before it is used.
        if (groupIndex < 0 || !groups || static_cast<std::size_t>(groupIndex) >= groups->order.size()) {
            Warn(session_, "Please select a group");
            return false;
        }
        groupChosen_ = true;
        const session::Group* group = groups->order[static_cast<std::size_t>(groupIndex)];
        WriteString("Group", group->name);
        // Group members outside the subset are left out, so a group may be valid and still yield
        // no entries.
        for (std::uint32_t e : entries)
            if (groups->IsMember(e, group)) chosenEntries.push_back(e);
    } else if (mode == plot_wizard::kEntries) {
        chosenEntries = list_->GetSelectedEntries();
    } else {
        const session::KSelection* selection = session_.GetSelectionConst(rows);
        for (std::uint32_t e : entries)
            if (selection && selection->IsSelected(e)) chosenEntries.push_back(e);
    }
    if (chosenEntries.empty()) {
        Warn(session_, "You selected no entries!");
        return false;
    }
    WriteValue("RowEntries", rowMode);
    WriteValue("ColEntries", colMode);
    // Only a hand-picked list is stored; using the selection or a group leaves the previously
    // picked entries available for next time.
    if (mode == plot_wizard::kEntries) {
        WriteString("Indices", plot_wizard::EncodeIndices(chosenEntries));
        rememberedIndices = chosenEntries;
    }
    return true;
}

// ---------------------------------------------------------------- page 3

PlotWizLayer::PlotWizLayer(session::Session& session, PlotWizType& type, script::VariableRecord* currentLayer,
                           QWidget* parent)
    : QWizardPage(parent), session_(session), type_(type) {
    SetControlId(this, 771);
    setTitle("Layer");
    setSubTitle("Choose the layer(s) you want to plot data from.");
    std::string stored;
    ReadString("Layers", stored);
    std::vector<std::string> names;
    // Stored names that no longer belong to a variable are skipped. If none is left, the current
    // layer takes their place.
    if (!stored.empty() && plot_wizard::DecodeLayers(stored, names))
        for (const std::string& name : names)
            if (script::VariableRecord* v = session_.FindVariable(name)) chosenLayers.push_back(v);
    if (chosenLayers.empty() && currentLayer) chosenLayers.push_back(currentLayer);

    auto* layout = new QVBoxLayout(this);
    combo_ = new QComboBox(this);
    SetControlId(combo_, 1069);
    layout->addWidget(combo_);
    auto* lists = new QHBoxLayout;
    auto* inSession = new QGroupBox("Layers in Session", this);
    SetControlId(inSession, 1101);
    auto* toPlot = new QGroupBox("Layers To Plot", this);
    SetControlId(toPlot, 1102);
    sessionLayers_ = new QListWidget(inSession);
    SetControlId(sessionLayers_, 1124);
    sessionLayers_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only the session list is sorted. The list of layers to plot keeps the order in which they
    // were added, and that becomes the order of the profiles.
    sessionLayers_->setSortingEnabled(true);
    plotLayers_ = new QListWidget(toPlot);
    SetControlId(plotLayers_, 1125);
    plotLayers_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    (new QVBoxLayout(inSession))->addWidget(sessionLayers_);
    (new QVBoxLayout(toPlot))->addWidget(plotLayers_);
    auto* buttons = new QVBoxLayout;
    // Besides creating and connecting the button, this adds it to listControls_, the set that
    // initializePage shows or hides as a whole.
    const auto button = [&](int id, const char* text, void (PlotWizLayer::*action)()) {
        auto* b = new QPushButton(text, this);
        SetControlId(b, id);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        listControls_.push_back(b);
    };
    button(1006, ">", &PlotWizLayer::Add);
    button(1007, ">>", &PlotWizLayer::AddAll);
    button(102, "<", &PlotWizLayer::Remove);
    button(103, "<<", &PlotWizLayer::RemoveAll);
    lists->addWidget(inSession);
    lists->addLayout(buttons);
    lists->addWidget(toPlot);
    layout->addLayout(lists);
    // The two lists are children of these boxes, so they appear and disappear with them and need
    // no entry of their own.
    listControls_.push_back(inSession);
    listControls_.push_back(toPlot);
}

void PlotWizLayer::initializePage() {
    if (!filled_) {
        filled_ = true;
        FillLayerCombo(this, 1069, session_, chosenLayers.empty() ? nullptr : chosenLayers.front()->name.c_str());
        // The combo's items are every layer; the session list takes them with their records.
        for (int i = 0; i < combo_->count(); ++i) {
            auto* item = new QListWidgetItem(combo_->itemText(i));
            item->setData(Qt::UserRole, combo_->itemData(i, Qt::UserRole));
            sessionLayers_->addItem(item);
            // The record travels through the item's data as an integer holding its address;
            // validatePage converts it back the same way.
            const auto* record =
                reinterpret_cast<script::VariableRecord*>(item->data(Qt::UserRole).value<quintptr>());
            // Remembered layers are only highlighted in the session list; they enter the plot list
            // through the buttons. This must follow addItem, since an item has no selection state
            // before it belongs to a list.
            item->setSelected(std::find(chosenLayers.begin(), chosenLayers.end(), record) != chosenLayers.end());
        }
    }
    // With one layer the combo is enough; with different layers the two lists and their buttons
    // replace it.
    const bool many = type_.dataMode == 1;
    for (QWidget* w : listControls_)
        w->setVisible(many);
    combo_->setVisible(!many);
}

// Adds clones, which carry the record with the text, so the session list stays complete. Pressing
// the button again for the same layer adds nothing.
void PlotWizLayer::Add() {
    for (QListWidgetItem* item : sessionLayers_->selectedItems()) {
        bool present = false;
        for (int i = 0; i < plotLayers_->count() && !present; ++i)
            present = plotLayers_->item(i)->text().startsWith(item->text(), Qt::CaseInsensitive);
        if (!present) plotLayers_->addItem(item->clone());
    }
}

void PlotWizLayer::AddAll() {
    // Clearing first avoids duplicates of layers that were added one by one.
    plotLayers_->clear();
    for (int i = 0; i < sessionLayers_->count(); ++i)
        plotLayers_->addItem(sessionLayers_->item(i)->clone());
}

void PlotWizLayer::Remove() {
    // Deleting a list item also takes it out of its list. selectedItems() returns a separate list
    // of pointers, so the deletions do not disturb the iteration.
    qDeleteAll(plotLayers_->selectedItems());
}

void PlotWizLayer::RemoveAll() {
    plotLayers_->clear();
}

// Collects the layers from whichever control the data mode shows and stores their names, from
// which the constructor finds the records again next time.
bool PlotWizLayer::validatePage() {
    chosenLayers.clear();
    if (type_.dataMode == 0) {
        if (script::VariableRecord* v = GetComboSelectionData(this, 1069)) chosenLayers.push_back(v);
    } else {
        for (int i = 0; i < plotLayers_->count(); ++i)
            chosenLayers.push_back(reinterpret_cast<script::VariableRecord*>(
                plotLayers_->item(i)->data(Qt::UserRole).value<quintptr>()));
    }
    if (chosenLayers.empty()) {
        Warn(session_, "You must select at least one layer.");
        return false;
    }
    std::vector<std::string> names;
    for (const script::VariableRecord* v : chosenLayers)
        names.push_back(v->name);
    WriteString("Layers", plot_wizard::EncodeLayers(names));
    return true;
}

// ---------------------------------------------------------------- page 4

PlotWizAppearance::PlotWizAppearance(PlotWizType& type, PlotWizEntries& entries, PlotWizLayer& layers,
                                     QWidget* parent)
    : QWizardPage(parent), type_(type), entries_(entries), layers_(layers) {
    SetControlId(this, 773);
    setTitle("Appearance");
    setSubTitle("Choose the visual settings of your plot.");
    setFinalPage(true);
    auto* layout = new QHBoxLayout(this);
    auto* kindColumn = new QVBoxLayout;
    auto* colourColumn = new QVBoxLayout;
    layout->addLayout(kindColumn);
    layout->addLayout(colourColumn);
    kinds_ = new QButtonGroup(this);
    colours_ = new QButtonGroup(this);
    // A row's position becomes the button's index and is used as the plot kind, so the order must
    // agree with the kind constants in plot_wizard.
    const struct {
        int id;
        const char* text;
    } kinds[] = {{1060, "Scatter"}, {1032, "Line"},    {1029, "Bar"},       {1062, "3d"},
                 {1063, "Time"},    {1066, "Boxplot"}, {1065, "Histogram"}, {1067, "MA-plot"}};
    for (int i = 0; i < 8; ++i)
        Radio(this, kinds_, kindColumn, kinds[i].id, kinds[i].text, i);
    Radio(this, colours_, colourColumn, 1064, "Curve color", 0);
    Radio(this, colours_, colourColumn, 1061, "Group color", 1);
    Radio(this, colours_, colourColumn, 1033, "Entry color", 2);
    kindColumn->addStretch();
    colourColumn->addStretch();
    connect(kinds_, &QButtonGroup::idClicked, this, [this](int id) { Clicked(id); });
}

// The number of chosen layers when each layer gets a profile, otherwise the number of chosen
// entries: 3 entries from one layer give 3, enough to enable "3d". Relies on the entries and layer
// pages having been validated.
std::size_t PlotWizAppearance::Profiles() const {
    return type_.dataMode == 1 ? layers_.chosenLayers.size() : entries_.chosenEntries.size();
}

void PlotWizAppearance::initializePage() {
    const std::size_t n = Profiles();
    ReadValue("PlotType", plotKind);
    ReadValue("Colour", colourMode);
    kinds_->button(plot_wizard::kScatter)->setEnabled(n > 1);
    kinds_->button(plot_wizard::k3D)->setEnabled(n > 2);
    kinds_->button(plot_wizard::kTime)->setEnabled(type_.Rows());
    // Uses the same limits as the three setEnabled calls above, so a stored kind that is now
    // disabled is replaced before its button is checked.
    plot_wizard::CorrectKind(plotKind, colourMode, n, type_.Rows());
    // Group colours need groups on the plotted axis; without them every line would be grey.
    colours_->button(plot_wizard::kGroupColour)->setEnabled(entries_.axisHasGroups);
    if (colourMode == plot_wizard::kGroupColour && !entries_.axisHasGroups)
        colourMode = plot_wizard::kCurveColour;
    kinds_->button(plotKind)->setChecked(true);
    colours_->button(colourMode)->setChecked(true);
}

// Proposes entry colours when a scatter plot has exactly 2 profiles or a 3d plot exactly 3. Other
// clicks change nothing here; ReadBack picks up their kind later. The user can still choose
// another colour afterwards.
void PlotWizAppearance::Clicked(int kind) {
    const std::size_t n = Profiles();
    if ((kind == plot_wizard::kScatter && n == 2) || (kind == plot_wizard::k3D && n == 3)) {
        plotKind = kind;
        colourMode = plot_wizard::kEntryColour;
        colours_->button(colourMode)->setChecked(true);
    }
}

// An id of -1 means no button is checked; the earlier setting then stays.
void PlotWizAppearance::ReadBack() {
    if (kinds_->checkedId() >= 0) plotKind = kinds_->checkedId();
    if (colours_->checkedId() >= 0) colourMode = colours_->checkedId();
}

// Called when the user goes back from this page.
void PlotWizAppearance::cleanupPage() {
    ReadBack();
}

bool PlotWizAppearance::validatePage() {
    ReadBack();
    WriteValue("PlotType", plotKind);
    WriteValue("Colour", colourMode);
    return true;
}

// ---------------------------------------------------------------- sheet

PlotWizardSheet::PlotWizardSheet(session::Session& session, script::VariableRecord* currentSubset,
                                 script::VariableRecord* currentLayer, QWidget* parent)
    : QWizard(parent), session_(session) {
    setWindowTitle("Plot Wizard");
    setWizardStyle(QWizard::ModernStyle);
    setOption(QWizard::NoBackButtonOnStartPage, false);
    // The order is fixed: each later page takes references to the earlier ones, and the entries
    // constructor reads stored values. The addPage calls below then set the order in which the
    // user sees them.
    type = new PlotWizType(session, currentSubset, this);
    entries = new PlotWizEntries(session, *type, this);
    layer = new PlotWizLayer(session, *type, currentLayer, this);
    appearance = new PlotWizAppearance(*type, *entries, *layer, this);
    addPage(type);
    addPage(entries);
    addPage(layer);
    addPage(appearance);
}

} // namespace views

namespace views {

namespace {

// The averaging function in its query form: (layer, query).
void PushQueryAverage(script::ProgramBuilder& b, bool rows) {
    if (rows)
        b.PushFunctionObject(script::KAvgRowFunction3(), false);
    else
        b.PushFunctionObject(script::KAvgColFunction3(), false);
}

// Avg(layer, F(GroupGetQuery(groups, GroupGetNumber(groups, "name")))): the group is found by its name and
// its members by its query each time the program runs, so the plot follows later edits of the group and
// reads the same on another session with that grouping. F ands the query of a subset that an axis query
// defines.
script::KProgram GroupAverageProgram(session::Session& session, bool rows, script::VariableRecord& layer,
                                     script::VariableRecord& groups, const std::string& name,
                                     script::VariableRecord* querySubset) {
    // Calls are pushed in prefix form, each function before its arguments. Without a query subset
    // the sequence is average, layer, group query, groups, group number, groups, name.
    script::KProgram program = session.NewProgram();
    script::ProgramBuilder b(program);
    PushQueryAverage(b, rows);
    b.PushVariableExpr(&layer);
    // The subset's own query becomes the first operand and the group query pushed below the
    // second. Without this step the average would also cover group members outside the subset.
    if (querySubset) {
        b.PushFunctionObject(script::KQueryAnd(), true);
        b.PushFunction(rows ? "RowGetQuery" : "ColGetQuery");
        b.PushVariableExpr(querySubset);
    }
    b.PushFunctionObject(script::KRowGroupGetQuery(nullptr, rows, true), false);
    b.PushVariableExpr(&groups);
    b.PushFunctionObject(script::KRowGroupGetNumber(nullptr, rows, true), false);
    b.PushVariableExpr(&groups);
    b.PushString(name);
    b.Finish();
    return program;
}

// "Row"(layer, "RowIndex"(key)) for one entry, "AverageRow"(layer, "RowIndex"(key), ...) for several; the
// column forms for columns. Keys, not positions, so that the lines carry over to other data.
script::KProgram EntryProgram(session::Session& session, bool rows, script::VariableRecord& layer,
                              const std::vector<std::uint32_t>& entries) {
    script::KProgram program = session.NewProgram();
    script::ProgramBuilder b(program);
    // One argument for the layer and one index call per entry: 3 entries reserve 4.
    b.Reserve(entries.size() + 1);
    if (entries.size() == 1)
        b.PushFunction(rows ? "Row" : "Column");
    else
        b.PushFunction(rows ? "AverageRow" : "AverageCol");
    b.PushVariableExpr(&layer);
    const session::TableField& keys = session.GetTableInfoConst(rows)->GetKeyField();
    for (std::uint32_t e : entries) {
        b.PushFunction(rows ? "RowIndex" : "ColIndex");
        // An entry beyond the key values gets an empty key, so there is still one index call for
        // each entry.
        b.PushString(e < keys.values.size() ? keys.values[e] : std::string());
    }
    b.Finish();
    return program;
}

} // namespace

// Builds the programs and colours without running them. Returns an empty list when a page has left
// nothing to plot or the needed groups are gone.
std::vector<WizardProfile> PlotWizardSheet::Profiles() const {
    std::vector<WizardProfile> out;
    const bool rows = type->Rows();
    if (entries->chosenEntries.empty() || layer->chosenLayers.empty()) return out;
    session::KSubsetAccess* access = GetSelectedSubset(type, 1069);
    if (!access) return out;
    const session::Subset& subset = access->GetSubset();
    // Set only when a query defines the plotted axis; a null here makes GroupAverageProgram leave
    // out the combining step.
    script::VariableRecord* querySubset =
        (rows ? subset.RowQuery() : subset.ColumnQuery()) != nullptr ? access->GetVariable() : nullptr;
    const bool byGroups = entries->modeUsed == plot_wizard::kGroupAverage;
    const session::Groups* groups = byGroups ? session_.GetCurrentGroupsConst(rows) : nullptr;
    // The group program refers to the variable that owns the grouping, so groups without an owner
    // cannot be plotted this way.
    if (byGroups && (!groups || !groups->owner)) return out;
    const std::vector<std::uint32_t>& all = rows ? subset.Rows().Entries() : subset.Columns().Entries();
    // A group's members limited to the subset, in the subset's order. Called only when groups are
    // in use, as it relies on a non-null pointer.
    const auto members = [&](const session::Group* g) {
        std::vector<std::uint32_t> in;
        for (std::uint32_t e : all)
            if (groups->IsMember(e, g)) in.push_back(e);
        return in;
    };
    // A group made entry by entry has no query to follow: its present members stand in, by their keys.
    const auto groupAverage = [&](script::VariableRecord& layerVariable, const session::Group& g,
                                  const std::vector<std::uint32_t>& in) {
        return g.query.Get()
                   ? GroupAverageProgram(session_, rows, layerVariable, *groups->owner, g.name, querySubset)
                   : EntryProgram(session_, rows, layerVariable, in);
    };
    // One layer: either one curve per group, skipping groups without members in the subset, or one
    // per chosen entry. Group curves take 0.8 of the group's own colour; entry curves take a
    // colour by entry index, so it does not depend on the position in the plot.
    if (type->dataMode == 0) {
        script::VariableRecord& shown = *layer->chosenLayers.front();
        if (byGroups) {
            for (const session::Group* g : groups->order)
                if (const std::vector<std::uint32_t> in = members(g); !in.empty())
                    out.push_back(
                        {groupAverage(shown, *g, in), ScaleColor(ColorRef::FromValue(g->colour), 0.8)});
        } else {
            for (std::uint32_t e : entries->chosenEntries)
                out.push_back({EntryProgram(session_, rows, shown, {e}), session::GetDefaultColourDark(e)});
        }
        return out;
    }
    // Different layers: only the group picked on the entries page is averaged, once in each layer.
    // Its position is checked again because the groups were fetched anew.
    const session::Group* chosen =
        byGroups && entries->groupIndex >= 0 &&
                static_cast<std::size_t>(entries->groupIndex) < groups->order.size()
            ? groups->order[static_cast<std::size_t>(entries->groupIndex)]
            : nullptr;
    const std::vector<std::uint32_t> chosenMembers = chosen ? members(chosen) : std::vector<std::uint32_t>();
    if (byGroups && chosenMembers.empty()) return out;
    // Group averages count their colours from 0 within this plot, so the first layer gets colour 0
    // and the second colour 1. Entry averages ask NextDefaultColourIndex instead.
    unsigned position = 0;
    for (script::VariableRecord* v : layer->chosenLayers) {
        if (byGroups)
            out.push_back(
                {groupAverage(*v, *chosen, chosenMembers), session::GetDefaultColourDark(position++)});
        else
            out.push_back({EntryProgram(session_, rows, *v, entries->chosenEntries),
                           session::GetDefaultColourDark(session::NextDefaultColourIndex())});
    }
    return out;
}

void PlotWizardSheet::Apply(PlotFrame& frame) const {
    session::ActionList actions;
    // Holds back redrawing while the type, profiles and label change, so that the single Refresh
    // below shows them together.
    frame.SetRefreshSuppressed(true);
    frame.SetPlotType(appearance->plotKind);
    for (WizardProfile& p : Profiles()) {
        // A program that is undefined or fails to run is skipped, and the remaining profiles are
        // still added.
        if (!p.program.IsDefined() || !session_.RunProgramNow(p.program)) continue;
        frame.AddProfile(session::CurveItem(p.program, static_cast<std::int32_t>(p.colour.Value()), false),
                         actions);
    }
    // Set before the refresh so that the first drawing already carries the label.
    frame.Settings().yLabel = frame.ProfileLabel(appearance->colourMode);
    frame.SetRefreshSuppressed(false);
    frame.Refresh();
    // The actions gathered by the AddProfile calls are recorded together as one; if there are
    // none, nothing is recorded.
    if (!actions.empty()) session_.RecordAction(std::make_shared<session::ImplicitAction>(std::move(actions)));
}

} // namespace views
