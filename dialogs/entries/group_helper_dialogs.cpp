// The helpers only collect what the groups dialog asks; only the appearance writes to the group itself.
#include "dialogs/entries/group_helper_dialogs.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/qt/control_id.h"
#include "platform/qt/symbol_font.h"
#include "session/default_colours.h"
#include "session/groups.h"
#include "session/session.h"
#include "session/table_info.h"

using session::DefaultColourCount;
using session::GetDefaultColour;
using session::Group;
using session::KTableInfo;
using session::Session;

using platform::qt::SetControlId;

namespace {

// Builds three small dialogs that gather a group's look, the name of a new grouping and the limits
// for generated groups. The constructors create the controls and fill them from the group, the
// table or the public members; the accept overrides copy the controls back just before the dialog
// closes. The caller therefore reads the public members once the dialog was accepted, while Cancel
// copies nothing. The appearance dialog keeps a reference to the caller's group, which must
// outlive it.
QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    // The slot is virtual, so naming QDialog::accept still runs the derived dialog's override.
    // Without that the controls would not be copied into the results.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// The lowest byte is red, then green, then blue, and the top byte is ignored: 0x00FF8000 gives red
// 0, green 128 and blue 255.
QColor FromRgb(std::uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// A colour item: the colour inset by 4 pixels with a light and a dark bevel.
QIcon Swatch(std::uint32_t colour) {
    // The same size as the icon size of the colour list; change both together.
    QPixmap pixmap(22, 14);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QColor c = FromRgb(colour);
    p.fillRect(0, 0, 21, 13, c);
    // Halving and adding 128 moves a component towards white, halving alone towards black: 200
    // gives 228 for the light edge and 100 for the dark one.
    p.setPen(QColor(c.red() / 2 + 128, c.green() / 2 + 128, c.blue() / 2 + 128));
    p.drawLine(0, 0, 20, 0);
    p.drawLine(0, 0, 0, 12);
    p.setPen(QColor(c.red() / 2, c.green() / 2, c.blue() / 2));
    // The fill covers columns 0 to 20 and rows 0 to 12, so the dark lines at column 21 and row 13
    // border it without covering it.
    p.drawLine(21, 1, 21, 13);
    p.drawLine(1, 13, 21, 13);
    return QIcon(pixmap);
}

} // namespace

GroupAppearDlg::GroupAppearDlg(Group& group, QWidget* parent) : ResizeDialog(parent), group_(group) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Group Appearance");
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox("Group", this);
    auto* form = new QFormLayout(box);
    auto* name = new QLabel(QString::fromStdString(group.name), box);
    SetControlId(name, kNameId);
    form->addRow(name);
    colours_ = new QListWidget(box);
    SetControlId(colours_, kColourListId);
    colours_->setViewMode(QListView::IconMode);
    colours_->setIconSize(QSize(22, 14));
    colours_->setGridSize(QSize(30, 22));
    colours_->setMovement(QListView::Static);
    // The row number is the index of the default colour. The accept override relies on this, so
    // the list must not be sorted or given extra items.
    for (unsigned i = 0; i < DefaultColourCount(); ++i)
        new QListWidgetItem(Swatch(GetDefaultColour(i).Value()), QString(), colours_);
    form->addRow("Color:", colours_);
    symbols_ = new QListWidget(box);
    SetControlId(symbols_, kSymbolListId);
    symbols_->setViewMode(QListView::IconMode);
    symbols_->setGridSize(QSize(26, 24));
    symbols_->setMovement(QListView::Static);
    // 223 symbols: the codes 32 to 254 of the symbol font, drawn as their pictures.
    symbols_->setIconSize(QSize(18, 18));
    for (int i = 0; i < 223; ++i)
        new QListWidgetItem(
            QIcon(platform::qt::SymbolPixmap(static_cast<unsigned char>(i + 32), Qt::black, 18)), QString(),
            symbols_);
    form->addRow("Symbol:", symbols_);
    layout->addWidget(box, 1);
    auto* modeBox = new QGroupBox("Display", this);
    auto* modeLayout = new QHBoxLayout(modeBox);
    // The position of a text is the display mode it stands for, so a new order here changes what
    // is stored. The buttons share one parent, which makes Qt keep them exclusive.
    const char* texts[] = {"Colour", "Character", "Coloured character", "Name"};
    for (int i = 0; i < 4; ++i) {
        modes_[i] = new QRadioButton(texts[i], modeBox);
        SetControlId(modes_[i], kFirstModeId + i);
        modeLayout->addWidget(modes_[i]);
    }
    layout->addWidget(modeBox);
    layout->addWidget(OkCancel(this));
    resize(420, 380);
}

