// The "Interactive Script" dialog: the name of an extension module and the key, toolbar button and menu item
// by which its script is reached, each active in chosen windows; and "New Menu Item" for the menu item.
#pragma once

#include <QAction>
#include <QDialog>
#include <QImage>
#include <QList>
#include <functional>
#include <string>
#include <vector>

class CCheckComboBox;
class CTreeCombo;
class QComboBox;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidgetItem;

namespace script {

struct ExtensionWindowEntry {
    std::string name;
    bool active = false;
    // "\"-separated; empty: no menu item.
    std::string menuPath;
    std::string insertBefore;
};

class NewMenuItemDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kTextId = 1007, kChildId = 1060, kSiblingId = 1032 };
    NewMenuItemDlg(bool allowChoice, QWidget* parent);
    void accept() override;
    std::string text;
    // 0: Child, 1: Sibling.
    int insertAs = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool allowChoice_;
    QLineEdit* edit_;
    QRadioButton* child_;
    QRadioButton* sibling_;
};

// Asks for a new menu item; the tests answer in its place.
using NewMenuItemAsker = std::function<bool(NewMenuItemDlg& dialog)>;

class InteractScriptDlg : public QDialog {
    Q_OBJECT
public:
    enum : int {
        kModuleId = 1008,
        kModuleBrowseId = 1009,
        kWindowsId = 1069,
        kMenuId = 1070,
        kCreateId = 1010,
        kKeyId = 1030,
        kShiftId = 1074,
        kControlId = 1022,
        kAltId = 1075,
        kPictureId = 1007,
        kPictureBrowseId = 1006,
        kPreviewId = 102
    };
    // `menus`: the main menu's top-level actions first, then those of each view kind's menu, their texts
    // already in the person's row and column words.
    InteractScriptDlg(std::vector<QList<QAction*>> menus, QWidget* parent);

    void accept() override;
    void SetNewMenuItemAsker(NewMenuItemAsker asker) { asker_ = std::move(asker); }

    // Results.
    std::string moduleName;
    int keyCode = 0;
    int shift = 0, control = 0, alt = 0;
    std::string pictureName;
    QImage picture;
    std::vector<ExtensionWindowEntry> windows;

    void BuildMenuTree(int window);
    void SaveMenuChoice(int window);
    void RestoreMenuChoice(const std::string& menuPath, const std::string& insertBefore);
    void CreateNew();
    // False, with the old picture kept, when the file cannot be read.
    bool LoadPicture(const std::string& name);
    CTreeCombo* MenuTree() const { return menuTree_; }
    CCheckComboBox* WindowList() const { return windowList_; }
    void SelectWindow(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QList<QAction*>> menus_;
    int current_ = 0;
    NewMenuItemAsker asker_;
    QLineEdit* module_;
    CCheckComboBox* windowList_;
    CTreeCombo* menuTree_;
    QComboBox* key_;
    QCheckBox* shift_;
    QCheckBox* control_;
    QCheckBox* alt_;
    QLineEdit* pictureEdit_;
    QPushButton* preview_;
};

// The names of the window entries, "All" first.
const std::vector<std::string>& ExtensionWindowNames();

} // namespace script
