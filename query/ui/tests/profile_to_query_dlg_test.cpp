// "Profile to Query": the text it makes of a profile and what it remembers from one use to the next.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "platform/profile.h"
#include "platform/qt/control_id.h"
#include "query/ui/profile_to_query_dlg.h"

namespace {

using platform::qt::FindControl;

// Drives the profile dialog through its control ids, with its settings kept in a temporary file.
// Two dialogs open one after the other on the same store: what the first saves on OK must be what
// the second offers, and a Cancel in the second must leave the store alone.
class ProfileToQueryDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test runs that go on at the same time from sharing a
        // file.
        file_ = std::filesystem::path(::testing::TempDir()) /
                ("profile-to-query-" + std::to_string(::getpid()) + ".ini");
        // A file left over from an earlier run could supply remembered choices, and the test needs
        // a first use without any.
        std::filesystem::remove(file_);
        profile_ = std::make_unique<platform::Profile>(file_);
        DialogSetting::SetStore(profile_.get());
    }
    void TearDown() override {
        // The settings were given a raw pointer to the profile, so it is taken back before the
        // profile is destroyed.
        DialogSetting::SetStore(nullptr);
        profile_.reset();
        std::filesystem::remove(file_);
    }
    std::filesystem::path file_;
    std::unique_ptr<platform::Profile> profile_;
};

TEST_F(ProfileToQueryDlgTest, TheChoicesFollowTheExpressionAndAreOfferedNextTime) {
    const std::string profile = "Column(LayerByName(\"expr\"), ColIndex(\"a1\"))";
    {
        // The enclosing block destroys this dialog before the next is built, so the next cannot
        // take its choices from it.
        ProfileToQueryDlg first(profile);
        EXPECT_EQ(first.windowTitle(), "Profile to Query");
        auto* shown = FindControl<QLineEdit>(&first, ProfileToQueryDlg::kExpressionId);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->isReadOnly());
        EXPECT_EQ(shown->text().toStdString(), profile);
        auto* comparison = FindControl<QComboBox>(&first, ProfileToQueryDlg::kComparisonId);
        auto* value = FindControl<QLineEdit>(&first, ProfileToQueryDlg::kValueId);
        ASSERT_TRUE(comparison && value);
        EXPECT_EQ(comparison->currentText(), "") << "a first use shows no comparison";
        EXPECT_EQ(value->text(), "");
        ASSERT_EQ(comparison->count(), 6);
        EXPECT_EQ(comparison->itemText(5), "<>");
        comparison->setEditText(">");
        value->setText("1");
        FindControl<QPushButton>(&first, 1)->click();
        EXPECT_EQ(first.result(), QDialog::Accepted);
        // The three parts are joined without spaces: the profile, then ">" and "1".
        EXPECT_EQ(first.expression, profile + ">1");
    }
    ProfileToQueryDlg next("x");
    EXPECT_EQ(FindControl<QComboBox>(&next, ProfileToQueryDlg::kComparisonId)->currentText(), ">");
    EXPECT_EQ(FindControl<QLineEdit>(&next, ProfileToQueryDlg::kValueId)->text(), "1");
    // Cancel keeps the expression and the remembered choices.
    FindControl<QComboBox>(&next, ProfileToQueryDlg::kComparisonId)->setEditText("<=");
    FindControl<QPushButton>(&next, 2)->click();
    EXPECT_EQ(next.expression, "x");
    // The "<=" set before Cancel has not reached the store, which still holds the choice of the
    // first dialog.
    EXPECT_EQ(profile_->GetProfileString("ProfileToQuery", "Comparison"), ">");
    EXPECT_EQ(profile_->GetProfileString("ProfileToQuery", "Value"), "1");
}

} // namespace
