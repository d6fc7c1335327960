// The classification dialogs as a person sees them: their defaults, the feature count in the components
// label as the subset and the orientation change, the kernel pages, what OK reads and when it refuses.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "analysis/classification/knn_classifier.h"
#include "analysis/classification/svm_classifier.h"
#include "analysis/classification/ui/class_entries.h"
#include "analysis/classification/ui/classif_compl.h"
#include "analysis/classification/ui/classify_dlg.h"
#include "analysis/classification/ui/knn_dialog.h"
#include "analysis/classification/ui/neural_netw_dlg.h"
#include "analysis/classification/ui/svm_training_dlg.h"
#include "foundation/progress_link.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/program.h"
#include "script/core/variable_record.h"
#include "script/registration/builtin_registration.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/subset_type.h"

namespace classification_dialogs_test {

using platform::qt::ControlText;
using platform::qt::FindControl;
using session::KSubsetAccess;
using testing_support::ScopedBoxAnswers;

// Drives the classification dialogs offscreen through simulated clicks and key presses, then
// compares the controls' texts and the dialogs' public fields with expected values. SetUp fills a
// session by running scripts, and each test builds dialogs on the records it left there. The
// helpers find controls by numeric id, so the tests depend on those ids and not on member names.
// PressOk reports whether a dialog accepted its input, and a test reads the fields only after
// that, since OK is what moves the typed text into them.
struct BuiltinsInstalled {
    BuiltinsInstalled() { script::InstallBuiltinFunctions(); }
};

// Twelve genes over forty arrays in "expr" and "other", the complete set and "small" of 3 genes x 5 arrays.
class ClassificationDialogs : public ::testing::Test, private BuiltinsInstalled {
protected:
    // The steps build on each other: the session comes first, then the complete set and the
    // layers, then the subset cut from the complete set. The lookups come last because they need
    // the variables the scripts made.
    void SetUp() override {
        session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        Run("CreateSession(12, 40, \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session'); "
            "CreateLayer(\"expr\"); CreateLayer(\"other\"); 0");
        // The next script uses small by name, so the variable has to exist and be installed before
        // that script is compiled.
        script::VariableRecord* small = session.CreateVariable(script::GetType<KSubsetAccess>(), "small");
        session.InstallByType(*small);
        // Three gene indices and five array indices: these give the feature counts 3 and 5
        // expected once "small" is selected.
        Run("MakeSubset(small, 'Complete set', SetQuery(1, 2, 3), SetQuery(1, 2, 3, 4, 5))");
        complete = session.FindVariable("Complete set");
        smallSubset = small;
        expr = session.FindVariable("expr");
        ASSERT_TRUE(complete && expr);
    }
    // Returns void because ASSERT_TRUE leaves its function with a plain return. A failed assertion
    // ends only Run, not the test that called it.
    void Run(const std::string& text) {
        script::KProgram p = session.NewProgram();
        ASSERT_TRUE(p.SetSource(text)) << text;
        p.Run(ProgressLink());
    }
    static QString Text(QWidget* dialog, int id) { return ControlText(FindControl<QWidget>(dialog, id)); }
    // A check or radio button takes clicks on its mark and its text only: it is clicked on its mark.
    static void Click(QWidget* dialog, int id) {
        auto* button = FindControl<QAbstractButton>(dialog, id);
        ASSERT_NE(button, nullptr) << id;
        // A null QPoint makes QTest click the centre of the widget, which suits a push button. For
        // a check or radio button 20 pixels high the click lands at (7, 10).
        const bool marked = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, marked ? QPoint(7, button->height() / 2) : QPoint());
    }
    static void Type(QWidget* dialog, int id, const QString& text) {
        auto* edit = FindControl<QLineEdit>(dialog, id);
        ASSERT_NE(edit, nullptr) << id;
        // The selection makes the first key replace the old text: typing 3 over "20" must give
        // "3", not a mixture of both.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Shows the dialog and presses OK; whether it closed with OK.
    static bool PressOk(QDialog& dialog) {
        // The dialog must be visible first, or the visibility test below would hold without OK
        // having closed anything.
        dialog.show();
        Click(&dialog, 1);
        // A dialog that refuses its input stays visible and has no accepted result, so both
        // conditions fail for it.
        return dialog.result() == QDialog::Accepted && !dialog.isVisible();
    }
    static void SelectSubset(QDialog& dialog, const QString& name) {
        auto* combo = FindControl<QComboBox>(&dialog, 1070);
        // A name that is not in the list gives index -1, which leaves the combo box without a
        // selection.
        combo->setCurrentIndex(combo->findText(name));
    }

    // Base classes are constructed before members, so the built-in functions are installed by the
    // time this session is made.
    session::Session session;
    // These point at variable records of the session above. Tests compare them by address with the
    // subset and layer a dialog answers.
    script::VariableRecord* complete = nullptr;
    script::VariableRecord* smallSubset = nullptr;
    script::VariableRecord* expr = nullptr;
};

TEST_F(ClassificationDialogs, KnnDialogOpensWithItsDefaultsAndCountsTheFeatures) {
    KnnDialog d(session, complete, expr);
    EXPECT_EQ(d.windowTitle(), "k-Nearest Neighbour Classifier ");
    EXPECT_EQ(d.objectName(), "742");
    EXPECT_EQ(FindControl<QComboBox>(&d, 1069)->currentText(), "expr");
    EXPECT_EQ(FindControl<QComboBox>(&d, 1070)->currentText(), "Complete set");
    EXPECT_TRUE(FindControl<QRadioButton>(&d, 1032)->isChecked());
    // The row and column words stand in place of their placeholders.
    EXPECT_EQ(Text(&d, 1032), "Gene");
    EXPECT_EQ(Text(&d, 1033), "Array");
    EXPECT_EQ(Text(&d, 1007), "20");
    EXPECT_EQ(Text(&d, 1010), "0");
    // Genes are the entries: the arrays are the features.
    EXPECT_EQ(Text(&d, 1125), "Number of components in training (1-40): ");
    // With arrays as the entries the 12 genes are the features. Selecting "small" narrows them to
    // 3, and going back to genes as entries gives its 5 arrays.
    Click(&d, 1033);
    EXPECT_EQ(Text(&d, 1125), "Number of components in training (1-12): ");
    SelectSubset(d, "small");
    EXPECT_EQ(Text(&d, 1125), "Number of components in training (1-3): ");
    Click(&d, 1032);
    EXPECT_EQ(Text(&d, 1125), "Number of components in training (1-5): ");
    // The components field is the person's: a change of subset leaves it.
    EXPECT_EQ(Text(&d, 1010), "0");

    // Both values differ from the defaults 20 and 0, so the checks after OK can only pass if the
    // fields were read.
    Type(&d, 1007, "3");
    Type(&d, 1010, "2");
    ASSERT_TRUE(PressOk(d));
    EXPECT_EQ(d.neighbours, 3);
    EXPECT_EQ(d.components, 2);
    EXPECT_EQ(d.orientation, 0);
    EXPECT_EQ(d.subset, smallSubset);
    EXPECT_EQ(d.layer, expr);
}

// Each case builds a fresh dialog, so nothing left by one refusal reaches the next.
TEST_F(ClassificationDialogs, TrainingDialogsStayOpenWithoutLayerOrSubsetOrWithAWordForANumber) {
    {
        KnnDialog d(session, nullptr, expr);
        ScopedBoxAnswers boxes;
        EXPECT_FALSE(PressOk(d)) << "no subset selected";
        // A missing subset is refused silently, while a word in a number field is refused with a
        // message box.
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_EQ(d.subset, nullptr);
    }
    {
        KnnDialog d(session, complete, expr);
        Type(&d, 1007, "many");
        // The message box opens inside PressOk, so the object that records boxes must exist before
        // that call.
        ScopedBoxAnswers boxes;
        EXPECT_FALSE(PressOk(d));
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text, "Please enter an integer.");
        // The refused text never reaches the field, which still holds its default.
        EXPECT_EQ(d.neighbours, 20);
    }
    {
        NeuralNetwDlg d(session, complete, nullptr);
        EXPECT_FALSE(PressOk(d)) << "no layer selected";
    }
}

