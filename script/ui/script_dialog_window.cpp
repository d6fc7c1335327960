// The window of a dialog that a script built, and the host that shows it for the calculation thread.
#include "script/ui/script_dialog_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTreeWidget>
#include <exception>

#include "foundation/dariviri.h"
#include "foundation/ui/picture_drawing.h"
#include "platform/qt/control_id.h"
#include "platform/qt/gui_thread.h"
#include "script/core/error.h"

namespace quon {

namespace {

using platform::qt::SetControlId;

// Reads the bytes as UTF-8; Answers goes the other way with toStdString, so texts keep their
// characters on the round trip.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The date picker: a check box that allows no date, and the date and time.
class DialogDatePicker : public QWidget {
public:
    explicit DialogDatePicker(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        check_ = new QCheckBox(this);
        check_->setObjectName("present");
        edit_ = new QDateTimeEdit(this);
        edit_->setObjectName("date");
        // Only the date is displayed, but the editor also holds the time of day given to Set, and
        // Get returns it with the date.
        edit_->setDisplayFormat("dddd, MMMM d, yyyy");
        edit_->setDateTimeRange(QDateTime(QDate(1800, 1, 1), QTime(0, 0)), QDateTime(QDate(4000, 1, 1), QTime(0, 0)));
        row->addWidget(check_);
        row->addWidget(edit_, 1);
        QObject::connect(check_, &QCheckBox::toggled, edit_, &QWidget::setEnabled);
    }
    void Set(const Ttm& t) {
        const QDateTime when(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
        // Anything that is not a real date counts as no date: 29 February 2004 is accepted, 29
        // February 2005 is not. The -1 fields that Get writes for an unticked box also end up here
        // as absent.
        const bool present = t.year >= 101 && when.isValid();
        if (present) edit_->setDateTime(when);
        check_->setChecked(present);
        // Needed besides the toggled connection, because setChecked sends no signal when the state
        // stays the same. A new box is already unticked, so without this line an absent date would
        // leave the editor enabled.
        edit_->setEnabled(present);
    }
    Ttm Get() const {
        Ttm t;
        const QDateTime when = edit_->dateTime();
        if (!check_->isChecked() || !when.isValid()) {
            // All six fields are -1 when the box is unticked, whatever date the disabled editor
            // still holds.
            t.year = t.month = t.day = t.hour = t.minute = t.second = -1;
            return t;
        }
        t.year = when.date().year();
        t.month = when.date().month();
        t.day = when.date().day();
        t.hour = when.time().hour();
        t.minute = when.time().minute();
        t.second = when.time().second();
        return t;
    }

private:
    QCheckBox* check_;
    QDateTimeEdit* edit_;
};

// The picture window: the TIFF scrolled in its box, or the reader's reason in dark red.
class DialogPicture : public QScrollArea {
public:
    DialogPicture(const std::string& file, bool border, QWidget* parent) : QScrollArea(parent) {
        setFrameShape(border ? QFrame::Panel : QFrame::NoFrame);
        setFrameShadow(QFrame::Sunken);
        // Made without a parent; setWidget below hands the label over to the scroll area, which
        // then deletes it.
        auto* label = new QLabel;
        const Dariviri picture(file);
        if (picture.Loaded()) {
            label->setPixmap(QPixmap::fromImage(ToImage(picture)));
            label->resize(picture.Width(), picture.Height());
        } else {
            // The substitute text keeps error_ from being empty after a failed load. Valid and
            // paintEvent both take an empty error_ to mean that the picture was loaded.
            error_ = Q(picture.ErrorText().empty() ? "The picture could not be read" : picture.ErrorText());
        }
        label->setObjectName("picture");
        setWidget(label);
        // The label keeps the picture's own size, so a picture larger than the box gets scroll
        // bars instead of being squeezed.
        setWidgetResizable(false);
        viewport()->setAutoFillBackground(true);
    }
    bool Valid() const { return error_.isEmpty(); }

protected:
    void paintEvent(QPaintEvent* event) override {
        QScrollArea::paintEvent(event);
        if (error_.isEmpty()) return;
        // A scroll area's paint event belongs to its viewport, so the painter must be opened on
        // that and not on the widget itself.
        QPainter p(viewport());
        p.setPen(QColor(128, 0, 0));
        p.drawText(5, 15, error_);
    }

private:
    QString error_;
};

// The path of a tree item: the texts from the top level down, joined by TAB.
QString TreePath(const QTreeWidgetItem* item) {
    // Built from the item upwards, each parent put in front: "Liver" first, then "Samples", TAB,
    // "Liver". A null item gives an empty path.
    QString path;
    for (; item; item = item->parent())
        path = path.isEmpty() ? item->text(0) : item->text(0) + '\t' + path;
    return path;
}

// Adds the items depth first and carries the path down, joined by TAB just as TreePath does, so
// that a path returned as an answer finds its item again. `chosen` is shared by the whole
// recursion: it stays as the caller set it when nothing matches, and the last match wins when two
// items have the same path.
void FillTree(const std::vector<DialogTreeItem>& items, QTreeWidgetItem* parent, QTreeWidget* tree,
              const QString& parentPath, const QString& wanted, QTreeWidgetItem*& chosen) {
    for (const DialogTreeItem& i : items) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, Q(i.text));
        const QString path = parentPath.isEmpty() ? Q(i.text) : parentPath + '\t' + Q(i.text);
        if (path == wanted) chosen = item;
        FillTree(i.children, item, tree, path, wanted, chosen);
    }
}

// Names the controls whose sunken edge paintEvent draws around them. CreateControl turns off the
// frame of these same widgets, so the two must be changed together or an edge is drawn twice or
// not at all. Drop-down and radio lists get none.
bool SunkenFramed(const TvqlDialogObject& c) {
    using K = TvqlDialogObject::Kind;
    if (c.GetKind() == K::Edit || c.GetKind() == K::Tree) return true;
    if (c.GetKind() == K::List) {
        const auto form = static_cast<const TvqlDialogObject_list&>(c).form;
        return form == TvqlDialogObject_list::kList || form == TvqlDialogObject_list::kMulti;
    }
    return false;
}

void Bar(QPainter& p, int x, int y, int w, int h, const QColor& c) {
    p.fillRect(x, y, w, h, c);
}

} // namespace

