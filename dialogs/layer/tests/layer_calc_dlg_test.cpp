// The base of the layer dialogs: "Current" at first, "New layer" with the proposed name, and a Commit that
// leaves nothing behind when it fails.
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "dialogs/layer/clip_dlgs.h"
#include "dialogs/layer/rank_lowess_dlgs.h"
#include "dialogs/layer/tests/layer_dialog_fixture.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/program_builder.h"
#include "session/layer.h"

using session::Session;

using namespace testing_support;
using platform::qt::FindControl;
using testing_support::ScopedBoxAnswers;

namespace {

// Selects "New layer", control 1056. The dialog must be shown and must have this button, since the
// pointer is used at once.
void ClickNewLayer(QWidget* dlg) {
    auto* radio = FindControl<QRadioButton>(dlg, 1056);
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
}

// The target name field, owned by the dialog: it shows the source's name under "Current" and is
// editable under "New layer".
QLineEdit* Name(QWidget* dlg) {
    return FindControl<QLineEdit>(dlg, 1007);
}

// A dialog whose command names a function that does not exist: writing it always fails.
class BrokenDlg : public StatLayerDlg {
public:
    // Borrows template 686 to get the target controls that the test clicks.
    explicit BrokenDlg(Session& s) : StatLayerDlg(s, 686, false) {}
    void WriteProgram(script::KProgram& target) override {
        script::ProgramBuilder b(target);
        b.PushFunction("NoSuchFunction");
        b.Finish();
    }
    std::string Description() const override { return "broken"; }
};

} // namespace

TEST(StatLayerDlg, OkAtOnceWritesIntoTheSourceLayer) {
    auto session = MakeSession();
    RankDlg dlg(*session);
    dlg.targetName = "Layer_1";
    dlg.show();
    // The proposal Layer_1 is set but not shown: under "Current" the field is locked and holds the
    // source's name, which also ends up in targetName after OK.
    EXPECT_FALSE(Name(&dlg)->isEnabled());
    EXPECT_EQ(Name(&dlg)->text(), "L");
    ClickOk(&dlg);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.useCurrent, 1);
    EXPECT_EQ(dlg.targetName, "L");
    EXPECT_EQ(dlg.targetLayer, session->FindVariable("L"));
    EXPECT_EQ(Text(dlg.program), "TransformToRowRank('L', 'L')");
    EXPECT_EQ(session->FindVariable("Layer_1"), nullptr);
}

TEST(StatLayerDlg, SwitchingBackToNewLayerShowsTheProposalAgainAndSourceChangesFollowCurrent) {
    auto session = MakeSession();
    RankDlg dlg(*session);
    dlg.targetName = "Layer_1";
    dlg.show();
    auto* newLayer = FindControl<QRadioButton>(&dlg, 1056);
    auto* current = FindControl<QRadioButton>(&dlg, 1058);
    auto* source = FindControl<QComboBox>(&dlg, 1145);
    QTest::mouseClick(newLayer, Qt::LeftButton, {}, QPoint(6, newLayer->height() / 2));
    EXPECT_TRUE(Name(&dlg)->isEnabled());
    EXPECT_EQ(Name(&dlg)->text(), "Layer_1");
    // This text is dropped on the way through "Current": returning to "New layer" brings back the
    // proposal Layer_1, not "typed".
    Name(&dlg)->setText("typed");
    QTest::mouseClick(current, Qt::LeftButton, {}, QPoint(6, current->height() / 2));
    EXPECT_EQ(Name(&dlg)->text(), "L");
    // While "Current" is chosen the shown name follows the source.
    source->setCurrentIndex(source->findText("M"));
    EXPECT_EQ(Name(&dlg)->text(), "M");
    QTest::mouseClick(newLayer, Qt::LeftButton, {}, QPoint(6, newLayer->height() / 2));
    EXPECT_EQ(Name(&dlg)->text(), "Layer_1");
    // While "New layer" is chosen a source change leaves the typed name alone.
    Name(&dlg)->setText("Ranks");
    source->setCurrentIndex(source->findText("L"));
    EXPECT_EQ(Name(&dlg)->text(), "Ranks");
    ClickOk(&dlg);
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    // The target comes first and the source second, so the ranks of L go into the new layer.
    EXPECT_EQ(Text(dlg.program), "TransformToRowRank('Ranks', 'L')");
    script::VariableRecord* made = session->FindVariable("Ranks");
    ASSERT_NE(made, nullptr);
    // The two spaces after "Transform" are part of the expected text.
    EXPECT_EQ(made->comment, "Transform  L to ranking");
    EXPECT_EQ(dlg.targetLayer, made);
}

TEST(StatLayerDlg, ANameInUseKeepsTheDialogOpenWithTheCalculatorsMessage) {
    auto session = MakeSession();
    ScopedBoxAnswers boxes;
    RankDlg dlg(*session);
    // M is already a layer of the session, so proposing it as a new layer must be refused on OK.
    dlg.targetName = "M";
    dlg.show();
    ClickNewLayer(&dlg);
    // Taken just before OK, so the comparison below shows that the refusal added no program to the
    // session.
    std::size_t before = session->ProgramCount();
    ClickOk(&dlg);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Asked()[0].text.find("M"), std::string::npos) << boxes.Asked()[0].text;
    EXPECT_EQ(session->ProgramCount(), before);
    EXPECT_FALSE(dlg.program.IsDefined());
}

TEST(StatLayerDlg, AFailedCommitTakesTheDeclaredLayerBackSoThatARetryWorks) {
    auto session = MakeSession();
    ScopedBoxAnswers boxes;
    BrokenDlg broken(*session);
    broken.targetName = "Layer_1";
    broken.show();
    ClickNewLayer(&broken);
    // Counted before the failing OK. At the end the count may be higher by one, the layer of the
    // retry; a layer left by the broken dialog would make it two.
    const std::size_t layers = session->Layers().size();
    ClickOk(&broken);
    EXPECT_TRUE(broken.isVisible());
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Asked()[0].text.find("NoSuchFunction"), std::string::npos);
    EXPECT_EQ(session->FindVariable("Layer_1"), nullptr) << "the orphan layer must go";
    broken.reject();
    // The same name again, now with a command that can be written.
    RankDlg dlg(*session);
    dlg.targetName = "Layer_1";
    dlg.show();
    ClickNewLayer(&dlg);
    ClickOk(&dlg);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The one box is still that of the broken dialog, as boxes collects for both.
    EXPECT_EQ(boxes.Count(), 1u) << "no \"exists\" on the retry";
    EXPECT_NE(session->FindVariable("Layer_1"), nullptr);
    EXPECT_EQ(session->Layers().size(), layers + 1);
}

TEST(StatLayerDlg, ATemplateWithoutSubsetListKeepsTheCurrentSubset) {
    auto session = MakeSession();
    RankDlg dlg(*session);
    dlg.show();
    // FindControl gives null here because the rank dialog has no subset list. The subset must then
    // come from the session, and it is already set once the dialog is shown, before OK.
    EXPECT_EQ(FindControl<QComboBox>(&dlg, 1071), nullptr);
    EXPECT_EQ(dlg.statisticsSubset, session->FindVariable("Complete set"));
}
