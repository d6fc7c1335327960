// The settings tree, its pages and the colour-range dialog.
#include "dialogs/settings_tree_dlg.h"

#include <algorithm>
#include <sstream>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialogs/matrix_settings_dlg.h"
#include "foundation/message_box.h"
#include "foundation/row_column_words.h"
#include "foundation/xml_writer.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "script/core/variable_record.h"
#include "session/layer.h"
#include "session/matrix_repr.h"
#include "session/session.h"
#include "session/session_document.h"

using session::KLayerAccess;
using session::KTableInfo;
using session::MatrixRepr;
using session::Session;

using platform::qt::SetControlId;

namespace {
// Shows the settings as a tree with one page beside it, and edits a layer's colour range in a
// separate dialog. Selecting a node makes its page, and ShowPage applies and drops the page before
// it, then builds and places the new one. The pages here remember what their controls showed when
// built, so that OnOK writes only what differs. A shown page ends in DropPage, which compares the
// settings written out as text with the text kept earlier and notes a change in the session. Exit
// applies the page; closing in another way may ask first.
SettingsTreeDlg::PopupPageFactory& PopupFactory() {
    static SettingsTreeDlg::PopupPageFactory factory;
    return factory;
}
} // namespace

// The owner becomes the parent before Build, and the size is taken after it, when the controls
// exist. Giving a widget a new parent hides it, so the caller must call show on a page it wants
// seen.
void SettingsDialog::CreatePage(QWidget* owner) {
    owner_ = owner;
    setParent(owner);
    Build();
    adjustSize();
}

void EasyCalcDlg::Build() {
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Calculations"), this);
    auto* layout = new QVBoxLayout(group);
    limit_ = new QCheckBox(
        tr("&Limit recalculations to a maximum time. If the estimated time exceeds this time the "
           "user is prompted to only calculate a selection of commands."),
        group);
    SetControlId(limit_, 1074);
    // A check box does not wrap its text; a label beside an empty box does.
    limit_->setText(QString());
    auto* limitText =
        new QLabel(tr("&Limit recalculations to a maximum time. If the estimated time exceeds this "
                      "time the user is prompted to only calculate a selection of commands."),
                   group);
    limitText->setWordWrap(true);
    // The shortcut letter now sits in the label, so the buddy link is what carries it to the empty
    // box.
    limitText->setBuddy(limit_);
    limitText->setMinimumWidth(280);
    auto* limitRow = new QHBoxLayout;
    limitRow->addWidget(limit_, 0, Qt::AlignTop);
    limitRow->addWidget(limitText, 1);
    layout->addLayout(limitRow);
    auto* row = new QHBoxLayout;
    threshold_ = new QSpinBox(group);
    SetControlId(threshold_, 1007);
    // The range has to be set before the value: a spin box starts with a maximum of 99 and would
    // cut a stored 300 down to that.
    threshold_->setRange(0, 1000000);
    auto* label = new QLabel(tr("&Threshold time (seconds):"), group);
    label->setBuddy(threshold_);
    row->addWidget(label);
    row->addWidget(threshold_);
    row->addStretch();
    layout->addLayout(row);
    outer->addWidget(group);
    outer->addStretch();
    // Only mode 1 ticks the box; any other mode shows it empty.
    limit_->setChecked(session_.GetRecalcMode() == 1);
    threshold_->setValue(session_.TimeThreshold());
    // Read back from the controls and not from the session, because the spin box may have clamped
    // the value. A stored 2000000 shows as 1000000, and an untouched page then still counts as
    // unchanged.
    shownLimit_ = limit_->isChecked();
    shownThreshold_ = threshold_->value();
}

// Null controls mean Build has not run, so there is nothing to apply. The two values are compared
// separately: changing the threshold alone leaves both modes as they are.
void EasyCalcDlg::OnOK() {
    if (!limit_) return;
    // The box shows the calculator's mode, which the results mode need not equal: a look would set it.
    if (limit_->isChecked() != shownLimit_) {
        const int mode = limit_->isChecked() ? 1 : 0;
        session_.SetRecalcMode(mode);
        session_.SetResultsModeSetting(mode);
    }
    if (threshold_->value() != shownThreshold_) session_.SetTimeThreshold(threshold_->value());
}

