// The workbench as a new user meets it: the demo sessions made by the script runner exactly as `make run`
// makes them, loaded through File > Load Session, and the data-matrix window they show.
#pragma once

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <string>

#include "app/tests/workbench_fixture.h"
#include "app/workbench/windows/child_windows.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/windows/matrix_window_host.h"
#include "app/workbench/files/session_file_commands.h"
#include "platform/folders.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/program.h"
#include "session/layer.h"
#include "session/session.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/right_top_view.h"
#include "views/matrix/side_panes.h"

namespace first_use_support {

namespace fs = std::filesystem;

class FirstUseTest : public testing_support::WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        if (HasFatalFailure()) return;
        folder_ = platform::ConfigFolder() / "first use";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        frame_->show();
    }
    void TearDown() override {
        frame::SessionFileCommands::SetDialogAnswer({});
        {
            // Whatever a test left unsaved goes without asking.
            testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
            WorkbenchTest::TearDown();
        }
        fs::remove_all(folder_);
    }

    // The session the demo script `name` (demo/NAME.tqs) saves when the runner runs it from the
    // repository root, as `make run` does.
    fs::path Demo(const std::string& name) {
        const fs::path saved = folder_ / (name + ".tvs");
        QProcess runner;
        runner.setWorkingDirectory(TARVEX_SOURCE_DIR);
        runner.start(TARVEX_SCRIPT_RUNNER, {QString::fromStdString("demo/" + name + ".tqs"), "--save",
                                            QString::fromStdString(saved.string())});
        EXPECT_TRUE(runner.waitForFinished(120000));
        EXPECT_EQ(runner.exitCode(), 0) << runner.readAllStandardError().toStdString();
        return saved;
    }
    // Every file dialog is answered with `file` from now on.
    void AnswerFileDialogs(const fs::path& file) {
        const std::string path = file.string();
        frame::SessionFileCommands::SetDialogAnswer(
            [path](const platform::qt::FileDialogRequest&) -> std::optional<std::string> { return path; });
    }
    // File > Load Session... with `file` chosen; the recalculation after the load runs to its end.
    void Load(const fs::path& file) {
        AnswerFileDialogs(file);
        testing_support::ScopedBoxAnswers boxes;
        ASSERT_TRUE(frame_->RunCommand(frame::ID_LOAD_SESSION));
        Idle();
        ASSERT_EQ(boxes.Count(), 0u) << boxes.Asked()[0].text;
    }
    // File > Save Session As... to `file`.
    void SaveAs(const fs::path& file) {
        AnswerFileDialogs(file);
        testing_support::ScopedBoxAnswers boxes;
        ASSERT_TRUE(frame_->RunCommand(frame::ID_SAVE_AS));
        ASSERT_EQ(boxes.Count(), 0u) << boxes.Asked()[0].text;
    }
    void Idle() { testing_support::WaitForCalculations(*frame_, 60000, 50); }

    std::vector<views::KDendrFrame*> MatrixWindows() const {
        std::vector<views::KDendrFrame*> out;
        for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
            if (views::KDendrFrame* d = frame::MatrixInSubWindow(w)) out.push_back(d);
        return out;
    }
    // Window > Views > Main View: the data-matrix window of the current subset.
    views::KDendrFrame* MainView() {
        frame_->UpdateCommandUI();
        EXPECT_TRUE(frame_->RunCommand(frame::ID_VIEWS_FIRST));
        QTest::qWait(20);
        return frame::ActiveMatrixWindow(*frame_);
    }

    // A session of `rows` genes by `columns` arrays made as a generated one is, with the layer "L" whose
    // cell (r, c) is value(r, c) with an error of 0.
    void Generate(std::uint32_t rows, std::uint32_t columns,
                  const std::function<float(std::uint32_t, std::uint32_t)>& value) {
        session::Session& s = S();
        s.RecordCreation("Generated", static_cast<int>(rows), static_cast<int>(columns), "Gene", "Array", true);
        std::vector<script::KProgram> all;
        s.GetAllPrograms(all);
        s.InvalidatePrograms(all);
        script::ProgramStack stack;
        s.MakeProgramStack(stack);
        struct Sync : script::RecalcProgress {
            void StepStarted(std::size_t) override {}
            void StepDone(std::size_t) override {}
            CalculationInterfaceBase* Context() override { return nullptr; }
        } sync;
        s.RunningFlag()->store(true);
        s.Recalc(sync, stack);
        s.RunningFlag()->store(false);
        ASSERT_EQ(s.RowCount(), static_cast<int>(rows));
        script::VariableRecord* v = s.CreateVariable(script::GetType<session::KLayerAccess>(), "L");
        s.InstallByType(*v);
        session::LayerData& data = static_cast<session::KLayerAccess*>(v->Value())->GetData();
        for (std::uint32_t r = 0; r < rows; ++r)
            for (std::uint32_t c = 0; c < columns; ++c)
                data.At(r, c) = KElement(value(r, c), 0.0f);
        s.Clear();
        frame_->SwitchToSessionMenu();
        frame_->RefreshSessionState();
        frame_->UpdateCommandUI();
    }
    // "Add Command..." from the Script menu, with `text` typed into the Expression Builder.
    void AddCommand(const std::string& text) {
        testing_support::OnNextModal type([&](QWidget* w) {
            w->findChild<QPlainTextEdit*>("1014")->setPlainText(QString::fromStdString(text));
            static_cast<QDialog*>(w)->accept();
        });
        ASSERT_TRUE(frame_->RunCommand(frame::ID_ADD_COMMAND));
        ASSERT_TRUE(type.Seen());
        Idle();
    }

    session::Session& S() { return frame_->GetSession(); }
    const session::LayerData& LayerShown(views::KDendrFrame& w) {
        return static_cast<session::KLayerAccess*>(w.LayerVariable()->Value())->GetData();
    }

    fs::path folder_;
};

