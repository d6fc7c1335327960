// The graphic query builder window: a column of buttons (edit and delete, one per leaf kind and operator
// of the palette, the stored queries) beside a scrolling pane that draws the model and takes clicks,
// rubber bands, input drags and double clicks. It is the builder context the leaves' editors read.
#pragma once

#include <functional>
#include <string>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCursor>
#include <QDialog>
#include <QWidget>

#include "platform/qt/xor_overlay.h"
#include "query/builder_context.h"

class QComboBox;
class QLineEdit;
class QueryBuilderModel;
namespace session {
class Session;
}

namespace quon {

class GraphicComposable;
class Tquerybuilderwin;

// An owner-drawn button of the builder: raised or sunken 3-D border, left-aligned text and, for a kind
// with an icon, the icon.
class Tquerybutton : public QAbstractButton {
    Q_OBJECT
public:
    Tquerybutton(const QString& text, const GraphicComposable* prototype, int id, QWidget* parent);
    const GraphicComposable* Prototype() const { return prototype_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const GraphicComposable* prototype_;
};

// The drawing pane: scroll positions in units of 8 pixels.
class Tquerybuildersubwin : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum : int { kControlId = 7, kUnit = 8 };
    explicit Tquerybuildersubwin(Tquerybuilderwin& owner);

    // Lays the model out and sets the bars to its extent, keeping the positions.
    void UpdateScrollBars();
    void EnsureVisible(const GraphicComposable& node);
    int ScrollX() const;
    int ScrollY() const;
    // 0 at rest, 1 rubber band, 2 moving an input.
    int DragMode() const { return dragMode_; }
    // Shown by the pointer over an input and while one is dragged.
    const QCursor& InputCursor() const { return inputCursor_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The last component whose box holds the drawing point, widened to the left by `leftMargin`.
    int HitComponent(int X, int Y, int leftMargin) const;
    // The input of the component within `tolerance` of height Y; -1 for none.
    int HitInput(const GraphicComposable& node, int Y, int tolerance) const;
    void ToggleRing(const GraphicComposable& node, int input);
    void ToggleBand();

    Tquerybuilderwin& owner_;
    int dragMode_ = 0;
    int startInput_ = -1;
    int dragged_ = -1;
    int currentInput_ = -1;
    int bandStartX_ = 0, bandStartY_ = 0, bandEndX_ = 0, bandEndY_ = 0;
    platform::qt::XorOverlay overlay_;
    QCursor inputCursor_;
};

// Dialog 24506 "Save Query": the name of the stored query.
class Tquerybuildersavedialog : public QDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 24506, kNameId = 101 };
    explicit Tquerybuildersavedialog(const std::string& name, QWidget* parent = nullptr);
    std::string name;

protected:
    // An empty name only beeps: the dialog stays open.
    void accept() override;

private:
    QLineEdit* edit_;
};

// The editors of leaf kinds whose dialogs belong to other windows (the custom expression, the profile
// pattern, the fold-change limit); their owners install them at start-up. Each answers like
// BuilderContext's editors.
struct LeafEditorHooks {
    std::function<bool(QWidget* parent, session::Session&, BuilderContext&, script::KProgram&)> custom;
    std::function<bool(QWidget* parent, session::Session&, BuilderContext&, BuilderContext::PatternChoice&)>
        pattern;
    std::function<bool(QWidget* parent, session::Session&, BuilderContext&,
                       BuilderContext::FoldChangeChoice&)>
        foldChange;
    // "Visualize >>" of the fold-change settings: the viewer of fold change against absolute expression.
    std::function<void(QWidget* parent, session::Session&, bool isRow, script::VariableRecord* layer,
                       script::VariableRecord* subset)>
        foldChangeViewer;
};
LeafEditorHooks& QueryLeafEditors();