// Builds OK and Cancel first, then one widget for each control, and last removes OK and Cancel
// again if the script supplied buttons.
TvqlDialog::TvqlDialog(Tvql_internal_dialog& dialog, QWidget* parent) : QDialog(parent), dialog_(dialog) {
    setObjectName("372");
    setWindowTitle(Q(dialog.title));
    setModal(true);
    resize(dialog.width, dialog.height);
    // Centres by the requested size: on a 1920 by 1080 screen a 520 by 440 dialog goes to 700,
    // 320.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.width() / 2 - dialog.width / 2, s.height() / 2 - dialog.height / 2);
    }
    auto* ok = new QPushButton("OK", this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TvqlDialog::accept);
    auto* cancel = new QPushButton("Cancel", this);
    SetControlId(cancel, 2);
    connect(cancel, &QPushButton::clicked, this, &TvqlDialog::reject);
    ok_ = ok;
    cancel_ = cancel;

    // Both lists are sized before any control is made, because CreateControl writes to them by
    // index. An entry that stays null means that the control has no widget.
    widgets_.assign(dialog.controls.size(), nullptr);
    radios_.assign(dialog.controls.size(), {});
    for (auto& control : dialog.controls)
        CreateControl(*control);
    // The resize above came before the buttons existed, so they are placed here explicitly.
    PlaceOkCancel();

    // A dialog with buttons of its own ends only through them, or through Escape and the close box.
    QWidget* firstButton = nullptr;
    for (std::size_t i = 0; i < dialog.controls.size(); ++i)
        if (dialog.controls[i]->KindName() == "BUTTON" && !firstButton) firstButton = widgets_[i];
    // The first button in control order takes over the role of OK: it is the default for Enter and
    // gets the focus.
    if (firstButton) {
        delete ok_;
        delete cancel_;
        static_cast<QPushButton*>(firstButton)->setDefault(true);
        firstButton->setFocus();
    }
}