// The colours of the cell centres the matrix pane shows now, cells of `w` x `h` pixels.
inline std::set<QRgb> CellColours(QWidget& pane, int w, int h) {
    const QImage image = pane.grab().toImage();
    std::set<QRgb> colours;
    for (int y = h / 2; y < image.height(); y += h)
        for (int x = w / 2; x < image.width(); x += w)
            colours.insert(image.pixel(x, y));
    return colours;
}

// What the window's histogram pane states of its range: "Range [a,b]: p%.", "Only absent values.", ...
inline std::string HistogramRangeText(views::KDendrFrame& w) {
    auto* label = w.Side().rightTop->Histogram()->findChild<QLabel*>(
        QString::number(views::KRightTopView::kRangeLabelId));
    return label ? label->text().toStdString() : std::string();
}

// The range the histogram pane states and the colours the cells are painted in.
inline void ExpectColouredWithItsRange(views::KDendrFrame& w, const session::LayerData& layer) {
    float low = std::numeric_limits<float>::max(), high = -low;
    for (std::uint32_t r = 0; r < layer.Rows(); ++r)
        for (std::uint32_t c = 0; c < layer.Columns(); ++c)
            if (layer.At(r, c).error >= 0.0f) {
                low = std::min(low, layer.At(r, c).value);
                high = std::max(high, layer.At(r, c).value);
            }
    ASSERT_LT(low, high);
    const views::MatrixPaintSource& s = w.Source();
    // The saved range keeps the six digits of the document's numbers.
    EXPECT_NEAR(s.rangeMin, low, 1e-5 * std::max(1.0f, std::fabs(low)));
    EXPECT_NEAR(s.rangeMax, high, 1e-5 * std::max(1.0f, std::fabs(high)));
    const std::string text = HistogramRangeText(w);
    float a = 0, b = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "Range [%f,%f]", &a, &b), 2) << text;
    EXPECT_TRUE(a >= low - 0.01f && b <= high + 0.01f && a <= b) << text;
    // A heat map of standardised values has many colours; one flat colour is the fault.
    EXPECT_GT(CellColours(*w.MatrixPane(), s.w, s.h).size(), 20u);
}

} // namespace first_use_support
