// The "Interactive Script" dialog and "New Menu Item".
#include "script/ui/interact_script_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidgetItem>
#include <filesystem>

#include "dialogs/check_combo_box.h"
#include "dialogs/tree_combo.h"
#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"

namespace script {

namespace {

using platform::qt::SetControlId;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The button that shows the chosen picture stretched over its face.
class PicturePreview : public QPushButton {
public:
    // The button keeps a pointer, not a copy, so the image must outlive its painting. The dialog
    // passes its own picture member, and whatever is assigned to that member shows at the next
    // repaint.
    PicturePreview(const QImage* picture, QWidget* parent) : QPushButton(parent), picture_(picture) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        // The base class paints first, so the picture lies on top of the button's face. With a
        // null picture the plain button is left.
        QPushButton::paintEvent(event);
        if (picture_->isNull()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The inset of 3 pixels on each side keeps the button's edge visible. The 50 by 50 preview
        // draws into 44 by 44, and the picture's proportions are not kept.
        p.drawImage(rect().adjusted(3, 3, -3, -3), *picture_);
    }

private:
    const QImage* picture_;
};

// The box is only a frame: the controls inside it are children of the dialog too, so their
// positions count from the dialog's corner, not from the box. Create it before those controls,
// because later siblings are stacked above earlier ones and a box on top would take their clicks.
QGroupBox* Group(QWidget* parent, const char* title, QRect box) {
    auto* g = new QGroupBox(title, parent);
    g->setGeometry(box);
    return g;
}

QLabel* Static(QWidget* parent, const char* text, QRect box) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setGeometry(box);
    return l;
}

// Hands back the same pointer with its own type, so that a control can be created, numbered,
// placed and stored in a member in one expression.
template <class W> W* Control(W* w, int id, QRect box) {
    SetControlId(w, id);
    w->setGeometry(box);
    return w;
}

// The text is not owned. It must point to storage that outlives the list, such as a literal or a
// static array.
struct KeyName {
    const char* text;
    int code;
};

// Builds the choices of the key box in the order shown. Codes run on from the first of a block:
// F12 is 112 + 11 = 123 and Z is 65 + 25 = 90. They are not Qt::Key values in general, so do not
// compare them with those.
std::vector<KeyName> KeyNames() {
    std::vector<KeyName> keys = {{"None", 0}};
    static const char* const f[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
    for (int i = 0; i < 12; ++i)
        keys.push_back({f[i], 112 + i});
    // Static because the entries hold pointers into it, and a local array would be gone when the
    // list is returned. A repeated call writes the same letters again.
    static char letters[26][2];
    for (int i = 0; i < 26; ++i) {
        letters[i][0] = static_cast<char>('A' + i);
        letters[i][1] = 0;
        keys.push_back({letters[i], 65 + i});
    }
    const KeyName rest[] = {{"Left", 37},   {"Up", 38},     {"Down", 40},     {"Right", 39},  {"Insert", 45},
                            {"Delete", 46}, {"Enter", 13},  {"Home", 36},     {"End", 35},    {"Pageup", 33},
                            {"Pagedown", 34}, {"Escape", 27}, {"Backspace", 8}, {"Space", 32}};
    keys.insert(keys.end(), std::begin(rest), std::end(rest));
    return keys;
}

// Joins text and shortcut with a tab, as in "&Open", tab, "Ctrl+O". The "&" marks stay in, since
// this string is part of the path by which a node is found again. Only ShownMenuText removes them
// for display.
QString ActionText(const QAction* a) {
    QString text = a->text();
    if (!a->shortcut().isEmpty()) text += '\t' + a->shortcut().toString(QKeySequence::NativeText);
    return text;
}

// A menu item's text as its menu shows it: no mnemonic marks, the shortcut set apart.
QString ShownMenuText(const QString& text) {
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (c == '&') {
            // A single "&" at the very end is dropped, which also keeps the next read inside the
            // text.
            if (i + 1 == text.size()) break;
            c = text[++i]; // "&&" is a shown "&"
        }
        if (c == '\t') shown += "    ";
        else shown += c;
    }
    return shown;
}

// A null parent means the top level. The comparison uses the node's key, not its shown text, and
// among equal keys the first one wins.
QTreeWidgetItem* ChildWithText(CTreeCombo& tree, QTreeWidgetItem* parent, const QString& text) {
    const int n = parent ? parent->childCount() : tree.Tree()->topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem* c = parent ? parent->child(i) : tree.Tree()->topLevelItem(i);
        if (CTreeDropList::KeyOf(c) == text) return c;
    }
    return nullptr;
}

