// Commands as a new user meets them: groups made from arrays selected by clicking their titles, the save
// question for a changed session, an interrupted bootstrap that leaves nothing behind, and undo that
// takes back what it drew and keeps the newest step within its memory limit.
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QListWidget>
#include <QTreeWidget>
#include <cmath>
#include <fstream>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "app/tests/first_use_test_support.h"
#include "app/workbench/commands/layer_commands.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/calculation_elements.h"
#include "app/workbench/frame/undo_dialog.h"
#include "dialogs/combo_fillers.h"
#include "dialogs/entries/group_dlg.h"
#include "dialogs/entries/group_helper_dialogs.h"
#include "dialogs/layer/layer_calc_dlg.h"
#include "platform/qt/control_id.h"
#include "platform/qt/gdi.h"
#include "session/groups.h"
#include "session/selection.h"
#include "session/subset.h"
#include "views/matrix/col_text_pane.h"
#include "views/matrix/dendr_frame_commands.h"

namespace first_use_commands_test {

namespace fs = std::filesystem;
using first_use_support::FirstUseTest;
using platform::qt::FindControl;
using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;

const char* const kSavePrompt = "The session has been changed. Do you want to save?";

// Control-clicks the titles of the displayed columns `columns` in the window's column field pane.
void CtrlClickColumnTitles(views::KDendrFrame& w, std::initializer_list<int> columns) {
    QWidget* titles = w.ColTextPane()->CurrentView();
    ASSERT_NE(titles, nullptr);
    const int cell = w.Source().w;
    for (int c : columns) {
        const QPoint at(c * cell + cell / 2 - w.ColPos(), titles->height() / 3);
        QTest::mousePress(titles, Qt::LeftButton, Qt::ControlModifier, at);
        QTest::mouseRelease(titles, Qt::LeftButton, Qt::ControlModifier, at);
    }
}

TEST_F(FirstUseTest, ArraysSelectedByClickingTheirTitlesMakeAGroup) {
    Load(Demo("leukemia"));
    views::KDendrFrame* w = MainView();
    ASSERT_NE(w, nullptr);
    CtrlClickColumnTitles(*w, {1, 4, 6});
    const session::KSelection& selection = *S().GetSelectionConst(false);
    ASSERT_EQ(selection.CountSelected(), 3u);
    const std::vector<std::uint32_t>& shown = w->ShownSubset().GetSubset().Columns().Entries();

    // Groups > From Array Selection: without groups it opens the group editor, where the new group takes
    // the selection.
    ScopedBoxAnswers boxes({message_box::IdYes});
    bool asked = false;
    OnNextModal editor([&](QWidget* dialog) {
        OnNextModal name([](QWidget* ask) {
            FindControl<QLineEdit>(ask, CTextDialog::kEditId)->setText("Picked");
            static_cast<QDialog*>(ask)->accept();
        });
        QTest::mouseClick(FindControl<QPushButton>(dialog, GroupDlg::kAddId), Qt::LeftButton);
        asked = name.Seen();
        static_cast<QDialog*>(dialog)->accept();
    });
    ASSERT_TRUE(frame_->RunCommand(620));
    Idle();
    for (const auto& box : boxes.Asked()) EXPECT_NE(box.text, "Nothing selected.");
    ASSERT_TRUE(editor.Seen()) << "the group editor opened";
    EXPECT_TRUE(asked);
    const session::Groups* groups = S().GetCurrentGroups(false);
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(groups->GetCount(), 1u);
    const session::Group& picked = groups->GetGroupConst("Picked");
    for (int c : {1, 4, 6}) EXPECT_TRUE(groups->IsMember(shown[static_cast<std::size_t>(c)], &picked)) << c;
    EXPECT_FALSE(groups->IsMember(shown[0], &picked));
}

TEST_F(FirstUseTest, AChangedSessionAsksBeforeANewSessionReplacesIt) {
    Load(Demo("leukemia"));
    AddCommand("CreateLayer(\"scratch\")");
    ASSERT_NE(S().FindVariable("scratch"), nullptr);
    {
        ScopedBoxAnswers cancel({message_box::IdCancel});
        frame_->RunCommand(frame::ID_NEW_SESSION);
        ASSERT_EQ(cancel.Count(), 1u) << "File > New Session asks";
        EXPECT_EQ(cancel.Asked()[0].text, kSavePrompt);
    }
    EXPECT_NE(S().FindVariable("scratch"), nullptr) << "Cancel keeps the session";
    // The layer is one undo step, and undoing it is a change of its own.
    ASSERT_TRUE(frame_->RunCommand(frame::ID_UNDO));
    Idle();
    EXPECT_EQ(S().FindVariable("scratch"), nullptr);

    // Saved, then a step undone: the session differs from its file again.
    const fs::path file = folder_ / "saved.tvs";
    SaveAs(file);
    {
        ScopedBoxAnswers none;
        frame_->RunCommand(frame::ID_NEW_SESSION);
        EXPECT_EQ(none.Count(), 0u) << "nothing changed since the save";
    }
    Load(file);
    AddCommand("CreateLayer(\"second\")");
    frame_->RunCommand(frame::ID_SAVE);
    ASSERT_TRUE(frame_->RunCommand(frame::ID_UNDO));
    Idle();
    ScopedBoxAnswers no({message_box::IdNo});
    frame_->RunCommand(frame::ID_NEW_SESSION);
    ASSERT_EQ(no.Count(), 1u);
    EXPECT_EQ(no.Asked()[0].text, kSavePrompt);
}

TEST_F(FirstUseTest, ANormalisationLargerThanTheUndoLimitStaysUndoableAndTheDroppedStepIsTold) {
    Generate(12625, 128, [](std::uint32_t r, std::uint32_t c) {
        return static_cast<float>((r * 31 + c * 17) % 97) * 0.1f;
    });
    // The least undo memory, that of a machine with little memory: one step of this chip exceeds it.
    S().SetLimit(session::ActionManager::kDefaultLimit);
    AddCommand("CreateLayer(\"first\")");
    ASSERT_EQ(S().UndoStack().size(), 1u);
    frame::LayerCommands::SetDialogRunner([](QDialog& d) {
        d.show();
        auto* radio = FindControl<QRadioButton>(&d, layer_dlg::kIdNewLayer);
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
        QTest::mouseClick(FindControl<QPushButton>(&d, 1), Qt::LeftButton);
        if (d.isVisible()) d.reject();
        return d.result();
    });
    // Layer > Normalize Genes... into a new layer.
    ASSERT_TRUE(frame_->RunCommand(frame::ID_NORMALIZE_ROWS));
    Idle();
    frame::LayerCommands::SetDialogRunner({});
    ASSERT_NE(S().FindVariable("Layer_1"), nullptr);
    frame_->UpdateCommandUI();
    ASSERT_GT(S().UndoStack().back()->size, static_cast<std::uint32_t>(S().GetLimit()))
        << "the step alone is larger than the limit";
    EXPECT_TRUE(S().CanUndo()) << "the newest step stays";
    EXPECT_EQ(S().UndoStack().size(), 1u) << "only the oldest step went";
    EXPECT_TRUE(frame_->statusBar()->currentMessage().contains("oldest step was dropped"))
        << frame_->statusBar()->currentMessage().toStdString();

    ASSERT_TRUE(frame_->RunCommand(frame::ID_UNDO));
    Idle();
    EXPECT_EQ(S().FindVariable("Layer_1"), nullptr);
    EXPECT_TRUE(S().CanRedo());
}

// The labels of the Redo button's drop-down list, as its arrow opens it.
QStringList RedoList(frame::CMainFrame& f) {
    QToolButton* button = nullptr;
    for (QAction* a : f.ActionsOf(frame::ID_REDO))
        for (QToolBar* bar : f.findChildren<QToolBar*>())
            if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a)); b && b->menu() && b->isVisible())
                button = b;
    EXPECT_NE(button, nullptr) << "a Redo button with a drop-down arrow is shown";
    if (!button) return {};
    QStringList labels;
    OnNextModal read([&](QWidget* d) {
        auto* list = d->findChild<QListWidget*>(QString::number(frame::UndoDialog::kListId));
        for (int i = 0; list && i < list->count(); ++i) labels << list->item(i)->text();
        static_cast<QDialog*>(d)->reject();
    });
    button->showMenu();
    for (int i = 0; i < 100 && !read.Seen(); ++i) QTest::qWait(5);
    EXPECT_TRUE(read.Seen());
    return labels;
}

