// The Classification menu at the desktop: each kind trained from its dialog on a small session, completed,
// saved to the same file the script functions write, loaded again and applied; the refusals on the way;
// an interrupted training; the window's events while a machine trains; a classifier kept over a reimport
// in another order.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "analysis/classification/classifier.h"
#include "analysis/classification/ui/class_entries.h"
#include "analysis/classification/ui/classif_compl.h"
#include "analysis/classification/ui/classify_dlg.h"
#include "analysis/clustering/dendrogram/dendrogram.h"
#include "analysis/statistics/ui/stat_report_dialog.h"
#include "app/tests/command_dialog_fixture.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/commands/classification_commands.h"
#include "app/workbench/frame/calculation_elements.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/windows/matrix_window_host.h"
#include "app/workbench/windows/view_opening.h"
#include "foundation/crt_random.h"
#include "foundation/testing/temp_dir.h"
#include "import/format.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/ref_table.h"
#include "script/core/variable_record.h"
#include "session/curve_list.h"
#include "session/groups.h"
#include "session/subset.h"
#include "views/matrix/dendr_frame.h"

namespace frame {
namespace classification_commands_test {

namespace fs = std::filesystem;
using platform::qt::ControlText;
using platform::qt::FindControl;
using session::Groups;
using testing_support::CommandDialogTest;
using testing_support::ScopedBoxAnswers;

// Acts on each new modal window in turn (a window acted on is not acted on again).
class ModalSequence {
public:
    using Act = std::function<void(QWidget*)>;
    explicit ModalSequence(std::vector<Act> acts, int limitMs = 30000) : acts_(std::move(acts)) {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this, limitMs] {
            QWidget* w = QApplication::activeModalWidget();
            if (w && w->isVisible() && w != last_ && next_ < acts_.size()) {
                last_ = w;
                acts_[next_++](w);
            }
            if (next_ >= acts_.size() || clock_.elapsed() > limitMs) timer_.stop();
        });
        timer_.start(10);
    }
    std::size_t Done() const { return next_; }

private:
    std::vector<Act> acts_;
    std::size_t next_ = 0;
    QPointer<QWidget> last_;
    QTimer timer_;
    QElapsedTimer clock_;
};

// A check or radio button takes clicks on its mark and its text only: it is clicked on its mark.
void Click(QWidget* w, int id) {
    auto* button = FindControl<QAbstractButton>(w, id);
    ASSERT_NE(button, nullptr) << id;
    const bool marked = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, marked ? QPoint(7, button->height() / 2) : QPoint());
}