// Puts a new node under `parent` (the root when null) at `index`, or last when index is -1.
QTreeWidgetItem* InsertNode(CTreeCombo& tree, QTreeWidgetItem* parent, int index, const QString& text) {
    QTreeWidgetItem* item = tree.Tree()->MakeNode(text);
    if (parent) {
        if (index < 0) index = parent->childCount();
        parent->insertChild(index, item);
    } else {
        if (index < 0) index = tree.Tree()->topLevelItemCount();
        tree.Tree()->insertTopLevelItem(index, item);
    }
    // Data 1 marks a node made in this dialog, while items taken from the real menus get 0 in
    // BuildMenuTree. SaveMenuChoice stores a choice only when the selected node has this mark.
    tree.SetItemData(item, 1);
    return item;
}

int IndexIn(CTreeCombo& tree, QTreeWidgetItem* item) {
    return item->parent() ? item->parent()->indexOfChild(item) : tree.Tree()->indexOfTopLevelItem(item);
}

// Climbs from the node to the root and puts each key in front, so "Open" under "File" gives
// "File\Open" in the box.
void SelectNode(CTreeCombo& tree, QTreeWidgetItem* item) {
    tree.Tree()->setCurrentItem(item);
    QString path;
    for (QTreeWidgetItem* n = item; n; n = n->parent())
        path = path.isEmpty() ? CTreeDropList::KeyOf(n) : CTreeDropList::KeyOf(n) + '\\' + path;
    tree.SetText(path);
    tree.update();
}

} // namespace

// The position in this list is the window number everywhere: it indexes windows, the rows of the
// window list and the menus given to the dialog. A change of order here needs the same change in
// the menus the caller passes.
const std::vector<std::string>& ExtensionWindowNames() {
    static const std::vector<std::string> names = {"All",          "Main View",         "PCA view", "SOM View",
                                                   "Partitioning View", "Plot View", "Script View"};
    return names;
}

NewMenuItemDlg::NewMenuItemDlg(bool allowChoice, QWidget* parent) : QDialog(parent), allowChoice_(allowChoice) {
    setObjectName("143");
    setWindowTitle("New Menu Item");
    setFixedSize(300, 170);
    Group(this, "Text", QRect(10, 8, 280, 56));
    edit_ = Control(new QLineEdit(this), kTextId, QRect(20, 30, 260, 24));
    Group(this, "Insert as", QRect(10, 70, 280, 52));
    child_ = Control(new QRadioButton("Child", this), kChildId, QRect(20, 92, 100, 22));
    sibling_ = Control(new QRadioButton("Sibling", this), kSiblingId, QRect(140, 92, 100, 22));
    auto* ok = Control(new QPushButton("OK", this), 1, QRect(124, 132, 80, 26));
    auto* cancel = Control(new QPushButton("Cancel", this), 2, QRect(210, 132, 80, 26));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The widgets are filled here rather than in the constructor, so the caller can set text and
// insertAs after creating the dialog. When the choice is not allowed, the buttons are disabled but
// keep their check, so accept returns the caller's insertAs unchanged.
void NewMenuItemDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    edit_->setText(Q(text));
    (insertAs == 1 ? sibling_ : child_)->setChecked(true);
    child_->setEnabled(allowChoice_);
    sibling_->setEnabled(allowChoice_);
    edit_->setFocus();
}

// The results are copied only on OK. After Cancel, text and insertAs still hold what the caller
// set.
void NewMenuItemDlg::accept() {
    text = edit_->text().toStdString();
    insertAs = sibling_->isChecked() ? 1 : 0;
    QDialog::accept();
}