// Makes the widget for one control, fills in its shown value and stores it in widgets_. Frames and
// radio lists return early; the other kinds share the steps at the end that set number, place and
// font.
void TvqlDialog::CreateControl(TvqlDialogObject& c) {
    using K = TvqlDialogObject::Kind;
    // Control numbers start at 100 and must follow the order of dialog.controls: 103 is entry 3.
    // Answers and paintEvent look widgets up by that position.
    const std::size_t index = static_cast<std::size_t>(c.controlId - 100);
    const QRect box(c.x, c.y, c.width, c.height);
    QWidget* w = nullptr;
    switch (c.GetKind()) {
    case K::Edit: {
        auto& e = static_cast<TvqlDialogObject_edit&>(c);
        // Answers tells the two editor classes apart by a cast, so another class here needs a
        // matching case there. Only the one-line editor can hide its text as a password.
        if (e.MultiLine()) {
            auto* edit = new QPlainTextEdit(Q(e.Shown()), this);
            edit->setFrameShape(QFrame::NoFrame);
            w = edit;
        } else {
            auto* edit = new QLineEdit(Q(e.Shown()), this);
            edit->setFrame(false);
            if (e.password) edit->setEchoMode(QLineEdit::Password);
            w = edit;
        }
        break;
    }
    case K::Text: {
        auto* label = new QLabel(Q(static_cast<TvqlDialogObject_text&>(c).text), this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        w = label;
        break;
    }
    case K::Frame:
        // A frame has no widget; paintEvent draws it on the dialog itself, and its entry in
        // widgets_ stays null.
        return;
    case K::Check: {
        auto& k = static_cast<TvqlDialogObject_check&>(c);
        auto* check = new QCheckBox(Q(k.label), this);
        check->setChecked(k.Shown() != 0);
        w = check;
        break;
    }
    case K::Tree: {
        auto& t = static_cast<TvqlDialogObject_tree&>(c);
        auto* tree = new QTreeWidget(this);
        tree->setHeaderHidden(true);
        tree->setFrameShape(QFrame::NoFrame);
        tree->setRootIsDecorated(true);
        QTreeWidgetItem* chosen = nullptr;
        FillTree(t.shownItems, nullptr, tree, QString(), Q(t.Shown()), chosen);
        if (chosen) {
            tree->setCurrentItem(chosen);
            tree->scrollToItem(chosen);
        }
        w = tree;
        break;
    }
    case K::Button: {
        auto& b = static_cast<TvqlDialogObject_button&>(c);
        auto* button = new QPushButton(Q(b.label), this);
        // Keeps a button from becoming the default merely by getting the focus; the constructor
        // makes the first one the default.
        button->setAutoDefault(false);
        // The number is captured by value, and OnButton looks the button up again by it.
        const int id = c.controlId;
        connect(button, &QPushButton::clicked, this, [this, id] { OnButton(id); });
        w = button;
        break;
    }
    case K::Bitmap: {
        auto& b = static_cast<TvqlDialogObject_bitmap&>(c);
        w = new DialogPicture(b.file, b.Bordered(), this);
        break;
    }
    case K::Date: {
        auto* picker = new DialogDatePicker(this);
        picker->Set(static_cast<TvqlDialogObject_date&>(c).Shown());
        w = picker;
        break;
    }
    case K::List: {
        auto& l = static_cast<TvqlDialogObject_list&>(c);
        const std::vector<std::string> items = l.Items();
        const QString value = Q(l.Shown());
        switch (l.form) {
        case TvqlDialogObject_list::kList:
        case TvqlDialogObject_list::kMulti: {
            auto* list = new QListWidget(this);
            list->setFrameShape(QFrame::NoFrame);
            list->setSelectionMode(l.form == TvqlDialogObject_list::kMulti ? QAbstractItemView::MultiSelection
                                                                           : QAbstractItemView::SingleSelection);
            list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            for (const std::string& item : items)
                list->addItem(Q(item));
            // Items are compared without regard to case. The single list scans to the end, so the
            // last of several equal items becomes current; the multiple list stops at the first
            // one for each part.
            if (l.form == TvqlDialogObject_list::kList) {
                for (int i = 0; i < list->count(); ++i)
                    if (list->item(i)->text().compare(value, Qt::CaseInsensitive) == 0) list->setCurrentRow(i);
            } else {
                // The value holds the chosen items separated by TAB: "alpha", TAB, "gamma" marks
                // two rows. Empty parts and parts without an equal item are ignored.
                for (const QString& part : value.split('\t', Qt::SkipEmptyParts))
                    for (int i = 0; i < list->count(); ++i)
                        if (list->item(i)->text().compare(part, Qt::CaseInsensitive) == 0) {
                            list->item(i)->setSelected(true);
                            break;
                        }
            }
            w = list;
            break;
        }
        case TvqlDialogObject_list::kDrop:
        case TvqlDialogObject_list::kDropEdit: {
            auto* combo = new QComboBox(this);
            combo->setEditable(l.form == TvqlDialogObject_list::kDropEdit);
            for (const std::string& item : items)
                combo->addItem(Q(item));
            // A combo box selects its first item as soon as one is added. Clearing that leaves the
            // box without a choice when the value matches no item, and Answers then gives an empty
            // text for a plain drop-down.
            combo->setCurrentIndex(-1);
            for (int i = 0; i < combo->count(); ++i)
                if (combo->itemText(i).compare(value, Qt::CaseInsensitive) == 0) combo->setCurrentIndex(i);
            // Set after the search, since choosing an item replaces the edit text. The script's
            // own text is shown this way even if it is no item or differs in case.
            if (l.form == TvqlDialogObject_list::kDropEdit) combo->setEditText(value);
            // The drop-down part of the box is not part of the control's height on this platform.
            w = combo;
            break;
        }
        case TvqlDialogObject_list::kRadioHor:
        case TvqlDialogObject_list::kRadioVert: {
            // All radio buttons have the dialog as parent, and Qt would treat them as one
            // exclusive set. A group for each list lets two radio lists keep separate choices.
            auto* group = new QButtonGroup(this);
            const int n = static_cast<int>(items.size());
            QRadioButton* marked = nullptr;
            for (int j = 0; j < n; ++j) {
                auto* radio = new QRadioButton(Q(items[j]), this);
                // The buttons of one list are numbered 100 apart: control 103 with three items
                // gives 103, 203 and 303.
                SetControlId(radio, c.controlId + 100 * j);
                // The box is divided evenly. Multiplying before dividing spreads the rounding: a
                // width of 100 with three items puts the buttons at 0, 33 and 66 from the left,
                // each 33 wide. With no items the loop does not run, so n is never 0 here.
                if (l.form == TvqlDialogObject_list::kRadioHor)
                    radio->setGeometry(c.x + j * c.width / n, c.y, c.width / n, c.height);
                else
                    radio->setGeometry(c.x, c.y + j * c.height / n, c.width, c.height / n);
                group->addButton(radio);
                if (Q(items[j]).compare(value, Qt::CaseInsensitive) == 0) marked = radio;
                radios_[index].push_back(radio);
                radio->show();
            }
            if (marked) marked->setChecked(true);
            // The first button stands for the list in widgets_; the answer is read from radios_.
            // Returning here is necessary because w is still null and the shared steps below would
            // use it.
            widgets_[index] = radios_[index].empty() ? nullptr : radios_[index].front();
            return;
        }
        }
        break;
    }
    }
    SetControlId(w, c.controlId);
    w->setGeometry(box);
    w->setFont(font());
    w->show();
    widgets_[index] = w;
}

// Keeps both buttons 10 from the right edge: in a 520 by 440 dialog OK is at 430, 360 and Cancel
// at 430, 400. The tests allow for a dialog where they were removed.
void TvqlDialog::PlaceOkCancel() {
    const int W = width(), H = height();
    if (ok_) ok_->setGeometry(W - 90, H - 80, 80, 25);
    if (cancel_) cancel_->setGeometry(W - 90, H - 40, 80, 25);
}

void TvqlDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceOkCancel();
}

