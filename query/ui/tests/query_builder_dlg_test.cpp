// The builder sheet's circular check and the value and field dialogs, filled through their control ids.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QScreen>
#include <QTest>

#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "query/composite_query.h"
#include "query/leaves/range_query.h"
#include "query/query_builder_model.h"
#include "query/ui/query_builder_dlg.h"
#include "query/ui/query_builder_window.h"
#include "query/ui/select_value_dialogs.h"
#include "query/ui/tests/query_builder_test_support.h"
#include "script/core/error.h"

using namespace testing_support;
using platform::qt::FindControl;

namespace {

// Tests the builder sheet and the value and field dialogs by setting and clicking their controls
// on a small session. Each test gets its own session and query folder, and tear-down deletes the
// folder. The sheet tests put queries into a row and a column model, then look at the boxes asked,
// the dialog's result or the place where the sheet opens. The dialog tests set the public fields,
// call Init, work the controls and compare the fields or the texts shown.
class BuilderDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = MakeBuilderSession();
        folder = FreshQueryFolder("sheet");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    script::VariableRecord* Var(const char* name) { return session->FindVariable(name); }
    std::unique_ptr<session::Session> session;
    std::filesystem::path folder;
};

TEST_F(BuilderDialogTest, ASubsetQueryThatReadsTheSubsetItselfIsRefused) {
    // The query selects by layer L over subset S with limits 10 and 20. The sheet below edits S
    // itself, so accepting it would make S depend on S.
    KValueQuery uses(Var("S"), Var("L"), true, 10, 20, 0);
    QueryBuilderModel rows(folder, &uses), columns(folder);
    rows.FillPalette(ApplicationQueryRegistry());
    columns.FillPalette(ApplicationQueryRegistry());
    QueryBuilderDlg edit(rows, columns, Var("S"), *session, {Var("L"), Var("S")}, "Edit Subset: S");
    // show() returns at once, unlike exec(), so the test can send the clicks itself and read
    // result() afterwards.
    edit.show();
    ASSERT_EQ(edit.windowTitle(), "Edit Subset: S");
    ASSERT_EQ(edit.Tabs()->count(), 2);
    EXPECT_EQ(edit.Tabs()->tabText(0), "Row");
    EXPECT_EQ(edit.Tabs()->tabText(1), "Column");
    EXPECT_FALSE(FindControl<QWidget>(&edit, ResizePropSheet::kApplyId)->isVisible());
    EXPECT_NE(FindControl<QWidget>(edit.RowPage(), QueryBuildersPage::kBuilderId), nullptr);
    {
        // The recorder lives only in this block, so its one box is not counted with those of the
        // accepted query further down.
        ScopedBoxAnswers boxes;
        QTest::mouseClick(FindControl<QAbstractButton>(&edit, 1), Qt::LeftButton);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text, KCircularRef("S").what());
        EXPECT_TRUE(edit.isVisible()) << "the sheet stays open";
    }
    // A query over another subset is accepted; the empty column side gives no query.
    rows.Clear();
    rows.AddComponent(std::make_unique<KValueQuery>(Var("Complete set"), Var("L"), true, 10, 20, 0));
    ScopedBoxAnswers none;
    QTest::mouseClick(FindControl<QAbstractButton>(&edit, 1), Qt::LeftButton);
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_EQ(edit.result(), QDialog::Accepted);
    ASSERT_TRUE(rows.Result());
    EXPECT_EQ(PlainText(*rows.Result()), "RowValueQuery('Complete set','L',10,20,0)");
    EXPECT_FALSE(columns.Result());
}