void Type(QWidget* w, int id, const QString& text) {
    auto* edit = FindControl<QLineEdit>(w, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// The file dialog answered with the file.
ModalSequence::Act ChooseFile(const fs::path& file) {
    return [file](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
        testing_support::AcceptFileDialog(dialog, QString::fromStdString(file.string()));
    };
}

// The report window: its text kept, then closed with OK.
ModalSequence::Act ReadReport(std::string& report) {
    return [&report](QWidget* w) {
        auto* shown = qobject_cast<Tstatreportdialog*>(w);
        ASSERT_NE(shown, nullptr);
        report = shown->TextControl()->toPlainText().toStdString();
        Click(w, 1);
    };
}

// The Classify dialog answered: the groups overwritten, the result shown in the main view, then OK.
void ClassifyIntoTheMainView(QWidget* w) {
    Click(w, ClassifyDlg::kIdOverwrite);
    Click(w, ClassifyDlg::kIdMainView);
    Click(w, 1);
}

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Six genes g1..g6 over four arrays a1..a4 in "l1" (10 r + c); the genes in two row groups, low (g1-g3)
// and high (g4-g6), and the arrays in two column groups, left (a1, a2) and right (a3, a4).
class ClassificationCommandsTest : public CommandDialogTest {
protected:
    void SetUp() override {
        CommandDialogTest::SetUp();
        if (HasFatalFailure()) return;
        dir_ = testing_support::TestTempDir();
        Store("GroupAdd(\"low\")");
        Store("GroupAdd(\"high\")");
        for (int r = 0; r < 6; ++r)
            Store("GroupSetIdx(" + std::to_string(r) + ", \"" + (r < 3 ? "low" : "high") + "\")");
        Store("ColGroupAdd(\"left\")");
        Store("ColGroupAdd(\"right\")");
        for (int c = 0; c < 4; ++c)
            Store("ColGroupSetIdx(" + std::to_string(c) + ", \"" + (c < 2 ? "left" : "right") + "\")");
        // The groups' colours: low red 200, green 100, blue 50.
        S().GetCurrentGroups(true)->GetGroup("low").colour = 0x003264C8;
        S().Clear();
        NoteCurrentLayer(*frame_, S().FindVariable("l1"));
        NoteCurrentSubset(*frame_, S().FindVariable("Complete set"));
        // The session's data-matrix window, as the desktop shows it.
        for (const session::KSubsetAccess& subset : S().Subsets())
            if (subset.GetName() == "Complete set") complete_ = subset;
        ASSERT_TRUE(OpenView(*frame_, Dendrogram::kTypeId, complete_, S().FindVariable("l1"), true));
        frame_->UpdateCommandUI();
    }
    void TearDown() override {
        // What a test left open is closed unasked.
        ScopedBoxAnswers quiet;
        CommandDialogTest::TearDown();
    }
    fs::path File(const std::string& name) const { return dir_ / name; }
    Groups& RowGroups() { return *S().GetCurrentGroups(true); }
    std::shared_ptr<Classifier> Current() { return RowGroups().GetClassifier(); }
    // A training script function's call on the session, as a program that assigns nothing.
    std::string RunScript(const std::string& text) {
        script::KProgram p = S().NewProgram();
        if (!p.SetSource(text)) return "does not compile";
        try {
            p.Run(ProgressLink());
        } catch (const std::exception& e) {
            return std::string("error: ") + e.what();
        }
        std::ostringstream os;
        if (script::KObject* r = p.GetResultValue(); r && r->type) r->Print(os);
        return os.str();
    }
    std::string Args(const fs::path& file, const std::string& grouping = "GetCurrentGroup(true)") {
        return "\"" + file.string() + "\", GroupByName(" + grouping + "), 'Complete set', LayerByName(\"l1\")";
    }
    // The completion: the notice is answered, the risks read, the profile choice and Save pressed.
    // `measure` and `note` take what the dialog says the risk is and what it says of the training.
    ModalSequence::Act Complete(int profileChoice, bool save, std::vector<std::string>* risks = nullptr,
                                std::string* measure = nullptr, std::string* note = nullptr) {
        return [=](QWidget* w) {
            EXPECT_EQ(w->objectName(), "705");
            if (measure) {
                auto* label = w->findChild<QLabel*>("riskMeasure");
                *measure = label && label->isVisible() ? label->text().toStdString() : std::string();
            }
            if (note) {
                auto* label = w->findChild<QLabel*>("trainingNote");
                *note = label && label->isVisible() ? label->text().toStdString() : std::string();
            }
            if (risks) {
                auto* list = FindControl<QTreeWidget>(w, ClassifCompl::kIdRisks);
                for (int i = 0; i < list->topLevelItemCount(); ++i)
                    risks->push_back(list->topLevelItem(i)->text(0).toStdString() + " " +
                                     list->topLevelItem(i)->text(1).toStdString());
            }
            Click(w, profileChoice);
            if (save) Click(w, ClassifCompl::kIdSave);
            Click(w, 1);
        };
    }
    views::KDendrFrame* MatrixWindow() { return ActiveMatrixWindow(*frame_); }

    fs::path dir_;
    session::KSubsetAccess complete_;
};

TEST_F(ClassificationCommandsTest, KnnTrainsAtOnceAndSavesTheFileTheScriptWrites) {
    std::vector<std::string> risks;
    std::string measure;
    ScopedBoxAnswers boxes;
    ModalSequence sequence({
        [](QWidget* w) {
            EXPECT_EQ(w->objectName(), "742");
            Type(w, 1007, "1");
            Click(w, 1);
        },
        Complete(ClassifCompl::kIdNoProfiles, true, &risks, &measure),
        ChooseFile(File("desk.CLS")),
    });
    ASSERT_TRUE(frame_->RunCommand(ID_KNN_CLASSIFIER));
    ASSERT_EQ(sequence.Done(), 3u);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "Classification complete.");
    EXPECT_EQ(boxes.Asked()[0].style & 0xF0u, 0x40u) << "the information icon";
    // k = 1 over the genes: g3 lies as far from g2 as from g4 and takes the later one's group.
    EXPECT_EQ(risks, (std::vector<std::string>{"low 16.7%", "high 16.7%"}));
    EXPECT_EQ(measure, "Risk: the leave-one-out error, each training entry scored by the others.");
    ASSERT_TRUE(Current());
    EXPECT_EQ(Current()->fileName, File("desk.CLS").string());

    EXPECT_EQ(RunScript("CreateKnnClassif(" + Args(File("script.CLS")) + ", 0, 1)"), "2 :[0.166667, 0.166667]");
    const std::string desk = Bytes(File("desk.CLS"));
    ASSERT_FALSE(desk.empty());
    EXPECT_EQ(desk, Bytes(File("script.CLS")));
}

TEST_F(ClassificationCommandsTest, TrainingWithoutMembersIsRefused) {
    Store("GroupRemoveAll()");
    Store("GroupAdd(\"empty\")");
    S().Clear();
    ScopedBoxAnswers boxes;
    for (int id : {ID_KNN_CLASSIFIER, ID_NEURAL_CLASSIFIER, ID_SVM_CLASSIFIER}) {
        SCOPED_TRACE(id);
        ModalSequence sequence({[](QWidget* w) { Click(w, 1); }});
        ASSERT_TRUE(frame_->RunCommand(id));
        EXPECT_EQ(sequence.Done(), 1u);
        ASSERT_FALSE(boxes.Asked().empty());
        EXPECT_EQ(boxes.Asked().back().text, "No groups defined for training!");
        EXPECT_EQ(boxes.Asked().back().style & 0xF0u, 0x30u) << "the exclamation icon";
        EXPECT_FALSE(frame_->Calculations().IsBusy());
    }
    EXPECT_EQ(boxes.Count(), 3u);
    EXPECT_FALSE(Current());
}

TEST_F(ClassificationCommandsTest, SvmTrainsInTheBackgroundAndSavesTheFileTheScriptWrites) {
    struct Case {
        const char* name;
        int kernel;
        std::string dialogSigma; // empty: calculated
        std::string degree;
        std::string script;
    };
    const Case cases[] = {
        {"linear", 1060, "", "2", "CreateLinearSvm(%ARGS%, 0, 0.05, 0.001, 0.1)"},
        {"polynomial of degree 0 trains with power 1", 1061, "", "0", "CreatePolynomSvm(%ARGS%, 0, 0.05, 0.001, 0.1, 1)"},
        {"radial of a width below 0.01 trains with 0.01", 1063, "0.001", "2", "CreateRbfSvm(%ARGS%, 0, 0.05, 0.001, 0.1, 0.01)"},
        {"radial with its widths calculated", 1063, "", "2", "CreateRbfSvm(%ARGS%, 0, 0.05, 0.001, 0.1, -1)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path desk = File("svm" + std::to_string(++n) + ".CLS");
        ScopedBoxAnswers boxes;
        QString step;
        std::string measure;
        ModalSequence sequence({
            [&](QWidget* w) {
                EXPECT_EQ(w->objectName(), "700");
                Click(w, c.kernel);
                Type(w, 1008, QString::fromStdString(c.degree));
                if (!c.dialogSigma.empty()) {
                    auto* page = FindControl<QWidget>(w, 741);
                    Click(page, 1074);
                    Type(page, 1066, QString::fromStdString(c.dialogSigma));
                }
                Click(w, 1);
            },
            Complete(ClassifCompl::kIdNoProfiles, true, nullptr, &measure),
            ChooseFile(desk),
        });
        // The machines start their sweeps at random: both trainings start from the same stream.
        CrtSrand(1);
        ASSERT_TRUE(frame_->RunCommand(ID_SVM_CLASSIFIER));
        // The calculation dialog names the step before the training ends.
        if (KCalcDlg* dialog = frame_->Calculations().Dialog(); dialog && dialog->Tree()->topLevelItemCount() > 0) {
            QTreeWidgetItem* top = dialog->Tree()->topLevelItem(0);
            step = top->childCount() ? top->child(0)->text(0) : top->text(0);
        }
        ASSERT_TRUE(WaitIdle());
        for (int i = 0; i < 200 && sequence.Done() < 3; ++i)
            QTest::qWait(20);
        ASSERT_EQ(sequence.Done(), 3u);
        EXPECT_TRUE(step.startsWith("Creating classifier: ")) << step.toStdString();
        EXPECT_EQ(measure, "Risk: the mean hinge loss on the training entries.");
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text, "Classification complete.");
        ASSERT_TRUE(Current());
        EXPECT_EQ(Current()->fileName, desk.string());

        const fs::path script = File("svm-script" + std::to_string(n) + ".CLS");
        std::string call = c.script;
        call.replace(call.find("%ARGS%"), 6, Args(script));
        CrtSrand(1);
        const std::string risks = RunScript(call);
        EXPECT_EQ(risks.rfind("2 :[", 0), 0u) << risks;
        EXPECT_EQ(Bytes(desk), Bytes(script));
    }
}

TEST_F(ClassificationCommandsTest, NeuralNetworkTrainsInTheBackgroundAndSavesTheFileTheScriptWrites) {
    ScopedBoxAnswers boxes;
    std::string measure, note = "unread";
    ModalSequence sequence({
        [](QWidget* w) {
            EXPECT_EQ(w->objectName(), "801");
            Type(w, 1007, "300");
            Type(w, 1063, "-1");
            Click(w, 1);
        },
        Complete(ClassifCompl::kIdNoProfiles, true, nullptr, &measure, &note),
        ChooseFile(File("net.CLS")),
    });
    // The network's starting weights come from the program's one stream, from the same place each time.
    CrtSrand(1);
    ASSERT_TRUE(frame_->RunCommand(ID_NEURAL_CLASSIFIER));
    ASSERT_TRUE(WaitIdle());
    for (int i = 0; i < 200 && sequence.Done() < 3; ++i)
        QTest::qWait(20);
    ASSERT_EQ(sequence.Done(), 3u);
    ASSERT_TRUE(Current());
    EXPECT_EQ(measure, "Risk: the mean absolute training error of the group's output.");
    EXPECT_EQ(note, "") << "the genes' values tell the groups apart";
    CrtSrand(1);
    const std::string risks = RunScript("CreateNeuralNetwork(" + Args(File("net-script.CLS")) + ", 0, 300, -1, 0.3, 0.3)");
    EXPECT_EQ(risks.rfind("2 :[", 0), 0u) << risks;
    EXPECT_EQ(Bytes(File("net.CLS")), Bytes(File("net-script.CLS")));
}

// Genes that all read alike cannot be told apart: the network answers them alike, and the completion says
// that it did not learn instead of showing its errors as if they were a result.
TEST_F(ClassificationCommandsTest, ANetworkThatLearnedNothingSaysSoInTheCompletion) {
    for (int r = 1; r <= 6; ++r)
        Store("SetRow(LayerByName(\"l1\"), " + std::to_string(r) + ", MakeVector(5, 0, 7, 0, 9, 0, 11, 0))");
    S().Clear();
    ScopedBoxAnswers boxes;
    std::vector<std::string> risks;
    std::string note;
    ModalSequence sequence({[](QWidget* w) { Click(w, 1); },
                            Complete(ClassifCompl::kIdNoProfiles, false, &risks, nullptr, &note)});
    CrtSrand(1);
    ASSERT_TRUE(frame_->RunCommand(ID_NEURAL_CLASSIFIER));
    ASSERT_TRUE(WaitIdle());
    for (int i = 0; i < 200 && sequence.Done() < 2; ++i)
        QTest::qWait(20);
    ASSERT_EQ(sequence.Done(), 2u);
    EXPECT_EQ(note.rfind("The network did not learn", 0), 0u) << note;
    EXPECT_EQ(risks.size(), 2u);
}

TEST_F(ClassificationCommandsTest, CancelInTheCompletionKeepsThePreviousClassifier) {
    ScopedBoxAnswers boxes;
    {
        ModalSequence first({[](QWidget* w) { Click(w, 1); }, Complete(ClassifCompl::kIdNoProfiles, false)});
        ASSERT_TRUE(frame_->RunCommand(ID_KNN_CLASSIFIER));
        ASSERT_EQ(first.Done(), 2u);
    }
    const std::shared_ptr<Classifier> kept = Current();
    ASSERT_TRUE(kept);
    const std::size_t steps = S().UndoStack().size();
    ModalSequence second({[](QWidget* w) { Click(w, 1); }, [](QWidget* w) { Click(w, 2); }});
    ASSERT_TRUE(frame_->RunCommand(ID_KNN_CLASSIFIER));
    ASSERT_EQ(second.Done(), 2u);
    EXPECT_EQ(Current(), kept);
    EXPECT_EQ(S().UndoStack().size(), steps);
}

TEST_F(ClassificationCommandsTest, CompletionShowsTheGroupsPredictionsInTheMainViewAsOneUndoStep) {
    ASSERT_NE(MatrixWindow(), nullptr);
    views::KDendrFrame& window = *MatrixWindow();
    // A row profile that the predictions replace.
    script::KProgram old = S().NewProgram();
    ASSERT_TRUE(old.SetSource("Column('l1', 1)"));
    ASSERT_TRUE(window.AddProfileWithUndo(session::CurveItem(old, 0x00FF00, false), true));
    const std::size_t steps = S().UndoStack().size();
    ScopedBoxAnswers boxes;
    ModalSequence sequence({[](QWidget* w) {
                                Type(w, 1007, "1");
                                Click(w, 1);
                            },
                            Complete(ClassifCompl::kIdMainView, false)});
    ASSERT_TRUE(frame_->RunCommand(ID_KNN_CLASSIFIER));
    ASSERT_EQ(sequence.Done(), 2u);
    session::CurveList& profiles = *window.ProfileList(true);
    ASSERT_EQ(profiles.Size(), 2u);
    const session::CurveItem& low = profiles.Items().front();
    const session::CurveItem& high = profiles.Items().back();
    EXPECT_EQ(low.Colour(), 0x002850A0) << "low's red 200, green 100, blue 50 darkened to 160, 80, 40";
    std::ostringstream text;
    low.GetProgram().Print(text);
    EXPECT_EQ(text.str().rfind("MatchToClassifier(\"\", 'Complete set', 'l1', ClassifierGetGroupNr(\"low\"))", 0), 0u)
        << text.str();
    // With one neighbour, each gene scores 1 for its nearest gene's group.
    const RefTable& values = high.GetValue();
    ASSERT_GE(values.Count(), 6u);
    EXPECT_FLOAT_EQ(values.At(0).value, 0.0f);
    EXPECT_FLOAT_EQ(values.At(5).value, 1.0f);
    ASSERT_EQ(S().UndoStack().size(), steps + 1);

    ASSERT_TRUE(frame_->RunCommand(frame::ID_UNDO));
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(window.ProfileList(true)->Size(), 1u);
    EXPECT_EQ(window.ProfileList(true)->Items().front().Colour(), 0x00FF00);
}

// A classifier of the genes trained with k = 1 and saved, for the Load and Classify tests.
class LoadAndClassifyTest : public ClassificationCommandsTest {
protected:
    void SetUp() override {
        ClassificationCommandsTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(RunScript("CreateKnnClassif(" + Args(File("genes.CLS")) + ", 0, 1)"), "2 :[0.166667, 0.166667]");
    }
    // Load with the file, then whatever the acts do.
    std::size_t Load(const fs::path& file, std::vector<ModalSequence::Act> then) {
        then.insert(then.begin(), ChooseFile(file));
        ModalSequence sequence(std::move(then));
        EXPECT_TRUE(frame_->RunCommand(ID_LOAD_CLASSIFICATION));
        return sequence.Done();
    }
};

TEST_F(LoadAndClassifyTest, DamagedAndForeignFilesSayWhyAndChangeNothing) {
    const std::string text = Bytes(File("genes.CLS"));
    std::ofstream(File("cut.CLS"), std::ios::binary) << text.substr(0, text.size() / 2);
    std::string foreign = text;
    foreign.replace(foreign.find("Id=\"4\""), 6, "Id=\"9\"");
    std::ofstream(File("foreign.CLS"), std::ios::binary) << foreign;
    std::ofstream(File("other.CLS"), std::ios::binary) << "<?xml version=\"1.0\"?>\n<Session/>\n";
    std::string crafted = text;
    // A neighbour matrix that does not fit the keys.
    const std::size_t at = crafted.find("x=\"6\"");
    ASSERT_NE(at, std::string::npos);
    crafted.replace(at, 5, "x=\"9\"");
    std::ofstream(File("crafted.CLS"), std::ios::binary) << crafted;

    struct Case {
        const char* file;
        const char* says;
    };
    const Case cases[] = {
        {"cut.CLS", "could not be read."},
        {"foreign.CLS",
         "could not be read. It holds a classifier of kind 9, which this program does not know."},
        {"other.CLS", "could not be read."},
        {"crafted.CLS", "could not be read."},
    };
    const std::size_t steps = S().UndoStack().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ScopedBoxAnswers boxes;
        EXPECT_EQ(Load(File(c.file), {}), 1u);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_NE(boxes.Asked()[0].text.find(File(c.file).string()), std::string::npos) << boxes.Asked()[0].text;
        EXPECT_NE(boxes.Asked()[0].text.find(c.says), std::string::npos) << boxes.Asked()[0].text;
        EXPECT_FALSE(Current());
        EXPECT_EQ(S().UndoStack().size(), steps);
    }
}

