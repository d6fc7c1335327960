// The workbench as the frame tests start it: the program without its start wizard, closed after each test,
// and the wait for the calculations that a command started.
#pragma once

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <filesystem>
#include <memory>

#include "app/workbench/frame/application.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/main_frame.h"
#include "foundation/progress_link.h"
#include "import/format.h"
#include "import/formats.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "session/histogram.h"
#include "session/subset_layer.h"

namespace testing_support {

// Values a test writes into a layer past the commands: the pairing's histogram is counted again, as after a
// command, or an analysis finds the layer's first (all missing) count.
inline void RecountHistogram(session::SubsetLayer& pairing) {
    session::Histogram* histogram = pairing.HistogramPart();
    if (!histogram) return;
    histogram->SetForced(true);
    histogram->Calculate(ProgressLink());
    histogram->SetForced(false);
}

// Waits until no calculation runs and no progress element shows (at most `ms`), then lets the results'
// messages arrive for `settleMs`; answers whether the frame came to rest.
inline bool WaitForCalculations(frame::CMainFrame& frame, int ms = 20000, int settleMs = 20) {
    frame::CalculationControl& c = frame.Calculations();
    QElapsedTimer t;
    t.start();
    while ((c.IsBusy() || c.ProgressElementNow()) && t.elapsed() < ms)
        QTest::qWait(10);
    QTest::qWait(settleMs);
    return !c.IsBusy() && !c.ProgressElementNow();
}

class WorkbenchTest : public ::testing::Test {
protected:
    // A fixture that builds on it calls this first and stops when it failed (HasFatalFailure).
    void SetUp() override {
        platform::AppProfile().WriteProfileInt("Settings", "StartWizard", 0);
        app_ = std::make_unique<frame::CTarvexOrboApp>();
        ASSERT_TRUE(app_->InitInstance("", false));
        frame_ = app_->Frame();
    }
    void TearDown() override {
        if (app_) app_->ExitInstance();
        app_.reset();
        frame_ = nullptr;
    }

    std::unique_ptr<frame::CTarvexOrboApp> app_;
    frame::CMainFrame* frame_ = nullptr;
};

// The workbench with its program folder in a folder of the test's own, where the person's custom formats are
// kept.
class ProgramFolderTest : public WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        if (HasFatalFailure()) return;
        folder_ = std::filesystem::path(scratch_.path().toStdString());
        platform::SetFolder(platform::Folder::Program, folder_ / "program");
        std::filesystem::create_directories(folder_ / "program");
        working_ = std::filesystem::current_path();
    }
    void TearDown() override {
        WorkbenchTest::TearDown();
        platform::SetFolder(platform::Folder::Program, {});
        // An experimental design opened in the wizard makes its folder the working one; the test's folder
        // goes with the test, and the next test must not start in a folder that no longer exists.
        std::error_code ec;
        std::filesystem::current_path(working_, ec);
    }
    // Keeps `format` among the person's custom formats.
    static void KeepFormat(const import::Format& format) {
        import::Formats formats;
        ASSERT_TRUE(formats.Load());
        formats.push_back(format);
        ASSERT_TRUE(formats.SaveCustom());
    }

    QTemporaryDir scratch_;
    std::filesystem::path folder_;
    std::filesystem::path working_;
};

} // namespace testing_support
