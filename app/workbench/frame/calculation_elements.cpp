/*
 * Turns the messages a background calculation posts into progress on screen, either in a dialog
 * with a tree of steps or in a bar laid over a status bar pane. A posted message reaches Dispatch
 * through the port and goes on to the step, status or tick handler of the element that opened it.
 * Showing an element starts its timer and then attaches it to the calculation. A finish or failure
 * message makes the calculation finish, after which the owner may delete the element.
 * DestroyWindow stops the timer and closes the port but leaves the object in existence, so the
 * destructors repeat those steps harmlessly.
 */
#include "app/workbench/frame/calculation_elements.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyle>
#include <QTimerEvent>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/qt/message_port.h"
#include "session/calculation.h"
#include "session/calculation_interface.h"

using session::CalculationInterface;

namespace frame {

ProgressElement::ProgressElement(CalculationInterface* calculation, CalcElementOwner* owner)
    : interface_(calculation), owner_(owner) {}

ProgressElement::~ProgressElement() {
    ClosePort();
}

// The handler holds a plain `this`, so the port has to be closed before the element goes. The
// concrete classes call this from their own constructors, because Dispatch needs their handlers.
void ProgressElement::OpenPort(QObject* window) {
    port_ = platform::qt::QtMessageTarget::Create(window, [this](platform::Message& m) { Dispatch(m); });
}

void ProgressElement::ClosePort() {
    // The pointer is kept after closing, so DestroyWindow and both destructors can close the same
    // port in turn.
    if (port_) port_->Close();
}

platform::MessageTarget* ProgressElement::GetWindow() {
    return port_.get();
}

void ProgressElement::EndNotice() {
    // The owner may delete this element during the call, so nothing may touch a member after it.
    if (owner_) owner_->CalculationOver(this);
}

void ProgressElement::PostToOwner(platform::Message message) {
    if (owner_) owner_->PostResult(std::move(message));
}

// The payload belongs to the message, which goes when the handler returns: the receiver frees it.
void ProgressElement::Dispatch(platform::Message& message) {
    switch (message.id) {
    case calc_message::kStepStarted:
        OnStepStarted(static_cast<const thread::Calculation*>(message.subject));
        return;
    case calc_message::kStepDone: OnStepDone(static_cast<const thread::Calculation*>(message.subject)); return;
    case calc_message::kStatusText:
        if (const std::string* text = message.Text()) OnStatus(*text);
        return;
    case calc_message::kShowProgress: OnShow(message.value != 0); return;
    // The text is stored before Finish(), because the owner is told of the end from there. It is
    // never left empty on a failure, since an empty text means that the run did not fail.
    case calc_message::kFailed:
        if (const std::string* text = message.Text()) message_ = *text;
        if (message_.empty()) message_ = "Unknown error during calculation.";
        [[fallthrough]];
    case calc_message::kFinished:
        // Joins the worker, closes this window and tells the owner, who deletes the element.
        if (interface_) interface_->Finish();
        return;
    // Any other message id counts as a sign of activity and moves the bar on.
    default: OnTick(); return;
    }
}

// ---------------------------------------------------------------------------------------------------
// The dialog

KCalcDlg::KCalcDlg(CalculationInterface* calculation, CalcElementOwner* owner, QWidget* parent)
    : QDialog(parent), ProgressElement(calculation, owner) {
    setObjectName("294");
    setWindowTitle("Calculation");
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("1039");
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName("1115");
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->setDragEnabled(false);
    auto* group = new QGroupBox("Status", this);
    auto* groupLayout = new QVBoxLayout(group);
    status_ = new QLabel("Static", group);
    status_->setObjectName("1103");
    groupLayout->addWidget(status_);
    interrupt_ = new QPushButton("Interrupt Calculation", this);
    interrupt_->setObjectName("1047");
    interrupt_->setDefault(true);
    layout->addWidget(bar_);
    layout->addWidget(tree_, 1);
    layout->addWidget(group);
    layout->addWidget(interrupt_);
    resize(340, 300);
    connect(interrupt_, &QPushButton::clicked, this, [this] { OnInterrupt(); });
    OpenPort(this);
}

KCalcDlg::~KCalcDlg() {
    if (timer_) killTimer(timer_);
    // Closed here and not left to the base destructor: by then the handlers that Dispatch calls
    // would no longer exist.
    ClosePort();
}

void KCalcDlg::Open() {
    timer_ = startTimer(100);
    if (QWidget* p = parentWidget()) move(p->geometry().center() - rect().center());
    show();
    // Attached last, with the window already shown, since attaching fills the tree.
    if (interface_) interface_->SetGuiElement(this);
}

static QIcon StepIcon(int image) {
    QStyle* s = QApplication::style();
    switch (image) {
    case 0: return s->standardIcon(QStyle::SP_MediaPlay);
    case 1: return s->standardIcon(QStyle::SP_DialogApplyButton);
    case 2: return s->standardIcon(QStyle::SP_BrowserReload);
    default: return s->standardIcon(QStyle::SP_DirIcon);
    }
}

void KCalcDlg::SetImage(QTreeWidgetItem* item, int image) {
    // The number is kept beside the icon so that StepImage can read it back; the role before it
    // holds the step's key.
    item->setData(0, Qt::UserRole + 1, image);
    item->setIcon(0, StepIcon(image));
}

void KCalcDlg::ClearSteps() {
    tree_->clear();
    // Clearing the tree deletes its items, so both pointers would dangle if they were kept.
    last_ = parentItem_ = nullptr;
}

void KCalcDlg::AddStep(const thread::Calculation* calculation, const std::string& text) {
    // A line without text is a group (3). With text, the current step gets 0, a finished one 1 and
    // the rest 2, including a line with no calculation.
    int image = 3;
    if (!text.empty()) {
        if (interface_ && calculation && calculation == interface_->CurrentStep()) image = 0;
        else image = calculation && calculation->IsDone() ? 1 : 2;
    }
    auto* item = parentItem_ ? new QTreeWidgetItem(parentItem_) : new QTreeWidgetItem(tree_);
    item->setText(0, QString::fromStdString(text).simplified());
    // The address serves as a key to compare and is not followed from the tree.
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(calculation)));
    SetImage(item, image);
    last_ = item;
    if (parentItem_) parentItem_->setExpanded(true);
}