TEST_F(FirstUseTest, UndoingAClusteringTakesTheTreeOffTheWindowAndRedoNamesTheCommand) {
    Generate(40, 8, [](std::uint32_t r, std::uint32_t c) {
        return static_cast<float>((r * 13 + c * 7) % 11) + static_cast<float>(r % 3 * c);
    });
    views::KDendrFrame* w = MainView();
    ASSERT_NE(w, nullptr);
    const QImage plain = w->grab().toImage();
    const std::string command = "CalculateDendro('Complete set', LayerByName(\"L\"), clustAlgoFunc_0, clustMetricFunc_0);";
    AddCommand(command);
    QTest::qWait(20);
    ASSERT_TRUE(w->RowDendrogram() && w->RowDendrogram()->HasTree());
    const QImage clustered = w->grab().toImage();
    ASSERT_FALSE(clustered == plain) << "the tree is drawn";

    // Edit > Undo.
    frame_->UpdateCommandUI();
    ASSERT_FALSE(frame_->ActionsOf(frame::ID_UNDO).empty());
    frame_->ActionsOf(frame::ID_UNDO).front()->trigger();
    Idle();
    QTest::qWait(20);
    ASSERT_TRUE(S().CanRedo());
    EXPECT_FALSE(w->RowDendrogram() && w->RowDendrogram()->HasTree());
    EXPECT_TRUE(w->grab().toImage() == plain) << "the window draws the matrix as before the clustering";
    const QStringList redo = RedoList(*frame_);
    ASSERT_FALSE(redo.isEmpty());
    EXPECT_NE(redo[0], "Remove script");
    EXPECT_TRUE(redo[0].contains("CalculateDendro")) << redo[0].toStdString();

    frame_->UpdateCommandUI();
    frame_->ActionsOf(frame::ID_REDO).front()->trigger();
    Idle();
    QTest::qWait(20);
    EXPECT_TRUE(w->RowDendrogram() && w->RowDendrogram()->HasTree());
    EXPECT_TRUE(w->grab().toImage() == clustered);
}

