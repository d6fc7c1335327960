// A session with a calculated PCA, a PCA window on it and a host that records what the window asks of
// the main frame.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/multivariate/tests/multivariate_test_support.h"
#include "analysis/multivariate/ui/pca_frame.h"
#include "session/matrix_repr.h"
#include "session/selection.h"

namespace testing_support {

// Requests are noted in the order they arrive, and toggles are also carried out on the session
// when one is set, so that the selection behaves as it would under the main frame. Calls without a
// record here do nothing.
struct RecordingPcaHost : PcaFrameHost {
    // One record per request, whether it came for a single entry or for a list, so the size of
    // toggles is the number of requests and not of entries.
    struct Toggle {
        bool rows;
        std::vector<std::uint32_t> entries;
    };
    std::vector<Toggle> toggles;
    std::vector<std::pair<bool, std::uint32_t>> opened;
    std::vector<std::pair<bool, int>> queries;
    std::vector<std::string> queryTexts;
    int cleared = 0, barRefreshes = 0, menus = 0, mainViews = 0;
    bool active = true, busy = false, lastMenu3D = false;
    // Not owned. While it is null, toggles are only recorded and no selection changes.
    session::Session* session = nullptr;

    void ActivateWindow() override {}
    bool IsActiveWindow() const override { return active; }
    void CloseWindow() override {}
    void ToggleEntry(bool rows, std::uint32_t entry) override {
        toggles.push_back({rows, {entry}});
        if (session && session->GetSelection(rows)) session->GetSelection(rows)->Toggle(entry);
    }
    void ToggleEntries(bool rows, const std::vector<std::uint32_t>& entries) override {
        toggles.push_back({rows, entries});
        if (session && session->GetSelection(rows)) session->GetSelection(rows)->ToggleEntries(entries);
    }
    void ClearSelections() override { ++cleared; }
    void OpenEntry(bool rows, std::uint32_t entry) override { opened.emplace_back(rows, entry); }
    void MakeCurrent(script::VariableRecord*, script::VariableRecord*) override {}
    void RefreshBars(PCAFrame*) override { ++barRefreshes; }
    void SwitchViewMenu(bool in3D) override {
        ++menus;
        lastMenu3D = in3D;
    }
    void FillLayerBox() override {}
    bool IsBusy() const override { return busy; }
    // Focus is fixed as true, so a state written through this host gives true when it is read
    // back.
    void WriteWindowState(XmlWriter& writer) override {
        XmlWriteNode node(writer, "Window");
        node.WriteAttribute("Focus", true);
    }
    bool ReadWindowState(XmlReader& reader) override {
        XmlReadNode node(reader, "Window");
        // Starts as false, so the result is true only if the attribute has set it.
        bool focus = false;
        node.ReadAttribute("Focus", focus);
        return focus;
    }
    void ApplySelectionQuery(bool rows, const script::KProgram& program, int mode) override {
        queries.emplace_back(rows, mode);
        // The program is kept as its printed text, because the reference is only known to be good
        // during the call.
        std::ostringstream text;
        program.Print(text);
        queryTexts.push_back(text.str());
    }
    bool AddProfileToMainView(const session::CurveItem&, bool, session::ActionList&) override { return false; }
    bool AddProfileToPlotView(const session::CurveItem&, bool, session::ActionList&) override { return false; }
    void OpenMainView() override { ++mainViews; }
    void EditStoredProfiles() override {}
    void ResetToolBars() override {}
};

// Six genes over four arrays, with a PCA of the genes (and of the arrays when asked).
class PcaWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        s.MakeLayer({{2.0, 4.1, 1.3, 5.5},
                     {1.1, 3.3, 2.9, 4.0},
                     {6.2, 0.5, 3.8, 2.2},
                     {4.4, 2.6, 5.1, 0.9},
                     {3.0, 3.9, 0.7, 4.8},
                     {5.6, 1.2, 4.4, 3.1}});
        // The closing "; 0" makes 0 the value of the script, so the answer "0" shows that the
        // calculation before it went through. If it fails, the assertion ends SetUp and GoogleTest
        // skips the test body.
        ASSERT_EQ(s.Run("CalculatePca('Complete set', LayerByName(\"expr\"), pcaQuantFunc_1, pcaMeanRowFunc_0, "
                        "pcaStddevRowFunc_0, pcaMeanColFunc_1, pcaStddevColFunc_0); 0"),
                  "0");
        graphics.Attach(s.session.GetTableInfo(true), s.session.GetTableInfo(false));
    }
    // The frame is made on the first call and returned by later ones, so rows counts only the
    // first time. host is null until then, and tests must call Window() before they use it.
    PCAFrame& Window(bool rows = true) {
        if (!frame) {
            frame = std::make_unique<PCAFrame>(rows, s.Subset(), s.session.FindVariable("expr"), s.session, graphics);
            auto recording = std::make_unique<RecordingPcaHost>();
            recording->session = &s.session;
            host = recording.get();
            // The frame now owns the host; the raw pointer stays good as long as the frame keeps
            // it. The host is set before the frame is shown and refreshed, so requests made then
            // already reach it.
            frame->SetHost(std::move(recording));
            // A fixed size gives the scatters room for the fixed pixel positions used in the
            // tests.
            frame->resize(800, 500);
            frame->show();
            frame->Refresh();
        }
        return *frame;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // frame goes before the graphics and the session it was built on.
    ScriptSession s;
    session::MatrixRepr graphics;
    std::unique_ptr<PCAFrame> frame;
    RecordingPcaHost* host = nullptr;
};

} // namespace testing_support