TEST_F(LoadAndClassifyTest, KeysAllFoundGoStraightToClassifyAndNoneFoundAreRefused) {
    {
        ScopedBoxAnswers boxes;
        bool classifyShown = false;
        EXPECT_EQ(Load(File("genes.CLS"), {[&](QWidget* w) {
                      classifyShown = w->objectName() == "707";
                      EXPECT_EQ(ControlText(FindControl<QWidget>(w, ClassifyDlg::kIdDescription)),
                                "k-Nearest Neighbour with k=1");
                      Click(w, 2);
                  }}),
                  2u);
        EXPECT_TRUE(classifyShown) << "no Entries dialog between";
        EXPECT_EQ(boxes.Count(), 0u);
        ASSERT_TRUE(Current());
        EXPECT_EQ(Current()->fileName, File("genes.CLS").string());
    }
    const std::shared_ptr<Classifier> loaded = Current();
    // The arrays get other keys: nothing of the classifier is found.
    for (int c = 1; c <= 4; ++c)
        Store("ColSetField(" + std::to_string(c) + ", 1, \"x" + std::to_string(c) + "\")");
    S().Clear();
    ScopedBoxAnswers boxes;
    EXPECT_EQ(Load(File("genes.CLS"), {}), 1u);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text,
              "There was no match between the keys in the classifier and the keys in the session.");
    EXPECT_EQ(Current(), loaded);
}

