// Pictures of the entry, arrange, profile and group dialogs over the test session, for a person to look
// at: tools/render-command-dialogs.sh runs this test with the folder to write them to.
#include <QDir>
#include <QPushButton>
#include <cstdlib>

#include "app/tests/command_dialog_fixture.h"
#include "app/workbench/selection_report.h"
#include "dialogs/entries/arrange_sheet.h"
#include "dialogs/entries/edit_query_dlg.h"
#include "dialogs/entries/entry_dialogs.h"
#include "dialogs/entries/group_dlg.h"
#include "dialogs/entries/group_helper_dialogs.h"
#include "dialogs/entries/profile_dialogs.h"
#include "dialogs/entries/sel_to_group_dlg.h"
#include "dialogs/entries/vector_sheet.h"
#include "platform/folders.h"
#include "query/query_builder_model.h"
#include "query/query_registry.h"
#include "session/groups.h"
#include "session/selection.h"
#include "session/subset.h"

using session::CurveItem;

namespace frame {

using testing_support::CommandDialogTest;

namespace {

class CommandDialogPictures : public CommandDialogTest {
protected:
    QString Folder() {
        const char* env = std::getenv("TARVEX_DIALOG_PICTURES");
        const QString folder = env && *env ? QString(env) : QDir::tempPath() + "/tarvex-dialog-pictures";
        QDir().mkpath(folder);
        return folder;
    }
    void Save(QWidget& w, const char* name) {
        w.show();
        QTest::qWait(30);
        const QString path = Folder() + "/" + name + ".png";
        EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
        w.hide();
    }
};

TEST_F(CommandDialogPictures, WriteEveryDialog) {
    const std::string g = S().GetCurrentGroups(true)->Name();
    Store("GroupAdd(" + g + ", \"Up\", SetQuery(1, 2))");
    Store("GroupAdd(" + g + ", \"Down\", SetQuery(5))");
    S().GetSelection(true)->Toggle(1);
    S().GetSelection(true)->Commit();
    {
        AddEntryDlg d;
        Save(d, "add-entry");
    }
    {
        std::vector<std::uint32_t> chosen{1};
        RemoveEntryDlg d(chosen, S().CompleteSet()->GetSubset().Rows().Entries(), *S().GetTableInfo(true),
                         -1);
        Save(d, "remove-entry");
    }
    {
        EditEntry d(true, *S().GetTableInfo(true), 2, S());
        Save(d, "edit-entry");
    }
    for (int page = 0; page < 3; ++page) {
        Arrangesheet d(true, 1, S(), *S().CompleteSet(), "l1", "Arrange Gene");
        d.SetActivePage(page);
        Save(d, ("arrange-page" + std::to_string(page + 1)).c_str());
    }
    {
        VectorSheet d(false, 2, S(), nullptr, "l1", "Define Profile");
        Save(d, "vector-sheet");
    }
    {
        GroupDlg d(S(), true);
        Save(d, "groups");
    }
    {
        GroupAppearDlg d(S().GetCurrentGroups(true)->GetGroup("Up"));
        Save(d, "group-appearance");
    }
    {
        NewGrouping d(S(), true);
        Save(d, "new-grouping");
    }
    {
        QueryBuilderModel model(platform::StartupFolder(), S().GetCurrentGroups(true)->GetGroup("Up").query.Get());
        model.FillPalette(ApplicationQueryRegistry());
        EditQueryDlg d(model, true, S(), S().CurrentLayerVariable(), S().CurrentSubsetVariable());
        Save(d, "edit-group-query");
    }
    {
        GenGroupsField d(*S().GetTableInfo(true), 1);
        Save(d, "groups-by-field");
    }
    {
        SelToGroupDlg d(*S().GetCurrentGroups(true), *S().GetSelection(true));
        Save(d, "selection-to-group");
    }
    {
        CurveColourDlg d(2);
        Save(d, "profile-colour");
    }
    {
        EditCurveDlg d(S(), &S().NamedCurves(true), &S().NamedCurves(false), nullptr, true);
        Save(d, "edit-profiles");
    }
    {
        CurveItem profile;
        StoreCurveDlg d("Profile_1", profile);
        Save(d, "store-profile");
    }
    {
        RowColDlg d("Averaged Selection To Profile");
        Save(d, "row-col");
    }
}

} // namespace
} // namespace frame
