// A chip-sized session at the desktop: a click far down the matrix names its gene at every row zoom, and a
// long save shows its progress, and its Cancel keeps the old file and the session as they were, unless it
// comes once the new file stands; a long load shows its progress and can be cancelled.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "app/tests/first_use_test_support.h"
#include "app/tests/person_road.h"
#include "app/workbench/commands/layer_commands.h"
#include "app/workbench/files/file_progress_dlg.h"
#include "app/workbench/frame/application.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/session_bars.h"
#include "dialogs/entries/data_point_dlg.h"
#include "dialogs/layer/layer_calc_dlg.h"
#include "foundation/byte_sink.h"
#include "session/session_document.h"
#include "session/table_info.h"
#include "views/matrix/side_panes.h"

namespace big_session_test {

namespace fs = std::filesystem;
using first_use_support::FirstUseTest;

// Text without a line break is returned whole, apart from the trimming.
std::string FirstLine(const QString& text) {
    return text.section('\n', 0, 0).trimmed().toStdString();
}

// Read in binary so that two files compare byte for byte, with no line ends translated. A file
// that cannot be opened gives an empty string.
std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Sorted because a directory iterator promises no order, and the tests compare the result with a
// fixed list.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FirstUseTest, AClickFarDownAChipNamesItsGeneAtEveryRowZoom) {
    constexpr std::uint32_t kGenes = 54675;
    // The values repeat with a period of 23, so they cannot tell one gene from another. Only the
    // names given below can.
    Generate(kGenes, 4, [](std::uint32_t r, std::uint32_t c) { return static_cast<float>((r * 7 + c * 3) % 23); });
    // Probe set names as a chip's file has them, the key of the genes.
    session::KTableInfo& named = *S().GetTableInfo(true);
    // AddField returns one more than the index that GetField and SetKeyField take, hence the
    // subtraction here and for the arrays.
    const int probeSet = named.AddField("ProbeSet") - 1;
    // Each row gets a name of its own, so a click that lands one row off shows a different text.
    // Row 51234 becomes "1153702_s_at".
    for (std::uint32_t r = 0; r < kGenes; ++r)
        named.GetField(probeSet).values[r] = std::to_string(1000000 + r * 3) + "_s_at";
    named.SetKeyField(probeSet);
    session::KTableInfo& arrayTable = *S().GetTableInfo(false);
    const int sample = arrayTable.AddField("Sample") - 1;
    for (std::uint32_t c = 0; c < 4; ++c)
        arrayTable.GetField(sample).values[c] = "GSM" + std::to_string(700 + c);
    arrayTable.SetKeyField(sample);
    views::KDendrFrame* w = MainView();
    ASSERT_NE(w, nullptr);
    // Whatever size an earlier test left the window: a chip is looked at in a big one.
    frame_->resize(1400, 900);
    if (QMdiSubWindow* sub = frame_->MdiClient()->activeSubWindow()) sub->showMaximized();
    // Lets the resize and the maximizing take effect before the pane's height is used for
    // scrolling.
    QTest::qWait(20);
    views::KRightTopTab* tabs = w->Side().rightTop;
    tabs->ShowView(1); // the "Data" tab
    const session::KTableInfo& genes = *S().GetTableInfoConst(true);
    const session::KTableInfo& arrays = *S().GetTableInfoConst(false);
    struct Case {
        const char* name;
        int zoomOuts; // from cells of 16 pixels: 4 gives 1 pixel a gene, 7 gives 8 genes a pixel
        int displayedRow;
    };
    // The last number counts rows as displayed, not genes. At 8 genes a pixel, displayed row 6000
    // starts at entry 48000, still inside the 54675.
    const Case cases[] = {{"16 pixels a gene", 0, 51234}, {"1 pixel a gene", 4, 40001}, {"8 genes a pixel", 7, 6000}};
    // Kept across the cases, since the window stays zoomed out from one to the next: 0 steps, then
    // 4, then 3 more to reach 7. The cases must therefore stand in rising order of zoomOuts.
    int zoomedOut = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (; zoomedOut < c.zoomOuts; ++zoomedOut)
            frame_->RunCommand(frame::ID_ZOOM_OUT_Y);
        QTest::qWait(10);
        const views::MatrixPaintSource& s = w->Source();
        // At least 1, so that the same product serves the zooms that skip no rows.
        const int skip = std::max(1, s.rowSkip);
        ASSERT_LT(static_cast<std::size_t>(c.displayedRow) * skip, s.rowEntries.size());
        // Beyond the 16-bit range of a scroll bar at the finest zoom: the positions are scaled.
        w->ScrollRows(std::max(0, c.displayedRow * s.h - w->MatrixPane()->height() / 2));
        QTest::qWait(10);
        // The middle of the cell in the third column, moved from matrix to pane coordinates. The
        // scroll offsets are read back after scrolling, so the point is right even where the
        // scaled scroll bar settles a little off the position asked for.
        const QPoint at(2 * s.w + s.w / 2 - w->ColPos(), c.displayedRow * s.h + s.h / 2 - w->RowPos());
        ASSERT_TRUE(w->MatrixPane()->rect().contains(at)) << at.x() << "," << at.y();
        QTest::mouseClick(w->MatrixPane(), Qt::LeftButton, {}, at);
        QTest::qWait(10);
        // Where one pixel stands for several genes, the click names the first of them: displayed
        // row 6000 with a skip of 8 is entry 48000. rowEntries then turns the place in the
        // displayed order into the gene's own row.
        const std::uint32_t gene = s.rowEntries[static_cast<std::size_t>(c.displayedRow) * skip];
        KDataPointDlg* data = tabs->DataTab();
        EXPECT_EQ(FirstLine(data->findChild<QPlainTextEdit*>("1065")->toPlainText()),
                  genes.GetKeyField().values.at(gene));
        // Column index 2 is the one the click was aimed at, looked up through the displayed order
        // as the gene was.
        EXPECT_EQ(FirstLine(data->findChild<QPlainTextEdit*>("1008")->toPlainText()),
                  arrays.GetKeyField().values.at(s.colEntries[2]));
    }
}