// Reads the widgets into one answer per control, in the order of dialog_.controls, and changes
// nothing. Texts, frames, buttons and pictures keep a default answer, so that positions still
// match.
std::vector<DialogAnswer> TvqlDialog::Answers() const {
    using K = TvqlDialogObject::Kind;
    std::vector<DialogAnswer> answers(dialog_.controls.size());
    for (std::size_t i = 0; i < dialog_.controls.size(); ++i) {
        const TvqlDialogObject& c = *dialog_.controls[i];
        DialogAnswer& a = answers[i];
        QWidget* w = widgets_[i];
        switch (c.GetKind()) {
        case K::Edit:
            // At most one of the two casts succeeds, depending on whether CreateControl made a
            // one-line or a multi-line editor.
            if (auto* line = qobject_cast<QLineEdit*>(w)) a.text = line->text().toStdString();
            if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) a.text = plain->toPlainText().toStdString();
            break;
        case K::Check:
            a.state = static_cast<QCheckBox*>(w)->isChecked() ? 1 : 0;
            break;
        case K::Tree: {
            const auto* tree = static_cast<QTreeWidget*>(w);
            const QList<QTreeWidgetItem*> selected = tree->selectedItems();
            a.text = selected.isEmpty() ? std::string() : TreePath(selected.front()).toStdString();
            break;
        }
        case K::Date:
            a.time = static_cast<DialogDatePicker*>(w)->Get();
            break;
        case K::List: {
            const auto form = static_cast<const TvqlDialogObject_list&>(c).form;
            if (form == TvqlDialogObject_list::kList || form == TvqlDialogObject_list::kMulti) {
                const auto* list = static_cast<QListWidget*>(w);
                QStringList texts;
                // The rows are gathered from top to bottom, so the joined text follows the order
                // of the list and not the order in which they were clicked.
                for (int r = 0; r < list->count(); ++r)
                    if (list->item(r)->isSelected()) texts << list->item(r)->text();
                if (form == TvqlDialogObject_list::kList && texts.size() > 1) texts = texts.mid(0, 1);
                a.text = texts.join('\t').toStdString();
            } else if (form == TvqlDialogObject_list::kDrop) {
                const auto* combo = static_cast<QComboBox*>(w);
                // Without a current item the answer is an empty text; an editable drop-down,
                // below, answers with whatever its field holds.
                a.text = combo->currentIndex() >= 0 ? combo->currentText().toStdString() : std::string();
            } else if (form == TvqlDialogObject_list::kDropEdit) {
                a.text = static_cast<QComboBox*>(w)->currentText().toStdString();
            } else {
                // The text stays empty when no button of the list is marked.
                for (QWidget* r : radios_[i])
                    if (static_cast<QRadioButton*>(r)->isChecked()) a.text = static_cast<QRadioButton*>(r)->text().toStdString();
            }
            break;
        }
        default:
            break;
        }
    }
    return answers;
}

