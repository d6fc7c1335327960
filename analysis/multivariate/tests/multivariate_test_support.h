// A real session with every built-in function, programs run on it as text, and its multivariate parts.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/multivariate/pca.h"
#include "analysis/multivariate/self_org_map.h"
#include "foundation/progress_link.h"
#include "script/registration/builtin_registration.h"
#include "script/core/error.h"
#include "script/core/program.h"
#include "script/core/variable_record.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"

namespace testing_support {

// The built-in functions must be installed before the session is made, which registers them.
struct BuiltinsInstalled {
    BuiltinsInstalled() { script::InstallBuiltinFunctions(); }
};

class ScriptSession : private BuiltinsInstalled {
public:
    // Without `create` the session is left for a document to be read into.
    explicit ScriptSession(bool create = true) {
        if (create) session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    }

    // Runs the text as a program; its printed result, or "error: " and the message.
    std::string Run(const std::string& text) {
        try {
            script::KProgram p = session.NewProgram();
            p.SetSource(text);
            p.Run(ProgressLink());
            std::ostringstream os;
            if (script::KObject* r = p.GetResultValue(); r && r->type) r->Print(os);
            return os.str();
        } catch (const std::exception& e) {
            std::string m = e.what();
            while (!m.empty() && (m.back() == '\n' || m.back() == ' '))
                m.pop_back();
            return "error: " + m;
        }
    }

    // A session of the rows (genes) with the layer "expr" under 'Complete set'.
    void MakeLayer(const std::vector<std::vector<double>>& rows) {
        std::ostringstream s;
        s << "CreateSession(" << rows.size() << ", " << rows[0].size() << ", \"Gene\", \"Array\");\n"
          << "MakeCompleteSet('Complete set', 'Tarvex Session');\nCreateLayer(\"expr\");\n";
        for (std::size_t r = 0; r < rows.size(); ++r) {
            s << "SetRow(LayerByName(\"expr\"), " << r + 1 << ", MakeVector(";
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                s << (c ? ", " : "") << rows[r][c] << ", 0";
            s << "));\n";
        }
        s << "0";
        const std::string out = Run(s.str());
        ASSERT_EQ(out.rfind("error", 0), std::string::npos) << out;
    }

    session::KSubsetAccess& Subset() {
        return *static_cast<session::KSubsetAccess*>(session.FindVariable("Complete set")->Value());
    }
    session::KLayerAccess& Layer() {
        return *static_cast<session::KLayerAccess*>(session.FindVariable("expr")->Value());
    }
    Pca& PcaPart(bool rows) { return *Pca::Find(Subset(), Layer(), rows); }
    SelfOrgMap& Map(bool rows) { return *FindSomResult(Subset(), Layer(), rows); }

    session::Session session;
};

// Columns of a matrix compared with a reference up to the sign of each column.
inline void ExpectColumnsUpToSign(const std::vector<double>& expected, std::size_t rows, std::size_t columns,
                                  const std::function<double(std::size_t, std::size_t)>& actual,
                                  double tolerance) {
    for (std::size_t k = 0; k < columns; ++k) {
        const double sign = (expected[k] >= 0) == (actual(0, k) >= 0) ? 1.0 : -1.0;
        for (std::size_t i = 0; i < rows; ++i)
            EXPECT_NEAR(sign * actual(i, k), expected[i * columns + k], tolerance)
                << "row " << i << " column " << k;
    }
}

} // namespace testing_support
