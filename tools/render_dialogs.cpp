// Writes a PNG of each control of the dialog kit and of the settings tree, rendered offscreen, so that a
// person can look at them: render_dialogs [folder] (default "dialog-pictures").
#include <filesystem>
#include <iostream>
#include <string>

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialogs/check_combo_box.h"
#include "dialogs/combo_fillers.h"
#include "dialogs/curve_list_box.h"
#include "dialogs/drag_arrow.h"
#include "dialogs/entry_list_ctrl.h"
#include "dialogs/grid_list.h"
#include "dialogs/matrix_settings_dlg.h"
#include "dialogs/resize_dialog.h"
#include "dialogs/settings_tree_dlg.h"
#include "dialogs/tree_combo.h"
#include "foundation/testing/own_temp_folder.h"
#include "script/core/ref_table.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/curve_list.h"
#include "session/layer.h"
#include "session/matrix_repr.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/table_info.h"

using session::CurveList;
using session::KLayerAccess;
using session::KPalette;
using session::KTableInfo;
using session::MatrixRepr;
using session::PalettePoint;
using session::SelectionOf;
using session::Session;

namespace {
// The default target folder; main replaces it with the first argument before the first picture is
// saved.
std::filesystem::path g_folder = "dialog-pictures";
// Stays set once a picture could not be written. The run goes on with the remaining pictures and
// reports the failure in its exit code.
bool g_failed = false;

// Shows the widget and lets Qt handle the pending events before grabbing, so that layout and first
// painting are done. The widget stays visible afterwards; hiding or deleting it is up to the
// caller.
void Save(QWidget* w, const std::string& name) {
    w->show();
    QApplication::processEvents();
    const auto file = g_folder / (name + ".png");
    if (!w->grab().save(QString::fromStdString(file.string()))) {
        std::cerr << "could not write " << file << "\n";
        g_failed = true;
    } else {
        std::cout << file.string() << "\n";
    }
}

// A panel that holds a control with room around it, as a dialog would.
QWidget* Panel(const QString& caption, QWidget*& content, QSize size) {
    // The caller deletes the panel. The control becomes its child, so it goes with it and must not
    // be deleted separately.
    auto* panel = new QWidget;
    panel->setWindowTitle(caption);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(new QLabel(caption, panel));
    content->setParent(panel);
    layout->addWidget(content);
    // The stretch takes the spare height, so that a combo box keeps its own height under the
    // caption instead of floating in the middle.
    layout->addStretch();
    panel->resize(size);
    return panel;
}

// Supplies the two drawing hooks with the same triangle, dark grey for the normal state and blue
// for dragging.
class ArrowMarker : public KDragArrow {
public:
    using KDragArrow::KDragArrow;

protected:
    void DrawNormal(QPainter& p) override { Triangle(p, QColor(60, 60, 60)); }
    void DrawDragging(QPainter& p) override { Triangle(p, QColor(0, 0, 255)); }

private:
    void Triangle(QPainter& p, QColor c) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(c);
        p.setPen(Qt::NoPen);
        // The tip is at the top middle and the base runs along the bottom edge. For a 12 by 12
        // marker the corners are (6, 0), (11, 11) and (0, 11).
        p.drawPolygon(
            QPolygon({QPoint(width() / 2, 0), QPoint(width() - 1, height() - 1), QPoint(0, height() - 1)}));
    }
};
} // namespace