void GroupAppearDlg::OnInitDialog() {
    ResizeDialog::OnInitDialog();
    // Set here and not in the constructor, because the caller can assign displayMode only after
    // construction. A mode out of range is pulled in, as 7 becomes 3, so the array index stays
    // valid.
    modes_[std::clamp(displayMode, 0, 3)]->setChecked(true);
}

void GroupAppearDlg::accept() {
    for (int i = 0; i < 4; ++i)
        if (modes_[i]->isChecked()) displayMode = i;
    // A list without a selection leaves the group's colour or symbol as it was.
    const QList<QListWidgetItem*> colour = colours_->selectedItems();
    // The colour value itself is stored, not its row in the list.
    if (!colour.isEmpty())
        group_.colour = GetDefaultColour(static_cast<unsigned>(colours_->row(colour.front()))).Value();
    const QList<QListWidgetItem*> symbol = symbols_->selectedItems();
    // Codes above 127 turn negative in the signed byte: row 10 stores 42, but row 222 has code 254
    // and stores -2. Code that reads the symbol must convert it back to an unsigned byte to get
    // the code.
    if (!symbol.isEmpty())
        group_.symbol =
            static_cast<std::int8_t>(static_cast<std::uint8_t>(symbols_->row(symbol.front()) + 32));
    QDialog::accept();
}

NewGrouping::NewGrouping(Session& session, bool rows, QWidget* parent) : QDialog(parent) {
    SetControlId(this, kTemplateId);
    setWindowTitle("New Grouping");
    auto* layout = new QVBoxLayout(this);
    auto* nameBox = new QGroupBox("Name", this);
    auto* nameLayout = new QVBoxLayout(nameBox);
    names_ = new QComboBox(nameBox);
    SetControlId(names_, kNameId);
    names_->setEditable(true);
    // The flag picks the axis whose field titles are offered. The pointer is dereferenced at once,
    // so that axis must have a table.
    const KTableInfo& table = *session.GetTableInfo(rows);
    for (int f = 0; f < table.GetFieldCount(); ++f)
        names_->addItem(QString::fromStdString(table.GetField(f).title));
    // An editable combo box takes over the first title added to it; clearing the text lets the
    // dialog start without a name.
    names_->setCurrentText(QString());
    nameLayout->addWidget(names_);
    layout->addWidget(nameBox);
    auto* commentBox = new QGroupBox("Comment", this);
    auto* commentLayout = new QVBoxLayout(commentBox);
    comment_ = new QLineEdit(commentBox);
    SetControlId(comment_, kCommentId);
    commentLayout->addWidget(comment_);
    layout->addWidget(commentBox);
    layout->addWidget(OkCancel(this));
}

// Typed and picked names both arrive through the edit text. Nothing is checked here, so the caller
// may receive an empty name or one already in use.
void NewGrouping::accept() {
    name = names_->currentText().toStdString();
    comment = comment_->text().toStdString();
    QDialog::accept();
}