void KCalcDlg::EnterLastStep() {
    // Lines added from now on go beneath the last one; with no line yet they stay at the top
    // level.
    parentItem_ = last_;
}

void KCalcDlg::LeaveGroup() {
    parentItem_ = parentItem_ ? parentItem_->parent() : nullptr;
}

// Tries the last line found, then its next sibling, then the whole tree, so steps that run in tree
// order are found without a scan. A hit becomes the last line, which is also the one EnterLastStep
// would enter.
QTreeWidgetItem* KCalcDlg::FindStep(const thread::Calculation* calculation) {
    const auto key = reinterpret_cast<quintptr>(calculation);
    auto matches = [key](QTreeWidgetItem* i) { return i && i->data(0, Qt::UserRole).value<quintptr>() == key; };
    if (matches(last_)) return last_;
    if (last_) {
        QTreeWidgetItem* p = last_->parent();
        const int at = p ? p->indexOfChild(last_) : tree_->indexOfTopLevelItem(last_);
        // Past the last sibling this gives null, which `matches` turns down.
        QTreeWidgetItem* next = p ? p->child(at + 1) : tree_->topLevelItem(at + 1);
        if (matches(next)) return last_ = next;
    }
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        if (matches(*it)) return last_ = *it;
    return nullptr;
}

int KCalcDlg::StepImage(const thread::Calculation* calculation) const {
    const auto key = reinterpret_cast<quintptr>(calculation);
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).value<quintptr>() == key) return (*it)->data(0, Qt::UserRole + 1).toInt();
    return -1;
}

QString KCalcDlg::StatusLine() const {
    return status_->text();
}

void KCalcDlg::OnStepStarted(const thread::Calculation* step) {
    if (QTreeWidgetItem* item = FindStep(step)) {
        SetImage(item, 0);
        tree_->setCurrentItem(item);
    }
    // A new step has told no share yet, so the bar goes back to showing activity from where it
    // stands.
    measured_ = false;
    status_->setText("Calculating");
}

void KCalcDlg::OnStepDone(const thread::Calculation* step) {
    if (QTreeWidgetItem* item = FindStep(step)) SetImage(item, 1);
    status_->setText("Done");
}

void KCalcDlg::OnStatus(const std::string& text) {
    const QString line = QString::fromStdString(text);
    status_->setText(line);
    // A status that tells the share done puts the bar there, so the two never disagree.
    static const QRegularExpression share("(\\d{1,3}) ?%");
    const QRegularExpressionMatch m = share.match(line);
    measured_ = m.hasMatch();
    // "Reading 45 %" puts the bar at 45, and "150%" is held to 100.
    if (measured_) bar_->setValue(std::clamp(m.captured(1).toInt(), 0, bar_->maximum()));
}

// Without a share told, the bar shows activity, not a fraction: it steps by 5 and starts again after its
// end.
void KCalcDlg::Step() {
    if (measured_) return;
    const int v = bar_->value() + 5;
    // From 95 it goes to 100 and then to 0; from a told share of 47 it reaches 97, and 102 starts
    // it again at 0.
    bar_->setValue(v > bar_->maximum() ? 0 : v);
}

void KCalcDlg::OnTick() {
    Step();
}

void KCalcDlg::OnShow(bool show) {
    setVisible(show);
    if (show) raise();
}

void KCalcDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timer_) Step();
}

