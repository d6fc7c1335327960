// The data-matrix windows of the subsets: made for the MDI area, or opened unbuilt behind a maximized
// window and built when they are to be seen.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/workbench/frame/mdi_tabs.h"
#include "session/subset.h"
#include "session/updateable.h"

class QMdiSubWindow;
class XmlWriter;

namespace views {
class KDendrFrame;
}

namespace frame {

class CMainFrame;
class KToolBarFrameMessClass;
class MatrixToolbarFrame;

// How many new data-matrix windows are built at once, when a command or a session file opens them behind a
// maximized window; more wait unbuilt until they are to be seen.
inline constexpr int kBuiltWindowsAtOnce = 16;

// The subset's data-matrix window on the layer in its child frame, wired to the frame's host and commands,
// not yet in the MDI area.
MatrixToolbarFrame* MakeMatrixWindow(CMainFrame& frame, const session::KSubsetAccess& subset,
                                     script::VariableRecord* layer);

// What a new data-matrix window on each layer would keep of itself, found once for a save of many windows
// not built yet: making a window to ask it costs milliseconds.
class FreshWindowChoices {
public:
    FreshWindowChoices();
    ~FreshWindowChoices();
    FreshWindowChoices(const FreshWindowChoices&) = delete;
    FreshWindowChoices& operator=(const FreshWindowChoices&) = delete;

private:
    friend class DeferredMatrixWindow;
    struct Kept;
    std::unique_ptr<Kept> kept_;
};

// A subset's data-matrix window opened behind a maximized window and not built yet: it has its tab, its
// title, and stands for the window as the subset's main view, but no MDI child. It is built, in its tab's
// place, when it comes to the front, when it is asked to show something, or when the windows may be seen
// side by side. Behind a maximized window nothing of it would be seen, and an MDI area visits every child at
// each child added or activated: a command that makes thousands of subsets then opens thousands of windows
// that cost the frame no more than their tabs.
// A window a session file opened this way keeps what the file held for it (the content of its "Frame"
// element), writes that back unchanged while it is not built, and is built with it.
// Beside a window in front that is not maximized, many new windows open unbuilt too: side by side, thousands
// of windows would hide each other all the same, and building them all would cost a minute and a gigabyte.
// Those are built when they come to the front.
class DeferredMatrixWindow : public QObject, public TabbedWindow, public session::Updateable {
    Q_OBJECT
public:
    // `behindMaximized`: it opens behind a maximized window, and is built once that one is restored.
    DeferredMatrixWindow(CMainFrame& frame, const session::KSubsetAccess& subset,
                         script::VariableRecord* layer, std::string storedState = {},
                         bool behindMaximized = true);
    ~DeferredMatrixWindow() override;

    // Builds the data-matrix window in the MDI area, in this one's tab, and goes; gives the built window.
    // It comes to the front unless `behind`.
    views::KDendrFrame* Build(bool behind = false);
    // Shows another layer (no layer: keeps its own), as the built window would.
    void SetLayer(script::VariableRecord* layer);
    // A layer that went is replaced by `layer`.
    void Follow(script::VariableRecord* layer);
    // The windows of the program not built yet, and those of them opened behind a maximized window.
    static int Count() { return count_; }
    static int CountBehindMaximized() { return behindMaximizedCount_; }
    bool BehindMaximized() const { return behindMaximized_; }

    // The "Frame" content: what the session file held for the window, else what the built window would
    // write: the placement of a window behind the one in front, and a new window's view of the subset. A
    // subset without trees on the layer is seen as every other such subset: `fresh` keeps that view from
    // the first.
    void WriteState(XmlWriter& writer, FreshWindowChoices& fresh) const;
    // The content of the "Frame" element the session file held for it, or nothing.
    const std::string& StoredState() const { return stored_; }

    // TabbedWindow
    QString TabTitle() const override;
    QIcon TabIcon() const override;
    void ShowFront() override { Activate(); }

    // Updateable: nothing is shown, so the notices leave it as it is; the built window reads the session
    // as it is then. A profile added or removed, or an activation, builds the window first.
    void AxisNotice(int, bool) override {}
    void ArrangementChanged(bool, bool) override {}
    session::CurveItem* AddProfile(const session::CurveItem& profile, bool rows) override;
    void RemoveProfile(const session::CurveItem& profile, bool rows) override;
    void Activate() override;
    void ProfilesChanged() override {}
    void ResultChanged(const session::KResultPart*) override {}
    void MainColumnResultChanged(const session::KResultPart*) override {}
    void SubsetChanged(script::VariableRecord* layer) override { SetLayer(layer); }
    // A tree's layer named in the stored state follows its rename, as the built window's choice does.
    void VariableRenamed(const script::VariableRecord& variable, const std::string& oldName) override;
    void Close() override;
    bool IsValid() const override;

private:
    void Unregister();

    CMainFrame& frame_;
    session::KSubsetAccess subset_;
    script::VariableRecord* layer_;
    views::KDendrFrame* built_ = nullptr;
    std::string stored_;
    bool valid_ = true;
    const bool behindMaximized_;
    static inline int count_ = 0;
    static inline int behindMaximizedCount_ = 0;
};

// The data-matrix window of a subset opened unbuilt, with its tab at the end of the strip; `storedState` is
// the content of its "Frame" element in a session file.
DeferredMatrixWindow* OpenDeferredMatrixWindow(CMainFrame& frame, const session::KSubsetAccess& subset,
                                               script::VariableRecord* layer, std::string storedState = {},
                                               bool behindMaximized = true);
// The state of a window read from the content of its "Frame" element (as a session file holds it); gives
// the stored focus, or none when the content did not read.
std::optional<bool> ReadStoredWindowState(KToolBarFrameMessClass& window, const std::string& storedState,
                                          std::string* error = nullptr);

// Builds the subset's data-matrix window when it is not built yet.
void BuildMatrixWindowOf(const session::KSubsetAccess& subset);

// The unbuilt data-matrix windows of the subsets.
void ForEachDeferredWindow(CMainFrame& frame, const std::function<void(DeferredMatrixWindow&)>& operation);
// Builds every unbuilt window opened behind a maximized one, the one in front staying there: once it is not
// maximized, the others may be seen.
void BuildDeferredWindows(CMainFrame& frame);

} // namespace frame