InteractScriptDlg::InteractScriptDlg(std::vector<QList<QAction*>> menus, QWidget* parent)
    : QDialog(parent), menus_(std::move(menus)) {
    setObjectName("31003");
    setWindowTitle("Interactive Script");
    setFixedSize(374, 466);

    Group(this, "Module", QRect(10, 6, 354, 54));
    module_ = Control(new QLineEdit(this), kModuleId, QRect(20, 28, 250, 24));
    auto* moduleBrowse = Control(new QPushButton("Browse...", this), kModuleBrowseId, QRect(278, 27, 76, 26));

    Group(this, "Window", QRect(10, 66, 354, 84));
    Static(this, "Select the views in which you want the graphical user inteface elements to be active.",
           QRect(20, 86, 334, 30));
    windowList_ = Control(new CCheckComboBox(this), kWindowsId, QRect(20, 118, 334, 24));

    Group(this, "Menu", QRect(10, 156, 354, 122));
    Static(this,
           "To add a menu item for your script before an existing item, select this item and create a new item as "
           "\"Sibling\". To add a menu item after the last existing item, select it's parent and add as Child.",
           QRect(20, 176, 334, 60));
    menuTree_ = Control(new CTreeCombo(this), kMenuId, QRect(20, 242, 234, 24));
    // The same separator is written out by hand in BuildMenuTree, SelectNode, SaveMenuChoice and
    // RestoreMenuChoice, so all of them must change together.
    menuTree_->SetSeparator('\\');
    // The paths keep the menus' own texts, by which the installed item finds its place.
    menuTree_->SetShownText(ShownMenuText);
    menuTree_->dropWidth = 300;
    auto* create = Control(new QPushButton("Create new...", this), kCreateId, QRect(260, 241, 94, 26));

    Group(this, "Key", QRect(10, 284, 354, 54));
    key_ = Control(new QComboBox(this), kKeyId, QRect(20, 306, 120, 24));
    shift_ = Control(new QCheckBox("Shift", this), kShiftId, QRect(160, 308, 60, 20));
    control_ = Control(new QCheckBox("Control", this), kControlId, QRect(222, 308, 74, 20));
    alt_ = Control(new QCheckBox("Alt", this), kAltId, QRect(300, 308, 54, 20));

    Group(this, "Button", QRect(10, 344, 354, 80));
    Static(this, "Select a  graphic file to use a a button", QRect(20, 364, 240, 20));
    pictureEdit_ = Control(new QLineEdit(this), kPictureId, QRect(20, 388, 190, 24));
    auto* pictureBrowse = Control(new QPushButton("Browse...", this), kPictureBrowseId, QRect(216, 387, 76, 26));
    preview_ = Control(new PicturePreview(&picture, this), kPreviewId, QRect(304, 364, 50, 50));
    preview_->setFocusPolicy(Qt::NoFocus);

    auto* ok = Control(new QPushButton("OK", this), 1, QRect(198, 432, 80, 26));
    auto* cancel = Control(new QPushButton("Cancel", this), 2, QRect(284, 432, 80, 26));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &InteractScriptDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Each row carries its code as item data, which accept reads back, so the order of the rows is
    // free to change.
    for (const KeyName& k : KeyNames())
        key_->addItem(k.text, k.code);
    key_->setCurrentIndex(0);

    // Fills windows and the list row by row, which keeps their indexes equal. Only the first
    // entry, "All", starts ticked.
    for (std::size_t i = 0; i < ExtensionWindowNames().size(); ++i) {
        ExtensionWindowEntry e;
        e.name = ExtensionWindowNames()[i];
        e.active = i == 0;
        windows.push_back(e);
        windowList_->addItem(Q(e.name));
        windowList_->SetCheck(static_cast<int>(i), e.active);
    }
    windowList_->setCurrentIndex(0);
    BuildMenuTree(0);
    // Connected only after the list is filled and the first tree built. Adding the first row
    // already changes the current index, which would otherwise run SelectWindow on a half-built
    // dialog.
    connect(windowList_, &QComboBox::currentIndexChanged, this, &InteractScriptDlg::SelectWindow);
    connect(create, &QPushButton::clicked, this, &InteractScriptDlg::CreateNew);
    pictureEdit_->installEventFilter(this);

    connect(moduleBrowse, &QPushButton::clicked, this, [this] {
        platform::qt::FileDialogRequest request;
        request.save = true;
        request.title = "Extension Module";
        request.defaultExtension = "MOD";
        request.filter = "Tarvex Orbo Extension Modules (*.MOD)|*.MOD|All (*.*)|*.*||";
        const auto chosen = platform::qt::RunFileDialog(this, request);
        // Only the file name is taken over and its folder is dropped, so "/a/b/X.MOD" becomes
        // "X.MOD".
        if (chosen && !chosen->files.empty())
            module_->setText(Q(std::filesystem::path(chosen->files.front()).filename().string()));
    });
    connect(pictureBrowse, &QPushButton::clicked, this, [this] {
        platform::qt::FileDialogRequest request;
        request.title = "Button Picture";
        request.defaultExtension = "TIF";
        std::string filter;
        // Each format adds a part such as "png pictures (*.png)|*.png|". The closing bar lets the
        // "All" entry follow directly, even when there are no formats.
        for (const QByteArray& format : QImageReader::supportedImageFormats()) {
            const std::string f = format.toStdString();
            filter += f + " pictures (*." + f + ")|*." + f + "|";
        }
        request.filter = filter + "All (*.*)|*.*||";
        const auto chosen = platform::qt::RunFileDialog(this, request);
        // The full name is kept so that the picture is found wherever the program was started.
        if (chosen && !chosen->files.empty()) LoadPicture(chosen->files.front());
    });
}