// A disk that takes the first bytes and then waits until the test lets it go on.
class HeldSink : public ByteSink {
public:
    // The flag stays with the test, which has to keep it alive for as long as a sink may still be
    // writing.
    HeldSink(std::unique_ptr<ByteSink> target, std::atomic<bool>& release) : target_(std::move(target)), release_(release) {}
    bool Write(const char* data, std::size_t n) override {
        // The count is tested before the new bytes are added, so the write that crosses the mark
        // still goes through and the next one waits. With writes of 3000 bytes, the first two pass
        // and the third is held at 6000.
        if (taken_ > 4096)
            while (!release_)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        taken_ += n;
        return target_->Write(data, n);
    }
    bool Commit(std::string* error) override { return target_->Commit(error); }
    std::string LastError() const override { return target_->LastError(); }

private:
    std::unique_ptr<ByteSink> target_;
    std::atomic<bool>& release_;
    std::size_t taken_ = 0;
};

TEST_F(FirstUseTest, ALongSaveShowsItsProgressAndCancelKeepsTheOldFileAndTheSession) {
    Generate(300, 12, [](std::uint32_t r, std::uint32_t c) {
        return static_cast<float>((r * 13 + c * 7) % 11) + static_cast<float>(r % 5 * c);
    });
    ASSERT_NE(MainView(), nullptr);
    // Gives the session a row tree, so that the test can see it survive the cancelled saves and
    // come back from the file.
    AddCommand("CalculateDendro('Complete set', LayerByName(\"L\"), clustAlgoFunc_0, clustMetricFunc_0);");
    const fs::path file = folder_ / "chip.tvs";
    SaveAs(file);
    const std::string old = Bytes(file);
    // The file has to be well over the 4096 bytes that HeldSink lets through, or the save could
    // end before it is ever held.
    ASSERT_GT(old.size(), 10000u);
    const std::string title = frame_->FileCommands().Title();
    const QString windowTitle = frame_->windowTitle();
    // SaveAs left the session without unsaved changes. It is marked again here, so that finding
    // the mark after a cancel means something.
    session::MarkSessionModified(S());

    std::atomic<bool> release{false};
    // The wrapper is static and refers to the local flag. This guard takes it away when the test
    // ends, even through a failed ASSERT. Being declared after the flag, it is destroyed before
    // it.
    struct PlainDisk {
        ~PlainDisk() { frame::SessionFileCommands::SetSinkWrapper({}); }
    } plainDiskAfterwards;
    frame::SessionFileCommands::SetSinkWrapper([&release](std::unique_ptr<ByteSink> sink) -> std::unique_ptr<ByteSink> {
        return std::make_unique<HeldSink>(std::move(sink), release);
    });
    struct Shown {
        bool window = false;
        std::string file, written;
        bool bar = false;
    };
    // Save, and Save As to another file: the progress window, then Cancel.
    const auto cancelSave = [&](int command, const fs::path& target) {
        Shown shown;
        // The round before left the flag set, and a sink that starts with it set would not hold
        // the save at all.
        release = false;
        AnswerFileDialogs(target);
        testing_support::OnNextModal cancel([&](QWidget* modal) {
            auto* window = qobject_cast<frame::FileProgressDlg*>(modal);
            // Some other modal window is left alone. shown.window then stays false, and the loop
            // below reports that no progress window came.
            if (!window) return;
            // The labels and the bar are read before the click, as Cancel may take the window
            // down.
            shown.window = true;
            shown.file = window->FileLabel()->text().toStdString();
            shown.written = window->AmountLabel()->text().toStdString();
            shown.bar = window->Bar()->isVisible();
            // Cancel first, then release. The other way round, the writer could finish the file
            // before the cancel was asked for.
            QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
            release = true;
        });
        testing_support::ScopedBoxAnswers boxes;
        EXPECT_TRUE(frame_->RunCommand(command));
        EXPECT_EQ(boxes.Count(), 0u) << "a cancel is no failure";
        release = true;
        return shown;
    };

    // Both rounds expect the same state afterwards, as a cancelled save changes nothing: after the
    // cancelled Save As, the title and path are still those of chip.tvs and other.tvs does not
    // exist.
    for (const auto& [command, target] : {std::pair{frame::ID_SAVE, file}, std::pair{frame::ID_SAVE_AS, folder_ / "other.tvs"}}) {
        SCOPED_TRACE(command == frame::ID_SAVE ? "Save" : "Save As");
        const Shown shown = cancelSave(command, target);
        ASSERT_TRUE(shown.window) << "no progress window";
        EXPECT_NE(shown.file.find(target.filename().string()), std::string::npos) << shown.file;
        EXPECT_NE(shown.written.find("MB written"), std::string::npos) << shown.written;
        EXPECT_TRUE(shown.bar);
        EXPECT_EQ(Bytes(file), old) << "the old file is untouched";
        EXPECT_EQ(FilesIn(folder_), std::vector<std::string>{"chip.tvs"}) << "no half-written file is left";
        EXPECT_TRUE(session::IsSessionModified(S())) << "the session still has its unsaved changes";
        EXPECT_EQ(frame_->FileCommands().Title(), title);
        EXPECT_EQ(frame_->FileCommands().Path(), file);
        EXPECT_EQ(frame_->windowTitle(), windowTitle);
        EXPECT_TRUE(frame_->statusBar()->currentMessage().contains("cancelled"))
            << frame_->statusBar()->currentMessage().toStdString();
        // The cancel must not cost the session its view either: the active window is asked for
        // again and still has its tree.
        views::KDendrFrame* w = frame::ActiveMatrixWindow(*frame_);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->RowDendrogram() && w->RowDendrogram()->HasTree());
    }

    // Let through, the same save completes, and the file reads back with its tree.
    frame::SessionFileCommands::SetSinkWrapper({});
    testing_support::ScopedBoxAnswers boxes;
    ASSERT_TRUE(frame_->RunCommand(frame::ID_SAVE));
    EXPECT_EQ(boxes.Count(), 0u);
    // Unlike after the cancels, a completed save clears the mark.
    EXPECT_FALSE(session::IsSessionModified(S()));
    EXPECT_EQ(FilesIn(folder_), std::vector<std::string>{"chip.tvs"});
    Load(file);
    views::KDendrFrame* w = MainView();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->RowDendrogram() && w->RowDendrogram()->HasTree());
}