void SaveSettingsDlg::Build() {
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Calculation"), this);
    auto* layout = new QVBoxLayout(group);
    const char* names[3] = {"&Archive", "&Medium", "&Ready to use"};
    const char* texts[3] = {
        "Only save the commands: a very small file but when reloading everything has to be recalculated.",
        "Saves commands and data-analysis: the data itself has to be recalculated.",
        "Saves all information of your session: no recalcuations needed."};
    // The index of a button is the save mode it stands for, so the order of the two text arrays
    // must not change on its own. The controls get the ids 1035 to 1037.
    for (int i = 0; i < 3; ++i) {
        modes_[i] = new QRadioButton(tr(names[i]), group);
        SetControlId(modes_[i], 1035 + i);
        auto* text = new QLabel(tr(texts[i]), group);
        text->setWordWrap(true);
        text->setMinimumWidth(280);
        text->setContentsMargins(22, 0, 0, 6);
        layout->addWidget(modes_[i]);
        layout->addWidget(text);
    }
    outer->addWidget(group);
    outer->addStretch();
    // A stored mode outside 0 to 2 is shown as the nearest button, for example 5 as the third. It
    // stays stored as it is until another button is chosen.
    shownMode_ = std::clamp(session_.GetSaveMode(), 0, 2);
    modes_[shownMode_]->setChecked(true);
}

// The buttons share a parent and so exclude each other: at most one button other than the shown
// one can be checked, and SetSaveMode runs once or not at all.
void SaveSettingsDlg::OnOK() {
    for (int i = 0; i < 3; ++i)
        if (i != shownMode_ && modes_[i] && modes_[i]->isChecked()) session_.SetSaveMode(i);
}

void MinimumSimilValue::Build() {
    auto* layout = new QFormLayout(this);
    value_ = new QDoubleSpinBox(this);
    SetControlId(value_, 1007);
    value_->setDecimals(2);
    value_->setRange(0.0, kMaxPercent);
    // The setting is a fraction and the box shows percent: 0.8567 appears as 85.67, and OnOK
    // multiplies by 0.01 to get back. A stored 1.0 is held to 99.9 in the box.
    value_->setValue(static_cast<double>(graph_.minimalSimilarity) * 100.0);
    // Taken from the box after its rounding and clamping, so that OnOK compares like with like.
    shownValue_ = value_->value();
    layout->addRow(tr("&Enter minimum similarity value (<100):"), value_);
}

void MinimumSimilValue::OnOK() {
    // The box rounds to two decimals: a look would round the stored value.
    if (value_ && value_->value() != shownValue_)
        graph_.minimalSimilarity = static_cast<float>(value_->value() * 0.01);
}

void SettingsTreeDlg::SetPopupPageFactory(PopupPageFactory factory) {
    // The factory is a static inside a function, built on first use, so it can be installed even
    // while other static objects are still being set up. One factory serves all dialogs, and a
    // later call replaces it.
    PopupFactory() = std::move(factory);
}

// Lays out the tree and the button only, 200 wide. Pages wait for the first show, because
// initialNode is set between construction and showing.
SettingsTreeDlg::SettingsTreeDlg(Session& session, MatrixRepr& graph, QWidget* parent)
    : QDialog(parent), session_(session), graph_(graph) {
    setObjectName("520");
    setWindowTitle(tr("Settings..."));
    tree_ = new QTreeWidget(this);
    SetControlId(tree_, kTreeId);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->setGeometry(10, 10, 180, 330);
    exit_ = new QPushButton(tr("E&xit"), this);
    SetControlId(exit_, 1);
    exit_->setDefault(true);
    exit_->setGeometry(10, 350, 80, exit_->sizeHint().height());
    connect(exit_, &QPushButton::clicked, this, &SettingsTreeDlg::accept);
    resize(200, 350 + exit_->height() + 10);
    setSizeGripEnabled(false);
}

SettingsTreeDlg::~SettingsTreeDlg() = default;

// Takes the largest value for each axis separately: a hint of 300 by 200 with a least size of 280
// by 240 gives 300 by 240.
QSize SettingsTreeDlg::PageRoom(const SettingsDialog& page) {
    // A page that fixes its own least size gets it, or its lowest controls are cut off.
    return page.sizeHint().expandedTo(page.minimumSizeHint()).expandedTo(page.minimumSize());
}

