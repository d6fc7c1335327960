// The template editors: the two lists, their items, the page's buttons and the dialogs of the items.
#include "views/print/popup_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <sstream>

#include "foundation/message_box.h"
#include "foundation/ui/scoped_font.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dc.h"
#include "platform/qt/dialogs.h"
#include "session/layer.h"
#include "session/matrix_repr.h"
#include "session/session.h"
#include "session/table_info.h"

namespace popup {

// An entry block of the table, as the lists show it: its caption in its colour, its text for the first entry.
class TextFieldsBlock : public views::DialogBlockImpl {
public:
    // The table is kept by reference and shared by the clones, so it has to outlive every list
    // that holds such an item.
    TextFieldsBlock(BlockRef<BaseBlock> block, const session::KTableInfo& table)
        : block_(std::move(block)), table_(table) {}
    // The block itself decides whether it needs a field. If it asks, the chooser opens the field
    // dialog on top of the given parent.
    void Edit(QWidget* parent) override {
        views::DialogFieldChooser chooser(parent);
        block_->Edit(table_, chooser);
    }
    std::unique_ptr<views::DialogBlockImpl> Clone() const override { return std::make_unique<TextFieldsBlock>(*this); }
    ColorRef Colour() const override { return block_->Colour(); }
    std::string Caption() const override { return block_->Caption(); }
    std::string SampleText() const override {
        // A block that cannot give its text for the first entry contributes nothing, so the
        // example line still shows the other items.
        try {
            return block_->Text(0, table_);
        } catch (const std::exception&) {
            return {};
        }
    }
    // The token, not the sample: joined with the other items' output it forms the template that
    // OnOK parses.
    void Write(std::ostream& out) const override { out << block_.TokenText(); }

private:
    BlockRef<BaseBlock> block_;
    const session::KTableInfo& table_;
};

// A value block: its sample is the cell (0, 0) of the shown layer, none without a layer.
class ValueFieldsBlock : public views::DialogBlockImpl {
public:
    ValueFieldsBlock(BlockRef<ValueBaseBlock> block, const session::KGraphicRepr& repr)
        : block_(std::move(block)), repr_(repr) {}
    void Edit(QWidget* parent) override {
        views::DialogFieldChooser chooser(parent);
        block_->Edit(repr_, chooser);
    }
    std::unique_ptr<views::DialogBlockImpl> Clone() const override { return std::make_unique<ValueFieldsBlock>(*this); }
    ColorRef Colour() const override { return block_->Colour(); }
    std::string Caption() const override { return block_->Caption(); }
    std::string SampleText() const override {
        const session::KLayerAccess& layer = repr_.Layer();
        // The text is asked for cell (0, 0), so an empty layer or one without rows or columns has
        // to be turned away before the block reads it.
        if (layer.IsEmpty()) return {};
        const session::LayerData& data = layer.GetData();
        if (data.Rows() == 0 || data.Columns() == 0) return {};
        try {
            return block_->Text(0, 0, repr_, data);
        } catch (const std::exception&) {
            return {};
        }
    }
    void Write(std::ostream& out) const override { out << block_.TokenText(); }

private:
    BlockRef<ValueBaseBlock> block_;
    const session::KGraphicRepr& repr_;
};

} // namespace popup