// Unlike in the nearest neighbour dialog, the components field follows the feature count here: 40,
// then 12 with arrays as entries, then 40 again.
TEST_F(ClassificationDialogs, NeuralNetworkDialogResetsTheComponentsToTheFeatures) {
    NeuralNetwDlg d(session, complete, expr);
    EXPECT_EQ(d.windowTitle(), "Neural Network Classifier");
    EXPECT_EQ(Text(&d, 1007), "2000");
    EXPECT_EQ(Text(&d, 1061), "0.3");
    EXPECT_EQ(Text(&d, 1062), "0.3");
    EXPECT_EQ(Text(&d, 1063), "0");
    EXPECT_EQ(Text(&d, 1010), "40");
    EXPECT_EQ(Text(&d, 1125), "Number of components in training (1-40): ");
    Click(&d, 1033);
    EXPECT_EQ(Text(&d, 1125), "Number of components in training (1-12): ");
    EXPECT_EQ(Text(&d, 1010), "12");
    Click(&d, 1032);
    EXPECT_EQ(Text(&d, 1010), "40");

    Type(&d, 1063, "-1");
    Type(&d, 1007, "500");
    Type(&d, 1061, "0.5");
    Type(&d, 1062, "0.1");
    // Typed after the last change of orientation, which would otherwise overwrite the 5 with the
    // feature count.
    Type(&d, 1010, "5");
    ASSERT_TRUE(PressOk(d));
    EXPECT_EQ(d.hidden, -1);
    EXPECT_EQ(d.cycles, 500);
    EXPECT_FLOAT_EQ(d.learningRate, 0.5f);
    EXPECT_FLOAT_EQ(d.momentum, 0.1f);
    EXPECT_EQ(d.componentCount, 5);
}

