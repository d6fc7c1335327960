// The builder's pictures over a small session made by script: a query of every shape the builder draws.
#include "query/ui/render/render_query_builder.h"

#include <cstdio>
#include <filesystem>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "foundation/progress_link.h"
#include "platform/qt/control_id.h"
#include "query/composite_query.h"
#include "query/leaves/range_query.h"
#include "query/leaves/string_query.h"
#include "query/query_builder_model.h"
#include "query/query_registry.h"
#include "query/ui/query_builder_dlg.h"
#include "query/ui/query_builder_window.h"
#include "query/ui/select_value_dialogs.h"
#include "script/registration/builtin_registration.h"
#include "session/session.h"
#include "session/subset.h"

namespace {

// Makes a small session by script, composes a query tree over its layer, and saves PNG pictures of
// the builder window, the Row/Column sheet and the value and field dialogs. The window and the
// sheet show the same row model, so what is done to it for the first stays for the second. Mouse
// events sent to the window's pane bring up its drag states, which are grabbed before the button
// is released. A picture that fails to save is reported on stderr and makes the final result
// false, but the others are still attempted.
bool Write(QWidget& w, const QString& file) {
    w.show();
    // Lets Qt handle the pending show, layout and paint events before the widget is grabbed.
    QApplication::processEvents();
    if (!w.grab().save(file)) {
        std::fprintf(stderr, "could not write %s\n", file.toLocal8Bit().constData());
        return false;
    }
    return true;
}

} // namespace

bool RenderQueryBuilderPictures(const QString& folder) {
    script::InstallBuiltinFunctions();
    session::Session s;
    s.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    std::string text = "CreateSession(8, 5, \"Gene\", \"Array\");\n"
                       "MakeCompleteSet('Complete set', 'Tarvex Session');\n"
                       "CreateLayer(\"Expression\"); layer *l = LayerByName(\"Expression\");\n"
                       "RowAddField(\"Name\"); RowAddField(\"Description\");\n";
    // Script rows and columns count from 1. The values run from 1 * 1.5 - 5 = -3.5 at row 1,
    // column 5, to 8 * 1.5 - 1 = 11 at row 8, column 1, so both signs occur.
    for (int r = 1; r <= 8; ++r)
        for (int c = 1; c <= 5; ++c)
            text += "SetDataVal(l, " + std::to_string(r) + ", " + std::to_string(c) + ", " +
                    std::to_string(r * 1.5 - c) + ");\n";
    script::KProgram setup = s.NewProgram();
    setup.SetSource(text);
    // The script has to run before the lookups below, which find by name the layer and subset it
    // creates.
    setup.Run(ProgressLink());
    script::VariableRecord* layer = s.FindVariable("Expression");
    script::VariableRecord* all = s.FindVariable("Complete set");
    script::VariableRecord* table = s.GetTableInfo(true)->GetVariable();

    // ((Value AND String) OR NOT(Value)) beside a lone error query.
    quon::Tquery_and both;
    both.AddChild(std::make_unique<KValueQuery>(all, layer, true, 0.5f, 4.0f, 1));
    both.AddChild(std::make_unique<KStringQuery>(table, "kinase", 1, false, false));
    quon::Tquery_not negation;
    negation.AddChild(std::make_unique<KValueQuery>(all, layer, true, -2.0f, 0.0f, 0));
    quon::Tquery_or root;
    // The operators are locals on the stack, so the root is given copies of them.
    root.AddChild(both.Copy());
    root.AddChild(negation.Copy());
    // The builders' stored queries: none, in a folder that goes with the pictures made.
    QTemporaryDir storedFolder;
    const std::filesystem::path stored = storedFolder.path().toStdString();
    // Only the row model starts with a query; the column model gets just a palette.
    QueryBuilderModel rows(stored, &root), columns(stored);
    rows.FillPalette(ApplicationQueryRegistry());
    columns.FillPalette(ApplicationQueryRegistry());
    rows.AddComponent(std::make_unique<KErrorQuery>(all, layer, true, 0.0f, 0.2f, 0));
    rows.Component(0).selected = true;

    bool ok = true;
    {
        quon::SubsetQueryBuilderWnd window(rows, s);
        window.SetViewContext(layer, all, true);
        window.resize(760, 470);
        window.Refresh();
        // Write stands left of && so that it runs even after an earlier failure.
        ok = Write(window, folder + "/query_builder_window.png") && ok;
        // A rubber band half way through a drag, and then the ring of an input being dragged.
        QWidget* pane = window.Pane()->viewport();
        auto send = [pane](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            // Qt's convention for a move event is NoButton as its cause, with the held buttons
            // passed separately.
            QMouseEvent event(type, at, pane->mapToGlobal(at),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                              Qt::NoModifier);
            // sendEvent delivers at once, so the pane has handled the event before the next grab.
            QApplication::sendEvent(pane, &event);
        };
        send(QEvent::MouseButtonPress, QPoint(420, 20), Qt::LeftButton);
        // The drag goes left and down from (420, 20), spanning 300 by 280 pixels; the release
        // waits until the picture is taken.
        send(QEvent::MouseMove, QPoint(120, 300), Qt::LeftButton);
        ok = Write(window, folder + "/query_builder_band.png") && ok;
        send(QEvent::MouseButtonRelease, QPoint(120, 300), Qt::NoButton);
        const quon::GraphicComposable& op = rows.Component(0);
        // The point is computed from the component's own position, so the press follows the input
        // if the layout changes.
        const QPoint input(op.x, quon::InputHeight(op, 1));
        send(QEvent::MouseButtonPress, input, Qt::LeftButton);
        ok = Write(window, folder + "/query_builder_input_drag.png") && ok;
        send(QEvent::MouseButtonRelease, input, Qt::NoButton);
    }
    {
        QueryBuilderDlg sheet(rows, columns, nullptr, s, {layer, all}, "Edit Subset: Complete set");
        ok = Write(sheet, folder + "/query_builder_sheet.png") && ok;
    }
    {
        KSelectValueDialog value(s, false);
        // The fields are filled in before Init, and the dialog is shown only after it.
        value.layer = layer;
        value.subset = all;
        value.Init();
        ok = Write(value, folder + "/query_value_dialog.png") && ok;
    }
    {
        KSelectStringDialog field(table);
        field.text = "kinase";
        field.fieldIndex = 1;
        field.Init();
        ok = Write(field, folder + "/query_field_dialog.png") && ok;
    }
    return ok;
}