QTreeWidgetItem* SettingsTreeDlg::NodeItem(int value) const {
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == value) return *it;
    return nullptr;
}

// Init comes before the base class handles the event and runs for the first show only, so a dialog
// hidden and shown again keeps its page and size.
void SettingsTreeDlg::showEvent(QShowEvent* event) {
    if (!initialised_) Init();
    QDialog::showEvent(event);
}

// The kept text and the base size are recorded before a page is made; later growth and change
// detection are measured from them.
void SettingsTreeDlg::Init() {
    initialised_ = true;
    kept_ = KeptText();
    baseWidth_ = width();
    baseHeight_ = height();
    // Half of what the tree's viewport leaves of the dialog's width, but at least 10: a viewport
    // of 176 in a width of 200 gives 12.
    margin_ = (width() - tree_->viewport()->width()) / 2;
    margin_ = std::max(margin_, 10);
    // A missing table or an empty entry word falls back to the general word for a row or a column.
    auto word = [](const KTableInfo* table, bool rows) {
        const std::string& w = table ? table->EntryWord() : std::string();
        return QString::fromStdString(w.empty() ? (rows ? RowWord(false) : ColumnWord(false)) : w);
    };
    auto add = [](QTreeWidgetItem* parent, QTreeWidget* tree, const QString& text, int value) {
        auto* item = parent ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(tree, {text});
        // This number ties an item to its page: NodeItem searches for it and MakePage switches on
        // it. The headings 0 and 6 have no page.
        item->setData(0, Qt::UserRole, value);
        return item;
    };
    QTreeWidgetItem* popup = add(nullptr, tree_, tr("Popup"), 0);
    add(popup, tree_, word(session_.GetTableInfoConst(true), true), 1);
    add(popup, tree_, word(session_.GetTableInfoConst(false), false), 2);
    add(popup, tree_, tr("Expression Value"), 3);
    add(nullptr, tree_, tr("Calculation"), 4);
    add(nullptr, tree_, tr("Save/Load"), 5);
    QTreeWidgetItem* view = add(nullptr, tree_, tr("View"), 6);
    add(view, tree_, tr("Expression values"), 7);
    add(view, tree_, tr("Similarity matrix"), 8);
    // Room for the largest page from the start, so that the dialog keeps its size while a person moves
    // through the tree, headings included.
    QSize room;
    // Each page is built just to be measured and destroyed at the end of its turn without OnOK, so
    // measuring applies nothing.
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        if (std::unique_ptr<SettingsDialog> page = MakePage((*it)->data(0, Qt::UserRole).toInt())) {
            page->CreatePage(this);
            room = room.expandedTo(PageRoom(*page));
        }
    QTreeWidgetItem* remembered = initialNode >= 0 ? NodeItem(initialNode) : nullptr;
    const int left = x();
    // With a base width of 200, a margin of 12 and a largest page of 320 by 300, the dialog
    // becomes 532 wide and at least 324 high.
    if (room.isValid())
        resize(baseWidth_ + margin_ + room.width(), std::max(baseHeight_, 2 * margin_ + room.height()));
    if (initialNode >= 0) {
        SelectPage(initialNode);
    } else {
        // Opened on no topic, the dialog shows the first page there is beside the tree, so that it opens
        // with room for the pages and the person sees what the topics hold without a click.
        for (QTreeWidgetItemIterator it(tree_); *it && !page_; ++it)
            if (std::unique_ptr<SettingsDialog> page = MakePage((*it)->data(0, Qt::UserRole).toInt())) {
                ShowPage(std::move(page));
                remembered = *it;
                // Set after ShowPage, which clears the flag for each page it shows.
                offered_ = true;
            }
    }
    // Widened for its page, the dialog stays centred where it was placed for the tree alone.
    if (width() > baseWidth_) {
        // Half of the added width goes to the left: a dialog at 500 that grows from 200 to 532
        // moves to 334, but not past the left edge of the screen's available area.
        int moved = left - (width() - baseWidth_) / 2;
        if (const QScreen* shown = screen()) moved = std::max(moved, shown->availableGeometry().left());
        move(moved, y());
    }
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now) {
        if (now) SelectPage(now->data(0, Qt::UserRole).toInt());
    });
    if (remembered) {
        // The page is already up. Without the blocker, selecting its item would run SelectPage,
        // which would build the page again and clear offered_.
        const QSignalBlocker block(tree_);
        if (remembered->parent()) remembered->parent()->setExpanded(true);
        tree_->setCurrentItem(remembered);
    }
    tree_->setFocus();
}

