// The wizard kit of the import windows.
#include "import/ui/dynamic_wizard.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "import/ui/ui_helpers.h"
#include "platform/qt/control_id.h"

using namespace import_ui;
using platform::qt::SetControlId;

// ------------------------------------------------------------------------------------------ DynamicPage

DynamicPage::DynamicPage(int templateId, QString headerTitle, QString headerSubtitle, QWidget* parent)
    : QWidget(parent), headerTitle_(std::move(headerTitle)), headerSubtitle_(std::move(headerSubtitle)) {
    SetControlId(this, templateId);
    // A page shows only once the wizard makes it current.
    hide();
}

// A page handed to the wizard's stack becomes a child of the QStackedWidget, so the wizard is an
// ancestor further up and the whole parent chain has to be climbed. The result is null for a page
// that sits under no wizard, for example a candidate created without a parent and not yet added.
DynamicWizard* DynamicPage::GetSheet() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* wizard = qobject_cast<DynamicWizard*>(w)) return wizard;
    return nullptr;
}

// Goes through the virtual GetWizard, so a derived page can redirect the request. Without a wizard
// above the page the request is dropped silently, which is why pages ask in OnSetActive, when they
// are already in the stack.
void DynamicPage::SetButtons(int flags) {
    if (DynamicWizard* wizard = GetWizard()) wizard->SetWizardButtons(flags);
}

// ------------------------------------------------------------------------------------------ DynamicWizard

