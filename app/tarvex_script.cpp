// tarvex-script FILE [ARGUMENT...] [--save SESSION.tvs] [--trust]: runs a TQS script on a new session without
// the workbench, prints its result and, when asked, saves the session. The words after the script's name
// reach the script as its `commandline`.
#include <iostream>
#include <string>
#include <vector>

#include "app/script_runner.h"
#include "foundation/process_heap.h"
#include "platform/process.h"
#include "script/builtins/script_trust.h"

namespace {

int Usage() {
    std::cerr << "usage: tarvex-script FILE [ARGUMENT...] [--save SESSION.tvs] [--trust]\n"
                 "The ARGUMENTs reach the script as the text commandline; after -- every word is one.\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    foundation::KeepHeapForReuse();
    std::string file, saveAs;
    std::vector<std::string> arguments;
    bool trust = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--save") {
            if (i + 1 >= argc || !saveAs.empty()) return Usage();
            saveAs = argv[++i];
        } else if (!optionsEnded && arg == "--trust") {
            trust = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            // A mistyped option is told, never handed to the script.
            return Usage();
        } else if (file.empty()) {
            file = arg;
        } else {
            arguments.push_back(arg);
        }
    }
    if (file.empty()) return Usage();
    // Without anyone to ask, programs of files opened on the way may reach beyond the session only when
    // the caller says so.
    script::ScriptTrust::TrustEveryFile(trust);
    return app::RunScriptFile(file, std::cout, std::cerr, saveAs, platform::JoinCommandLine(arguments));
}