// A typed picture name is loaded when the field loses the focus. The event is still passed on, so
// the field does its own focus handling.
bool InteractScriptDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pictureEdit_ && event->type() == QEvent::FocusOut) LoadPicture(pictureEdit_->text().toStdString());
    return QDialog::eventFilter(watched, event);
}

// Throws away the whole tree, including nodes made in the dialog, so a choice worth keeping must
// go through SaveMenuChoice first. A window without a menu list gets an empty tree.
void InteractScriptDlg::BuildMenuTree(int window) {
    menuTree_->DeleteAllItems();
    if (window < 0 || window >= static_cast<int>(menus_.size())) {
        menuTree_->SetText(QString());
        return;
    }
    // A std::function, because the lambda has to call itself for submenus.
    const std::function<void(const QList<QAction*>&, const QString&)> walk = [&](const QList<QAction*>& actions,
                                                                                const QString& prefix) {
        for (const QAction* a : actions) {
            if (a->isSeparator()) continue;
            // A null prefix stands for the first level. An empty prefix that is not null comes
            // from a nameless menu, and its items then begin with the separator and are skipped
            // below.
            const QString path = prefix.isNull() ? ActionText(a) : prefix + '\\' + ActionText(a);
            // A submenu adds no path of its own, only those of the items in it, so an empty
            // submenu does not appear.
            if (a->menu()) {
                walk(a->menu()->actions(), path);
                continue;
            }
            // A nameless first level is left out.
            if (path.startsWith('\\') || path.isEmpty()) continue;
            if (QTreeWidgetItem* node = menuTree_->AddPath(path)) menuTree_->SetItemData(node, 0);
        }
    };
    walk(menus_[static_cast<std::size_t>(window)], QString());
    menuTree_->SetText(QString());
}

// Stores the selected new item as two paths of equal depth: its own, and for each level the
// sibling it stands before. With "Run" made before "Exit" in "File", menuPath is "File\Run" and
// insertBefore is "\Exit". Only the line from the selected node up to the root is kept.
void InteractScriptDlg::SaveMenuChoice(int window) {
    if (window < 0 || window >= static_cast<int>(windows.size())) return;
    ExtensionWindowEntry& e = windows[static_cast<std::size_t>(window)];
    QTreeWidgetItem* selected = menuTree_->GetSelectedItem();
    // Cleared before the checks, so an unticked window, no selection or a selected existing item
    // leaves no old choice behind.
    e.menuPath.clear();
    e.insertBefore.clear();
    if (!windowList_->GetCheck(window) || !selected || menuTree_->GetItemData(selected) != 1) return;
    QString menu, before;
    for (QTreeWidgetItem* n = selected; n; n = n->parent()) {
        // Both paths get the separator, even where a level has no neighbour, so that the same
        // position in each means the same level when they are split again.
        if (!menu.isEmpty()) {
            menu.prepend('\\');
            before.prepend('\\');
        }
        menu.prepend(CTreeDropList::KeyOf(n));
        if (menuTree_->GetItemData(n) == 1) {
            const int i = IndexIn(*menuTree_, n);
            const int count = n->parent() ? n->parent()->childCount() : menuTree_->Tree()->topLevelItemCount();
            // A new node that is last among its siblings leaves its level empty, which
            // RestoreMenuChoice takes as "append".
            if (i + 1 < count) {
                QTreeWidgetItem* next = n->parent() ? n->parent()->child(i + 1) : menuTree_->Tree()->topLevelItem(i + 1);
                before.prepend(CTreeDropList::KeyOf(next));
            }
        }
    }
    e.menuPath = menu.toStdString();
    e.insertBefore = before.toStdString();
}