TEST_F(LoadAndClassifyTest, MissingKeysAreListedAndProceedGoesOnToClassify) {
    Store("ColSetField(2, 1, \"x2\")");
    S().Clear();
    ScopedBoxAnswers boxes;
    std::string text;
    std::vector<std::string> missing;
    EXPECT_EQ(Load(File("genes.CLS"),
                   {[&](QWidget* w) {
                        EXPECT_EQ(w->objectName(), "706");
                        text = ControlText(FindControl<QWidget>(w, ClassEntries::kIdText)).toStdString();
                        auto* list = FindControl<QListWidget>(w, ClassEntries::kIdMissing);
                        for (int i = 0; i < list->count(); ++i)
                            missing.push_back(list->item(i)->text().toStdString());
                        Click(w, 1);
                    },
                    [](QWidget* w) {
                        EXPECT_EQ(w->objectName(), "707");
                        Click(w, 2);
                    }}),
              3u);
    EXPECT_EQ(text, "The Classifier matched 3 from 4 entries in complete subset. There were 1 entries missing.");
    EXPECT_EQ(missing, (std::vector<std::string>{"a2"}));
    ASSERT_TRUE(Current());
    EXPECT_EQ(Current()->keyMap, (std::vector<std::int32_t>{0, -1, 2, 3}));

    // Anything but Proceed drops the loaded classifier.
    const std::shared_ptr<Classifier> kept = Current();
    EXPECT_EQ(Load(File("genes.CLS"), {[](QWidget* w) { Click(w, 2); }}), 2u);
    EXPECT_EQ(Current(), kept);
}