namespace views {

using platform::qt::SetControlId;

namespace {

// An error's text without the line end its message carries.
std::string ErrorText(const std::exception& e) {
    std::string text = e.what();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Line breaks typed in the editor become the template's CR LF.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a bare LF gets a CR, so text that already has CR LF passes unchanged: "a\nb"
        // becomes "a\r\nb", and converting it again adds nothing.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

// Each row is its item's caption on the item's colour halved, or the other way round when selected.
class BlockRowDelegate : public QStyledItemDelegate {
public:
    // The list box creates the delegate with itself as parent, so Qt deletes the delegate with the
    // list it refers to.
    BlockRowDelegate(const BlocksListBox& list, QObject* parent) : QStyledItemDelegate(parent), list_(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const std::size_t k = static_cast<std::size_t>(index.row());
        // Rows and items change one after the other; DeleteSelected drops the item before the row.
        // A paint in between may ask for a row that has no item.
        if (k >= list_.Count()) return;
        const DialogBlockImpl& item = list_.At(k);
        platform::qt::DC dc(*painter);
        const ColorRef c = ScaleColor(item.Colour(), 0.5);
        const ColorRef window = platform::qt::GetSysColor(platform::qt::gdi::COLOR_WINDOW);
        const bool selected = option.state & QStyle::State_Selected;
        const QRect q = option.rect;
        // QRect's right and bottom are the last pixels inside, while the DC's rectangle ends one
        // past them: left 0 and width 100 give right() 99, hence the + 1.
        const platform::qt::Rect r{q.left(), q.top(), q.right() + 1, q.bottom() + 1};
        ScopedFont font;
        font.CreateSansSerif();
        font.SelectInto(dc);
        dc.SetTextAlign(platform::qt::gdi::TA_LEFT | platform::qt::gdi::TA_TOP);
        dc.SetBkMode(platform::qt::gdi::OPAQUE);
        // An unselected row has its caption in the halved colour on the window colour; selection
        // swaps the two. The opaque output fills the whole row with the background colour, which
        // is needed because the base class's painting is not called.
        dc.SetTextColor(selected ? window : c);
        dc.SetBkColor(selected ? c : window);
        dc.ExtTextOut(r.left + 2, r.top + 2, platform::qt::gdi::ETO_OPAQUE, &r, item.Caption());
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(100, 20); }

private:
    const BlocksListBox& list_;
};

} // namespace

// Cuts at each CR LF, so that a line break is an item of its own that can be moved or deleted.
// "a\r\n\r\nb" gives the text a, two line breaks and the text b.
std::vector<std::unique_ptr<DialogBlockImpl>> SplitLiteral(const std::string& literal) {
    std::vector<std::unique_ptr<DialogBlockImpl>> items;
    std::size_t from = 0;
    for (std::size_t at = literal.find("\r\n"); at != std::string::npos; at = literal.find("\r\n", from)) {
        // Adjacent line breaks, or one at the very start, have no text between them and get no
        // empty item.
        if (at > from) items.push_back(std::make_unique<TextDialogBlockImpl>(literal.substr(from, at - from)));
        items.push_back(std::make_unique<NewLineBlockImpl>());
        from = at + 2;
    }
    // The rest is added even when empty: "a\r\n" gives a, a line break and an empty text, and an
    // empty literal gives one empty text. AddLiteral keeps empty literals away for that reason.
    items.push_back(std::make_unique<TextDialogBlockImpl>(literal.substr(from)));
    return items;
}

std::optional<std::int64_t> DialogFieldChooser::ChooseField(const session::KTableInfo& table, std::uint32_t current) {
    // A value above the int range cannot be a list index and becomes -1, which opens the dialog
    // with no field selected.
    SelectFieldDlg dialog(table, current > 0x7FFFFFFFu ? -1 : static_cast<int>(current), parent_);
    // No value means the dialog was cancelled, which differs from -1, accepted with nothing
    // selected.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.field;
}

void TextDialogBlockImpl::Edit(QWidget* parent) {
    TextEditDlg dialog(text, parent);
    // The editor works with LF alone, so its line breaks are converted before they enter the
    // template. Cancelling leaves the text as it was.
    if (dialog.exec() == QDialog::Accepted) text = WithCrLf(dialog.text);
}

// ---------------------------------------------------------------- the list of items

BlocksListBox::BlocksListBox(QWidget* parent) : QListWidget(parent) {
    // Row k of the widget stands for items_[k]. The widget's own items are blank and the delegate
    // draws from items_, so each change has to keep both the same length and in the same order.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setItemDelegate(new BlockRowDelegate(*this, this));
}

void BlocksListBox::Append(const DialogBlockImpl& item) {
    // The list owns a clone, so the caller's item may be a temporary. It is stored before the row
    // is added, so the new row finds its item when painted.
    items_.push_back(item.Clone());
    addItem(new QListWidgetItem);
}

// Null only for an empty list. Without a selected row the first item is taken, so the add button
// works before anything is clicked. The current row alone is not enough, since Qt can have a
// current item that is not selected.
std::unique_ptr<DialogBlockImpl> BlocksListBox::SelectedCopy() const {
    if (items_.empty()) return nullptr;
    const int row = currentRow();
    const std::size_t k = row >= 0 && row < static_cast<int>(items_.size()) && currentItem() && currentItem()->isSelected()
                              ? static_cast<std::size_t>(row)
                              : 0;
    return items_[k]->Clone();
}

void BlocksListBox::Redraw() {
    viewport()->update();
}

void BlocksListBox::EditSelected() {
    const int row = currentRow();
    if (row < 0 || row >= static_cast<int>(items_.size())) return;
    items_[static_cast<std::size_t>(row)]->Edit(this);
    // The widget's blank item has not changed, so Qt does not know that the caption may have; the
    // repaint has to be asked for.
    Redraw();
}

void BlocksListBox::MoveUp() {
    const int row = currentRow();
    if (row <= 0 || row >= static_cast<int>(items_.size())) return;
    // Only the items trade places, since the rows hold nothing to swap. Moving the current row
    // along lets repeated clicks carry the same item further up.
    std::swap(items_[static_cast<std::size_t>(row)], items_[static_cast<std::size_t>(row - 1)]);
    setCurrentRow(row - 1);
    Redraw();
}

void BlocksListBox::MoveDown() {
    const int row = currentRow();
    // The last row has nothing below it. With no current row the index is -1 and nothing moves
    // either.
    if (row < 0 || row + 1 >= static_cast<int>(items_.size())) return;
    std::swap(items_[static_cast<std::size_t>(row)], items_[static_cast<std::size_t>(row + 1)]);
    setCurrentRow(row + 1);
    Redraw();
}

void BlocksListBox::DeleteSelected() {
    const int row = currentRow();
    if (row < 0 || row >= static_cast<int>(items_.size())) return;
    items_.erase(items_.begin() + row);
    // takeItem removes the row but hands its ownership to the caller, so it has to be deleted
    // here.
    delete takeItem(row);
    Redraw();
}

void BlocksListBox::DeleteAll() {
    items_.clear();
    clear();
}

// Each sample is followed by a space, an empty one too: A and B give "A B ". These spaces are for
// display only and do not enter the template.
std::string BlocksListBox::ExampleText() const {
    std::string out;
    for (const auto& item : items_)
        out += item->SampleText() + " ";
    return out;
}

// The items write one after another with no separator, so the list's order alone determines the
// template.
void BlocksListBox::WriteTemplate(std::ostream& out) const {
    for (const auto& item : items_)
        item->Write(out);
}

// ---------------------------------------------------------------- the page

void PopupDlg::Build() {
    // FillLists is supplied by the entry or value page, so this has to run on a finished page and
    // not from the base constructor, where a derived override is not reached yet.
    auto* layout = new QGridLayout(this);
    auto* explanation = new QLabel(tr("Create your own custom popup text by composing the elements from Building "
                                      "Blocks in the right order in Text Blocks list. Double click to edit a text "
                                      "block."),
                                   this);
    explanation->setWordWrap(true);
    explanation->setMinimumWidth(400);
    layout->addWidget(explanation, 0, 0, 1, 3);

    auto* buildingGroup = new QGroupBox(tr("Building Blocks"), this);
    auto* buildingLayout = new QVBoxLayout(buildingGroup);
    building_ = new BlocksListBox(buildingGroup);
    SetControlId(building_, kBuildingBlocksId);
    buildingLayout->addWidget(building_);
    layout->addWidget(buildingGroup, 1, 0);

    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    const struct {
        int id;
        const char* text;
        const char* tip;
    } defs[] = {{kAddId, ">", "Add Block"},
                {kUpId, "^", "Move Up"},
                {kDownId, "v", "Move Down"},
                {kDeleteId, "<", "Delete Block"},
                {kDeleteAllId, "<<", "Delete All"}};
    for (const auto& d : defs) {
        auto* b = new QPushButton(tr(d.text), this);
        SetControlId(b, d.id);
        b->setToolTip(tr(d.tip));
        b->setFixedWidth(36);
        buttons->addWidget(b);
        // The id is captured by value because the click comes long after the loop variable is
        // gone.
        connect(b, &QPushButton::clicked, this, [this, id = d.id] {
            switch (id) {
            case kAddId: OnAdd(); break;
            case kUpId: text_->MoveUp(); break;
            case kDownId: text_->MoveDown(); break;
            case kDeleteId: text_->DeleteSelected(); break;
            case kDeleteAllId: text_->DeleteAll(); break;
            default: break;
            }
            // Done after each button, whether or not the list changed, so the example cannot lag
            // behind the items.
            UpdateExample();
        });
    }
    buttons->addStretch();
    layout->addLayout(buttons, 1, 1);

    auto* textGroup = new QGroupBox(tr("Text Blocks"), this);
    auto* textLayout = new QVBoxLayout(textGroup);
    text_ = new BlocksListBox(textGroup);
    SetControlId(text_, kTextBlocksId);
    textLayout->addWidget(text_);
    layout->addWidget(textGroup, 1, 2);
    // Only the list being composed reacts to a double click; a building block is edited on its way
    // over, in OnAdd.
    connect(text_, &QListWidget::itemDoubleClicked, this, [this] {
        text_->EditSelected();
        UpdateExample();
    });

    auto* exampleGroup = new QGroupBox(tr("Example text for item 1"), this);
    SetControlId(exampleGroup, kExampleGroupId);
    auto* exampleLayout = new QVBoxLayout(exampleGroup);
    example_ = new QLabel(exampleGroup);
    SetControlId(example_, kExampleId);
    example_->setWordWrap(true);
    example_->setMinimumHeight(48);
    example_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    exampleLayout->addWidget(example_);
    layout->addWidget(exampleGroup, 2, 0, 1, 3);
    layout->setRowStretch(1, 1);
    setMinimumSize(460, 400);
    resize(480, 420);

    // Needs both list boxes in place, since it fills them.
    FillLists();
    std::ostringstream shown;
    text_->WriteTemplate(shown);
    // The template as the lists write it, not as it was stored. OnOK compares against this text,
    // so a page left alone stores nothing. That matters for a stored template that did not parse:
    // its list opens empty, and without the comparison OK would replace it with an empty template.
    shown_ = shown.str();
    UpdateExample();
}

void PopupDlg::AddLiteral(const std::string& literal) {
    // Two blocks in a row have an empty literal between them, which should not show up as an empty
    // text item.
    if (literal.empty()) return;
    for (const auto& item : SplitLiteral(literal))
        text_->Append(*item);
}

void PopupDlg::UpdateExample() {
    if (!example_ || !text_) return;
    // The template's line breaks are CR LF; the label breaks at LF.
    std::string shown;
    for (char c : text_->ExampleText())
        if (c != '\r') shown += c;
    example_->setText(QString::fromStdString(shown));
}

// The chosen item is copied, edited and then appended. Edit reports no result, so the item is
// added even when its dialog was cancelled, with the values it had.
void PopupDlg::OnAdd() {
    std::unique_ptr<DialogBlockImpl> item = building_->SelectedCopy();
    if (!item) return;
    item->Edit(this);
    text_->Append(*item);
}

// The page parses the stored template into its own popup, so the table stays untouched until OnOK
// succeeds.
EntryPopupDlg::EntryPopupDlg(session::KTableInfo& table) : table_(table), popup_(&table) {
    try {
        popup_.Parse(table.PopupTemplate());
    } catch (const std::exception&) {
        // A stored template that no longer parses opens with no blocks.
    }
    template_ = popup_.Template();
}

void EntryPopupDlg::FillLists() {
    const auto& literals = popup_.Literals();
    const auto& blocks = popup_.Blocks();
    // Literals and blocks alternate, beginning with a literal: literals a, b, c with blocks X, Y
    // are listed as a X b Y c. The check on k + 1 allows for a missing literal after the last
    // block.
    if (!literals.empty()) {
        AddLiteral(literals[0]);
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            text_->Append(popup::TextFieldsBlock(blocks[k], table_));
            if (k + 1 < literals.size()) AddLiteral(literals[k + 1]);
        }
    }
    // The free text item comes first and is therefore what the add button takes when nothing is
    // selected.
    building_->Append(TextDialogBlockImpl());
    building_->Append(NewLineBlockImpl());
    for (const auto& [letter, prototype] : popup::EntryBlocks())
        building_->Append(popup::TextFieldsBlock(prototype, table_));
}

void EntryPopupDlg::OnOK() {
    if (!text_) return;
    std::ostringstream out;
    text_->WriteTemplate(out);
    // Unchanged lists leave without parsing or touching the table.
    if (out.str() == shown_) return;
    template_ = out.str();
    try {
        // The page's own popup tests the new template first. If it throws, the message is shown
        // and the return keeps the table's former template.
        popup_.Parse(template_);
    } catch (const std::exception& e) {
        platform::qt::ShowBox(this, ErrorText(e), message_box::Ok | message_box::IconWarning | message_box::TopMost);
        return;
    }
    table_.SetPopupTemplate(popup_.Template());
}

// Unlike the entry page this one has no popup of its own; it reads the one in the representation,
// which has to outlive the page.
ValuePopupDlg::ValuePopupDlg(session::KGraphicRepr& repr) : repr_(repr) {
    template_ = repr_.ValuePopup().Template();
}

void ValuePopupDlg::FillLists() {
    const popup::ValuePopup& popup = repr_.ValuePopup();
    const auto& literals = popup.Literals();
    const auto& blocks = popup.Blocks();
    if (!literals.empty()) {
        // The same alternation as on the entry page, with items that take their sample from the
        // shown layer.
        AddLiteral(literals[0]);
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            text_->Append(popup::ValueFieldsBlock(blocks[k], repr_));
            if (k + 1 < literals.size()) AddLiteral(literals[k + 1]);
        }
    }
    building_->Append(TextDialogBlockImpl());
    building_->Append(NewLineBlockImpl());
    for (const auto& [letter, prototype] : popup::ValueBlocks())
        building_->Append(popup::ValueFieldsBlock(prototype, repr_));
}

