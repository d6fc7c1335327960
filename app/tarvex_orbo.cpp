// tarvex-orbo [FILE]: the workbench. FILE is a session (TVS, CPR) to open or a script (TQS, SVS) to show.
// --render-windows FOLDER draws the frame into PNG files instead of running (for looking at the windows).
#include <QApplication>
#include <QIcon>
#include <cstring>
#include <string>

#include "app/workbench/frame/application.h"
#include "app/workbench/frame/crash_handler.h"
#include "app/workbench/windows/render_windows.h"
#include "foundation/process_heap.h"

int main(int argc, char** argv) {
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
