// A real session with every built-in function, a layer of genes by arrays, and groupings set by script.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "foundation/progress_link.h"
#include "platform/messages.h"
#include "script/core/program.h"
#include "script/core/ref_table.h"
#include "script/core/variable_record.h"
#include "script/registration/builtin_registration.h"
#include "session/calc_gui_element.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"

namespace testing_support {

// The progress display of a background training: its step lines, and the notices to its owner.
class RecordingElement : public session::CalcGuiElement {
public:
    platform::MessageTarget* GetWindow() override { return &window; }
    void EndNotice() override {}
    void ClearSteps() override { lines.clear(); }
    void AddStep(const thread::Calculation*, const std::string& text) override { lines.push_back(text); }
    void EnterLastStep() override {}
    void LeaveGroup() override {}
    void PostToOwner(platform::Message message) override { owner.Post(std::move(message)); }
    void DestroyWindow() override { window.SetAlive(false); }

    platform::RecordingMessageQueue window;
    platform::RecordingMessageQueue owner;
    std::vector<std::string> lines;
};

struct BuiltinsInstalled {
    BuiltinsInstalled() { script::InstallBuiltinFunctions(); }
};

class ScriptSession : private BuiltinsInstalled {
public:
    ScriptSession() { session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false); }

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

    // The VECTOR a program's text gives; empty when it gives none.
    RefTable RunVector(const std::string& text) {
        script::KProgram p = session.NewProgram();
        p.SetSource(text);
        p.Run(ProgressLink());
        script::KObject* r = p.GetResultValue();
        return r && r->value ? *static_cast<const RefTable*>(r->value) : RefTable();
    }

    // Genes by arrays in the layer "expr" under 'Complete set'; NaN stands for a missing value.
    void MakeLayer(const std::vector<std::vector<double>>& rows) {
        std::ostringstream s;
        s << "CreateSession(" << rows.size() << ", " << rows[0].size() << ", \"Gene\", \"Array\");\n"
          << "MakeCompleteSet('Complete set', 'Tarvex Session');\nCreateLayer(\"expr\");\n";
        for (std::size_t r = 0; r < rows.size(); ++r) {
            s << "SetRow(LayerByName(\"expr\"), " << r + 1 << ", MakeVector(";
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                const double v = rows[r][c];
                s << (c ? ", " : "") << (v == v ? v : 0.0) << ", " << (v == v ? 0 : -1);
            }
            s << "));\n";
        }
        s << "0";
        const std::string out = Run(s.str());
        ASSERT_EQ(out.rfind("error", 0), std::string::npos) << out;
    }

    // Row groups from a list of group names per gene (empty: no group).
    void SetRowGroups(const std::vector<std::string>& names, const std::vector<std::string>& membership) {
        std::ostringstream s;
        for (const std::string& n : names)
            s << "GroupAdd(\"" << n << "\");\n";
        for (std::size_t e = 0; e < membership.size(); ++e)
            if (!membership[e].empty()) s << "GroupSetIdx(" << e << ", \"" << membership[e] << "\");\n";
        s << "0";
        const std::string out = Run(s.str());
        ASSERT_EQ(out, "0") << out;
    }

    session::KSubsetAccess& SubsetAccess() {
        return *static_cast<session::KSubsetAccess*>(session.FindVariable("Complete set")->Value());
    }
    const session::Subset& CompleteSet() { return SubsetAccess().GetSubset(); }
    session::LayerData& Layer() {
        return static_cast<session::KLayerAccess*>(session.FindVariable("expr")->Value())->GetData();
    }
    session::Groups& RowGroups() { return *session.GetCurrentGroups(true); }

    session::Session session;
};

} // namespace testing_support
