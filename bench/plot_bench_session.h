// The sessions and profiles the plot benchmarks draw: one layer "expr" of genes x arrays as "Complete set",
// each value a script expression of the gene i and the array j, every error 0.1.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/progress_link.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/curve_list.h"
#include "session/default_colours.h"
#include "session/session.h"
#include "views/plots/plot_frame.h"

namespace plot_bench {

inline std::unique_ptr<session::Session> MakeSession(int genes, int arrays, const std::string& value) {
    script::InstallBuiltinFunctions();
    auto s = std::make_unique<session::Session>();
    s->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    script::KProgram setup = s->NewProgram();
    setup.SetSource("CreateSession(" + std::to_string(genes) + ", " + std::to_string(arrays) +
                    ", \"Gene\", \"Array\");\n"
                    "MakeCompleteSet('Complete set', 'Tarvex Session');\n"
                    "CreateLayer(\"expr\");\nlayer *l = LayerByName(\"expr\");\ninteger i, j;\n"
                    "for i = 1 to " +
                    std::to_string(genes) + " do {\n for j = 1 to " + std::to_string(arrays) +
                    " do {\n  SetDataVal(l, i, j, " + value + ");\n  SetDataErr(l, i, j, 0.1);\n }\n}\n");
    setup.Run(ProgressLink());
    return s;
}

// `call`(expr, n) for each n as a profile in the n-th dark colour, the window's refreshes held back meanwhile.
inline void AddProfiles(views::PlotFrame& frame, session::Session& s, const char* call,
                        const std::vector<int>& numbers) {
    session::ActionList actions;
    frame.SetRefreshSuppressed(true);
    for (int n : numbers) {
        script::KProgram p = s.NewProgram();
        p.SetSource(std::string(call) + "(LayerByName(\"expr\"), " + std::to_string(n) + ")");
        p.Run(ProgressLink());
        const ColorRef c = session::GetDefaultColourDark(static_cast<unsigned>(n));
        frame.AddProfile(session::CurveItem(p, static_cast<std::int32_t>(c.Value()), false), actions);
    }
    frame.SetRefreshSuppressed(false);
}

// 1, 2, ..., count.
inline std::vector<int> FirstNumbers(int count) {
    std::vector<int> out;
    for (int n = 1; n <= count; ++n) out.push_back(n);
    return out;
}

} // namespace plot_bench