TEST_F(BuilderDialogTest, TheVisualQuerySheetAcceptsEveryQuery) {
    KValueQuery uses(Var("S"), Var("L"), true, 10, 20, 0);
    QueryBuilderModel rows(folder, &uses), columns(folder);
    rows.FillPalette(ApplicationQueryRegistry());
    columns.FillPalette(ApplicationQueryRegistry());
    // The query again reads S, but here the edited subset is null and the list of variables is
    // empty, so there is nothing it could refer back to and OK raises no box.
    QueryBuilderDlg visual(rows, columns, nullptr, *session, {}, "Visual Query");
    visual.show();
    // The layout settles while events are processed; a size read earlier could not serve as the
    // base for the comparison.
    QApplication::processEvents();
    // The builder grows with the sheet.
    QWidget* builder = visual.RowPage()->Builder();
    const QSize before = builder->size();
    visual.resize(visual.size() + QSize(120, 80));
    QApplication::processEvents();
    // The builder takes the whole growth: 120 by 80 more on the sheet is 120 by 80 more on the
    // builder, with nothing lost to margins or other controls.
    EXPECT_EQ(builder->size(), before + QSize(120, 80));
    ScopedBoxAnswers none;
    QTest::mouseClick(FindControl<QAbstractButton>(&visual, 1), Qt::LeftButton);
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_EQ(visual.result(), QDialog::Accepted);
}

