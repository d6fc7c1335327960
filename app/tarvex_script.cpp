// tarvex-script FILE [--save SESSION.tvs]: runs a TQS script on a new session without the workbench,
// prints its result and, when asked, saves the session.
#include <iostream>
#include <string>

#include "app/script_runner.h"

int main(int argc, char** argv) {
    if (argc == 2) return app::RunScriptFile(argv[1], std::cout, std::cerr);
    if (argc == 4 && std::string(argv[2]) == "--save")
        return app::RunScriptFile(argv[1], std::cout, std::cerr, argv[3]);
    std::cerr << "usage: tarvex-script FILE [--save SESSION.tvs]\n";
    return 2;
}