TEST_F(LoadAndClassifyTest, ClassifyWithoutAClassifierSaysSo) {
    ScopedBoxAnswers boxes;
    ASSERT_TRUE(frame_->RunCommand(ID_CLASSIFY));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "No classifier present, please load one first.");
}

TEST_F(LoadAndClassifyTest, ClassifyOverwritesTheGroupsShowsTheProfilesAndTheReportAsOneUndoStep) {
    // The grouping has a third group the classifier does not know, and g1 is in it.
    Store("GroupAdd(\"extra\")");
    Store("GroupSetIdx(0, \"extra\")");
    S().Clear();
    ScopedBoxAnswers boxes;
    std::string report;
    ASSERT_EQ(Load(File("genes.CLS"), {ClassifyIntoTheMainView, ReadReport(report)}), 3u);
    ASSERT_TRUE(WaitIdle());
    Groups& groups = RowGroups();
    ASSERT_EQ(groups.GetCount(), 2u) << "the classifier's groups take the place of the old ones";
    EXPECT_EQ(groups.GetName(0), "low");
    EXPECT_EQ(groups.GetName(1), "high");
    // Each gene is its own nearest neighbour: its own group.
    for (std::size_t e = 0; e < 6; ++e) {
        ASSERT_EQ(groups.GroupsOf(e).size(), 1u) << e;
        EXPECT_EQ(groups.GroupsOf(e).front()->name, e < 3 ? "low" : "high") << e;
    }
    EXPECT_EQ(report.rfind("Classifier of the Genes\n\nk-Nearest Neighbour with k=1\n\nLayer: l1\nSubset: Complete "
                           "set\nMinimum percentage for assignement : 50%\n\nKey \tBest Match\tlow\thigh\n",
                           0),
              0u)
        << report;
    EXPECT_NE(report.find("g1\t       low\t100%\t   0%\t\n"), std::string::npos) << report;
    EXPECT_NE(report.find("g6\t      high\t  0%\t 100%\t\n"), std::string::npos) << report;
    ASSERT_NE(MatrixWindow(), nullptr);
    EXPECT_EQ(MatrixWindow()->ProfileList(true)->Size(), 2u);

    // One undo step takes the groups, the profiles and the programs back.
    ASSERT_TRUE(frame_->RunCommand(frame::ID_UNDO));
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(RowGroups().GetCount(), 3u);
    EXPECT_EQ(RowGroups().GetName(2), "extra");
    EXPECT_EQ(MatrixWindow()->ProfileList(true)->Size(), 0u);
    const auto& of = RowGroups().GroupsOf(0);
    EXPECT_TRUE(std::any_of(of.begin(), of.end(), [](const session::Group* g) { return g->name == "extra"; }));
}

// Arrays read from a file carry their names in a field but no key field: the report names them by it, and a
// machine's scores show on the threshold's scale, never above 100% or below 0%.
TEST_F(ClassificationCommandsTest, TheReportOfAMachineOnTheArraysNamesThemAndShowsProperShares) {
    Store("ColSetKeyField(0)");
    S().Clear();
    ScopedBoxAnswers boxes;
    {
        ModalSequence training({[](QWidget* w) {
                                    Click(w, 1033);
                                    Click(w, 1060);
                                    Type(w, 1065, "10");
                                    Click(w, 1);
                                },
                                Complete(ClassifCompl::kIdNoProfiles, false)});
        CrtSrand(1);
        ASSERT_TRUE(frame_->RunCommand(ID_SVM_CLASSIFIER));
        ASSERT_TRUE(WaitIdle());
        for (int i = 0; i < 200 && training.Done() < 2; ++i)
            QTest::qWait(20);
        ASSERT_EQ(training.Done(), 2u);
    }
    ASSERT_TRUE(S().GetCurrentGroups(true)->GetClassifier());
    std::string report;
    ModalSequence classify({[](QWidget* w) {
                                Click(w, ClassifyDlg::kIdMainView);
                                Click(w, 1);
                            },
                            ReadReport(report)});
    ASSERT_TRUE(frame_->RunCommand(ID_CLASSIFY));
    for (int i = 0; i < 200 && classify.Done() < 2; ++i)
        QTest::qWait(20);
    ASSERT_EQ(classify.Done(), 2u);
    ASSERT_TRUE(WaitIdle());
    std::istringstream lines(report.substr(report.find("Best Match")));
    std::string line;
    std::getline(lines, line);
    int rows = 0;
    while (std::getline(lines, line) && !line.empty()) {
        SCOPED_TRACE(line);
        ++rows;
        EXPECT_EQ(line.rfind("a" + std::to_string(rows) + "\t", 0), 0u);
        std::istringstream cells(line);
        std::string cell;
        for (int i = 0; std::getline(cells, cell, '\t'); ++i) {
            if (i < 2 || cell.empty()) continue;
            ASSERT_EQ(cell.back(), '%');
            const int share = std::stoi(cell);
            EXPECT_GE(share, 0);
            EXPECT_LE(share, 100);
            EXPECT_EQ(cell.find('-'), std::string::npos);
        }
    }
    EXPECT_EQ(rows, 4) << report;
}

// The last program of the session that calls the function, as it is recorded; empty when there is none.
std::string RecordedProgram(session::Session& s, const std::string& function) {
    std::vector<script::KProgram> all;
    s.GetAllPrograms(all);
    std::string last;
    for (const script::KProgram& p : all) {
        std::ostringstream os;
        p.Print(os);
        if (os.str().rfind(function + "(", 0) == 0) last = os.str();
    }
    return last;
}

