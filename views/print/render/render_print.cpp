// Draws the print preview of a data-matrix window on a session made by a script into PNG files, for a
// person to look at without a desktop: tarvex-render-print SCRIPT FOLDER [LAYER]. Writes the preview with
// its page overview and object lists, the first page as the printer gets it, the popup template pages
// and the two small dialogs.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <fstream>
#include <iostream>
#include <sstream>

#include "foundation/progress_link.h"
#include "foundation/testing/own_temp_folder.h"
#include "platform/folders.h"
#include "platform/qt/dc.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/matrix_repr.h"
#include "session/session.h"
#include "session/table_info.h"
#include "views/matrix/dendr_frame.h"
#include "views/print/page_layout.h"
#include "views/print/popup_dlg.h"
#include "views/print/print_preview_wnd.h"
#include "views/print/printer_settings.h"

namespace {

// Reports no printers, so that the settings in main fall back to the PDF printer and the pictures
// do not depend on what the machine has installed. main runs the script into one session, opens a
// frame with its preview on the chosen layer, and then passes that preview to the page and object
// lists and to the page drawing. The popup pages and dialogs come last and read the session
// directly. Save writes each widget, and the results gather in one flag that decides the exit
// code.
class NoPrinters : public views::PrinterSystem {
public:
    std::vector<std::string> PrinterNames() const override { return {}; }
    std::string DefaultPrinterName() const override { return {}; }
};

bool Save(QWidget& widget, const QString& path) {
    // The widget is shown and the waiting events are handled first, so that layout and resizing
    // are done before the grab.
    widget.show();
    QApplication::processEvents();
    const bool ok = widget.grab().save(path);
    std::cout << (ok ? "wrote " : "could not write ") << path.toStdString() << '\n';
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // What Qt and the windows put in the temporary folder goes with the program.
    testing_support::UseOwnTempFolder();
    if (argc < 3) {
        std::cerr << "usage: tarvex-render-print SCRIPT FOLDER [LAYER]\n";
        return 2;
    }
    // Qt picks its platform while the application object is constructed, so this has to be set
    // before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The configuration folder is a temporary one, removed when main returns, so the person's own
    // settings stay out of the pictures.
    QTemporaryDir settings;
    platform::SetFolder(platform::Folder::Config, settings.path().toStdString() + "/");
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // This catches a file that did not open. Reading through rdbuf sets no state on the file
    // stream, so an empty script passes and simply runs.
    if (!in) {
        std::cerr << "Could not read the script file " << argv[1] << ".\n";
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    // Creates missing parent folders too, and an existing folder is no error.
    QDir().mkpath(folder);
    script::InstallBuiltinFunctions();
    popup::InstallEntryBlocks();
    popup::InstallValueBlocks();
    session::Session session;
    session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    try {
        script::KProgram program = session.NewProgram();
        program.SetSource(text.str());
        program.Run(ProgressLink());
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    // The layer is looked up only after the script ran, since the script is what makes it.
    const char* layerName = argc > 3 ? argv[3] : "standardised";
    script::VariableRecord* layer = session.FindVariable(layerName);
    // Both are dereferenced below, so a missing layer and a missing complete set stop here with
    // the same message.
    if (!layer || !session.CompleteSet()) {
        std::cerr << "The script made no layer " << layerName << " with a complete set.\n";
        return 1;
    }
    // Declared before the frame and therefore destroyed after it, so the registered pointer stays
    // valid for the frame's whole life.
    views::PrinterSettings printer(std::make_unique<NoPrinters>());
    printer.InitDefault();
    views::SetProgramPrinterSettings(&printer);

    views::KDendrFrame window(session, layer, *session.CompleteSet());
    window.resize(900, 760);
    window.show();
    QApplication::processEvents();
    // Preview() is dereferenced right after this, so a refused preview must end the program.
    if (!window.SetPrintPreview(true)) {
        std::cerr << "The preview could not be shown.\n";
        return 1;
    }
    views::PrintPreviewWnd& preview = *window.Preview();
    bool ok = Save(window, folder + "/print-preview.png");

    views::PrintPagesWnd pages;
    pages.resize(220, 300);
    pages.SetPreview(&preview);
    // Save stands left of the "and", so the picture is written even when an earlier one failed.
    ok = Save(pages, folder + "/print-pages.png") && ok;
    for (bool orientation : {true, false}) {
        views::PrintObjectControl list(orientation);
        list.resize(240, 330);
        list.Fill(&preview);
        ok = Save(list, folder + (orientation ? "/print-objects-horizontal.png" : "/print-objects-vertical.png")) && ok;
    }

    // The first page at 100 dots per inch, as the printer draws it.
    views::PageLayout& layout = preview.Layout();
    // Page units are hundredths of a millimetre, 2540 to the inch. A page 21000 units wide becomes
    // 21000 * 100 / 2540 = 827 pixels.
    const float s = static_cast<float>(100.0 / 2540.0);
    const views::Rect p = views::ScaleRect(layout.PrintableRect(), s);
    platform::qt::ImageDC page(views::RoundToInt(layout.PageWidth() * s), views::RoundToInt(layout.PageHeight() * s));
    // Moves the origin so that point 0, 0 lands on the corner of the printable area. That is why
    // DrawPage below gets a rectangle starting at 0, 0, while the image covers the whole sheet
    // with its margins.
    page.SetWindowOrg(-p.left, -p.top);
    layout.DrawPage(0, page, views::Rect{0, 0, p.Width(), p.Height()}, s, false);
    const QString pagePath = folder + "/print-page-1.png";
    ok = page.Image().save(pagePath) && ok;
    std::cout << "wrote " << pagePath.toStdString() << '\n';

    QWidget owner;
    views::EntryPopupDlg entry(*session.GetTableInfo(true));
    entry.CreatePage(&owner);
    // The owner takes its size from the page, so this has to wait until CreatePage has run.
    owner.resize(entry.size());
    ok = Save(owner, folder + "/popup-entry-page.png") && ok;
    QWidget valueOwner;
    session::MatrixRepr repr;
    // The tables, the layer and the template are all set before the dialog is built on this
    // object.
    repr.Attach(session.GetTableInfo(true), session.GetTableInfo(false));
    repr.SetLayer(layer);
    repr.ValuePopup().Parse(popup::kDefaultValueTemplate);
    views::ValuePopupDlg value(repr);
    value.CreatePage(&valueOwner);
    valueOwner.resize(value.size());
    ok = Save(valueOwner, folder + "/popup-value-page.png") && ok;
    views::SelectFieldDlg field(*session.GetTableInfo(true), 0);
    ok = Save(field, folder + "/select-field.png") && ok;
    views::TextEditDlg edit("Entry:\r\nline two");
    ok = Save(edit, folder + "/edit-text.png") && ok;
    // One failed picture makes the exit code 1, although the remaining ones were still written.
    return ok ? 0 : 1;
}
