// The editors of the information popups' templates: a settings page with the building blocks on the left
// and the template's blocks on the right, with the small dialogs that choose a field and edit a text.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dialogs/settings_tree_dlg.h"
#include "foundation/color_ref.h"
#include "session/popup_text.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace session {
class KGraphicRepr;
class KTableInfo;
class MatrixRepr;
class Session;
} // namespace session

namespace views {

// An item of the two lists: literal text, a line break, or a block of the template.
class DialogBlockImpl {
public:
    virtual ~DialogBlockImpl() = default;
    // The item's own dialog (owned by `parent`); nothing for items without one.
    virtual void Edit(QWidget* parent) { (void)parent; }
    virtual std::unique_ptr<DialogBlockImpl> Clone() const = 0;
    virtual ColorRef Colour() const = 0;
    // The label in the lists.
    virtual std::string Caption() const = 0;
    // What the item adds to the example.
    virtual std::string SampleText() const { return {}; }
    // What the item adds to the template.
    virtual void Write(std::ostream& out) const = 0;
};

class TextDialogBlockImpl : public DialogBlockImpl {
public:
    explicit TextDialogBlockImpl(std::string initial = {}) : text(std::move(initial)) {}
    void Edit(QWidget* parent) override;
    std::unique_ptr<DialogBlockImpl> Clone() const override { return std::make_unique<TextDialogBlockImpl>(*this); }
    ColorRef Colour() const override { return ColorRef(255, 255, 255); }
    std::string Caption() const override { return text.empty() ? "Text" : text; }
    std::string SampleText() const override { return text; }
    void Write(std::ostream& out) const override { out << text; }
    std::string text;
};

class NewLineBlockImpl : public TextDialogBlockImpl {
public:
    NewLineBlockImpl() : TextDialogBlockImpl("\r\n") {}
    void Edit(QWidget*) override {}
    std::unique_ptr<DialogBlockImpl> Clone() const override { return std::make_unique<NewLineBlockImpl>(); }
    ColorRef Colour() const override { return ColorRef(155, 155, 155); }
    std::string Caption() const override { return "New Line"; }
};

// The items of a literal: text up to each line break, the break, and the text after the last one (also
// when it is empty).
std::vector<std::unique_ptr<DialogBlockImpl>> SplitLiteral(const std::string& literal);

// Chooses a field with the "Select Field" dialog.
class DialogFieldChooser : public popup::FieldChooser {
public:
    explicit DialogFieldChooser(QWidget* parent) : parent_(parent) {}
    std::optional<std::int64_t> ChooseField(const session::KTableInfo& table, std::uint32_t current) override;

private:
    QWidget* parent_;
};

// The rows carry no text of their own: row k shows item k, drawn in its colour.
class BlocksListBox : public QListWidget {
    Q_OBJECT
public:
    explicit BlocksListBox(QWidget* parent = nullptr);

    void Append(const DialogBlockImpl& item);
    // A copy of the selected item, of the first when none is selected; null for an empty list.
    std::unique_ptr<DialogBlockImpl> SelectedCopy() const;
    void EditSelected();
    void MoveUp();
    void MoveDown();
    void DeleteSelected();
    void DeleteAll();
    std::string ExampleText() const;
    void WriteTemplate(std::ostream& out) const;

    std::size_t Count() const { return items_.size(); }
    const DialogBlockImpl& At(std::size_t i) const { return *items_[i]; }

private:
    void Redraw();
    std::vector<std::unique_ptr<DialogBlockImpl>> items_;
};

// The settings page of a template (830): building blocks, text blocks, the five buttons and the example.
class PopupDlg : public SettingsDialog {
    Q_OBJECT
public:
    enum : int {
        kBuildingBlocksId = 1034,
        kTextBlocksId = 1124,
        kAddId = 1006,
        kUpId = 103,
        kDownId = 102,
        kDeleteId = 702,
        kDeleteAllId = 1105,
        kExampleGroupId = 1102,
        kExampleId = 1101,
    };
    // The settings dialog shows a page's title as its caption: a popup page has none.
    QString PageTitle() const override { return QString(); }
    BlocksListBox* BuildingBlocks() const { return building_; }
    BlocksListBox* TextBlocks() const { return text_; }
    QLabel* Example() const { return example_; }
    // The template written by the last OK.
    const std::string& TemplateText() const { return template_; }

protected:
    void Build() override;
    // The page's own part: the text blocks from the popup and the building blocks of its registry.
    virtual void FillLists() = 0;
    void AddLiteral(const std::string& literal);
    void UpdateExample();
    void OnAdd();

    std::string template_;
    // The template the page opened with, as its text blocks write it: a page looked at writes nothing.
    std::string shown_;
    BlocksListBox* building_ = nullptr;
    BlocksListBox* text_ = nullptr;
    QLabel* example_ = nullptr;
};

class EntryPopupDlg : public PopupDlg {
    Q_OBJECT
public:
    explicit EntryPopupDlg(session::KTableInfo& table);
    // Writes the text blocks as the table's template; a template that does not parse is shown and the
    // table keeps its template.
    void OnOK() override;

protected:
    void FillLists() override;

private:
    session::KTableInfo& table_;
    popup::EntryPopup popup_;
};

class ValuePopupDlg : public PopupDlg {
    Q_OBJECT
public:
    explicit ValuePopupDlg(session::KGraphicRepr& repr);
    void OnOK() override;

protected:
    void FillLists() override;

private:
    session::KGraphicRepr& repr_;
};

// "Select Field" (519): the table's fields in a drop-down list.
class SelectFieldDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kFieldListId = 1069;
    SelectFieldDlg(const session::KTableInfo& table, int field, QWidget* parent = nullptr);
    // The chosen position, -1 when none is selected.
    int field;

protected:
    void accept() override;

private:
    QComboBox* list_;
};

// "Edit Text" (829): a text of several lines.
class TextEditDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTextId = 1007;
    TextEditDlg(const std::string& text, QWidget* parent = nullptr);
    std::string text;

protected:
    void accept() override;

private:
    QPlainTextEdit* edit_;
};

// The popup pages of the settings tree (nodes 1 to 3) come from here.
void InstallPopupPages();
std::unique_ptr<SettingsDialog> MakePopupPage(int node, session::Session& session, session::MatrixRepr& graph);

} // namespace views