GenGroupsField::GenGroupsField(const KTableInfo& table, int selected, QWidget* parent)
    : QDialog(parent), field(selected) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Generate Groups by Field");
    auto* layout = new QVBoxLayout(this);
    auto* source = new QGroupBox("Source", this);
    auto* form = new QFormLayout(source);
    fields_ = new QComboBox(source);
    SetControlId(fields_, kFieldId);
    for (int f = 0; f < table.GetFieldCount(); ++f)
        fields_->addItem(QString::fromStdString(table.GetField(f).title));
    // Titles were added in field order, so the combo box index is the field number.
    fields_->setCurrentIndex(field);
    form->addRow("Text field :", fields_);
    separator_ = new QLineEdit(source);
    SetControlId(separator_, kSeparatorId);
    separator_->setMaxLength(1);
    form->addRow("Separator for sub-entries (one character)", separator_);
    auto* note = new QLabel("Specifying a separator will automatically switch on overlapping groups, thereby "
                            "disabeling statistical tests.",
                            source);
    note->setWordWrap(true);
    form->addRow(note);
    layout->addWidget(source);
    // The spin controls take at most the table's entries, kept to 16 bits.
    const int top = static_cast<int>(std::min<std::uint32_t>(table.Count(), 0xFFFF));
    // Minimum entries is on only when two such groups fit in the table.
    useMinEntries = 2 * minEntries < static_cast<int>(table.Count());
    // Built after useMinEntries is decided, since the rows copy the current values: with a minimum
    // of 10, a table of 20 entries leaves that limit off and one of 21 turns it on. The accept
    // override reads the boxes back by these same row positions.
    const struct {
        const char* text;
        int checkId, editId;
        int value;
        bool on;
    } rows[] = {{"Maximum number of groups", kMaxGroupsCheckId, kMaxGroupsId, maxGroups, useMaxGroups},
                {"Minimum number of entries", kMinEntriesCheckId, kMinEntriesId, minEntries, useMinEntries},
                {"Maximum number of entries", kMaxEntriesCheckId, kMaxEntriesId, maxEntries, useMaxEntries}};
    auto* limits = new QGroupBox("Limits", this);
    auto* grid = new QGridLayout(limits);
    for (int i = 0; i < 3; ++i) {
        checks_[i] = new QCheckBox(rows[i].text, limits);
        SetControlId(checks_[i], rows[i].checkId);
        checks_[i]->setChecked(rows[i].on);
        spins_[i] = new QSpinBox(limits);
        SetControlId(spins_[i], rows[i].editId);
        // A default above the table's size still shows as it is, as the edit beside a spin control would.
        spins_[i]->setRange(0, std::max(top, rows[i].value));
        // The range must come first, as a new spin box ends at 99 and would cut 500 down to that.
        // With 120 entries the last box ranges from 0 to 500.
        spins_[i]->setValue(rows[i].value);
        grid->addWidget(checks_[i], i, 0);
        grid->addWidget(spins_[i], i, 1);
        connect(checks_[i], &QCheckBox::toggled, this, &GenGroupsField::UpdateEnabled);
    }
    layout->addWidget(limits);
    layout->addWidget(OkCancel(this));
    // The signals report later changes only, so the initial state is applied once by hand.
    UpdateEnabled();
}

void GenGroupsField::UpdateEnabled() {
    for (int i = 0; i < 3; ++i)
        spins_[i]->setEnabled(checks_[i]->isChecked());
}

// The numbers are copied even for limits that are switched off, so the caller must look at the
// matching flags before using them.
void GenGroupsField::accept() {
    maxGroups = spins_[0]->value();
    minEntries = spins_[1]->value();
    maxEntries = spins_[2]->value();
    useMaxGroups = checks_[0]->isChecked();
    useMinEntries = checks_[1]->isChecked();
    useMaxEntries = checks_[2]->isChecked();
    // This is -1 when the table has no fields to choose from.
    field = fields_->currentIndex();
    separator = separator_->text().toStdString();
    QDialog::accept();
}
