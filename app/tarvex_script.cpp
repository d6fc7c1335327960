// tarvex-script FILE [--save SESSION.tvs] [--trust]: runs a TQS script on a new session without the
// workbench, prints its result and, when asked, saves the session.
#include <iostream>
#include <string>

#include "app/script_runner.h"
#include "script/builtins/script_trust.h"

namespace {

int Usage() {
    std::cerr << "usage: tarvex-script FILE [--save SESSION.tvs] [--trust]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string file, saveAs;
    bool trust = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--save") {
            if (i + 1 >= argc || !saveAs.empty()) return Usage();
            saveAs = argv[++i];
        } else if (arg == "--trust") {
            trust = true;
        } else if (!arg.empty() && arg[0] != '-' && file.empty()) {
            file = arg;
        } else {
            return Usage();
        }
    }
    if (file.empty()) return Usage();
    // Without anyone to ask, programs of files opened on the way may reach beyond the session only when
    // the caller says so.
    script::ScriptTrust::TrustEveryFile(trust);
    return app::RunScriptFile(file, std::cout, std::cerr, saveAs);
}