// Each kind, trained on the genes, saved, loaded and applied to the genes drawn towards their middle, so
// that the machines' scores fall inside their margins: the threshold the dialog proposes or is given, the
// report's percentages, the command the session records and the groups written are on one scale, a score
// x 100 from 0 to 100. Each gene whose best score is above the threshold and above 0 is in that group,
// every other in none; the recorded command run again gives the same groups. A machine's preset 100 is the
// score 1.0, the edge of its margin: the genes inside it are assigned nowhere.
TEST_F(LoadAndClassifyTest, TheThresholdTheReportAndTheGroupsAgreeForEveryKind) {
    struct Case {
        const char* name;
        std::string training;
        float preset;
        const char* typed;
        const char* recorded;
    };
    const Case cases[] = {
        {"k-nearest neighbours", "CreateKnnClassif(%ARGS%, 0, 3)", 50.0f, "60", "0.6"},
        {"neural network", "CreateNeuralNetwork(%ARGS%, 0, 300, -1, 0.3, 0.3)", 50.0f, "30", "0.3"},
        {"linear machine", "CreateLinearSvm(%ARGS%, 0, 0.05, 0.001, 0.1)", 100.0f, "40", "0.4"},
        {"polynomial machine", "CreatePolynomSvm(%ARGS%, 0, 0.05, 0.001, 0.1, 2)", 100.0f, "20", "0.2"},
        {"radial machine", "CreateRbfSvm(%ARGS%, 0, 0.05, 0.001, 0.1, -1)", 100.0f, "30", "0.3"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = File("kind" + std::to_string(++n) + ".CLS");
        std::string call = c.training;
        call.replace(call.find("%ARGS%"), 6, Args(file));
        CrtSrand(1);
        ASSERT_EQ(RunScript(call).rfind("2 :[", 0), 0u);
        // The genes drawn to 0.3 of their distance from the middle of all values.
        for (int r = 1; r <= 6; ++r) {
            std::string v;
            for (int col = 0; col < 4; ++col)
                v += (col ? ", " : "") + std::to_string(36.5 + 0.3 * (10 * r + col - 36.5)) + ", 0";
            Store("SetRow(LayerByName(\"l1\"), " + std::to_string(r) + ", MakeVector(" + v + "))");
        }
        S().Clear();
        const bool machine = c.preset > 50.0f;
        for (const char* typed : {static_cast<const char*>(nullptr), c.typed}) {
            SCOPED_TRACE(typed ? typed : "preset");
            ScopedBoxAnswers boxes;
            QString proposed;
            std::string report;
            ASSERT_EQ(Load(file, {[&](QWidget* w) {
                                      EXPECT_EQ(w->objectName(), "707");
                                      proposed = FindControl<QLineEdit>(w, ClassifyDlg::kIdThreshold)->text();
                                      if (typed) Type(w, ClassifyDlg::kIdThreshold, typed);
                                      ClassifyIntoTheMainView(w);
                                  },
                                  ReadReport(report)}),
                      3u);
            ASSERT_TRUE(WaitIdle());
            EXPECT_EQ(proposed.toFloat(), c.preset);
            const float threshold = typed ? std::stof(typed) : c.preset;
            EXPECT_NE(report.find("Minimum percentage for assignement : " +
                                  std::to_string(static_cast<int>(threshold)) + "%\n"),
                      std::string::npos)
                << report;
            // The command the session keeps gives the score the percentage stands for.
            const std::string recorded = RecordedProgram(S(), "MatchGroupsToClassifier");
            const std::string tail = std::string(", ") + (typed ? c.recorded : machine ? "1.0" : "0.5") + ")";
            EXPECT_TRUE(recorded.size() > tail.size() &&
                        recorded.substr(recorded.size() - tail.size()) == tail)
                << recorded;
            ASSERT_NE(MatrixWindow(), nullptr);
            const session::CurveList& profiles = *MatrixWindow()->ProfileList(true);
            ASSERT_EQ(profiles.Size(), 2u);
            const RefTable& low = profiles.Items().front().GetValue();
            const RefTable& high = profiles.Items().back().GetValue();
            std::istringstream lines(report.substr(report.find("Best Match")));
            std::string line;
            std::getline(lines, line);
            int assigned = 0, insideTheMargin = 0;
            std::vector<std::string> given;
            for (std::uint32_t e = 0; e < 6; ++e) {
                SCOPED_TRACE("g" + std::to_string(e + 1));
                ASSERT_TRUE(std::getline(lines, line));
                const float scores[2] = {low.At(e).value, high.At(e).value};
                const int best = scores[1] > scores[0] ? 1 : 0;
                const float percent[2] = {scores[0] * 100.0f, scores[1] * 100.0f};
                const std::string expected =
                    percent[best] > threshold && scores[best] > 0.0f ? (best ? "high" : "low") : "";
                const auto& of = RowGroups().GroupsOf(e);
                given.push_back(of.empty() ? std::string() : of.front()->name);
                EXPECT_EQ(given.back(), expected) << report;
                if (scores[best] > 0.0f && scores[best] < 1.0f) ++insideTheMargin;
                if (!expected.empty()) ++assigned;
                // The line: key, best match, then each group's percentage on the threshold's scale.
                std::istringstream cells(line);
                std::string key, match, shownLow, shownHigh;
                std::getline(cells, key, '\t');
                std::getline(cells, match, '\t');
                std::getline(cells, shownLow, '\t');
                std::getline(cells, shownHigh, '\t');
                EXPECT_EQ(key, "g" + std::to_string(e + 1));
                match.erase(0, match.find_first_not_of(' '));
                EXPECT_EQ(match, expected.empty() ? "None" : expected);
                EXPECT_NEAR(std::stof(shownLow), std::clamp(percent[0], 0.0f, 100.0f), 0.51f) << line;
                EXPECT_NEAR(std::stof(shownHigh), std::clamp(percent[1], 0.0f, 100.0f), 0.51f) << line;
            }
            if (typed) EXPECT_GT(assigned, 0) << report;
            if (machine && !typed) {
                EXPECT_GT(insideTheMargin, 0) << "the genes are drawn inside the machine's margin";
                EXPECT_EQ(assigned, 6 - insideTheMargin) << report;
            }
            // The recorded threshold given to a script assigns as the dialog did.
            const std::string recordedThreshold =
                recorded.substr(recorded.rfind(", ") + 2, recorded.size() - recorded.rfind(", ") - 3);
            script::KProgram replay = S().NewProgram();
            ASSERT_TRUE(replay.SetSource("BestMatchToClassifier(\"" + file.string() +
                                         "\", 'Complete set', LayerByName(\"l1\"), " + recordedThreshold +
                                         ")"));
            replay.Run(ProgressLink());
            const auto* replayed = static_cast<const RefTable*>(replay.GetResultValue()->value);
            ASSERT_NE(replayed, nullptr);
            for (std::uint32_t e = 0; e < 6; ++e) {
                const int group = static_cast<int>(replayed->At(e).value);
                EXPECT_EQ(group == 0 ? std::string() : group == 1 ? "low" : "high", given[e]) << "g" << e + 1;
            }
        }
    }
}

TEST_F(LoadAndClassifyTest, ClassifyIntoAPlotViewDrawsLines) {
    ScopedBoxAnswers boxes;
    const int children = static_cast<int>(frame_->MdiClient()->subWindowList().size());
    ASSERT_EQ(Load(File("genes.CLS"), {[](QWidget* w) {
                                           Click(w, ClassifyDlg::kIdPlotView);
                                           Click(w, 1);
                                       },
                                       [](QWidget* w) { Click(w, 1); }}),
              3u);
    EXPECT_EQ(static_cast<int>(frame_->MdiClient()->subWindowList().size()), children + 1);
}

// A larger session: 2,500 genes over 32 arrays in two row groups, too many for the machine to be done
// before the test looks.
class LongTrainingTest : public ClassificationCommandsTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        if (HasFatalFailure()) return;
        session::Session& s = S();
        s.RecordCreation("Generated", 2500, 32, "Gene", "Array", true);
        std::vector<script::KProgram> all;
        s.GetAllPrograms(all);
        s.InvalidatePrograms(all);
        RecalcAll();
        Store("CreateLayer(\"expr\")");
        Store("GroupAdd(\"tumour\")");
        Store("GroupAdd(\"normal\")");
        Store("integer r; for r = 0 to 1249 do GroupSetIdx(r, \"tumour\"); for r = 1250 to 2499 do "
              "GroupSetIdx(r, \"normal\"); 0");
        auto* layer = static_cast<session::KLayerAccess*>(s.FindVariable("expr")->Value());
        session::LayerData& data = layer->GetData();
        for (std::uint32_t r = 0; r < 2500; ++r)
            for (std::uint32_t c = 0; c < 32; ++c) {
                const double noise = std::sin(double(r) * 12.9898 + double(c) * 78.233) * 43758.5453;
                data.At(r, c) = KElement(static_cast<float>(8.0 + (noise - std::floor(noise) - 0.5) * 1.6 +
                                                            (c < 16 && r < 1250 ? 0.3 : 0.0)),
                                         0.1f);
            }
        s.Clear();
        frame_->SwitchToSessionMenu();
        NoteCurrentLayer(*frame_, s.FindVariable("expr"));
        NoteCurrentSubset(*frame_, s.FindVariable("Complete set"));
        frame_->UpdateCommandUI();
    }
    // The SVM dialog: the genes are the entries, the kernel radial with a fixed width.
    static void StartRadial(QWidget* w) {
        auto* page = FindControl<QWidget>(w, 741);
        Click(page, 1074);
        Click(w, 1);
    }
};