// A disk whose last step, making the new file the document, is done before the test presses Cancel and lets
// the save end.
class LateCancelSink : public ByteSink {
public:
    LateCancelSink(std::unique_ptr<ByteSink> target, std::atomic<bool>& release)
        : target_(std::move(target)), release_(release) {}
    // Nothing is held while writing. The waiting is all in Commit.
    bool Write(const char* data, std::size_t n) override { return target_->Write(data, n); }
    bool Commit(std::string* error) override {
        // The real commit runs first, and only its return is held back. In between, the new file
        // is already in place while the save still counts as running, and that is the gap the
        // Cancel is meant to hit.
        const bool committed = target_->Commit(error);
        while (!release_)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The target's own answer is passed on, so a commit that failed is still reported as
        // failed.
        return committed;
    }
    std::string LastError() const override { return target_->LastError(); }

private:
    std::unique_ptr<ByteSink> target_;
    std::atomic<bool>& release_;
};

TEST_F(FirstUseTest, ACancelThatComesOnceTheNewFileStandsIsTooLateAndTheSaveIsTold) {
    Generate(300, 12, [](std::uint32_t r, std::uint32_t c) {
        return static_cast<float>((r * 13 + c * 7) % 11) + static_cast<float>(r % 5 * c);
    });
    ASSERT_NE(MainView(), nullptr);
    const fs::path file = folder_ / "chip.tvs";
    SaveAs(file);
    // The contents of the first save, without trees, for the comparison after both rounds.
    const std::string old = Bytes(file);

    std::atomic<bool> release{false};
    struct PlainDisk {
        ~PlainDisk() { frame::SessionFileCommands::SetSinkWrapper({}); }
    } plainDiskAfterwards;
    frame::SessionFileCommands::SetSinkWrapper([&release](std::unique_ptr<ByteSink> sink) -> std::unique_ptr<ByteSink> {
        return std::make_unique<LateCancelSink>(std::move(sink), release);
    });
    // Save has to come first: the Save As round moves the session to other.tvs, after which a
    // plain Save would no longer write chip.tvs. The second file also holds the changes of both
    // rounds.
    for (const auto& [command, target] :
         {std::pair{frame::ID_SAVE, file}, std::pair{frame::ID_SAVE_AS, folder_ / "other.tvs"}}) {
        SCOPED_TRACE(command == frame::ID_SAVE ? "Save" : "Save As");
        // A change the file must hold once saved.
        AddCommand(command == frame::ID_SAVE
                       ? "CalculateDendro('Complete set', LayerByName(\"L\"), clustAlgoFunc_0, clustMetricFunc_0);"
                       : "CalculateColDendro('Complete set', LayerByName(\"L\"), clustAlgoFunc_0, clustMetricFunc_0);");
        // The command alone marks the session as modified, so the cleared mark checked after the
        // save comes from that save.
        ASSERT_TRUE(session::IsSessionModified(S()));
        // Taken from chip.tvs in both rounds. In the Save As round it already holds the row tree,
        // and the new file must differ from it by the column tree.
        const std::string before = Bytes(file);
        release = false;
        AnswerFileDialogs(target);
        bool shown = false;
        testing_support::OnNextModal cancel([&](QWidget* modal) {
            auto* window = qobject_cast<frame::FileProgressDlg*>(modal);
            if (!window) return;
            shown = true;
            // The same two steps as in the test before, with the opposite outcome: the cancel
            // comes after the commit, so the save must count as done, with the new path taken and
            // no talk of cancelling.
            QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
            release = true;
        });
        testing_support::ScopedBoxAnswers boxes;
        EXPECT_TRUE(frame_->RunCommand(command)) << "the save was done";
        release = true;
        ASSERT_TRUE(shown) << "no progress window";
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_NE(Bytes(target), before) << "the new file stands";
        EXPECT_FALSE(session::IsSessionModified(S())) << "the session is saved in it";
        EXPECT_EQ(frame_->FileCommands().Path(), target) << "and belongs to it";
        EXPECT_FALSE(frame_->statusBar()->currentMessage().contains("cancelled"))
            << frame_->statusBar()->currentMessage().toStdString();
    }
    // chip.tvs itself was rewritten, by the Save round, with the row tree in it.
    EXPECT_NE(Bytes(file), old);

    // The file that was told saved reads back with the trees of both changes.
    frame::SessionFileCommands::SetSinkWrapper({});
    Load(folder_ / "other.tvs");
    views::KDendrFrame* w = MainView();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->RowDendrogram() && w->RowDendrogram()->HasTree());
    EXPECT_TRUE(w->ColDendrogram() && w->ColDendrogram()->HasTree());
}

