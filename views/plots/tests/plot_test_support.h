// A small session for the plot tests: six genes by four arrays, a plot frame over the complete set, and
// a recorder for the boxes the frame shows.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/progress_link.h"
#include "foundation/question.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/curve_list.h"
#include "session/session.h"
#include "views/plots/plot_frame.h"

namespace testing_support {

// Row r of "expr" (1-based) over the arrays: r1 = 1 2 3 4, r2 = 4 3 2 1, r3 = -2 0 2 4, r4 = 1 1 1 1,
// r5 = 0.5 1 2 10, r6 = 2 -1 0 3.
inline const char* kPlotSession = R"(CreateSession(6, 4, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
CreateLayer("expr");
layer *l = LayerByName("expr");
SetRow(l, 1, MakeVector(1, 0.5, 2, 0.5, 3, 0.5, 4, 0.5)); SetRow(l, 2, MakeVector(4, 0, 3, 0, 2, 0, 1, 0));
SetRow(l, 3, MakeVector(-2, 0, 0, 0, 2, 0, 4, 0)); SetRow(l, 4, MakeVector(1, 0, 1, 0, 1, 0, 1, 0));
SetRow(l, 5, MakeVector(0.5, 0, 1, 0, 2, 0, 10, 0)); SetRow(l, 6, MakeVector(2, 0, -1, 0, 0, 0, 3, 0));
)";

class RecordedQuestions : public QuestionTarget {
public:
    RecordedQuestions() : previous_(SetQuestionTarget(this)) {}
    ~RecordedQuestions() override { SetQuestionTarget(previous_); }
    int Ask(const std::string& text, std::uint32_t) override {
        asked.push_back(text);
        return 1;
    }
    bool Prompt(const std::string&, const std::string&, std::string&) override { return false; }
    std::vector<std::string> asked;

private:
    QuestionTarget* previous_;
};

class PlotTest : public ::testing::Test {
protected:
    void SetUp() override {
        script::InstallBuiltinFunctions();
        session = std::make_unique<session::Session>();
        session->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram program = session->NewProgram();
        program.SetSource(kPlotSession);
        program.Run(ProgressLink());
    }
    // A plot of row profiles (the arrays along x) over the complete set.
    views::PlotFrame& Frame(bool rows = true) {
        if (!frame) frame = std::make_unique<views::PlotFrame>(*session->CompleteSet(), *session, rows);
        return *frame;
    }
    // A profile from a script expression, added as the plot's commands add them.
    session::CurveItem* Add(const std::string& source, ColorRef colour) {
        script::KProgram program = session->NewProgram();
        program.SetSource(source);
        program.Run(ProgressLink());
        session::ActionList actions;
        Frame().AddProfile(session::CurveItem(program, static_cast<std::int32_t>(colour.Value()), false),
                           actions);
        return Frame().Profiles().Empty() ? nullptr : &Frame().Profiles().Items().back();
    }
    session::CurveItem* AddRow(int row, ColorRef colour) {
        return Add("Row(LayerByName(\"expr\"), " + std::to_string(row) + ")", colour);
    }

    std::unique_ptr<session::Session> session;
    std::unique_ptr<views::PlotFrame> frame;
};

} // namespace testing_support