// The caller owns the page, which has no controls until CreatePage. Null means that the node has
// nothing to show, and callers treat it as a heading.
std::unique_ptr<SettingsDialog> SettingsTreeDlg::MakePage(int value) {
    switch (value) {
    case 1:
    case 2:
    case 3:
        return PopupFactory() ? PopupFactory()(value, session_, graph_) : nullptr;
    case 4:
        return std::make_unique<EasyCalcDlg>(session_);
    case 5:
        return std::make_unique<SaveSettingsDlg>(session_);
    case 7:
        return std::make_unique<MatrixSettingsDlg>(graph_);
    case 8:
        return std::make_unique<MinimumSimilValue>(graph_);
    default:
        return nullptr;
    }
}

// Opened with initialNode 4, the dialog keeps its page when the first heading is selected, and
// initialNode becomes -1; the next heading hides the page. Opened with -1, the first heading
// already hides it.
void SettingsTreeDlg::SelectPage(int value) {
    if (std::unique_ptr<SettingsDialog> page = MakePage(value)) return ShowPage(std::move(page));
    // A heading: the first one selected after opening on a page keeps that page.
    if (initialNode < 0)
        HidePage();
    else
        initialNode = -1;
}

// Comparing the written text catches a change to whatever is written, whichever page made it,
// without a list of fields to maintain here.
std::string SettingsTreeDlg::KeptText() const {
    std::ostringstream graphics;
    {
        XmlWriter writer(graphics);
        graph_.WriteXml(writer);
    }
    return session::KeptSettingsText(session_) + graphics.str();
}

// The order matters: OnOK needs the living page, and the text is taken after both the apply and
// the page's destruction. Without a page it does nothing, so callers need not check.
void SettingsTreeDlg::DropPage(bool apply) {
    if (!page_) return;
    if (apply) page_->OnOK();
    page_.reset();
    // Also a page not applied may have changed what is kept at once (a palette deleted renumbers the
    // palettes chosen).
    std::string now = KeptText();
    if (now != kept_) {
        session_.NoteChange();
        // Moving the kept text forward makes each change count once; the next page is compared
        // with the state after this one.
        kept_ = std::move(now);
    }
}

void SettingsTreeDlg::ShowPage(std::unique_ptr<SettingsDialog> page) {
    // The old page is applied before the new one is built. The new page reads its values in Build,
    // so it already shows what the old one wrote.
    DropPage(true);
    offered_ = false;
    touched_ = false;
    page_ = std::move(page);
    page_->CreatePage(this);
    page_->installEventFilter(this);
    // Keys and clicks go to the control under them, so watching the page alone would miss them.
    // The search is recursive and includes controls inside group boxes, but not those created
    // later.
    for (QWidget* control : page_->findChildren<QWidget*>())
        control->installEventFilter(this);
    setWindowTitle(page_->PageTitle());
    // The dialog grows for a page that needs more room, and never shrinks while it is open.
    const QSize ps = PageRoom(*page_);
    const int w = std::max(width(), baseWidth_ + margin_ + ps.width());
    const int h = std::max({height(), baseHeight_, 2 * margin_ + ps.height()});
    resize(w, h);
    // The page starts where the bare dialog ended. With a width of 532, a base of 200 and a margin
    // of 12 it gets 326, enough for a page that needs 320.
    page_->setGeometry(baseWidth_, margin_ / 2, w - baseWidth_ - margin_ / 2, h - margin_);
    page_->show();
}

void SettingsTreeDlg::HidePage() {
    // The dialog keeps its size: a heading between two pages must not make it jump.
    DropPage(true);
}

void SettingsTreeDlg::accept() {
    DropPage(true);
    QDialog::accept();
}

