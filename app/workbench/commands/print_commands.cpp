// Print preview, printer setup and the preview's commands in the frame; the preview menu and bars.
#include "app/workbench/commands/print_commands.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <map>
#include <vector>

#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/windows/matrix_window_host.h"
#include "app/workbench/frame/toolbar_set.h"
#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "platform/qt/dialogs.h"
#include "views/matrix/dendr_frame.h"
#include "views/print/print_preview_wnd.h"
#include "views/print/printer_settings.h"

namespace frame {

namespace {

// Switches the active data-matrix window into a paged preview and back, and keeps one record per
// frame of what the switch displaced. Entering saves the tool bar set's menu and the visibility of
// its bars, then swaps in the preview menu and bars; leaving, or destruction of the window,
// replays the record once. Commands come in through RunPrintCommand, which asks PrintCommandUpdate
// first and then toggles the preview, hands the id to the shown preview or opens the printer
// setup. The preview's bars are pointed at the current preview by BindPreviewBars, on entry and
// whenever the window calls its update callback.
MenuItemDef PreviewItem(int id, const char* text) {
    return MenuItemDef{id, text, {}};
}
MenuItemDef PreviewSeparator() {
    return MenuItemDef{};
}
MenuItemDef PreviewPopup(const char* text, std::vector<MenuItemDef> children) {
    return MenuItemDef{0, text, std::move(children)};
}

// What a frame keeps while one of its data-matrix windows shows its preview.
struct PrintPreviewState {
    // A guarded pointer: it turns null by itself if the window is destroyed during its preview,
    // and the frame can still be restored.
    QPointer<views::KDendrFrame> window;
    QPointer<QMenuBar> normalMenu;
    // Visibility by bar index as it was before the preview hid the bars; position i belongs to
    // entry i of the set.
    std::vector<bool> savedBars;
    // Set once the window has switched and cleared by the first restore, so the restore runs once
    // even when leaving and window destruction both ask for it.
    bool active = false;
};

// Keyed by the frame's address; the entry is created on the first preview and dropped when the
// frame is destroyed.
std::map<const CMainFrame*, PrintPreviewState>& PreviewStates() {
    static std::map<const CMainFrame*, PrintPreviewState> states;
    return states;
}

KToolBarSet* PreviewMatrixSet() {
    const ToolBarKind* kind = ToolBarKindRegistry::Instance().Find(0);
    return kind ? kind->set : nullptr;
}

bool IsPreviewBar(int bar) {
    return bar == 4 || (bar >= 14 && bar <= 16);
}

// Actions carrying the "accelerator" property keep their text; the remaining ones name what the
// next trigger will do.
void RetitlePreviewCommand(CMainFrame& frame, bool preview) {
    for (QAction* a : frame.ActionsOf(views::ID_PRINT_PREVIEW))
        if (!a->property("accelerator").toBool()) a->setText(preview ? "Close Print Preview" : "Print Preview");
}

// The frame's menu and bars as they were before the preview; the window itself may be gone already.
void RestoreFrameAfterPreview(CMainFrame& frame, PrintPreviewState& st) {
    if (!st.active) return;
    st.active = false;
    KToolBarSet* set = PreviewMatrixSet();
    // The set may belong to another frame at this moment; its menu and bars are then left alone,
    // and just the record and the command title are reset.
    if (set && set->Frame() == &frame) {
        if (st.normalMenu) {
            set->SetMenu(st.normalMenu);
            set->RebuildMenu();
            frame.ShowMenuOf(set);
        }
        // The preview bars go first, because the saved flags replayed below decide which bars end
        // up visible.
        for (int i : {4, 14, 15, 16})
            set->HideBar(i);
        const auto& entries = set->Entries();
        // A layer window that was never docked gets its place on the left with its two neighbours.
        if (entries.size() > 11 && !entries[10].docked) {
            set->DockBar(10, 0x1000);
            set->DockBar(11, 0x1000);
            set->DockBar(9, 0x1000);
        }
        // Bounded by both sizes, since the set may have changed in the meantime: with 17 flags and
        // 15 entries, bars 0 to 14 are replayed.
        for (std::size_t i = 0; i < st.savedBars.size() && i < set->Entries().size(); ++i)
            if (st.savedBars[i]) set->ShowBar(static_cast<int>(i));
            else set->HideBar(static_cast<int>(i));
    }
    st.savedBars.clear();
    RetitlePreviewCommand(frame, false);
}

void EnterPreview(CMainFrame& frame, views::KDendrFrame& window) {
    // Checked before anything is changed, so without a printer the user gets the message and the
    // frame stays as it was.
    if (!frame.Printer().InfoDC()) {
        platform::qt::ShowBox(&frame, views::kNoPrinterText, message_box::Ok);
        return;
    }
    // The callback is stored in the window and may be called after either object has gone, hence
    // guarded pointers instead of the references.
    QPointer<CMainFrame> owner(&frame);
    QPointer<views::KDendrFrame> shown(&window);
    window.updatePreviewBars = [owner, shown] {
        if (owner && shown) BindPreviewBars(*owner, shown->Preview());
    };
    // Must come before the frame's menu and bars are touched: a refused switch returns here with
    // nothing to restore.
    if (!window.SetPrintPreview(true)) return;
    PrintPreviewState& st = PreviewStates()[&frame];
    st.window = &window;
    st.active = true;
    // Covers a window destroyed without LeavePrintPreview. The frame is the context object, so the
    // connection ends with it; after a normal leave the cleared active flag makes this call do
    // nothing.
    QObject::connect(&window, &QObject::destroyed, &frame, [owner] {
        if (owner) RestoreFrameAfterPreview(*owner, PreviewStates()[owner.data()]);
    });
    if (KToolBarSet* set = PreviewMatrixSet(); set && set->Frame() == &frame) {
        // Taken before the preview menu replaces it; the restore hands this same menu back.
        st.normalMenu = set->Menu();
        if (QMenuBar* menu = frame.PreviewMenuBar()) {
            set->SetMenu(menu);
            set->RebuildMenu();
            frame.ShowMenuOf(set);
        }
        // Asked before the bars are hidden: hiding docks a bar that never was docked on the left.
        const auto& entries = set->Entries();
        const bool pagesNeverDocked = entries.size() > 16 && !entries[14].docked;
        st.savedBars.clear();
        // Every bar is recorded and hidden, preview bars included, so that the four shown
        // afterwards are the only ones of the set on screen.
        for (int i = 0; i < static_cast<int>(set->Entries().size()); ++i) {
            st.savedBars.push_back(set->IsBarVisible(i));
            set->HideBar(i);
        }
        if (pagesNeverDocked) {
            set->DockBar(14, 0x4000);
            set->DockBar(15, 0x1000);
            set->DockBar(16, 0x1000);
        }
        for (int i : {4, 14, 15, 16})
            set->ShowBar(i);
    }
    BindPreviewBars(frame, window.Preview());
    RetitlePreviewCommand(frame, true);
}

} // namespace

const MenuDef& PreviewMenu() {
    // Built on the first call and shared afterwards. Entries with id 0 and children are popups,
    // and a default-constructed entry is a separator.
    static const MenuDef menu{
        PreviewPopup("&File", {PreviewItem(views::ID_PRINT_PREVIEW, "Close Print Preview"), PreviewSeparator(), PreviewItem(views::ID_PREVIEW_PRINTER_SETUP, "Printer Setup..."),
                    PreviewItem(views::ID_PRINT_ALL_PAGES, "Print All Pages"), PreviewItem(views::ID_PRINT_THIS_PAGE, "Print This Page"), PreviewSeparator(),
                    PreviewItem(views::ID_COPY_PAGE, "Copy Page to Clipboard")}),
        PreviewPopup("&View", {PreviewItem(views::ID_PREVIEW_ZOOM_IN, "Zoom in\t+"), PreviewItem(views::ID_PREVIEW_ZOOM_OUT, "Zoom out\t-"), PreviewSeparator(),
                    PreviewItem(views::ID_ENLARGE_IMAGE, "Enlarge Image Size"), PreviewItem(views::ID_REDUCE_IMAGE, "Reduce Image Size"), PreviewSeparator(),
                    PreviewItem(views::ID_PREVIOUS_PAGE, "Previous Page\tPge Up"), PreviewItem(views::ID_NEXT_PAGE, "Next Page\tPge down")}),
        PreviewPopup("&Window", {PreviewPopup("Views", {PreviewItem(33363, "Main View")}), PreviewItem(999, "Close View"), PreviewSeparator(),
                      PreviewPopup("Toolbars", {PreviewItem(643, "Reset to Default"), PreviewSeparator()}), PreviewSeparator(), PreviewItem(57650, "&Cascade"),
                      PreviewItem(57651, "&Tile"), PreviewItem(57649, "&Arrange Icons"), PreviewSeparator(), PreviewItem(601, "MDI View"), PreviewItem(745, "Tabbed View")}),
    };
    return menu;
}

bool IsPrintCommand(int id) {
    return id == views::ID_PRINT_PREVIEW || views::PrintPreviewWnd::IsPreviewCommand(id);
}

// Null both when no matrix window is active and when the active one shows its normal view, so
// callers can use it as the test for "in preview".
views::PrintPreviewWnd* ActivePreview(CMainFrame& frame) {
    views::KDendrFrame* window = ActiveMatrixWindow(frame);
    return window && window->InPrintPreview() ? window->Preview() : nullptr;
}

views::CommandUpdate PrintCommandUpdate(CMainFrame& frame, int id) {
    views::KDendrFrame* window = ActiveMatrixWindow(frame);
    const bool preview = window && window->InPrintPreview();
    // A running calculation blocks entering but not leaving: a window already in preview stays
    // enabled while busy, one in its normal view does not.
    if (id == views::ID_PRINT_PREVIEW) return {window && (preview || !frame.Calculations().IsBusy())};
    // The printer setup works everywhere; the other commands belong to a shown preview.
    if (id == views::ID_PREVIEW_PRINTER_SETUP) return {true};
    return {preview};
}

bool RunPrintCommand(CMainFrame& frame, int id) {
    // Also keeps page commands from getting past this point without a preview; of those ids, just
    // the printer setup can.
    if (!PrintCommandUpdate(frame, id).enabled) return false;
    views::KDendrFrame* window = ActiveMatrixWindow(frame);
    views::PrintPreviewWnd* preview = ActivePreview(frame);
    if (id == views::ID_PRINT_PREVIEW) {
        // True is returned below even if the preview could not be opened, since the command was
        // still handled here.
        if (preview) LeavePrintPreview(frame);
        else if (window) EnterPreview(frame, *window);
        return true;
    }
    // A shown preview receives the printer setup too; the frame's own setup is used when there is
    // none.
    if (preview) return preview->OnCommand(id);
    if (id == views::ID_PREVIEW_PRINTER_SETUP) return frame.Printer().Setup(&frame);
    return false;
}

// Harmless for a frame that never had a preview, or whose preview has already ended. The window
// leaves its preview before the menu and bars return.
void LeavePrintPreview(CMainFrame& frame) {
    auto it = PreviewStates().find(&frame);
    if (it == PreviewStates().end()) return;
    PrintPreviewState& st = it->second;
    views::KDendrFrame* window = st.window;
    // Cleared before the switch, so a nested call made during it finds no window to switch again.
    st.window = nullptr;
    if (window) window->SetPrintPreview(false);
    RestoreFrameAfterPreview(frame, st);
}

// In the matrix set a bar can be toggled just in its own mode: bar 15 during a preview, bar 3
// outside one. Other sets are not restricted.
bool PrintPreviewAllowsToggle(CMainFrame& frame, const KToolBarSet& set, int bar) {
    if (&set != PreviewMatrixSet()) return true;
    return IsPreviewBar(bar) == (ActivePreview(frame) != nullptr);
}

void BindPreviewBars(CMainFrame& frame, views::PrintPreviewWnd* preview) {
    KToolBarSet* set = PreviewMatrixSet();
    if (!set || set->Frame() != &frame) return;
    const auto& entries = set->Entries();
    // Goes by the bar's actual type, so an entry that is null or of another class is skipped, and
    // a shorter set simply ends the loop.
    for (std::size_t i = 14; i <= 16 && i < entries.size(); ++i) {
        QWidget* bar = entries[i].bar;
        if (auto* pages = qobject_cast<PrintPagesControlBar*>(bar)) pages->SetPreview(preview);
        else if (auto* objects = qobject_cast<PrintXObjectsControlBar*>(bar)) objects->SetPreview(preview);
    }
}

void InstallPrintCommands(CMainFrame& frame) {
    // The pointer serves as a key and is not dereferenced, as the frame is already being
    // destroyed. Without the erase, a later frame at the same address would inherit the old
    // record.
    QObject::connect(&frame, &QObject::destroyed, [key = &frame] { PreviewStates().erase(key); });
}

// ---------------------------------------------------------------- the bars

PrintPagesControlBar::PrintPagesControlBar(QWidget* parent) : XmlStreamControlBar("Layout", parent) {
    // Qt identifies dock widgets by object name when a window layout is saved and restored, so
    // each bar needs its own stable name.
    setObjectName(QString::number(59414));
    setAllowedAreas(Qt::AllDockWidgetAreas);
    pages_ = new views::PrintPagesWnd(this);
    setWidget(pages_);
}

// Null unbinds the bar and brings back the plain title. The page counts are read at the time of
// the call: 3 columns and 2 rows give "Layout: 3 x 2 pages", so a changed layout needs another
// call.
void PrintPagesControlBar::SetPreview(views::PrintPreviewWnd* preview) {
    pages_->SetPreview(preview);
    if (preview) {
        ArgString title("Layout: %1 x %2 pages");
        title.Arg(preview->Layout().PageColumns()).Arg(preview->Layout().PageRows());
        setWindowTitle(QString::fromStdString(title.Text()));
    } else {
        setWindowTitle("Layout");
    }
    update();
    // A scroll area paints its contents in the viewport, which updating the bar alone does not
    // repaint.
    pages_->viewport()->update();
}

// One class serves both bars; the orientation picks title, object name and the list's direction,
// and stays fixed afterwards.
PrintXObjectsControlBar::PrintXObjectsControlBar(bool orientation, QWidget* parent)
    : XmlStreamControlBar(orientation ? "Horizontal" : "Vertical", parent), orientation_(orientation) {
    setObjectName(QString::number(orientation ? 59415 : 59416));
    setAllowedAreas(Qt::AllDockWidgetAreas);
    list_ = new views::PrintObjectControl(orientation, this);
    setWidget(list_);
}

// Refills the list on each call, and a null preview is passed on to it as well.
void PrintXObjectsControlBar::SetPreview(views::PrintPreviewWnd* preview) {
    preview_ = preview;
    setWindowTitle(orientation_ ? "Horizontal" : "Vertical");
    list_->Fill(preview);
}

} // namespace frame