void ValuePopupDlg::OnOK() {
    if (!text_) return;
    std::ostringstream out;
    text_->WriteTemplate(out);
    if (out.str() == shown_) return;
    template_ = out.str();
    try {
        // The parse goes straight into the representation's popup, so there is no separate step
        // that stores the result.
        repr_.ValuePopup().Parse(template_);
    } catch (const std::exception& e) {
        platform::qt::ShowBox(this, ErrorText(e), message_box::Ok | message_box::IconWarning | message_box::TopMost);
    }
}

// ---------------------------------------------------------------- the item dialogs

SelectFieldDlg::SelectFieldDlg(const session::KTableInfo& table, int initial, QWidget* parent)
    : QDialog(parent), field(initial) {
    setObjectName("519");
    setWindowTitle(tr("Select Field"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Field"), this);
    auto* groupLayout = new QVBoxLayout(group);
    list_ = new QComboBox(group);
    SetControlId(list_, kFieldListId);
    // Each field is added in table order, so the index in the list is the field's index in the
    // table and accept can return it as it is.
    for (int i = 0; i < table.GetFieldCount(); ++i)
        list_->addItem(QString::fromStdString(table.GetField(i).title));
    // A combo box selects its first entry by itself once filled, so -1 is set explicitly when the
    // initial field is outside the list.
    list_->setCurrentIndex(initial >= 0 && initial < list_->count() ? initial : -1);
    groupLayout->addWidget(list_);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(300);
}

void SelectFieldDlg::accept() {
    // Stored before the base class ends exec, because the caller reads the member right
    // afterwards. It is -1 when nothing is selected.
    field = list_->currentIndex();
    QDialog::accept();
}

TextEditDlg::TextEditDlg(const std::string& initial, QWidget* parent) : QDialog(parent), text(initial) {
    setObjectName("829");
    setWindowTitle(tr("Edit Text"));
    auto* layout = new QVBoxLayout(this);
    edit_ = new QPlainTextEdit(this);
    SetControlId(edit_, kTextId);
    std::string shown;
    // The editor is given LF alone; the CRs come back in TextDialogBlockImpl::Edit, not here.
    for (char c : initial)
        if (c != '\r') shown += c;
    edit_->setPlainText(QString::fromStdString(shown));
    layout->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(320, 180);
}

void TextEditDlg::accept() {
    // Until this point the member still holds the initial text, so a cancelled dialog changes
    // nothing.
    text = edit_->toPlainText().toStdString();
    QDialog::accept();
}

std::unique_ptr<SettingsDialog> MakePopupPage(int node, session::Session& session, session::MatrixRepr& graph) {
    // Both sets are installed before a page is made, because the entry page parses its template in
    // the constructor and both pages list these blocks as building blocks.
    popup::InstallEntryBlocks();
    popup::InstallValueBlocks();
    // Node 1 asks for the table with true, node 2 with false. If the session has no such table the
    // function falls through to the null result, and no page is made. The page keeps a reference
    // to the table, so the table has to outlive it.
    if (node == 1 || node == 2)
        if (session::KTableInfo* table = session.GetTableInfo(node == 1))
            return std::make_unique<EntryPopupDlg>(*table);
    if (node == 3) return std::make_unique<ValuePopupDlg>(graph);
    return nullptr;
}

// Has to run before the settings tree asks for a popup page, since this call is what connects the
// tree with the pages here.
void InstallPopupPages() {
    SettingsTreeDlg::SetPopupPageFactory(MakePopupPage);
}

} // namespace views