TEST_F(BuilderDialogTest, TheVisualQuerySheetOpensOverItsOwner) {
    QueryBuilderModel rows(folder), columns(folder);
    rows.FillPalette(ApplicationQueryRegistry());
    columns.FillPalette(ApplicationQueryRegistry());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    // An eighth is taken off each side, so the owner covers three quarters of the screen each way,
    // around its middle: 1600 by 1200 gives 1200 by 900.
    owner.setGeometry(screen.adjusted(screen.width() / 8, screen.height() / 8, -screen.width() / 8, -screen.height() / 8));
    owner.show();
    // The frame is compared further down, so the owner must really be on the screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    QRect frame, screenSeen;
    // exec() blocks until the sheet closes, so the look is set up beforehand and taken while the
    // sheet is open. Escape then closes it and lets exec() return. The lambda writes to locals by
    // reference, which must live until then.
    OnNextModal look([&](QWidget* modal) {
        frame = modal->frameGeometry();
        screenSeen = modal->screen()->availableGeometry();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    QueryBuilderDlg visual(rows, columns, nullptr, *session, {}, "Visual Query", &owner);
    visual.exec();
    ASSERT_TRUE(look.Seen());
    SCOPED_TRACE(testing::Message() << "sheet " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                    << frame.height());
    // A sheet as large as the screen could not be placed over the owner's middle, and the checks
    // of its position would say nothing.
    ASSERT_LT(frame.width(), screenSeen.width());
    ASSERT_LT(frame.height(), screenSeen.height());
    // Over the owner's middle; a window manager's title bar may shift it by its height.
    const QPoint centre = owner.frameGeometry().center();
    EXPECT_LE(std::abs(frame.center().x() - centre.x()), 40);
    EXPECT_LE(std::abs(frame.center().y() - centre.y()), 40);
    // Only the top left corner has to lie on the screen.
    EXPECT_TRUE(screenSeen.contains(frame.topLeft()));
}

TEST_F(BuilderDialogTest, TheValueDialogShowsTheRangeAndPrefillsEqualLimits) {
    struct Case {
        bool errors;
        const char* range;
        const char* min;
        const char* max;
    };
    // Layer L over subset S (genes 1 to 3) holds 11 .. 34; every error is 0.
    const Case cases[] = {{false, "Current range : [11.00,34.00]", "11", "34"},
                          {true, "Current range : [0.00,0.00]", "0", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errors);
        KSelectValueDialog d(*session, c.errors);
        // The limits stay at their initial 0 and 0. Being equal, they make Init put the ends of
        // the range into the edits: 11 and 34 for values, 0 and 0 for errors. The range text has
        // two decimals, the edits drop trailing zeros.
        d.layer = Var("L");
        d.subset = Var("S");
        d.Init();
        EXPECT_EQ(FindControl<QLabel>(&d, KSelectValueDialog::kRangeTextId)->text(), c.range);
        EXPECT_EQ(FindControl<QLineEdit>(&d, KSelectValueDialog::kMinimumId)->text(), c.min);
        EXPECT_EQ(FindControl<QLineEdit>(&d, KSelectValueDialog::kMaximumId)->text(), c.max);
    }
    // Different limits typed: another layer changes only the range text.
    KSelectValueDialog d(*session, false);
    d.layer = Var("L");
    d.subset = Var("Complete set");
    d.Init();
    EXPECT_EQ(FindControl<QLabel>(&d, KSelectValueDialog::kRangeTextId)->text(),
              "Current range : [11.00,64.00]");
    // Init has put 11 and 64 here. Typing sets only the edits; the fields follow when the controls
    // are next read.
    FindControl<QLineEdit>(&d, KSelectValueDialog::kMinimumId)->setText("15");
    FindControl<QLineEdit>(&d, KSelectValueDialog::kMaximumId)->setText("25");
    auto* layers = FindControl<QComboBox>(&d, KSelectValueDialog::kLayerId);
    // Changing the index from code emits the same signal as a user's choice, so the range is
    // updated. It reads 15 and 25 first, finds them unequal and keeps them.
    layers->setCurrentIndex(layers->findText("M"));
    EXPECT_EQ(FindControl<QLabel>(&d, KSelectValueDialog::kRangeTextId)->text(),
              "Current range : [-6.00,-1.00]");
    EXPECT_EQ(FindControl<QLineEdit>(&d, KSelectValueDialog::kMinimumId)->text(), "15");
    d.show();
    QTest::mouseClick(FindControl<QAbstractButton>(&d, 1), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // 15 and 25 are exact as floats, so comparing with == is sound.
    EXPECT_EQ(d.minimum, 15.0f);
    EXPECT_EQ(d.maximum, 25.0f);
    // This compares pointers: the dialog hands back the session's own variable.
    EXPECT_EQ(d.layer, Var("M"));
    EXPECT_EQ(d.subset, Var("Complete set"));
}

TEST_F(BuilderDialogTest, TheValueDialogWantsALayerAndANumber) {
    KSelectValueDialog d(*session, false);
    // layer stays null, so no layer is preselected and Init throws when it looks for the range.
    d.subset = Var("S");
    EXPECT_THROW(d.Init(), KError);
    d.layer = Var("L");
    // After the failed call the same dialog can be set up again; with a layer preset Init now goes
    // through.
    d.Init();
    // The bad text is noticed only at OK, which asks one box and leaves the dialog open.
    FindControl<QLineEdit>(&d, KSelectValueDialog::kMinimumId)->setText("abc");
    d.show();
    ScopedBoxAnswers boxes;
    QTest::mouseClick(FindControl<QAbstractButton>(&d, 1), Qt::LeftButton);
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(d.isVisible());
}

TEST_F(BuilderDialogTest, TheFieldDialogOffersAllFieldsFirst) {
    KSelectStringDialog d(session->GetTableInfo(true)->GetVariable());
    d.text = "gene";
    d.Init();
    auto* fields = FindControl<QComboBox>(&d, KSelectStringDialog::kFieldId);
    // Three entries are "All Fields" and the table's two fields.
    ASSERT_EQ(fields->count(), 3);
    EXPECT_EQ(fields->currentText(), "All Fields");
    EXPECT_EQ(fields->itemText(1), "Name");
    // The box is checked because caseSensitive starts at 1.
    EXPECT_TRUE(FindControl<QCheckBox>(&d, KSelectStringDialog::kCaseId)->isChecked());
    EXPECT_EQ(FindControl<QLineEdit>(&d, KSelectStringDialog::kTextId)->text(), "gene");
    // The line under the text says how it is matched, and follows the regular expression box.
    auto* note = FindControl<QLabel>(&d, kStringMatchNoteId);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), "Selects the entries whose whole text is this text. To find a part of a text, "
                            "check \"Use Regular Expressions\".");
    // Entry 2 is the second field, which comes back as fieldIndex 1 after OK, as "All Fields"
    // takes entry 0.
    fields->setCurrentIndex(2);
    FindControl<QCheckBox>(&d, KSelectStringDialog::kRegexId)->setChecked(true);
    EXPECT_EQ(note->text(),
              "Selects the entries in whose text the regular expression is found, anywhere in the text.");
    d.show();
    QTest::mouseClick(FindControl<QAbstractButton>(&d, 1), Qt::LeftButton);
    EXPECT_EQ(d.fieldIndex, 1);
    EXPECT_EQ(d.regularExpressions, 1);
    // L is a layer and not a table. The constructor only stores the variable, so the error comes
    // from Init.
    KSelectStringDialog none(Var("L"));
    EXPECT_THROW(none.Init(), KError);
}

} // namespace
