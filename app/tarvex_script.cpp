// tarvex-script FILE: runs a TQS script on a new session without the workbench and prints its result.
#include <iostream>

#include "app/script_runner.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tarvex-script FILE\n";
        return 2;
    }
    return app::RunScriptFile(argv[1], std::cout, std::cerr);
}