TEST_F(LongTrainingTest, TheWindowAnswersWhileAMachineTrainsAndInterruptLeavesNoClassifier) {
    ScopedBoxAnswers boxes;
    {
        ModalSequence dialog({StartRadial});
        ASSERT_TRUE(frame_->RunCommand(ID_SVM_CLASSIFIER));
        ASSERT_EQ(dialog.Done(), 1u);
    }
    ASSERT_TRUE(frame_->Calculations().IsBusy());
    // The frame's own events go on while the worker trains.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    while (ticks < 5 && frame_->Calculations().IsBusy())
        QTest::qWait(5);
    ASSERT_TRUE(frame_->Calculations().IsBusy()) << "the training ended before the events were seen";
    EXPECT_GE(ticks, 5);
    KCalcDlg* dialog = frame_->Calculations().Dialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->InterruptButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle(60000));
    QTest::qWait(200);
    EXPECT_FALSE(Current()) << "an interrupted training makes no classifier";
    for (const auto& asked : boxes.Asked())
        EXPECT_NE(asked.text, "Classification complete.");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no completion dialog";
}

// Eight arrays A1..A8 of twelve probes p1..p12 imported from a merged file shaped like a download (a byte
// order mark, Windows line ends), the arrays in two column groups, B (A1-A4) and T (A5-A8), with values
// that overlap a little, so that every kind gives shares between the extremes.
enum class ReimportKind { Neighbours, LinearMachine, RadialMachine, Network };