TEST_F(ClassificationDialogs, SvmDialogShowsTheKernelsPage) {
    SvmTrainingDlg d(session, complete, expr);
    // A child widget counts as visible only when its parents are shown, so the page checks below
    // need the dialog on screen.
    d.show();
    EXPECT_EQ(d.windowTitle(), "Support Vector Machine Training");
    EXPECT_TRUE(FindControl<QRadioButton>(&d, 1063)->isChecked());
    SvmSubDlg* polynomial = d.PolynomialPage();
    SvmSub2Dlg* radial = d.RadialPage();
    EXPECT_EQ(polynomial->objectName(), "740");
    EXPECT_EQ(radial->objectName(), "741");
    EXPECT_TRUE(radial->isVisible());
    EXPECT_FALSE(polynomial->isVisible());
    auto* calculate = FindControl<QCheckBox>(radial, 1074);
    auto* value = FindControl<QLineEdit>(radial, 1066);
    EXPECT_TRUE(calculate->isChecked());
    EXPECT_FALSE(value->isEnabled());
    EXPECT_EQ(value->text(), "2");
    EXPECT_EQ(Text(&d, 1007), "0.001");
    EXPECT_EQ(Text(&d, 1065), "0.05");
    EXPECT_EQ(Text(&d, 1066), "0.1") << "the dialog's own diagonal correction, not the page's value";
    EXPECT_EQ(Text(polynomial, 1008), "2");
    EXPECT_EQ(Text(&d, 1009), "0");
    // The page sits below the label of the diagonal correction, its left edge on the label's.
    auto* label = FindControl<QLabel>(&d, 1125);
    // Both corners are mapped to the dialog's coordinates, because positions relative to different
    // parents could not be compared.
    const QPoint labelBottomLeft = label->mapTo(&d, label->rect().bottomLeft());
    const QPoint pageTopLeft = radial->mapTo(&d, QPoint(0, 0));
    EXPECT_EQ(pageTopLeft.x(), labelBottomLeft.x());
    EXPECT_GT(pageTopLeft.y(), labelBottomLeft.y());

    Click(&d, 1061);
    EXPECT_TRUE(polynomial->isVisible());
    EXPECT_FALSE(radial->isVisible());
    // The linear kernel has no setting of its own, so neither page is shown.
    Click(&d, 1060);
    EXPECT_FALSE(polynomial->isVisible());
    EXPECT_FALSE(radial->isVisible());
    Click(&d, 1063);
    // The check box starts checked and is clicked three times: off, on, off. It ends unchecked,
    // which leaves the value field enabled for the typing that follows.
    Click(radial, 1074);
    EXPECT_TRUE(value->isEnabled());
    Click(radial, 1074);
    EXPECT_FALSE(value->isEnabled());
    Click(radial, 1074);
    value->selectAll();
    QTest::keyClicks(value, "0.001");

    Click(&d, 1033);
    QLabel* components = nullptr;
    // The id 1074 also belongs to the check box on the radial page. Searching for QLabel children
    // alone passes over it.
    for (QLabel* l : d.findChildren<QLabel*>("1074"))
        components = l;
    ASSERT_NE(components, nullptr);
    EXPECT_EQ(components->text(), "Number of components in training (1-12): ");
    Type(&d, 1065, "1.5");
    ASSERT_TRUE(PressOk(d));
    // The radial button was the last kernel clicked, after the polynomial and linear ones.
    EXPECT_EQ(d.kernel, 2);
    EXPECT_FALSE(d.calculateSigma);
    EXPECT_FLOAT_EQ(d.sigma, 0.001f) << "the dialog keeps what was typed; the command raises it";
    EXPECT_FLOAT_EQ(d.penalty, 1.5f);
    EXPECT_EQ(d.orientation, 1);
}