void KCalcDlg::OnInterrupt() {
    interrupt_->setEnabled(false);
    interrupt_->setText("Calculation interrupted...");
    // The owner learns of the interruption before the worker is told to stop, so it already knows
    // when the end arrives. The button stays disabled, so one run is interrupted once.
    if (owner_) owner_->Interrupted(this);
    if (interface_) interface_->Stop();
}

// Closing the dialog while the worker runs moves the display to the status bar.
void KCalcDlg::closeEvent(QCloseEvent* event) {
    // Accepted here instead of in QDialog's own handler, which calls reject() and would lead back
    // to close().
    event->accept();
    if (!closing_ && owner_ && interface_ && interface_->IsWorking()) {
        // Set before the hand-over, so that a close caused by it does not hand over a second time.
        closing_ = true;
        owner_->HandOver(this, true);
    }
}

void KCalcDlg::reject() {
    // Escape arrives here; going through close() gives it the same move to the status bar as the
    // close button.
    close();
}

void KCalcDlg::DestroyWindow() {
    closing_ = true;
    if (timer_) killTimer(timer_);
    // Zero marks the timer as gone, so the destructor does not kill it again.
    timer_ = 0;
    ClosePort();
    hide();
}

// ---------------------------------------------------------------------------------------------------
// The status-bar bar

CalculBar::CalculBar(CalculationInterface* calculation, CalcElementOwner* owner, QStatusBar* bar, QLabel* pane)
    : QProgressBar(bar), ProgressElement(calculation, owner), status_(bar), pane_(pane) {
    setObjectName("CalculBar");
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
    hide();
    // The port is open while the bar is still hidden; Place does nothing until ShowInPane has run.
    OpenPort(this);
}

CalculBar::~CalculBar() {
    if (timer_) killTimer(timer_);
    ClosePort();
    RestorePane();
}

bool CalculBar::ShowInPane(const std::string& message, int widthPercent) {
    if (!status_ || !pane_) return false;
    widthPercent_ = std::clamp(widthPercent, 0, 100);
    // Saved before Place writes over the pane, so RestorePane can put it back.
    previous_ = pane_->text();
    messageText_ = QString::fromStdString(message);
    shown_ = true;
    timer_ = startTimer(50);
    show();
    Place();
    if (interface_) interface_->SetGuiElement(this);
    return true;
}

// The text to the left, the bar over the given share of the rest, a tenth off top and bottom.
void CalculBar::Place() {
    if (!shown_) return;
    pane_->setText(messageText_);
    pane_->setMinimumWidth(260);
    QRect r = pane_->geometry();
    if (!messageText_.isEmpty()) {
        const QFontMetrics fm(pane_->font());
        r.setLeft(r.left() + fm.horizontalAdvance(messageText_) + 4 * fm.horizontalAdvance(' '));
    }
    const int w = r.width();
    // With 300 pixels of pane, 100 of text and 4 to a space, 184 remain; a share of 50 takes 92
    // off the right. Text wider than the pane leaves a bar one pixel wide.
    r.setRight(r.right() - (100 - widthPercent_) * w / 100);
    if (r.right() < r.left()) r.setRight(r.left());
    const int d = r.height() / 10;
    r.adjust(0, d, 0, -d);
    if (r != geometry()) setGeometry(r);
    raise();
}

void CalculBar::RestorePane() {
    // Makes a second call harmless, as when the destructor follows DestroyWindow.
    if (!shown_) return;
    shown_ = false;
    hide();
    // The bar may go after the calculation's end has told its outcome in the pane: that stays.
    if (pane_ && pane_->text() == messageText_) pane_->setText(previous_);
}

void CalculBar::AddStep(const thread::Calculation* calculation, const std::string& text) {
    // Kept until the step starts; adding the same step again replaces its text.
    texts_[calculation] = text;
}

void CalculBar::OnStepStarted(const thread::Calculation* step) {
    auto it = texts_.find(step);
    // An unknown step clears the text, which gives its room to the bar.
    messageText_ = it == texts_.end() ? QString() : QString::fromStdString(it->second).simplified();
    Place();
}

void CalculBar::OnStatus(const std::string& text) {
    messageText_ = QString::fromStdString(text);
    Place();
}

void CalculBar::OnTick() {
    // One unit per tick, so at 50 ms a pass from 0 to 100 and back to 0 takes about five seconds.
    // A percentage in the status text does not move this bar.
    setValue(value() >= maximum() ? 0 : value() + 1);
}

void CalculBar::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timer_) OnTick();
}

// A click brings the dialog back while the worker runs.
void CalculBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && owner_ && interface_ && interface_->IsWorking())
        owner_->HandOver(this, false);
}

void CalculBar::DestroyWindow() {
    if (timer_) killTimer(timer_);
    timer_ = 0;
    ClosePort();
    RestorePane();
}

} // namespace frame