// OK passes the answers on before it closes with 1. Cancel, Escape and the close box go through
// reject instead and hand over nothing.
void TvqlDialog::accept() {
    const std::vector<DialogAnswer> answers = Answers();
    dialog_.RetrieveAll(&answers);
    done(1);
}

void TvqlDialog::OnButton(int id) {
    TvqlDialogObject_button* button = dialog_.ButtonWithId(id);
    // A button with a negative number does nothing when pressed: the dialog stays open and no
    // answers are taken.
    if (!button || button->number < 0) return;
    const std::vector<DialogAnswer> answers = Answers();
    dialog_.RetrieveAll(&answers);
    // The button's number becomes the result of exec, so a button numbered 10 ends the dialog with
    // 10.
    done(button->number);
}

// Draws what has no widget of its own: the frames, and the sunken edges around editors, trees and
// lists. Child widgets are painted over their parent, so controls inside a filled frame remain
// visible.
void TvqlDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter p(this);
    const QPalette& pal = palette();
    const QColor shadow = pal.color(QPalette::Dark), light = pal.color(QPalette::Light);
    const QColor highlight = pal.color(QPalette::Light).lighter(110), dark = pal.color(QPalette::Shadow);
    const QColor face = pal.color(QPalette::Window), mid = pal.color(QPalette::Midlight);
    for (std::size_t i = 0; i < dialog_.controls.size(); ++i) {
        const TvqlDialogObject& c = *dialog_.controls[i];
        if (c.GetKind() == TvqlDialogObject::Kind::Frame) {
            const auto& f = static_cast<const TvqlDialogObject_frame&>(c);
            const int x = f.x, y = f.y, w = f.width, h = f.height;
            if (f.Filled()) {
                // Only the low byte of each colour part is used, which keeps it within 0 to 255;
                // 256 becomes 0.
                p.fillRect(x, y, w, h, QColor(f.red & 0xFF, f.green & 0xFF, f.blue & 0xFF));
                continue;
            }
            // Dark lines with light ones one pixel beside them make the frame look engraved.
            Bar(p, x, y, w, 1, shadow);
            Bar(p, x, y, 1, h, shadow);
            Bar(p, x + 1, y + 1, w, 1, highlight);
            Bar(p, x + 1, y + 1, 1, h, highlight);
            Bar(p, x, y + h, w + 1, 1, highlight);
            Bar(p, x + w, y, 1, h, highlight);
            Bar(p, x + 1, y + h - 1, w - 2, 1, shadow);
            Bar(p, x + w - 1, y + 1, 1, h - 2, shadow);
            if (!f.title.empty()) {
                p.setFont(font());
                const QString title = Q(f.title);
                const int tw = p.fontMetrics().horizontalAdvance(title);
                // Wipes out both top lines, dark and light, behind the title. For a title 40 wide
                // it clears 44 from x + 9, and the text starts 4 further on.
                Bar(p, x + 9, y, tw + 4, 2, face);
                p.setPen(Qt::black);
                p.drawText(x + 13, y + 5, title);
            }
            continue;
        }
        if (!SunkenFramed(c) || !widgets_[i]) continue;
        const QRect r = widgets_[i]->geometry();
        // QRect's right and bottom are the last pixels inside, hence the + 1: an editor at 100, 28
        // of size 200 by 22 gives R 300 and B 50.
        const int L = r.left(), T = r.top(), R = r.right() + 1, B = r.bottom() + 1;
        // Two rings are drawn outside the widget, dark at the top and left and light at the bottom
        // and right. They reach two pixels beyond its box on every side.
        Bar(p, L - 1, T - 1, R - L + 1, 1, dark);
        Bar(p, L - 1, T - 1, 1, B - T + 1, dark);
        Bar(p, L - 2, T - 2, R - L + 3, 1, shadow);
        Bar(p, L - 2, T - 2, 1, B - T + 3, shadow);
        Bar(p, L - 1, B, R - L + 1, 1, mid);
        Bar(p, R, T - 1, 1, B - T + 1, mid);
        Bar(p, L - 1, B + 1, R - L + 3, 1, light);
        Bar(p, R + 1, T - 1, 1, B - T + 3, light);
    }
}