// How the arrays' tree is drawn: its lines in the window-text colour while it is current, in the faint
// button-face colour while its layer differs from the one it was calculated on.
enum class TreeDrawn { Current, OutOfDate, Neither };
TreeDrawn ArraysTreeDrawn(views::KDendrFrame& w) {
    auto* strip = w.findChild<QWidget*>(QString::number(views::KDendrFrame::kColStripId));
    if (!strip || !strip->isVisible()) return TreeDrawn::Neither;
    const QImage image = strip->grab().toImage();
    const auto rgb = [](ColorRef c) { return qRgb(c.Red(), c.Green(), c.Blue()); };
    const QRgb text = rgb(platform::qt::GetSysColor(platform::qt::gdi::COLOR_WINDOWTEXT));
    const QRgb faint = rgb(platform::qt::GetSysColor(platform::qt::gdi::COLOR_BTNFACE));
    int texts = 0, faints = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y) | 0xff000000u;
            texts += p == text;
            faints += p == faint;
        }
    if (texts > 20 && faints == 0) return TreeDrawn::Current;
    if (faints > 20 && texts == 0) return TreeDrawn::OutOfDate;
    return TreeDrawn::Neither;
}

// Three normalisations of the layer the arrays' tree was calculated on draw the tree faint; undone one by
// one, it is drawn current again once the layer is back as it was. Redone, or normalised anew after the
// undo, the layer differs again and so does the tree's look.
TEST_F(FirstUseTest, TheArraysTreeIsDrawnCurrentAgainWhenUndoBringsItsLayerBack) {
    Generate(30, 8, [](std::uint32_t r, std::uint32_t c) {
        return static_cast<float>((r * 13 + c * 7) % 11) + static_cast<float>(r % 3 * c);
    });
    AddCommand("CalculateColDendro('Complete set', LayerByName(\"L\"), clustAlgoFunc_0, clustMetricFunc_0);");
    views::KDendrFrame* w = MainView();
    ASSERT_NE(w, nullptr);
    const std::vector<KElement> before = LayerShown(*w).Pairs();
    ASSERT_EQ(ArraysTreeDrawn(*w), TreeDrawn::Current);
    // Layer > Normalize Genes..., its dialog answered with OK: into the current layer.
    const auto normalise = [&] {
        OnNextModal ok([](QWidget* d) { QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton); });
        ASSERT_TRUE(frame_->RunCommand(frame::ID_NORMALIZE_ROWS));
        ASSERT_TRUE(ok.Seen());
        Idle();
    };
    const auto step = [&](int id) {
        frame_->UpdateCommandUI();
        ASSERT_FALSE(frame_->ActionsOf(id).empty());
        frame_->ActionsOf(id).front()->trigger();
        Idle();
        QTest::qWait(20);
    };
    for (int i = 0; i < 3; ++i) {
        normalise();
        QTest::qWait(20);
        EXPECT_EQ(ArraysTreeDrawn(*w), TreeDrawn::OutOfDate) << "normalisation " << i + 1;
    }
    ASSERT_NE(LayerShown(*w).Pairs(), before);
    for (int i = 3; i > 0; --i) {
        step(frame::ID_UNDO);
        EXPECT_EQ(ArraysTreeDrawn(*w), i > 1 ? TreeDrawn::OutOfDate : TreeDrawn::Current) << "undo " << 4 - i;
    }
    ASSERT_EQ(LayerShown(*w).Pairs(), before);
    EXPECT_TRUE(w->TreeUpToDate(false));

    step(frame::ID_REDO);
    EXPECT_EQ(ArraysTreeDrawn(*w), TreeDrawn::OutOfDate) << "redone";
    step(frame::ID_UNDO);
    EXPECT_EQ(ArraysTreeDrawn(*w), TreeDrawn::Current) << "undone again";
    normalise();
    QTest::qWait(20);
    EXPECT_EQ(ArraysTreeDrawn(*w), TreeDrawn::OutOfDate) << "normalised after the undo";
}