TEST_F(ClassificationDialogs, CompletionListsTheRisksAsPercentages) {
    KnnClassifier knn(true);
    for (const char* name : {"ALL", "AML"}) {
        auto g = std::make_shared<session::Group>();
        g->name = name;
        knn.groups.push_back(g);
    }
    // One risk for each group, in the order of the groups: 0.125 is shown for ALL as 12.5%, and
    // zero for AML still keeps its decimal.
    knn.groupRisk = {0.125f, 0.0f};
    ClassifCompl d(knn);
    EXPECT_EQ(d.windowTitle(), "Classification Complete");
    auto* list = FindControl<QTreeWidget>(&d, 1034);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->headerItem()->text(0), "Group");
    EXPECT_EQ(list->headerItem()->text(1), "Risk");
    EXPECT_EQ(list->topLevelItem(0)->text(0), "ALL");
    EXPECT_EQ(list->topLevelItem(0)->text(1), "12.5%");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "0.0%");
    EXPECT_TRUE(FindControl<QRadioButton>(&d, 1029)->isChecked());
    EXPECT_FALSE(FindControl<QCheckBox>(&d, 1074)->isChecked());
    // Moves the choice away from the default button 1029, so that profiles must come back as 2.
    Click(&d, 1062);
    Click(&d, 1074);
    ASSERT_TRUE(PressOk(d));
    EXPECT_EQ(d.profiles, 2);
    EXPECT_TRUE(d.save);
}

TEST_F(ClassificationDialogs, EntriesCountsTheKeysFoundAndListsTheMissingOnes) {
    std::ostringstream names;
    names << "ColAddField(\"Name\");";
    // Names the forty columns a1 to a40 in field 1, which the script then makes the key field.
    for (int c = 1; c <= 40; ++c)
        names << " ColSetField(" << c << ", 1, \"a" << c << "\");";
    names << " ColSetKeyField(1); 0";
    Run(names.str());
    KnnClassifier knn(true);
    // Two keys name existing columns and two do not, mixed so that the order of the results is
    // tested too.
    knn.keys = {"a3", "b1", "a7", "b2"};
    // The dialog is never shown or accepted: constructing it already matches the keys and writes
    // the classifier's keyMap.
    ClassEntries d(knn, *session.GetTableInfo(false));
    EXPECT_EQ(d.windowTitle(), "Entries");
    EXPECT_EQ(Text(&d, 1102),
              "The Classifier matched 2 from 40 entries in complete subset. There were 2 entries missing.");
    auto* list = FindControl<QListWidget>(&d, 1034);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "b1");
    EXPECT_EQ(list->item(1)->text(), "b2");
    EXPECT_EQ(Text(&d, 1), "Proceed");
    // The map holds zero-based columns: a3 becomes 2, a7 becomes 6, and a key without a column
    // becomes -1. The missing keys are listed by their positions in keys, here 1 and 3.
    EXPECT_EQ(knn.keyMap, (std::vector<std::int32_t>{2, -1, 6, -1}));
    EXPECT_EQ(d.missingKeys, (std::vector<int>{1, 3}));
}

TEST_F(ClassificationDialogs, ClassifyProposesHalfTheScoreRangeAndReadsTheChoices) {
    KnnClassifier knn(true);
    LineairSvm svm(true);
    {
        ClassifyDlg d(&knn, session, complete, expr);
        EXPECT_EQ(d.windowTitle(), "Classify");
        EXPECT_EQ(Text(&d, 1101), "k-Nearest Neighbour with k=20");
        EXPECT_EQ(Text(&d, 1007), "50");
        // This button and the next are both checked, so they belong to separate choices.
        EXPECT_TRUE(FindControl<QRadioButton>(&d, 1029)->isChecked());
        EXPECT_TRUE(FindControl<QRadioButton>(&d, 1030)->isChecked());
        Click(&d, 1060);
        Click(&d, 1033);
        ASSERT_TRUE(PressOk(d));
        EXPECT_EQ(d.groups, 1);
        EXPECT_EQ(d.profiles, 0);
        EXPECT_FLOAT_EQ(d.threshold, 50.0f);
        EXPECT_EQ(d.subset, complete);
    }
    {
        ClassifyDlg d(&svm, session, complete, expr);
        EXPECT_EQ(Text(&d, 1101), "Linear Support Vector Machine");
        EXPECT_EQ(Text(&d, 1007), "100");
    }
    {
        // Without a classifier there is nothing to apply: the dialog ends at once.
        ClassifyDlg d(nullptr, session, complete, expr);
        // If exec did not end by itself, this would accept the dialog after two seconds, and the
        // test would fail instead of hanging.
        QTimer::singleShot(2000, &d, &QDialog::accept);
        EXPECT_EQ(d.exec(), QDialog::Rejected);
    }
}

} // namespace classification_dialogs_test
