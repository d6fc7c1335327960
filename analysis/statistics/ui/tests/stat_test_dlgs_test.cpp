// The option dialogs of the plot window's tests: the profiles and groups they offer and what OK gives back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <iterator>

#include "analysis/statistics/ui/stat_test_dlgs.h"
#include "analysis/statistics/ui/tests/stat_wizard_fixture.h"
#include "platform/qt/control_id.h"
#include "script/core/program.h"
#include "session/curve_list.h"
#include "session/groups.h"

namespace stat_test_dlgs_test {

using platform::qt::FindControl;
using session::CurveItem;

// Each test starts with a fresh session and a list of three profiles, in the order of the programs
// in SetUp. The tests refer to them by the positions 0 to 2.
class StatTestDlgsTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = testing_support::MakeStatWizardSession();
        for (const char* text : {"Row(LayerByName(\"expr\"), 1)", "Row(LayerByName(\"expr\"), 2)",
                                 "Row(LayerByName(\"expr2\"), 1)"}) {
            script::KProgram p = session_->NewProgram();
            ASSERT_TRUE(p.SetSource(text));
            ASSERT_TRUE(session_->RunProgram(p));
            ASSERT_NE(profiles_.Add(CurveItem(p, 0, false)), nullptr);
        }
    }
    // Gives the address of the list's own item, not a copy, so comparing it with a dialog's result
    // checks identity. `i` must be below the number of items, because std::next does not check the
    // end.
    CurveItem* Profile(int i) { return &*std::next(profiles_.Items().begin(), i); }
    static void Ok(QDialog& d) { QTest::mouseClick(FindControl<QPushButton>(&d, 1), Qt::LeftButton); }

    // Declared before the list, so it is destroyed after it: the curve items were built from this
    // session's programs.
    std::unique_ptr<session::Session> session_;
    session::CurveList profiles_;
};

TEST_F(StatTestDlgsTest, OneProfileTheCaptionAndTheSimulateBox) {
    // The last argument decides whether the simulate box is offered; with false it stays hidden.
    StatTest1Dlg d("Kolmogorov test for normality", profiles_, Profile(1), nullptr, false);
    d.show();
    EXPECT_EQ(d.windowTitle(), "Kolmogorov test for normality");
    auto* list = FindControl<QComboBox>(&d, StatTest1Dlg::kProfileId);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->currentIndex(), 1);
    EXPECT_TRUE(FindControl<QCheckBox>(&d, StatTestDlgBase::kSimulateId)->isHidden());
    // setChecked works on a hidden box too, so the box really is checked when OK is pressed and
    // the flag must still come out false.
    FindControl<QCheckBox>(&d, StatTestDlgBase::kSimulateId)->setChecked(true);
    list->setCurrentIndex(2);
    Ok(d);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // The dialog opened on profile 1 and the list was then moved to 2, so the result comes from
    // the selection at OK, not from the constructor's argument.
    EXPECT_EQ(d.profile, Profile(2));
    EXPECT_FALSE(d.simulate) << "a hidden box keeps the flag off";

    // A profile not in the list leaves the list without a selection: OK gives none.
    CurveItem stranger;
    StatTest1Dlg none("t", profiles_, &stranger, nullptr, true);
    none.show();
    EXPECT_EQ(FindControl<QComboBox>(&none, StatTest1Dlg::kProfileId)->currentIndex(), -1);
    FindControl<QCheckBox>(&none, StatTestDlgBase::kSimulateId)->setChecked(true);
    Ok(none);
    EXPECT_EQ(none.profile, nullptr);
    // The flag is taken over even though no profile is selected; the two results are independent.
    EXPECT_TRUE(none.simulate);
}

TEST_F(StatTestDlgsTest, TwoProfilesAndCancelGivesNoChoice) {
    StatTest2Dlg d("Pearson test", profiles_, Profile(0), Profile(2), nullptr, true);
    d.show();
    EXPECT_EQ(FindControl<QComboBox>(&d, StatTest2Dlg::kProfile1Id)->currentIndex(), 0);
    EXPECT_EQ(FindControl<QComboBox>(&d, StatTest2Dlg::kProfile2Id)->currentIndex(), 2);
    Ok(d);
    EXPECT_EQ(d.profile1, Profile(0));
    EXPECT_EQ(d.profile2, Profile(2));

    // Both lists start with a selection here, yet the results stay null after Cancel: the
    // constructor's profiles only preselect and are not copied into the result fields.
    StatTest2Dlg cancelled("Pearson test", profiles_, Profile(0), Profile(1), nullptr, true);
    cancelled.show();
    QTest::mouseClick(FindControl<QPushButton>(&cancelled, 2), Qt::LeftButton);
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    EXPECT_EQ(cancelled.profile1, nullptr);
    EXPECT_EQ(cancelled.profile2, nullptr);
}

TEST_F(StatTestDlgsTest, TheGroupsOfTheIndependentTestAreOfferedInGroupOrder) {
    // The cast is unchecked, so the fixture's session must hold a Groups value under this name.
    const auto* g = static_cast<const session::Groups*>(session_->FindVariable("Array_group")->Value());
    IndepTTestDlg d("Welch t-Test", profiles_, Profile(0), *g, nullptr, true);
    d.show();
    auto* first = FindControl<QComboBox>(&d, IndepTTestDlg::kGroup1Id);
    auto* second = FindControl<QComboBox>(&d, IndepTTestDlg::kGroup2Id);
    ASSERT_EQ(first->count(), 2);
    EXPECT_EQ(first->currentText(), "A");
    EXPECT_EQ(second->currentText(), "B");
    // Moves the second list from "B" to "A", so both lists name the same group. The dialog accepts
    // this and returns 0 twice.
    second->setCurrentIndex(0);
    Ok(d);
    EXPECT_EQ(d.profile, Profile(0));
    // The results are positions in group order, not names: "A" is 0 and "B" would be 1.
    EXPECT_EQ(d.group1, 0);
    EXPECT_EQ(d.group2, 0);

    // One group: the second list has no selection, and OK gives -1 for it.
    const auto* one = static_cast<const session::Groups*>(session_->FindVariable("one")->Value());
    IndepTTestDlg single("t-Test", profiles_, Profile(0), *one, nullptr, false);
    single.show();
    Ok(single);
    // The only group is still preselected in the first list, so a missing second group does not
    // affect this result.
    EXPECT_EQ(single.group1, 0);
    EXPECT_EQ(single.group2, -1);
}

} // namespace stat_test_dlgs_test