// Replays a saved choice on a freshly built tree: levels that exist are reused and missing ones
// inserted. For "File\Run" and "\Exit", "File" is found, then "Run" is missing and goes in at the
// index of "Exit".
void InteractScriptDlg::RestoreMenuChoice(const std::string& menuPath, const std::string& insertBefore) {
    // Splitting an empty text gives one empty part, not none, so without this return a nameless
    // node would be inserted.
    if (menuPath.empty() && insertBefore.empty()) return;
    const QStringList menu = Q(menuPath).split('\\');
    const QStringList before = Q(insertBefore).split('\\');
    QTreeWidgetItem* current = nullptr;
    for (int d = 0; d < menu.size(); ++d) {
        QTreeWidgetItem* found = ChildWithText(*menuTree_, current, menu[d]);
        if (!found) {
            // If the neighbour is not named or no longer in the tree, the node goes last at its
            // level.
            QTreeWidgetItem* next =
                d < before.size() && !before[d].isEmpty() ? ChildWithText(*menuTree_, current, before[d]) : nullptr;
            found = InsertNode(*menuTree_, current, next ? IndexIn(*menuTree_, next) : -1, menu[d]);
        }
        current = found;
    }
    if (current) SelectNode(*menuTree_, current);
}

void InteractScriptDlg::SelectWindow(int index) {
    if (index < 0 || index == current_) return;
    // Must run before current_ changes and the tree is rebuilt, since it reads the selection of
    // the window being left.
    SaveMenuChoice(current_);
    current_ = index;
    BuildMenuTree(current_);
    const ExtensionWindowEntry& e = windows[static_cast<std::size_t>(current_)];
    RestoreMenuChoice(e.menuPath, e.insertBefore);
}

void InteractScriptDlg::CreateNew() {
    QTreeWidgetItem* selected = menuTree_->GetSelectedItem();
    // The user may choose between Child and Sibling only if the selected node has children or was
    // made here. For an existing item without children, or with no selection, the preset Sibling
    // stands.
    const bool allow = selected && (selected->childCount() > 0 || menuTree_->GetItemData(selected) == 1);
    NewMenuItemDlg ask(allow, nullptr);
    ask.insertAs = 1;
    // When asker_ is set it answers in place of the modal dialog.
    const bool ok = asker_ ? asker_(ask) : ask.exec() == QDialog::Accepted;
    if (!ok) return;
    const QString text = Q(ask.text);
    QTreeWidgetItem* item = nullptr;
    // A sibling takes the selected node's index and pushes that node down: with the selection at
    // 2, the new one gets 2 and the old one 3. Otherwise the new node goes last, under the
    // selected node for a child, or at the top level for a sibling without a selection.
    if (ask.insertAs == 1 && selected)
        item = InsertNode(*menuTree_, selected->parent(), IndexIn(*menuTree_, selected), text);
    else
        item = InsertNode(*menuTree_, ask.insertAs == 1 ? nullptr : selected, -1, text);
    // The new node must be the selected one, because SaveMenuChoice looks at nothing else.
    SelectNode(*menuTree_, item);
}

// Returns false only when the file cannot be read, and then picture and pictureName keep their
// earlier values. An empty name clears both and counts as success.
bool InteractScriptDlg::LoadPicture(const std::string& name) {
    if (name.empty()) {
        picture = QImage();
        pictureName.clear();
        return true;
    }
    QImage image(Q(name));
    if (image.isNull()) {
        platform::qt::ShowBox(this, "Error reading graphics file.\n", message_box::IconWarning);
        return false;
    }
    pictureEdit_->setText(Q(name));
    picture = image;
    pictureName = name;
    update();
    // The preview draws through its pointer to picture and cannot notice the assignment, so it has
    // to be told to repaint.
    preview_->update();
    return true;
}

// Copies the controls into the public members for the caller. The module name is checked first, so
// without one the dialog stays open and no member has changed.
void InteractScriptDlg::accept() {
    std::string name = module_->text().toStdString();
    if (name.empty()) {
        platform::qt::ShowBox(this, "You must specify a module name.", message_box::IconWarning);
        return;
    }
    // Any dot counts as an extension: "tool" becomes "tool.mod", while "tool.v2" stays as it is.
    if (name.find('.') == std::string::npos) name += ".mod";
    moduleName = name;
    keyCode = key_->currentIndex() >= 0 ? key_->currentData().toInt() : 0;
    shift = shift_->isChecked() ? 1 : 0;
    control = control_->isChecked() ? 1 : 0;
    alt = alt_->isChecked() ? 1 : 0;
    // The other windows were saved when SelectWindow left them, so only the one still shown
    // remains to be stored.
    SaveMenuChoice(current_);
    // Ticks are not followed while the dialog is open. The active flags hold their starting values
    // until this loop.
    for (std::size_t i = 0; i < windows.size(); ++i)
        windows[i].active = windowList_->GetCheck(static_cast<int>(i));
    QDialog::accept();
}

} // namespace script