// A long load shows its progress against the file's size. Let through, the session reads whole; cancelled,
// nothing is told as a failure and a new, empty session is left, from which the file loads again.
TEST_F(FirstUseTest, ALongLoadShowsItsProgressAndCancelLeavesANewSession) {
    constexpr std::uint32_t kGenes = 20000, kArrays = 24;
    Generate(kGenes, kArrays, [](std::uint32_t r, std::uint32_t c) {
        return static_cast<float>((r * 13 + c * 7) % 101) * 0.37f + static_cast<float>(r % 17);
    });
    ASSERT_NE(MainView(), nullptr);
    const fs::path file = folder_ / "chip.tvs";
    SaveAs(file);
    // Enough blocks that the paced reading lasts past the moment the window comes.
    ASSERT_GT(fs::file_size(file), 4u << 20);

    std::atomic<bool> release{false};
    struct PlainDisk {
        ~PlainDisk() { frame::SessionFileCommands::SetReadPace({}); }
    } plainDiskAfterwards;
    // Unlike HeldSink, this slows the reading and does not stop it: 10 ms a call until the flag is
    // set. The load goes on while the window is up, so the bar can be caught part of the way.
    frame::SessionFileCommands::SetReadPace([&release] {
        if (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    struct Shown {
        bool window = false, modal = false;
        std::string file, amount;
        // The starting values here and for splashShown are ones that checkShown refuses, so a
        // field the handler did not fill in cannot pass.
        int bar = -1, layers = -1;
        bool splashShown = true;
    };
    const auto load = [&](bool cancel) {
        Shown shown;
        release = false;
        // As when the file is opened at start-up: the start picture stays on top until the frame is ready.
        QPointer<frame::IntroWnd> splash = new frame::IntroWnd;
        splash->show();
        AnswerFileDialogs(file);
        testing_support::OnNextModal answer([&](QWidget* modal) {
            auto* window = qobject_cast<frame::FileProgressDlg*>(modal);
            if (!window) return;
            shown.window = true;
            shown.modal = window->windowModality() == Qt::ApplicationModal;
            shown.file = window->FileLabel()->text().toStdString();
            shown.amount = window->AmountLabel()->text().toStdString();
            shown.bar = window->Bar()->value();
            shown.layers = frame::FindLayerBar(*frame_)->Tree()->topLevelItemCount();
            // The load may delete the start picture. The QPointer is then null, which counts as
            // not shown, and isVisible is not called on a dead widget.
            shown.splashShown = splash && splash->isVisible();
            if (cancel) QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
            // Set in both runs, so that what is left of the load goes at full speed.
            release = true;
        });
        testing_support::ScopedBoxAnswers boxes;
        EXPECT_TRUE(frame_->RunCommand(frame::ID_LOAD_SESSION));
        release = true;
        Idle();
        // The message is built only when the check fails, and then there is at least one box, so
        // index 0 exists.
        EXPECT_EQ(boxes.Count(), 0u) << boxes.Asked()[0].text;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the window went with the load";
        return shown;
    };
    const auto checkShown = [&](const Shown& shown) {
        ASSERT_TRUE(shown.window) << "no progress window";
        EXPECT_TRUE(shown.modal);
        EXPECT_NE(shown.file.find("chip.tvs"), std::string::npos) << shown.file;
        EXPECT_NE(shown.amount.find(" MB read"), std::string::npos) << shown.amount;
        EXPECT_NE(shown.amount.find(" of "), std::string::npos) << shown.amount;
        // Strictly between the ends: a bar that had not moved, or one already at 1000, would say
        // nothing about progress.
        EXPECT_GT(shown.bar, 0);
        EXPECT_LT(shown.bar, 1000);
        EXPECT_EQ(shown.layers, 0) << "the layer tree shows no layer of the session put away";
        EXPECT_FALSE(shown.splashShown) << "the start picture would hide Cancel";
    };
    {
        SCOPED_TRACE("let through");
        checkShown(load(false));
        EXPECT_EQ(S().RowCount(), static_cast<int>(kGenes));
        EXPECT_EQ(frame_->FileCommands().Title(), "chip.tvs");
        EXPECT_FALSE(session::IsSessionModified(S()));
        EXPECT_FALSE(MatrixWindows().empty());
    }
    {
        SCOPED_TRACE("cancelled");
        checkShown(load(true));
        // The session loaded in the first run was still there when this load began. No rows now
        // means that the cancel neither brings it back nor keeps a part of the file.
        EXPECT_EQ(S().RowCount(), 0);
        EXPECT_TRUE(frame_->FileCommands().Title().empty());
        EXPECT_TRUE(MatrixWindows().empty());
        EXPECT_FALSE(session::IsSessionModified(S())) << "nothing to save";
        EXPECT_TRUE(frame_->statusBar()->currentMessage().contains("cancelled"))
            << frame_->statusBar()->currentMessage().toStdString();
    }
    frame::SessionFileCommands::SetReadPace({});
    Load(file);
    EXPECT_EQ(S().RowCount(), static_cast<int>(kGenes));
    views::KDendrFrame* w = MainView();
    ASSERT_NE(w, nullptr);
    // The last cell shows that the file was read to its end. For row 19999 and column 23, 260148 %
    // 101 is 73 and 19999 % 17 is 7, so the value is 73 * 0.37 + 7 = 34.01.
    EXPECT_FLOAT_EQ(LayerShown(*w).At(kGenes - 1, kArrays - 1).value,
                    static_cast<float>(((kGenes - 1) * 13 + (kArrays - 1) * 7) % 101) * 0.37f +
                        static_cast<float>((kGenes - 1) % 17));
}

// Layer > Normalize Genes... on a chip of 12,625 genes by 128 arrays, the dialog answered with OK: each step
// keeps the layer it overwrote (13 MB), and the undo memory holds several of them, each undone exactly.
// A smaller memory still gives up the oldest step and says so.
TEST_F(FirstUseTest, SeveralNormalisationsOfAChipCanAllBeUndone) {
    constexpr std::uint32_t kGenes = 12625, kArrays = 128;
    Generate(kGenes, kArrays, [](std::uint32_t r, std::uint32_t c) {
        return static_cast<float>((r * 13 + c * 7) % 101) * 0.37f + static_cast<float>(r % 17) + 0.25f * c;
    });
    ASSERT_NE(MainView(), nullptr);
    const auto values = [this] {
        return static_cast<session::KLayerAccess*>(S().FindVariable("L")->Value())->GetData().Pairs();
    };
    // Compared byte by byte, so even a rounding difference counts as a change. The sizes are
    // checked first, which keeps the index inside both vectors.
    const auto same = [](const std::vector<KElement>& a, const std::vector<KElement>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::memcmp(&a[i], &b[i], sizeof(KElement)) != 0) return false;
        return true;
    };
    const auto normalise = [this] {
        testing_support::Walk walk;
        // The condition passes over a window named "MessageBox", so that a message is not taken
        // for the dialog and answered with its OK button.
        walk.Then(
            "Normalize Genes", [](QWidget* w) { return w->objectName() != "MessageBox"; },
            [](QWidget* d) {
                QTest::mouseClick(platform::qt::FindControl<QPushButton>(d, layer_dlg::kIdOk),
                                  Qt::LeftButton);
            });
        // Started before the menu is chosen, because the walk has to answer the dialog while it is
        // open.
        walk.Start();
        EXPECT_TRUE(person_road::ChooseMenu(*frame_, {"&Layer", "Normalize Genes..."}));
        // Gives the walk up to 20 seconds, with events still handled meanwhile. On a timeout the
        // message tells which step it was waiting for.
        EXPECT_TRUE(QTest::qWaitFor([&walk] { return walk.Done(); }, 20000)) << walk.Waiting();
        Idle();
    };
    const auto undo = [this] {
        ASSERT_TRUE(person_road::ChooseMenu(*frame_, {"&Edit", "Undo"}));
        Idle();
    };
    const auto told = [this] {
        return frame_->statusBar()->currentMessage().contains("The undo memory is full");
    };

    // states[k] holds the values after k steps, with the untouched layer at 0, so three steps
    // leave four entries.
    std::vector<std::vector<KElement>> states{values()};
    for (int step = 0; step < 3; ++step) {
        normalise();
        states.push_back(values());
        // Each step has to change the layer, or the undo checks below would pass without anything
        // being undone.
        ASSERT_FALSE(same(states.back(), states[states.size() - 2])) << "step " << step << " changed nothing";
        EXPECT_FALSE(told()) << frame_->statusBar()->currentMessage().toStdString();
    }
    ASSERT_EQ(S().UndoStack().size(), 3u);
    // The step must count for at least one full layer, 12625 * 128 = 1,616,000 elements. The limit
    // set further down relies on steps of this size.
    EXPECT_GE(S().UndoStack().back()->size, kGenes * kArrays * sizeof(KElement))
        << "the step keeps the layer";
    // Undone from the newest to the oldest: the first undo must give states[2], the last one
    // states[0].
    for (int step = 2; step >= 0; --step) {
        SCOPED_TRACE(step);
        undo();
        EXPECT_TRUE(same(values(), states[step])) << "the values before the step come back exactly";
    }
    EXPECT_FALSE(S().CanUndo());

    // Room for two such steps: the third takes the first away, and the status bar says so.
    S().SetLimit(static_cast<std::int32_t>(2 * kGenes * kArrays * sizeof(KElement) + 1024));
    // The undos above brought back the layer as generated, so the second round starts from the
    // same values, with an empty list of steps to undo.
    states.assign(1, values());
    for (int step = 0; step < 3; ++step) {
        normalise();
        states.push_back(values());
    }
    EXPECT_TRUE(told()) << frame_->statusBar()->currentMessage().toStdString();
    // Three steps were made and two are left: the third pushed out the first.
    ASSERT_EQ(S().UndoStack().size(), 2u);
    undo();
    undo();
    // Two undos lead back to the values after the first normalisation, not to the original ones,
    // as the step that would restore those is gone. CanUndo confirms that this is the end.
    EXPECT_TRUE(same(values(), states[1]));
    EXPECT_FALSE(S().CanUndo());
}

} // namespace big_session_test

