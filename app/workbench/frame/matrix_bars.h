// The toolbar set of the data-matrix windows: nine button bars, two dendrogram bars, the custom bar, the
// docking windows for subsets, layers and information, and the three print-preview bars, with their
// default arrangements for the normal view and for print preview.
#pragma once

#include <QPointer>

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/workbench/frame/control_bars.h"
#include "app/workbench/frame/toolbar_frame.h"

class QComboBox;
class QMainWindow;
class QString;
class QToolBar;

namespace script {
class VariableRecord;
}

namespace views {
class KDendrFrame;
class SubsetNavigateDlg;
class SubsetNavigatorOwner;
} // namespace views

namespace frame {

class CMainFrame;
class KToolBarSet;

inline constexpr int kDataMatrixBarCount = 17;

// The data-matrix window's frame: the matrix window is its view, the data-matrix set its bars.
class MatrixToolbarFrame : public KToolBarFrameMessClass {
    Q_OBJECT
public:
    explicit MatrixToolbarFrame(views::KDendrFrame* matrix);
    views::KDendrFrame& Matrix() const;
    // Null once the matrix window was deleted on its own, while its window goes.
    views::KDendrFrame* MatrixOrNull() const;

    // Its subset becomes the current one.
    void Activated() override;
    // It leaves its print preview.
    void Deactivated() override;
    // "Window", then the matrix window's own state.
    void WriteState(XmlWriter& writer) const override;
    bool ReadState(XmlReader& reader) override;

private:
    QPointer<views::KDendrFrame> matrix_;
};

// The data-matrix window in an MDI child, or null.
views::KDendrFrame* MatrixInSubWindow(const QWidget* sub);

// A docking window that holds one widget, filled by the part of the program that owns its content.
class ContentControlBar : public XmlStreamControlBar {
public:
    ContentControlBar(const QString& title, int id, QWidget* parent);
    void SetContent(QWidget* content);
    QWidget* Content() const { return widget(); }
};

// "Subsets": the subset navigator, whose picks open the subsets' data-matrix windows. Its tree is the
// frame's subset tree: a pick or a typed name goes to the frame's handlers.
class SubsetNavControlBar : public XmlStreamControlBar {
public:
    static constexpr int kBarId = 825;
    SubsetNavControlBar(CMainFrame* frame, QWidget* parent);
    ~SubsetNavControlBar() override;
    views::SubsetNavigateDlg& Navigator() const { return *dlg_; }
    views::SubsetNavigatorOwner* NavigatorOwner() const;

    class Owner;

private:
    std::unique_ptr<Owner> owner_;
    views::SubsetNavigateDlg* dlg_;
};

// A toolbar of the frame's commands in order (0: a separator); commands the frame lacks are left out, and
// the listed drop-down buttons get their menus.
QToolBar* MakeCommandBar(QMainWindow& frame, const std::string& name, const std::vector<int>& buttons,
                         const std::vector<int>& dropDowns);

// A bar without buttons of its own (the Custom bar of each set takes the person's buttons).
QToolBar* MakeEmptyBar(QMainWindow& frame, const std::string& name);
// The layer box of a window's first bar, in front of its buttons: choosing a layer hands it to `show`; a
// layer that is gone or that `show` refuses is told in the status bar.
QComboBox* InsertLayerBox(QToolBar& bar, const QString& tip, std::function<void(script::VariableRecord&)> show);

// Bar i of the set (0 to 16) on the frame; null for any other index. The docking bars are recorded below.
QWidget* CreateDataMatrixBar(QMainWindow& frame, int index);
// Defines the set anew and places its bars as a data-matrix window shows them, or as its print preview does.
void ResetDataMatrixBars(KToolBarSet& set);
void ResetDataMatrixBarsForPreview(KToolBarSet& set);

// The docking bars of the set, null before they are made.
SubsetNavControlBar* DataMatrixSubsetBar();
class LayerBar;
// The "Layer Window" bar: the tree of the session's layers.
LayerBar* DataMatrixLayerBar();
ContentControlBar* DataMatrixInfoBar();
// The navigator shows the subset of the active data-matrix window again (after every recalculation).
void RefreshSubsetNavigator(CMainFrame& frame);
// The "Information Window" bar shows the current layer of the active data-matrix window (nothing without
// one), read again from the session.
void RefreshInformationBar(CMainFrame& frame);
// The bar shows that variable ("" for none); every request to show a variable's information comes here.
void ShowInformation(CMainFrame& frame, const std::string& name);
// After a rename the bar shows its variable again, under the new name when it is the renamed one: its
// title, comment and programs name the variables as they are now.
void ShowInformationAfterRename(CMainFrame& frame, const std::string& oldName, const std::string& newName);
// The bar shows its variable again as the session has it now: its commands after one was edited.
void RefreshInformation(CMainFrame& frame);

} // namespace frame