// The marks of every node of the tree, in postorder.
void CollectMarks(const DendroNode* n, std::vector<std::int32_t>& out) {
    if (!n) return;
    CollectMarks(n->first.get(), out);
    CollectMarks(n->second.get(), out);
    out.push_back(n->bootstrap);
}

// Watches the calculation dialog's status line for the third finished simulation.
struct SimulationsSeen : QObject {
    explicit SimulationsSeen(frame::KCalcDlg& d) : dialog(&d) { qApp->installEventFilter(this); }
    ~SimulationsSeen() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent*) override {
        static const QRegularExpression done("simulation (\\d+) of");
        if (enough || !dialog) return false;
        const QRegularExpressionMatch m = done.match(dialog->StatusLine());
        if (m.hasMatch() && m.captured(1).toInt() >= 3) enough = true;
        return false;
    }
    QPointer<frame::KCalcDlg> dialog;
    bool enough = false;
};

// A bootstrap of the rows' tree started from the Analysis menu, or typed as a command.
struct BootstrapRoad {
    const char* name;
    bool fromMenu;
};

class InterruptedBootstrapTest : public FirstUseTest, public testing::WithParamInterface<BootstrapRoad> {};

TEST_P(InterruptedBootstrapTest, InterruptLeavesNoPercentagesDrawnAndNoStep) {
    Generate(600, 40, [](std::uint32_t r, std::uint32_t c) {
        return static_cast<float>((r * 7919u + c * 104729u) % 1000) * 0.01f + static_cast<float>(r % 5 * c) * 0.1f;
    });
    AddCommand("CalculateDendro('Complete set', LayerByName(\"L\"), clustAlgoFunc_0, clustMetricFunc_0);");
    views::KDendrFrame* w = MainView();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->RowDendrogram() && w->RowDendrogram()->HasTree());
    std::vector<std::int32_t> marks;
    CollectMarks(w->RowDendrogram()->Root(), marks);
    const QImage drawn = w->grab().toImage();
    const std::size_t undo = S().UndoStack().size(), redo = S().RedoStack().size();
    const std::size_t programs = S().ProgramCount();

    // Interrupt once some simulations have counted their clusters into the tree. Every status line is
    // followed by another event, so watching all events sees each line the dialog shows.
    bool interrupted = false;
    const auto interrupt = [&] {
        frame::KCalcDlg* dialog = frame_->Calculations().Dialog();
        ASSERT_NE(dialog, nullptr);
        SimulationsSeen seen(*dialog);
        for (int i = 0; i < 6000 && !seen.enough; ++i) QTest::qWait(5);
        ASSERT_TRUE(seen.enough) << dialog->StatusLine().toStdString();
        QTest::mouseClick(dialog->InterruptButton(), Qt::LeftButton);
        interrupted = true;
    };
    if (GetParam().fromMenu) {
        OnNextModal ask([](QWidget* d) {
            d->findChild<QLineEdit*>("1007")->setText("5000");
            static_cast<QDialog*>(d)->accept();
        });
        ASSERT_TRUE(frame_->RunCommand(views::ID_BOOTSTRAP));
        ASSERT_TRUE(ask.Seen());
        interrupt();
    } else {
        // The builder waits for its command: the interrupt comes while it waits, and the text stays there.
        const QString command = "RowDendrogramBootstrap('Complete set', LayerByName(\"L\"), 5000);";
        QString kept;
        testing_support::OnNextModal type([&](QWidget* d) {
            auto* edit = d->findChild<QPlainTextEdit*>("1014");
            edit->setPlainText(command);
            QTimer::singleShot(0, interrupt);
            static_cast<QDialog*>(d)->accept();
            if (d->isVisible()) kept = edit->toPlainText();
            static_cast<QDialog*>(d)->reject();
        });
        ASSERT_TRUE(frame_->RunCommand(frame::ID_ADD_COMMAND));
        ASSERT_TRUE(type.Seen());
        EXPECT_EQ(kept, command);
    }
    ASSERT_TRUE(interrupted);
    Idle();
    ASSERT_FALSE(frame_->Calculations().IsBusy());

    EXPECT_TRUE(frame_->statusBar()->currentMessage().contains("the session is as it was before"));
    std::vector<std::int32_t> after;
    CollectMarks(w->RowDendrogram()->Root(), after);
    EXPECT_EQ(after, marks) << "no partial percentages in the tree";
    EXPECT_EQ(S().UndoStack().size(), undo);
    EXPECT_EQ(S().RedoStack().size(), redo);
    EXPECT_EQ(S().ProgramCount(), programs);
    QTest::qWait(20);
    EXPECT_TRUE(w->grab().toImage() == drawn) << "the window draws the tree as before";
}

INSTANTIATE_TEST_SUITE_P(Roads, InterruptedBootstrapTest,
                         testing::Values(BootstrapRoad{"AnalysisMenu", true}, BootstrapRoad{"Command", false}),
                         [](const testing::TestParamInfo<BootstrapRoad>& i) { return std::string(i.param.name); });

} // namespace first_use_commands_test
