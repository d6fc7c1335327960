// The session the dialog benchmarks run on: 12,625 genes by 128 arrays in one layer "expr" of values in
// [-4, 12) with error 0.3, 5 % of them absent (fixed seed), as "Complete set"; layer and subset current.
#pragma once

#include <memory>
#include <random>
#include <string>

#include "foundation/progress_link.h"
#include "script/core/variable_record.h"
#include "script/registration/builtin_registration.h"
#include "session/layer.h"
#include "session/session.h"

namespace dialog_bench {

constexpr std::uint32_t kRows = 12625;
constexpr std::uint32_t kColumns = 128;

struct BigSession {
    // The functions must be installed before the session is made.
    BigSession() : session((script::InstallBuiltinFunctions(), std::make_unique<session::Session>())) {
        session->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram p = session->NewProgram();
        p.SetSource("CreateSession(" + std::to_string(kRows) + ", " + std::to_string(kColumns) +
                    ", \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session'); "
                    "CreateLayer(\"expr\");");
        p.Run(ProgressLink());
        std::mt19937 random(11);
        std::uniform_real_distribution<float> value(-4.0f, 12.0f);
        std::bernoulli_distribution gap(0.05);
        session::LayerData& data =
            static_cast<session::KLayerAccess*>(session->FindVariable("expr")->Value())->GetData();
        for (std::uint32_t r = 0; r < kRows; ++r)
            for (std::uint32_t c = 0; c < kColumns; ++c)
                data.At(r, c) = gap(random) ? KElement::Absent() : KElement(value(random), 0.3f);
        session->SetCurrentLayer(session->FindVariable("expr"));
        session->SetCurrentSubset(session->FindVariable("Complete set"));
    }
    std::unique_ptr<session::Session> session;
};

inline BigSession& Shared() {
    static BigSession s;
    return s;
}

} // namespace dialog_bench