class ReimportedArraysTest : public testing_support::ProgramFolderTest,
                             public testing::WithParamInterface<ReimportKind> {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        if (HasFatalFailure()) return;
        import::Format format;
        format.Name = "Study";
        format.FileType = import::FileKind::Merged;
        format.Extension = "txt";
        format.SkipLine = 1;
        format.MergedFieldCounter = 1;
        format.ReadGeneTitle = true;
        format.ReadGeneKey = 0;
        format.ReadArrayKey = 0;
        KeepFormat(format);
        std::ofstream(Design())
            << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
               "<ExperimentDesign ReplicatesOnChip=\"1\" IsTime=\"0\"><Name>Study</Name>"
               "<DescriptionText/><Format>Study</Format><Mapping/><Organism/><Filename>"
            << Data().string()
            << "</Filename><GeneAnnotFile/><SkipGeneID/><GeneKey/><SpotKey/><DataDir/>"
               "<Query/><QueryCode/><OrginalExperiment/><Descriptions/></ExperimentDesign>\n";
    }
    fs::path Data() const { return folder_ / "study.txt"; }
    fs::path Design() const { return folder_ / "study.xps"; }
    session::Session& S() { return frame_->GetSession(); }
    // The data file with the arrays and the probes (0-based) in the orders given; each value belongs to its
    // probe and array wherever they stand.
    void WriteData(const std::vector<int>& arrays, const std::vector<int>& probes) {
        std::ofstream out(Data(), std::ios::binary);
        out << "\xEF\xBB\xBFProbeID";
        for (int a : arrays)
            out << "\tA" << a + 1;
        out << "\r\n";
        for (int p : probes) {
            out << "p" << p + 1;
            for (int a : arrays) {
                const bool high = (a < 4) == (p < 6);
                out << '\t' << (high ? 6 : 5) << '.' << (p * 7 + a * 3 + p * a) % 10;
            }
            out << "\r\n";
        }
    }
    void Run(const std::string& text, bool keep) {
        script::KProgram p = S().NewProgram();
        ASSERT_TRUE(p.SetSource(text)) << text;
        if (!keep) {
            // Groups the reimport clears again; a command that assigns nothing runs as a script's line.
            EXPECT_NO_THROW(p.Run(ProgressLink())) << text;
            return;
        }
        ASSERT_TRUE(S().AddProgram(p)) << text;
        ASSERT_TRUE(S().RunProgram(p)) << text;
    }
    // The training dialog of the kind answered for the arrays.
    std::pair<int, ModalSequence::Act> Training() const {
        switch (GetParam()) {
        case ReimportKind::Neighbours:
            return {ID_KNN_CLASSIFIER, [](QWidget* w) {
                        Click(w, 1033);
                        Type(w, 1007, "3");
                        Click(w, 1);
                    }};
        case ReimportKind::LinearMachine:
            return {ID_SVM_CLASSIFIER, [](QWidget* w) {
                        Click(w, 1033);
                        Click(w, 1060);
                        Click(w, 1);
                    }};
        case ReimportKind::RadialMachine:
            return {ID_SVM_CLASSIFIER, [](QWidget* w) {
                        Click(w, 1033);
                        Click(w, 1);
                    }};
        case ReimportKind::Network:
            break;
        }
        return {ID_NEURAL_CLASSIFIER, [](QWidget* w) {
                    Click(w, 1033);
                    Click(w, 1);
                }};
    }
    // Classification > Classify... into the groups and the main view; the report's text.
    std::string Classify(const std::vector<ModalSequence::Act>& before = {}) {
        std::string report;
        std::vector<ModalSequence::Act> acts = before;
        acts.push_back(ClassifyIntoTheMainView);
        acts.push_back(ReadReport(report));
        ModalSequence sequence(std::move(acts));
        EXPECT_TRUE(frame_->RunCommand(before.empty() ? ID_CLASSIFY : ID_LOAD_CLASSIFICATION));
        for (int i = 0; i < 300 && sequence.Done() < before.size() + 2; ++i)
            QTest::qWait(20);
        EXPECT_TRUE(testing_support::WaitForCalculations(*frame_));
        return report;
    }
    // The arrays the report lists, in its order.
    static std::vector<std::string> Listed(const std::string& report) {
        std::vector<std::string> keys;
        std::istringstream lines(report.substr(report.find("Best Match")));
        std::string line;
        std::getline(lines, line);
        while (std::getline(lines, line) && !line.empty())
            keys.push_back(line.substr(0, line.find('\t')));
        return keys;
    }
};

// A classifier of the arrays kept over a reimport that brings the arrays and the probes in another order, one
// more of each among them, classifies the session as it is now: the session keeps its arrays where they
// were, with the new one last, and the first report lists them in that order with the shares of each
// array's own values, as the report after loading the classifier's file again does.
TEST_P(ReimportedArraysTest, TheFirstReportAfterAReimportInAnotherOrderIsTheSessionsAsItIsNow) {
    const std::vector<int> forward{0, 1, 2, 3, 4, 5, 6, 7}, probes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    WriteData(forward, probes);
    Run("Import(\"" + Design().string() + "\")", true);
    Run("ColGroupAdd(\"B\")", false);
    Run("ColGroupAdd(\"T\")", false);
    for (int c = 0; c < 8; ++c)
        Run("ColGroupSetIdx(" + std::to_string(c) + ", \"" + (c < 4 ? "B" : "T") + "\")", false);
    S().Clear();
    frame_->SwitchToSessionMenu();
    frame_->RefreshSessionState();
    NoteCurrentLayer(*frame_, S().FindVariable("expressMatrix"));
    NoteCurrentSubset(*frame_, S().FindVariable("Complete set"));
    frame_->UpdateCommandUI();
    ScopedBoxAnswers boxes;
    const fs::path file = folder_ / "arrays.CLS";
    {
        const auto [command, dialog] = Training();
        ModalSequence training({dialog,
                                [](QWidget* w) {
                                    Click(w, ClassifCompl::kIdNoProfiles);
                                    Click(w, ClassifCompl::kIdSave);
                                    Click(w, 1);
                                },
                                ChooseFile(file)});
        CrtSrand(1);
        ASSERT_TRUE(frame_->RunCommand(command));
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_, 60000));
        for (int i = 0; i < 300 && training.Done() < 3; ++i)
            QTest::qWait(20);
        ASSERT_EQ(training.Done(), 3u);
    }
    ASSERT_TRUE(fs::exists(file));

    // File > Reimport... on the file rewritten with the arrays reversed after a new one, A9, and the probes
    // shuffled with a new one among them.
    WriteData({8, 7, 6, 5, 4, 3, 2, 1, 0}, {5, 11, 0, 8, 12, 2, 9, 4, 7, 1, 10, 3, 6});
    {
        ModalSequence reimport({[](QWidget* w) {
            EXPECT_EQ(w->objectName(), "896");
            Click(w, 1);
        }});
        ASSERT_TRUE(frame_->RunCommand(frame::ID_REIMPORT));
        for (int i = 0; i < 300 && reimport.Done() < 1; ++i)
            QTest::qWait(20);
        ASSERT_EQ(reimport.Done(), 1u);
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_, 60000));
    }
    const std::string first = Classify();
    EXPECT_EQ(Listed(first), (std::vector<std::string>{"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9"}))
        << first;
    const std::string loaded = Classify({ChooseFile(file)});
    EXPECT_EQ(first, loaded);
}

std::string KindName(const testing::TestParamInfo<ReimportKind>& info) {
    switch (info.param) {
    case ReimportKind::Neighbours:
        return "Neighbours";
    case ReimportKind::LinearMachine:
        return "LinearMachine";
    case ReimportKind::RadialMachine:
        return "RadialMachine";
    case ReimportKind::Network:
        break;
    }
    return "Network";
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReimportedArraysTest,
                         testing::Values(ReimportKind::Neighbours, ReimportKind::LinearMachine,
                                         ReimportKind::RadialMachine, ReimportKind::Network),
                         KindName);

} // namespace classification_commands_test
} // namespace frame