// Runs the dialog on the GUI thread and waits for it; the lambda writes to locals of this call by
// reference, so they must exist until it has finished.
int QtScriptDialogHost::Show(Tvql_internal_dialog& dialog) {
    int result = 2;
    std::exception_ptr failure;
    const bool ran = platform::qt::RunOnGuiThread([&] {
        try {
            TvqlDialog window(dialog, parent_.data());
            result = window.exec();
            // Escape and the close box end with 0 in Qt; they are Cancel.
            if (result == 0) result = 2;
        } catch (...) {
            // An exception is carried back and thrown again on the calling thread, where the
            // script is running, instead of leaving the GUI thread's call.
            failure = std::current_exception();
        }
    });
    if (failure) std::rethrow_exception(failure);
    // If the GUI thread did not run the call there is no answer to give, so the script gets an
    // error and not a Cancel.
    if (!ran) throw KError("DlgShow: the program is closing");
    return result;
}

// Installs its own host and remembers the one before it. The destructor puts that one back, so
// nested objects must end in the reverse order of their creation.
ScopedScriptDialogHost::ScopedScriptDialogHost(QWidget* parent)
    : host_(parent), previous_(SetScriptDialogHost(&host_)) {}

ScopedScriptDialogHost::~ScopedScriptDialogHost() {
    SetScriptDialogHost(previous_);
}

} // namespace quon