class Tquerybuilderwin : public QWidget, public BuilderContext {
    Q_OBJECT
public:
    enum : int {
        kDeleteId = 901,
        kEditId = 902,
        kOperatorBase = 1000,
        kLeafBase = 1100,
        kStoredListId = 511,
        kSaveId = 911,
        kNewId = 912,
        kDeleteStoredId = 913,
        kSaveAsId = 914,
        kMaxButtons = 100,
    };
    // The model's palette must be filled: it gives the buttons.
    Tquerybuilderwin(QueryBuilderModel& model, session::Session& session, QWidget* parent = nullptr);
    ~Tquerybuilderwin() override;

    // Shows the window as a child of parent at (0, 10)-(470, 470) under the control id; owners move and
    // size it afterwards.
    void Create(QWidget* parent, int id);

    QueryBuilderModel& Model() const { return model_; }
    session::Session& GetSession() const { return session_; }
    Tquerybuildersubwin* Pane() const { return pane_; }
    int DerivedTop() const { return derivedTop_; }
    // The section titles drawn over the buttons, where they stand; a section without buttons has none.
    struct Heading {
        QString text;
        QRect place;
    };
    std::vector<Heading> Headings() const;
    // The left edge of the drawing pane.
    int PaneLeft() const;

    void RefreshStoredList();
    bool Save();
    bool SaveAs();

    // The commands of the buttons and of the list.
    void OnLeafButton(std::size_t paletteIndex);
    void OnOperatorButton(std::size_t paletteIndex);
    void OnDelete();
    void OnEdit();
    void OnNew();
    void OnDeleteStored();
    void OnStoredQueryChosen(int index);
    // Edits the component's properties; true when the user confirmed (the model is then changed).
    bool EditComponent(GraphicComposable& node);
    // After a change of the model: repaint, scroll bars, and the node brought into view.
    void Refresh(const GraphicComposable* show = nullptr);

    // The builder context. The plain window has no view context: no current layer or subset, rows.
    script::VariableRecord* CurrentLayer() const override { return nullptr; }
    script::VariableRecord* CurrentSubset() const override { return nullptr; }
    bool RowAxis() const override { return true; }
    script::VariableRecord* TableVariable(bool rows) const override;
    script::VariableRecord* CompleteSet() const override;
    void ShowMessage(const std::string& text) override;
    bool EditRange(bool errors, RangeChoice& choice) override;
    bool EditString(StringChoice& choice) override;
    bool EditCustom(script::KProgram& program) override;
    bool EditPattern(PatternChoice& choice) override;
    bool EditFoldChange(FoldChangeChoice& choice) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls();
    int Box(const std::string& text, std::uint32_t style);
    // The save question of New and of choosing a stored query: false when the change must stop.
    bool MaySwitch(bool loading);
    void Unavailable();
    // An editor of another window, or the message that there is none.
    template <class Choice, class Hook> bool RunHook(const Hook& hook, Choice& choice);

    QueryBuilderModel& model_;
    session::Session& session_;
    Tquerybuildersubwin* pane_ = nullptr;
    std::vector<Tquerybutton*> buttons_;
    QComboBox* stored_ = nullptr;
    int derivedTop_ = 0;
    // Where the section titles stand, in the order Headings gives them.
    std::vector<int> headingTops_;
    int leafButtons_ = 0;
    int operatorButtons_ = 0;
};

// The builder window with the view context the leaves' editors start from: the current layer and subset
// and whether new leaves select rows or columns.
class SubsetQueryBuilderWnd : public Tquerybuilderwin {
    Q_OBJECT
public:
    SubsetQueryBuilderWnd(QueryBuilderModel& model, session::Session& session, QWidget* parent = nullptr);
    void SetViewContext(script::VariableRecord* layer, script::VariableRecord* subset, bool rows);

    script::VariableRecord* CurrentLayer() const override { return layer_; }
    script::VariableRecord* CurrentSubset() const override { return subset_; }
    bool RowAxis() const override { return rows_; }

private:
    script::VariableRecord* layer_ = nullptr;
    script::VariableRecord* subset_ = nullptr;
    bool rows_ = true;
};

} // namespace quon