// Only takes note and passes the event on, so the controls work as usual. Any key press counts, as
// does the wheel, which can change a spin box without a click.
bool SettingsTreeDlg::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        touched_ = true;
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// Three ways lead out: an offered and untouched page is dropped without OnOK, another page is
// dropped after the question, and without a page the dialog just closes. Any answer but Yes
// discards, and the dialog closes in either case.
void SettingsTreeDlg::reject() {
    // The page the dialog opened on by itself, only looked at, has nothing to save.
    if (page_ && offered_ && !touched_) {
        DropPage(false);
    } else if (page_) {
        const int answer = platform::qt::ShowBox(this, "Do you want to save the settings?",
                                                 message_box::YesNo | message_box::IconQuestion);
        DropPage(answer == message_box::IdYes);
    }
    QDialog::reject();
}

// The dialog keeps a reference to the layer and writes to it in accept, so the layer must outlive
// the dialog.
ColorTable::ColorTable(const KLayerAccess& layer, QWidget* parent) : QDialog(parent), layer_(layer) {
    setWindowTitle(tr("Color Table"));
    auto* layout = new QVBoxLayout(this);
    auto* layerGroup = new QGroupBox(tr("Layer"), this);
    auto* layerLayout = new QVBoxLayout(layerGroup);
    auto* name = new QLabel(layerGroup);
    SetControlId(name, kLayerTextId);
    const script::VariableRecord* record = layer.GetData().GetVariable();
    name->setText(record ? QString::fromStdString(record->name) : QString());
    layerLayout->addWidget(name);
    layout->addWidget(layerGroup);
    auto* rangeGroup = new QGroupBox(tr("Colour range"), this);
    auto* form = new QFormLayout(rangeGroup);
    auto_ = new QCheckBox(tr("&Automatically check color range"), rangeGroup);
    SetControlId(auto_, kAutoId);
    form->addRow(auto_);
    min_ = new QLineEdit(rangeGroup);
    max_ = new QLineEdit(rangeGroup);
    SetControlId(min_, kMinId);
    SetControlId(max_, kMaxId);
    form->addRow(tr("M&inimum value:"), min_);
    form->addRow(tr("M&aximum value:"), max_);
    layout->addWidget(rangeGroup);
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QDialogButtonBox::Ok);
    auto* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    auto* other = buttons->addButton(tr("&Other settings..."), QDialogButtonBox::ActionRole);
    SetControlId(ok, 1);
    SetControlId(cancel, 2);
    SetControlId(other, kOtherId);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &ColorTable::accept);
    connect(cancel, &QPushButton::clicked, this, &ColorTable::reject);
    connect(other, &QPushButton::clicked, this, [this] {
        otherSettingsRequested = true;
        accept();
    });
    layout->addWidget(buttons);
    auto_->setChecked(!layer.HasFixedRange());
    // Seven significant digits hide the noise of the float: 0.1 shows as 0.1 and not as
    // 0.1000000015. The text has a decimal point in any locale, as accept expects when it reads it
    // back.
    min_->setText(QString::number(static_cast<double>(layer.GetRangeMin()), 'g', 7));
    max_->setText(QString::number(static_cast<double>(layer.GetRangeMax()), 'g', 7));
    connect(auto_, &QCheckBox::toggled, this, &ColorTable::UpdateEnabled);
    // The box was set before the signal was connected, so the fields need this first call to match
    // it.
    UpdateEnabled();
}

void ColorTable::UpdateEnabled() {
    min_->setEnabled(!auto_->isChecked());
    max_->setEnabled(!auto_->isChecked());
}

// Both fields must hold valid numbers even when the automatic check is on and they are disabled,
// because the range is passed on together with the flag. A refused input leaves the dialog open
// and the layer untouched.
void ColorTable::accept() {
    bool okMin = false, okMax = false;
    const float lo = QLocale::c().toFloat(min_->text().trimmed(), &okMin);
    const float hi = QLocale::c().toFloat(max_->text().trimmed(), &okMax);
    if (!okMin || !okMax) {
        platform::qt::ShowBox(this, "Please enter a number.", message_box::Ok | message_box::IconWarning);
        (okMin ? max_ : min_)->setFocus();
        return;
    }
    // Written as a negation so that equal limits, such as 5 and 5, and NaN are refused along with
    // reversed ones.
    if (!(lo < hi)) {
        platform::qt::ShowBox(this, "Not a valid range.", message_box::Ok);
        return;
    }
    layer_.SetFixedRange(!auto_->isChecked(), lo, hi);
    QDialog::accept();
}