// Each block below builds one control, fills it with sample data, saves it and destroys it before
// the next. The session is shared by the blocks, so what one of them adds to it is still there for
// those after it.
int main(int argc, char** argv) {
    // What Qt and the windows put in the temporary folder goes with the program.
    testing_support::UseOwnTempFolder();
    // Must come before the application object, whose constructor picks the platform plugin. A
    // value already in the environment is kept, so the program can also be run on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1) g_folder = argv[1];
    // Save does not create folders, so the target must exist by now; one that is already there is
    // no error.
    std::filesystem::create_directories(g_folder);

    Session session;
    session.GetTableInfo(true)->SetEntryWord("Gene");
    session.GetTableInfo(false)->SetEntryWord("Array");
    MatrixRepr graph;
    graph.AddPalette()->SetName("Palette5");
    graph.minimalSimilarity = 0.25f;

    // A node of -1 stands for no initial page. Node 6 is a heading and is handled apart from the
    // real pages.
    const struct {
        int node;
        const char* name;
    } pages[] = {{-1, "settings_tree"},       {4, "settings_calculation"}, {5, "settings_save_load"},
                 {7, "settings_matrix_view"}, {8, "settings_similarity"},  {6, "settings_heading"}};
    for (const auto& page : pages) {
        SettingsTreeDlg d(session, graph);
        d.initialNode = page.node == 6 ? -1 : page.node;
        // Two pictures, the plain tree and the heading, show the tree fully expanded. The others
        // keep the tree as the dialog opens it on its initial page.
        if (page.node < 0 || page.node == 6) {
            d.show();
            QApplication::processEvents();
            d.Tree()->expandAll();
        }
        // A heading chosen after a page: the room beside the tree stays, empty.
        if (page.node == 6) d.Tree()->setCurrentItem(d.NodeItem(6));
        Save(&d, page.name);
    }

    KPalette palette("Heat map");
    palette.AddPoint(PalettePoint(0.4f, 200, 30, 30));
    palette.AddPoint(PalettePoint(0.7f, 250, 220, 60));
    palette.SetAbsentColour(ColorRef(192, 192, 192));
    {
        EditPaletteDlg d(palette);
        d.currentPoint = 1;
        d.SquareFromPoint();
        Save(&d, "edit_palette");
    }
    {
        NewPaletteDlg d;
        d.name = "Palette6";
        Save(&d, "new_palette");
    }
    {
        KLayerAccess layer;
        ColorTable d(layer);
        Save(&d, "color_table");
    }
    {
        ResolutionDlg d;
        Save(&d, "resolution");
        CTextDialog t("New Selection Name", "Name of the new selection:");
        t.text = "Selection_1";
        Save(&t, "text_dialog");
    }
    {
        // Panel takes a reference to a QWidget pointer, which a pointer to the derived class
        // cannot bind to. Hence the base pointer, and the cast to get the typed one back.
        QWidget* content = new CCheckComboBox;
        auto* box = static_cast<CCheckComboBox*>(content);
        box->addItems({"Main", "Plot", "PCA", "Time Analysis"});
        // Items 0 and 2 are ticked, so Main and PCA are the checked views in both pictures.
        box->SetCheck(0, true);
        box->SetCheck(2, true);
        QWidget* panel = Panel("Active in views:", content, QSize(260, 90));
        Save(panel, "check_combo");
        box->showPopup();
        QApplication::processEvents();
        // The open list is a top-level window of its own and would not appear in a picture of the
        // panel, so the window around the view is grabbed instead.
        Save(box->view()->window(), "check_combo_open");
        box->hidePopup();
        // Deletes the combo box as well; neither box nor content may be used after this.
        delete panel;
    }
    {
        QWidget* content = new CTreeCombo;
        auto* box = static_cast<CTreeCombo*>(content);
        // Set before the paths are added, since they are written with this separator. The doubled
        // backslash is C++ escaping: the first path reads File\Open.
        box->SetSeparator('\\');
        for (const char* p :
             {"File\\Open", "File\\Save", "View\\Toolbars", "View\\Status bar", "Tools\\Scripts"})
            box->AddPath(p);
        box->SelectPath("View\\Toolbars");
        QWidget* panel = Panel("Menu place:", content, QSize(260, 90));
        Save(panel, "tree_combo");
        box->ShowDropDown();
        QApplication::processEvents();
        // The drop-down tree is grabbed by itself, as the panel's picture does not include it.
        Save(box->Tree(), "tree_combo_open");
        box->Tree()->hide();
        delete panel;
    }
    {
        tqListCtrl grid("Array");
        grid.setColumnCount(3);
        grid.setHorizontalHeaderLabels({"Name", "File", "Channel"});
        // The rows and columns must exist before the items are set, because the table does not
        // take an item for a cell outside its size. It owns the items it takes.
        grid.setRowCount(4);
        const char* rows[4][3] = {{"Array1", "/data/run1/a1.txt", "Cy5"},
                                  {"Array2", "/data/run1/a2.txt", "Cy5"},
                                  {"Array3", "/data/run2/a3.txt", "Cy3"},
                                  {"Array4", "", ""}};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                grid.setItem(r, c, new QTableWidgetItem(rows[r][c]));
        grid.setColumnWidth(0, 90);
        grid.setColumnWidth(1, 170);
        grid.resize(400, 170);
        grid.show();
        QApplication::processEvents();
        // Row 3, column 1 is the empty file cell of Array4. The pointer is tested, so if no editor
        // opens the grid is still saved, just without the text.
        if (tqEditCell* cell = grid.EditCell(3, 1)) cell->setText("/data/run2/a4.txt");
        Save(&grid, "grid_list");
    }
    {
        CurveList list;
        const std::int32_t colours[] = {0x0000C8, 0x00A000, 0xC86400, 0x960096};
        const char* names[] = {"ControlMean", "TreatedMean", "Ratio", "Reference"};
        // The variable is created first because the program's source is nothing but its name,
        // which has to be known when the program runs.
        for (int i = 0; i < 4; ++i) {
            // A profile whose program names a vector variable, run once so that it has its values.
            script::VariableRecord* v = session.CreateVariable(script::GetType<RefTable>(), names[i]);
            // The cast is unchecked and relies on the type asked for in the line above. The four
            // variables get the distinct values 1, 2, 3 and 4.
            static_cast<RefTable*>(v->Value())->Set(0, 1.0f + static_cast<float>(i), 0.0f);
            script::KProgram p = session.NewProgram();
            p.SetSource(names[i]);
            session.RunProgram(p);
            list.Items().emplace_back(p, colours[i], false);
        }
        auto* content = static_cast<QWidget*>(new CurveListBox);
        auto* box = static_cast<CurveListBox*>(content);
        box->SetList(list);
        // Selects the second item, TreatedMean. The &* turns the iterator into a pointer to the
        // element in this list, which lives until the panel has been deleted.
        box->SelectItem(&*std::next(list.Items().begin()));
        QWidget* panel = Panel("Profiles:", content, QSize(240, 170));
        Save(panel, "curve_list");
        delete panel;
    }
    {
        // The same gene table that was given its entry word at the start; from here on it has
        // 50,000 entries.
        KTableInfo* table = session.GetTableInfo(true);
        const std::uint32_t n = 50000;
        table->SetEntryCount(n);
        table->AddField("Name");
        // Index 0 is the Name field only as long as nothing has added a field to this table
        // earlier in the run.
        auto& names = table->GetField(0).values;
        names.resize(n);
        // The names run from YAL1000W for entry 0 to YAL50999W for the last entry.
        for (std::uint32_t i = 0; i < n; ++i)
            names[i] = "YAL" + std::to_string(1000 + i) + "W";
        table->SetKeyField(0);
        // Toggling turns entries on here because nothing was selected before; they are YAL1002W,
        // YAL1003W and YAL1007W.
        for (std::uint32_t i : {2u, 3u, 7u})
            SelectionOf(*table).Toggle(i);
        // Entry numbers in their natural order, so row i of the list stands for entry i of the
        // table.
        std::vector<int> entries(n);
        for (std::uint32_t i = 0; i < n; ++i)
            entries[i] = static_cast<int>(i);
        auto* content = static_cast<QWidget*>(new EntryListCtrl);
        auto* list = static_cast<EntryListCtrl*>(content);
        list->SetFieldTable(table);
        list->SetEntries(entries);
        // Entry 3 is also one of the toggled entries, so a single row combines both states in the
        // picture.
        list->SelectEntry(3);
        QWidget* panel = Panel("Genes (50,000):", content, QSize(240, 260));
        Save(panel, "entry_list");
        delete panel;
    }
    {
        QWidget holder;
        holder.resize(160, 60);
        holder.setAutoFillBackground(true);
        // The markers are children of the holder, which deletes them when it leaves the block.
        auto* low = new ArrowMarker(&holder, QRect(30, 20, 12, 12));
        new ArrowMarker(&holder, QRect(110, 20, 12, 12));
        (void)low;
        Save(&holder, "drag_arrow");
    }
    {
        ResizePropSheet sheet("Arrange");
        for (const char* caption : {"Field", "Layer", "Profile", "Pattern"}) {
            auto* page = new ResizePropPage(caption);
            auto* l = new QVBoxLayout(page);
            l->addWidget(new QLabel(QString("Settings of the %1 page.").arg(caption), page));
            l->addWidget(new QLineEdit(page));
            l->addStretch();
            // Gives the nearly empty pages a realistic size; without it they would shrink to a
            // label and an input line.
            page->setMinimumSize(320, 160);
            sheet.AddPage(page);
        }
        Save(&sheet, "property_sheet");
    }
    // Nonzero when at least one picture could not be written, so that a calling script notices.
    return g_failed ? 1 : 0;
}
