// A real session with every built-in function for the support vector machine tests: a layer of genes
// (the entries) over arrays (the features) and a grouping of the genes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/progress_link.h"
#include "script/builtins/builtin_registration.h"
#include "script/core/program.h"
#include "script/core/variable_record.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"

namespace svm_testing {

struct BuiltinsInstalled {
    BuiltinsInstalled() { script::InstallBuiltinFunctions(); }
};

class SvmSession : private BuiltinsInstalled {
public:
    SvmSession() { session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false); }

    // The printed result of the program, or "error: " and the message.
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

    // Layer "expr" under 'Complete set'; group[i] names the group of gene i (empty: none).
    void Make(const std::vector<std::vector<double>>& rows, const std::vector<std::string>& group) {
        std::ostringstream s;
        s << "CreateSession(" << rows.size() << ", " << rows[0].size() << ", \"Gene\", \"Array\");\n"
          << "MakeCompleteSet('Complete set', 'Tarvex Session');\nCreateLayer(\"expr\");\n";
        for (std::size_t r = 0; r < rows.size(); ++r) {
            s << "SetRow(LayerByName(\"expr\"), " << r + 1 << ", MakeVector(";
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                s << (c ? ", " : "") << rows[r][c] << ", 0";
            s << "));\n";
        }
        std::vector<std::string> added;
        for (std::size_t r = 0; r < group.size(); ++r) {
            if (group[r].empty()) continue;
            if (std::find(added.begin(), added.end(), group[r]) == added.end()) {
                s << "GroupAdd(\"" << group[r] << "\");\n";
                added.push_back(group[r]);
            }
            s << "GroupSetIdx(" << r << ", \"" << group[r] << "\");\n";
        }
        s << "0";
        const std::string out = Run(s.str());
        ASSERT_EQ(out.rfind("error", 0), std::string::npos) << out;
    }

    KSubsetAccess& Subset() {
        return *static_cast<KSubsetAccess*>(session.FindVariable("Complete set")->Value());
    }
    KLayerAccess& Layer() { return *static_cast<KLayerAccess*>(session.FindVariable("expr")->Value()); }
    const Groups& RowGroups() { return *session.GetCurrentGroups(true); }
    const KTableInfo& Arrays() { return *session.GetTableInfo(false); }

    Session session;
};

// A progress sink that records status texts and can stop the calculation after the n-th text.
class RecordingProgress : public CalculationInterfaceBase {
public:
    void SetRunning(bool r) override { running.store(r); }
    const std::atomic<bool>* RunningFlag() const override { return &running; }
    int ShowMessage(const ArgMessageBox&) override { return 0; }
    void StatusText(std::string text) override {
        texts.push_back(std::move(text));
        if (static_cast<int>(texts.size()) == stopAfter) running.store(false);
    }
    void ShowProgress(bool) override {}
    void SetExternalProcess(std::unique_ptr<ExternalProcessRecord>) override {}

    std::atomic<bool> running{true};
    std::vector<std::string> texts;
    int stopAfter = -1;
};

} // namespace svm_testing
