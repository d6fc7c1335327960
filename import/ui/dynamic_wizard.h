// The wizard kit of the import windows: a sheet that holds every page it might show in a fixed order and
// appends, at each Next, the next page that applies to the choices made so far; the page bases, the
// two-list chooser page, the rename dialog, and the widening of lists and combo boxes to their texts.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace import {
class DataColumn;
class Format;
class Mapping;
} // namespace import

class DynamicWizard;

// A page of a dynamic wizard.
class DynamicPage : public QWidget {
    Q_OBJECT
public:
    // The page's template id is its object name; the header texts show above it while it is active.
    DynamicPage(int templateId, QString headerTitle, QString headerSubtitle, QWidget* parent = nullptr);

    // Whether the page takes part now; asked when the page before it is left with Next.
    virtual bool IsApplicable() = 0;
    virtual DynamicWizard* GetSheet() const;
    virtual DynamicWizard* GetWizard() const { return GetSheet(); }

    // The page becomes the wizard's current page (each time); it asks for its buttons here.
    virtual void OnSetActive() {}
    // The page is left (Next, Back or Finish).
    virtual void OnKillActive() {}
    // Next: the page's own work. False keeps the page; true lets the kit go on to the next applicable
    // page, or end the wizard with OK when there is none.
    virtual bool OnWizardNext() { return true; }
    // Finish: true ends the wizard with OK. The pages with a Finish of their own do their Next work here.
    virtual bool OnWizardFinish() { return OnWizardNext(); }

    const QString& HeaderTitle() const { return headerTitle_; }
    const QString& HeaderSubtitle() const { return headerSubtitle_; }
    // A page title is the wizard's caption while the page is active; empty keeps the wizard's own.
    void SetPageTitle(QString title) { pageTitle_ = std::move(title); }
    const QString& PageTitle() const { return pageTitle_; }
    // An exterior page (a welcome page) has no header band and shows the watermark picture.
    bool exterior = false;

protected:
    // The wizard's set-buttons request, with the flags of DynamicWizard::Buttons.
    void SetButtons(int flags);

private:
    QString headerTitle_;
    QString headerSubtitle_;
    QString pageTitle_;
};

class DynamicWizard : public QDialog {
    Q_OBJECT
public:
    // The buttons' ids are their object names.
    enum : int { kBackId = 12323, kNextId = 12324, kFinishId = 12325, kCancelId = 2 };
    // What a page asks for when it becomes active.
    enum Buttons : int { BackButton = 1, NextButton = 2, FinishButton = 4, DisabledFinish = 8 };

    explicit DynamicWizard(QString caption, QWidget* parent = nullptr);

    // The order in which pages may appear.
    void AddCandidate(DynamicPage* page);
    // A page the wizard starts with, before it is shown.
    void AddPage(DynamicPage* page);
    // The first applicable candidate after the current page follows it: pages that followed it before
    // are removed first, unless the right page follows already (which keeps its state). False when no
    // candidate is left.
    bool AddNextApplicablePage(DynamicPage* current);

    void SetWizardButtons(int flags);
    int WizardButtons() const { return buttons_; }
    // A Wizard97 sheet: pictures of the header band and of exterior pages (resource paths).
    void SetPictures(QString header, QString watermark);

    DynamicPage* CurrentPage() const;
    int CurrentIndex() const { return current_; }
    const std::vector<DynamicPage*>& Pages() const { return pages_; }
    const std::vector<DynamicPage*>& Candidates() const { return candidates_; }
    const QString& Caption() const { return caption_; }

    // The buttons' actions, as a click runs them.
    void Next();
    void Back();
    void Finish();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Activate(int index);
    void ShowPage(DynamicPage* page);

    QString caption_;
    std::vector<DynamicPage*> candidates_;
    std::vector<DynamicPage*> pages_;
    int current_ = -1;
    int buttons_ = NextButton;
    QWidget* header_;
    QLabel* headerTitle_;
    QLabel* headerSubtitle_;
    QLabel* headerPicture_;
    QFrame* headerLine_;
    QLabel* watermark_;
    QStackedWidget* stack_;
    QPushButton* back_;
    QPushButton* next_;
    QPushButton* finish_;
    QPushButton* cancel_;
};

// A page of the mapping wizard: the format whose columns are mapped and the mapping edited, not owned.
class MappingPage : public DynamicPage {
    Q_OBJECT
public:
    MappingPage(const import::Format& format, import::Mapping& mapping, int templateId, QString headerTitle,
                QString headerSubtitle, QWidget* parent = nullptr);

protected:
    const import::Format& format_;
    import::Mapping& mapping_;
};

// A page that moves format columns from an "available" list to a "chosen" one, where they can be ordered
// and renamed. Each entry carries the index of its format column.
class ImportChoicesPage : public MappingPage {
    Q_OBJECT
public:
    enum : int {
        kAvailableId = 1124,
        kChosenId = 1125,
        kAddId = 1006,
        kAddAllId = 1007,
        kRemoveId = 1008,
        kRemoveAllId = 1121,
        kUpId = 1123,
        kDownId = 1128,
        kRenameId = 1122
    };
    ImportChoicesPage(int templateId, const import::Format& format, import::Mapping& mapping,
                      QString headerTitle, QString headerSubtitle, QString availableTitle,
                      QString chosenTitle, QWidget* parent = nullptr);

    // The prompt of the rename dialog for the chosen entry at the index.
    virtual std::string ChoicePrompt(int index) = 0;

    QListWidget* Available() const { return available_; }
    QListWidget* Chosen() const { return chosen_; }
    // An entry of a list: its text and the index of its format column.
    static void AddEntry(QListWidget* list, const QString& text, int column);
    static int ColumnOf(const QListWidget* list, int row);

protected:
    virtual void OnAdd();
    void OnAddAll();
    void OnRemove();
    void OnRemoveAll();
    void OnUp();
    void OnDown();
    void OnRename();
    // The list's case-insensitive prefix search: an entry that begins with the text.
    static bool HoldsPrefix(const QListWidget* list, const QString& text);
    // The row that holds the buttons between the lists, for pages that add controls.
    QWidget* middle_;
    QPushButton* addAll_;

private:
    QListWidget* available_;
    QListWidget* chosen_;
};

// "Rename": the new name of an entry.
class TextDialog : public QDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 871, kPromptId = 1101, kEditId = 1007 };
    TextDialog(QString prompt, QWidget* parent = nullptr);
    // Set before showing; read after OK.
    QString text;

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    QLineEdit* edit_;
};

// Widen a list to its widest entry (its horizontal extent), a combo box's drop-down to its widest text.
void FitListExtent(QListWidget* list);
void FitComboDropWidth(QComboBox* combo);