DynamicWizard::DynamicWizard(QString caption, QWidget* parent) : QDialog(parent), caption_(std::move(caption)) {
    // The caption is also kept in caption_, because ShowPage replaces the window title with a
    // page's own title and needs the original to go back to.
    setWindowTitle(caption_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    header_ = new QWidget(this);
    header_->setObjectName("WizardHeader");
    header_->setAutoFillBackground(true);
    QPalette headerPalette = header_->palette();
    // An auto-filled widget paints its background with the Window role, so the band gets the
    // colour of text fields by copying Base into Window.
    headerPalette.setColor(QPalette::Window, headerPalette.color(QPalette::Base));
    header_->setPalette(headerPalette);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(16, 8, 8, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    headerTitle_ = new QLabel(header_);
    headerTitle_->setObjectName("HeaderTitle");
    QFont bold = headerTitle_->font();
    bold.setBold(true);
    headerTitle_->setFont(bold);
    headerSubtitle_ = new QLabel(header_);
    headerSubtitle_->setObjectName("HeaderSubtitle");
    headerSubtitle_->setWordWrap(true);
    headerSubtitle_->setContentsMargins(16, 0, 0, 0);
    texts->addWidget(headerTitle_);
    texts->addWidget(headerSubtitle_);
    headerRow->addLayout(texts, 1);
    headerPicture_ = new QLabel(header_);
    headerPicture_->setObjectName("796");
    headerRow->addWidget(headerPicture_, 0, Qt::AlignTop);
    layout->addWidget(header_);
    headerLine_ = new QFrame(this);
    headerLine_->setFrameShape(QFrame::HLine);
    headerLine_->setFrameShadow(QFrame::Sunken);
    layout->addWidget(headerLine_);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    watermark_ = new QLabel(this);
    watermark_->setObjectName("793");
    watermark_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // The picture's own dark blue continues below it, however tall the wizard is.
    watermark_->setAutoFillBackground(true);
    QPalette watermarkPalette = watermark_->palette();
    watermarkPalette.setColor(QPalette::Window, QColor(0x1f, 0x34, 0x47));
    watermark_->setPalette(watermarkPalette);
    // Hidden until ShowPage meets an exterior page; the header band and the watermark are shown in
    // turn, not together.
    watermark_->hide();
    body->addWidget(watermark_);
    stack_ = new QStackedWidget(this);
    stack_->setContentsMargins(12, 10, 12, 6);
    body->addWidget(stack_, 1);
    // The stretch of 1 gives the body the spare height, so the header and the button row keep
    // their natural size when the wizard grows.
    layout->addLayout(body, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 8, 10, 10);
    buttons->addStretch(1);
    back_ = new QPushButton(tr("< &Back"), this);
    next_ = new QPushButton(tr("&Next >"), this);
    finish_ = new QPushButton(tr("Finish"), this);
    cancel_ = new QPushButton(tr("Cancel"), this);
    SetControlId(back_, kBackId);
    SetControlId(next_, kNextId);
    SetControlId(finish_, kFinishId);
    SetControlId(cancel_, kCancelId);
    for (QPushButton* b : {back_, next_, finish_, cancel_}) {
        // In a QDialog an auto-default button takes over Enter when it gets the focus. Turning
        // that off leaves the choice of the default button to SetWizardButtons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    // Back and Next sit together, as a pair; Finish and Cancel stand apart.
    buttons->insertSpacing(3, 8);
    // The indices count the layout's items, the leading stretch included: stretch 0, Back 1, Next
    // 2, Finish 3, Cancel 4. The spacing inserted at 3 pushes Finish to 4 and Cancel to 5, so this
    // second one has to use 5 to land between Finish and Cancel.
    buttons->insertSpacing(5, 8);
    layout->addLayout(buttons);
    connect(back_, &QPushButton::clicked, this, &DynamicWizard::Back);
    connect(next_, &QPushButton::clicked, this, &DynamicWizard::Next);
    connect(finish_, &QPushButton::clicked, this, &DynamicWizard::Finish);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Needs the four buttons to exist. Until the first page asks for its own set, Next alone of
    // the three navigation buttons is enabled.
    SetWizardButtons(NextButton);
}

// Registers the page for the search in AddNextApplicablePage and nothing more: the page is not put
// in the stack and not reparented until it is found applicable. The call order is the order in
// which pages can follow each other.
void DynamicWizard::AddCandidate(DynamicPage* page) {
    candidates_.push_back(page);
}

// pages_ and the stack are kept in step here and in AddNextApplicablePage; current_ indexes
// pages_, while the stack is switched by widget. QStackedWidget takes the page over as its child,
// so the page is then destroyed with the wizard.
void DynamicWizard::AddPage(DynamicPage* page) {
    pages_.push_back(page);
    stack_->addWidget(page);
}

// Rebuilds the path after the current page from the choices made so far. With candidates A, B, C,
// D and pages A, B, C, calling it on A when B no longer applies finds C; B and C are taken off and
// C is appended, giving A, C. When B still applies, it already follows A and the path stays as it
// is, C included.
bool DynamicWizard::AddNextApplicablePage(DynamicPage* current) {
    const auto candidate = std::find(candidates_.begin(), candidates_.end(), current);
    const auto present = std::find(pages_.begin(), pages_.end(), current);
    // A current page that is not in pages_ gets the index one past the end. Nothing is then
    // removed and the found page is simply appended.
    const std::size_t index = present == pages_.end() ? pages_.size() : static_cast<std::size_t>(present - pages_.begin());
    DynamicPage* found = nullptr;
    // The search starts just behind the current page, or at the first candidate if the current
    // page is not one. It stops at the first page that applies, so IsApplicable is not asked of
    // the candidates after it.
    for (auto it = candidate == candidates_.end() ? candidates_.begin() : candidate + 1; it != candidates_.end(); ++it)
        if ((*it)->IsApplicable()) {
            found = *it;
            break;
        }
    // Leaves before the path is touched, so a False result changes neither pages_ nor the stack.
    if (!found) return false;
    if (index + 1 < pages_.size() && pages_[index + 1] == found) return true;
    while (pages_.size() > index + 1) {
        // removeWidget takes the page out of the stack without deleting it. The page keeps its
        // contents and can be added again later, since candidates_ still points to it.
        stack_->removeWidget(pages_.back());
        pages_.back()->hide();
        pages_.pop_back();
    }
    AddPage(found);
    return true;
}

// Sets the three navigation buttons from one set of flags; Cancel is not affected. DisabledFinish
// overrules FinishButton: 1 + 4 + 8 = 13 enables Back alone, while 1 + 4 = 5 enables Back and
// Finish. The enabled state matters beyond looks, because Next, Back and Finish return at once
// when their button is disabled.
void DynamicWizard::SetWizardButtons(int flags) {
    buttons_ = flags;
    back_->setEnabled((flags & BackButton) != 0);
    next_->setEnabled((flags & NextButton) != 0);
    finish_->setEnabled((flags & FinishButton) != 0 && (flags & DisabledFinish) == 0);
    // Enter presses what leads on.
    next_->setDefault(next_->isEnabled());
    // Finish becomes the default when Next is disabled, so at most one of the two answers Enter.
    // With both enabled, Next wins.
    finish_->setDefault(!next_->isEnabled() && finish_->isEnabled());
}

void DynamicWizard::SetPictures(QString header, QString watermark) {
    // QIcon::pixmap may return a smaller picture than the size asked for, but does not enlarge
    // one, so a small picture keeps its own size.
    headerPicture_->setPixmap(QIcon(header).pixmap(49, 49));
    watermark_->setPixmap(QIcon(watermark).pixmap(164, 314));
}

DynamicPage* DynamicWizard::CurrentPage() const {
    // The sign is tested before the cast, since -1, the value before the first show, would turn
    // into a huge unsigned index. Callers get null when there is no current page and have to check
    // for it.
    return current_ >= 0 && static_cast<std::size_t>(current_) < pages_.size() ? pages_[static_cast<std::size_t>(current_)]
                                                                              : nullptr;
}

// Switches the visible parts of the sheet to the page without calling its OnSetActive, which is
// left to the callers. The page has to be in the stack already, as setCurrentWidget needs a widget
// it holds.
void DynamicWizard::ShowPage(DynamicPage* page) {
    stack_->setCurrentWidget(page);
    header_->setVisible(!page->exterior);
    headerLine_->setVisible(!page->exterior);
    watermark_->setVisible(page->exterior);
    headerTitle_->setText(page->HeaderTitle());
    headerSubtitle_->setText(page->HeaderSubtitle());
    setWindowTitle(page->PageTitle().isEmpty() ? caption_ : page->PageTitle());
}

// The old page is told first, while current_ still points to it. The new page is told last, when
// it is already shown, so what it asks for in OnSetActive stands. The button flags are not reset
// here: a page that asks for none inherits those of the page before it.
void DynamicWizard::Activate(int index) {
    if (DynamicPage* old = CurrentPage()) old->OnKillActive();
    current_ = index;
    DynamicPage* page = CurrentPage();
    if (!page) return;
    ShowPage(page);
    page->OnSetActive();
}

void DynamicWizard::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs for the first show that finds a page; showing the wizard again later keeps the page it
    // was on. There is no old page to leave, so OnKillActive is not called. Pages added with
    // AddPage before this point form the start of the path, and the first of them opens the
    // wizard.
    if (current_ < 0 && !pages_.empty()) {
        current_ = 0;
        ShowPage(pages_.front());
        pages_.front()->OnSetActive();
    }
}

void DynamicWizard::Next() {
    DynamicPage* page = CurrentPage();
    if (!page || !next_->isEnabled()) return;
    // OnWizardNext may itself close the wizard. The visibility test then stops the step, so a
    // closed wizard neither moves on nor gets accepted.
    if (!page->OnWizardNext() || !isVisible()) return;
    // The path is worked out after the page has done its work, so the choices just stored decide
    // which page applies. The next page then sits at current_ + 1, whether it was kept or newly
    // appended.
    if (AddNextApplicablePage(page)) Activate(current_ + 1);
    else accept();
}

// Moves along the path without asking the page for consent. The pages ahead stay in pages_, so a
// later Next returns to the same page with its state if it still applies. On the first page, index
// 0, nothing happens.
void DynamicWizard::Back() {
    if (current_ <= 0 || !back_->isEnabled()) return;
    Activate(current_ - 1);
}

void DynamicWizard::Finish() {
    DynamicPage* page = CurrentPage();
    if (!page || !finish_->isEnabled()) return;
    // As in Next, the page may have closed the wizard during its own work; accept must then not
    // run on top of that result.
    if (page->OnWizardFinish() && isVisible()) accept();
}

// ------------------------------------------------------------------------------------------ MappingPage

MappingPage::MappingPage(const import::Format& format, import::Mapping& mapping, int templateId,
                         QString headerTitle, QString headerSubtitle, QWidget* parent)
    : DynamicPage(templateId, std::move(headerTitle), std::move(headerSubtitle), parent), format_(format),
      mapping_(mapping) {}

// ------------------------------------------------------------------------------------------ ImportChoicesPage

ImportChoicesPage::ImportChoicesPage(int templateId, const import::Format& format, import::Mapping& mapping,
                                     QString headerTitle, QString headerSubtitle, QString availableTitle,
                                     QString chosenTitle, QWidget* parent)
    : MappingPage(format, mapping, templateId, std::move(headerTitle), std::move(headerSubtitle), parent) {
    // The grid has four columns: the available list, the move buttons, the chosen list and the
    // order buttons. Row 0 holds the titles and row 1 the rest.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(availableTitle, this), 0, 0);
    layout->addWidget(new QLabel(chosenTitle, this), 0, 2);
    available_ = new QListWidget(this);
    chosen_ = new QListWidget(this);
    SetControlId(available_, kAvailableId);
    SetControlId(chosen_, kChosenId);
    for (QListWidget* list : {available_, chosen_})
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(available_, 1, 0);
    layout->addWidget(chosen_, 1, 2);

    middle_ = new QWidget(this);
    auto* moves = new QVBoxLayout(middle_);
    moves->setContentsMargins(0, 0, 0, 0);
    // The owner is a parameter because the move buttons belong to middle_ and the order buttons to
    // the page. Auto-default is off here too, so that these buttons don't take Enter from the
    // wizard's default button.
    const auto button = [](QWidget* owner, const QString& text, int id) {
        auto* b = new QPushButton(text, owner);
        SetControlId(b, id);
        b->setAutoDefault(false);
        b->setMinimumWidth(44);
        return b;
    };
    QPushButton* add = button(middle_, ">", kAddId);
    addAll_ = button(middle_, ">>", kAddAllId);
    QPushButton* remove = button(middle_, "<", kRemoveId);
    QPushButton* removeAll = button(middle_, "<<", kRemoveAllId);
    moves->addStretch(1);
    for (QPushButton* b : {add, addAll_, remove, removeAll})
        moves->addWidget(b);
    moves->addStretch(1);
    layout->addWidget(middle_, 1, 1);

    auto* order = new QVBoxLayout;
    QPushButton* up = button(this, "^", kUpId);
    QPushButton* down = button(this, "v", kDownId);
    QPushButton* rename = button(this, tr("Rename"), kRenameId);
    order->addStretch(1);
    order->addWidget(up);
    order->addWidget(down);
    order->addWidget(rename);
    order->addStretch(1);
    layout->addLayout(order, 1, 3);
    // The two list columns share the spare width equally; the button columns keep their natural
    // width.
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(2, 1);

    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(addAll_, &QPushButton::clicked, this, &ImportChoicesPage::OnAddAll);
    connect(remove, &QPushButton::clicked, this, &ImportChoicesPage::OnRemove);
    connect(removeAll, &QPushButton::clicked, this, &ImportChoicesPage::OnRemoveAll);
    connect(up, &QPushButton::clicked, this, &ImportChoicesPage::OnUp);
    connect(down, &QPushButton::clicked, this, &ImportChoicesPage::OnDown);
    connect(rename, &QPushButton::clicked, this, &ImportChoicesPage::OnRename);
    connect(available_, &QListWidget::itemDoubleClicked, this, [this] { OnRename(); });
}

// Constructing the item with the list as its parent appends it and makes the list its owner. The
// column index is stored beside the text, so reordering or renaming an entry does not lose the
// format column it stands for.
void ImportChoicesPage::AddEntry(QListWidget* list, const QString& text, int column) {
    auto* item = new QListWidgetItem(text, list);
    item->setData(Qt::UserRole, column);
}

// Gives -1 for a row the list does not have. An entry made without AddEntry carries no column and
// reads as 0, the same as the first column, so entries have to be created through AddEntry.
int ImportChoicesPage::ColumnOf(const QListWidget* list, int row) {
    const QListWidgetItem* item = list->item(row);
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

// The test runs one way: with "Signal" in the list, "sig" is found, but with "Sig" in the list,
// "Signal" is not.
bool ImportChoicesPage::HoldsPrefix(const QListWidget* list, const QString& text) {
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith(text, Qt::CaseInsensitive)) return true;
    return false;
}

// Copies the selected entries to the end of the chosen list in the order of the available list,
// which itself does not change. An entry is compared with the current texts of the chosen list,
// including those added earlier in the same loop.
void ImportChoicesPage::OnAdd() {
    for (int i = 0; i < available_->count(); ++i) {
        const QListWidgetItem* item = available_->item(i);
        if (item->isSelected() && !HoldsPrefix(chosen_, item->text()))
            AddEntry(chosen_, item->text(), item->data(Qt::UserRole).toInt());
    }
}

// Starts from an empty chosen list, so an order or names given there before are replaced by those
// of the available list.
void ImportChoicesPage::OnAddAll() {
    chosen_->clear();
    for (int i = 0; i < available_->count(); ++i)
        AddEntry(chosen_, available_->item(i)->text(), available_->item(i)->data(Qt::UserRole).toInt());
}

void ImportChoicesPage::OnRemove() {
    // Runs from the last row up, because taking a row out shifts those below it: with rows 1 and 2
    // selected, row 2 goes first and row 1 keeps its number. takeItem hands the item to the
    // caller, which therefore deletes it.
    for (int i = chosen_->count() - 1; i >= 0; --i)
        if (chosen_->item(i)->isSelected()) delete chosen_->takeItem(i);
}

void ImportChoicesPage::OnRemoveAll() {
    chosen_->clear();
}

// Moves the first selected entry alone, whatever else is selected: with A, B, C and C selected the
// result is A, C, B. A selected first row stays where it is.
void ImportChoicesPage::OnUp() {
    for (int i = 0; i < chosen_->count(); ++i) {
        if (!chosen_->item(i)->isSelected()) continue;
        if (i >= 1) {
            QListWidgetItem* item = chosen_->takeItem(i);
            chosen_->insertItem(i - 1, item);
            // Taking an item out of the list drops its selection. Selecting it again lets repeated
            // clicks carry the same entry further.
            item->setSelected(true);
        }
        return;
    }
}

void ImportChoicesPage::OnDown() {
    for (int i = 0; i < chosen_->count(); ++i) {
        if (!chosen_->item(i)->isSelected()) continue;
        if (i + 1 < chosen_->count()) {
            QListWidgetItem* item = chosen_->takeItem(i);
            chosen_->insertItem(i + 1, item);
            item->setSelected(true);
            // Without leaving here the loop would meet the same entry, selected again, at the next
            // row and carry it down to the end in one click.
            return;
        }
    }
}

// Renames the first selected chosen entry and ignores further ones; with none selected no dialog
// opens. Only the text changes, so ColumnOf still gives the same format column.
void ImportChoicesPage::OnRename() {
    for (int i = 0; i < chosen_->count(); ++i) {
        QListWidgetItem* item = chosen_->item(i);
        if (!item->isSelected()) continue;
        TextDialog dialog(QString::fromStdString(ChoicePrompt(i)), this);
        // Has to be set before exec, since the dialog copies it into its edit field when it is
        // shown.
        dialog.text = item->text();
        if (dialog.exec() == QDialog::Accepted) item->setText(dialog.text);
        return;
    }
}

// ------------------------------------------------------------------------------------------ TextDialog

TextDialog::TextDialog(QString prompt, QWidget* parent) : QDialog(parent) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Rename"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(prompt, this);
    SetControlId(label, kPromptId);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* group = new QGroupBox(tr("New Name"), this);
    auto* row = new QHBoxLayout(group);
    edit_ = new QLineEdit(group);
    SetControlId(edit_, kEditId);
    row->addWidget(edit_);
    layout->addWidget(group);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(tr("OK"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    SetControlId(ok, 1);
    SetControlId(cancel, 2);
    // Enter in the edit field then confirms the new name.
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(360);
}

// Fills the field at each show from the public text member, which the caller sets after
// construction. The whole text is selected, so typing replaces the old name.
void TextDialog::showEvent(QShowEvent* event) {
    edit_->setText(text);
    edit_->selectAll();
    edit_->setFocus();
    QDialog::showEvent(event);
}

// The field is read back on OK alone; after Cancel the text member still holds what the caller put
// in.
void TextDialog::accept() {
    text = edit_->text();
    QDialog::accept();
}

// ------------------------------------------------------------------------------------------ fitting

void FitListExtent(QListWidget* list) {
    const QFontMetrics metrics(list->font());
    int widest = 0;
    for (int i = 0; i < list->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(list->item(i)->text()));
    // Adds room for one average character, a scroll bar and both frame edges. A widest text of 200
    // with a character of 6, a scroll bar of 16 and a frame of 1 gives 200 + 6 + 16 + 2 = 224.
    const int extent = widest + metrics.averageCharWidth() + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                       2 * list->frameWidth();
    // The list scrolls sideways to its widest entry.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The stored extent can grow but not shrink: after 224, a call that works out 180 leaves 224.
    // A list without the property reads as 0, so the first call sets it.
    if (extent > list->property("horizontalExtent").toInt()) list->setProperty("horizontalExtent", extent);
}

void FitComboDropWidth(QComboBox* combo) {
    const QFontMetrics metrics(combo->font());
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(i)));
    const int width = widest + metrics.averageCharWidth() + combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                      2 * combo->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    // Widens the drop-down view and leaves the combo box itself alone. Unlike the list's extent,
    // the width is set anew at each call and so can become smaller when the texts do.
    combo->view()->setMinimumWidth(width);
}
