// A session for the clustering windows: 36 genes in three clear families over 8 arrays (values of a
// fixed formula, so every run sees the same numbers), the row grouping "Families" with groups A, B and
// C (the last family left without group), the layers "expr" and "other", and the subset "Complete set".
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "foundation/progress_link.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/layer.h"
#include "session/session.h"

namespace testing_support {

inline constexpr int kClusterRows = 36;
inline constexpr int kClusterColumns = 8;

// Family f of gene r is r % 3; its profile rises, falls or waves across the arrays.
inline float ClusterValue(int r, int c) {
    const int family = r % 3;
    const float wobble = 0.15f * std::sin(static_cast<float>(r * 7 + c * 3));
    switch (family) {
    case 0: return static_cast<float>(c) + wobble;
    case 1: return static_cast<float>(kClusterColumns - c) + wobble;
    default: return 4.0f + 3.0f * std::sin(static_cast<float>(c)) + wobble;
    }
}

inline bool RunClusterScript(session::Session& session, const std::string& text) {
    script::KProgram p = session.NewProgram();
    if (!p.SetSource(text)) return false;
    p.Run(ProgressLink());
    return true;
}

inline std::unique_ptr<session::Session> MakeClusterSession() {
    script::InstallBuiltinFunctions();
    auto session = std::make_unique<session::Session>();
    session->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    std::string script = "CreateSession(" + std::to_string(kClusterRows) + ", " + std::to_string(kClusterColumns) +
                         ", \"Gene\", \"Array\");\nMakeCompleteSet('Complete set', 'Tarvex Session');\n"
                         "RowAddField(\"Probe\");\nCreateLayer(\"expr\");\nCreateLayer(\"other\");\n"
                         "GroupAdd(\"A\");\nGroupAdd(\"B\");\nGroupAdd(\"C\");\n";
    for (int r = 0; r < kClusterRows; ++r) {
        script += "RowSetField(" + std::to_string(r + 1) + ", 1, \"p" + std::to_string(r + 1) + "\");\n";
        if (r % 3 != 2) script += "GroupSetIdx(" + std::to_string(r) + ", \"" + (r % 3 == 0 ? "A" : "B") + "\");\n";
    }
    script += "RowSetKeyField(1);\n";
    RunClusterScript(*session, script);
    for (const char* name : {"expr", "other"}) {
        script::VariableRecord* layer = session->FindVariable(name);
        if (!layer) continue;
        session::LayerData& data = static_cast<session::KLayerAccess*>(layer->Value())->GetData();
        for (int r = 0; r < kClusterRows; ++r)
            for (int c = 0; c < kClusterColumns; ++c)
                data.At(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c)) =
                    KElement(name[0] == 'e' ? ClusterValue(r, c) : ClusterValue(r, kClusterColumns - 1 - c), 0.1f);
    }
    return session;
}

} // namespace testing_support
