// tarvex-orbo [FILE]: the workbench. FILE is a session (TVS, CPR) to open or a script (TQS, SVS) to show;
// --help (or -h) prints the usage.
// --render-windows FOLDER draws the frame into PNG files instead of running (for looking at the windows).
#include <QApplication>
#include <QIcon>
#include <cstring>
#include <iostream>
#include <string>

#include "app/workbench/frame/application.h"
#include "app/workbench/frame/crash_handler.h"
#include "app/workbench/windows/render_windows.h"
#include "foundation/process_heap.h"

namespace {

int Usage() {
    std::cout
        << "usage: tarvex-orbo [FILE]\n"
           "Starts the workbench. FILE, the whole command line taken as one name, is opened: a session\n"
           "(*.TVS) or comparison file (*.CPR) as the session, a script (*.TQS, *.SVS) in the script "
           "editor.\n"
           "Scripts run without windows with tarvex-script.\n";
    return std::cout.flush() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Asked for its usage, the program answers and leaves before any window or setting is touched.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) return Usage();
    foundation::KeepHeapForReuse();
    if (argc > 1 && std::strcmp(argv[1], frame::kCrashHelperOption) == 0)
        return frame::RunCrashHelperMain(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tarvex Orbo");
    QApplication::setOrganizationName("Norvane");
    QApplication::setWindowIcon(QIcon(":/icons/tarvex-orbo.svg"));
    if (argc > 2 && std::strcmp(argv[1], "--render-windows") == 0) return frame::RenderWindows(argv[2]);
    // The rest of the command line is one file name, blanks and all.
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    frame::CTarvexOrboApp program;
    if (!program.InitInstance(tail)) return 1;
    const int rc = QApplication::exec();
    program.ExitInstance();
    return rc;
}
