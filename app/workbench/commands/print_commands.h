// The frame's printing: the print preview of the data-matrix window with its menu and bars, the printer
// setup, the preview's own commands, and the three docking bars of the preview.
#pragma once

#include <QPointer>

#include "app/workbench/frame/control_bars.h"
#include "app/workbench/frame/frame_commands.h"
#include "views/matrix/dendr_frame_host.h"

class QMenuBar;

namespace views {
class PrintObjectControl;
class PrintPagesWnd;
class PrintPreviewWnd;
} // namespace views

namespace frame {

class CMainFrame;
class KToolBarSet;

// Menu 623, shown while a data-matrix window shows its print preview.
const MenuDef& PreviewMenu();

bool IsPrintCommand(int id);
views::CommandUpdate PrintCommandUpdate(CMainFrame& frame, int id);
// False when the command's rule refuses it.
bool RunPrintCommand(CMainFrame& frame, int id);
// The active data-matrix window's preview, null when it shows none.
views::PrintPreviewWnd* ActivePreview(CMainFrame& frame);
// Back from the preview of whatever window shows one (a deactivated window, the frame closing).
void LeavePrintPreview(CMainFrame& frame);
// The toggles of the Print Bar and the preview's bars are offered only in the preview, the others only
// outside it.
bool PrintPreviewAllowsToggle(CMainFrame& frame, const KToolBarSet& set, int bar);
// The preview bars (14 to 16 of the data-matrix windows' set) show this preview.
void BindPreviewBars(CMainFrame& frame, views::PrintPreviewWnd* preview);
// The frame's preview state goes with the frame.
void InstallPrintCommands(CMainFrame& frame);

// "Layout": the page overview, its title the page grid.
class PrintPagesControlBar : public XmlStreamControlBar {
    Q_OBJECT
public:
    explicit PrintPagesControlBar(QWidget* parent = nullptr);
    void SetPreview(views::PrintPreviewWnd* preview);
    views::PrintPagesWnd* Pages() const { return pages_; }

private:
    views::PrintPagesWnd* pages_;
};

// "Horizontal" (the objects side by side along the rows) or "Vertical" (stacked along the columns).
class PrintXObjectsControlBar : public XmlStreamControlBar {
    Q_OBJECT
public:
    explicit PrintXObjectsControlBar(bool orientation, QWidget* parent = nullptr);
    void SetPreview(views::PrintPreviewWnd* preview);
    views::PrintObjectControl* List() const { return list_; }

private:
    bool orientation_;
    QPointer<views::PrintPreviewWnd> preview_;
    views::PrintObjectControl* list_;
};

class PrintYObjectsControlBar : public PrintXObjectsControlBar {
    Q_OBJECT
public:
    explicit PrintYObjectsControlBar(QWidget* parent = nullptr) : PrintXObjectsControlBar(false, parent) {}
};

} // namespace frame
