// Pictures of the entry, arrange, profile and group dialogs over the test session, for a person to look
// at (tools/render-command-dialogs.sh runs this test with the folder to write them to), each checked to
// show its dialog whole.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <set>

#include "app/tests/command_dialog_fixture.h"
#include "app/workbench/commands/selection_report.h"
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

// Builds dialogs directly over the fixture's session and passes them to Save, which shows one,
// grabs it, writes a PNG and inspects the file as read back. No dialog is run modally, so nothing
// has to be answered. The test first adds the groups and the selection that later dialogs read, so
// those steps must stay ahead of them.
class CommandDialogPictures : public CommandDialogTest {
protected:
    QString Folder() {
        const char* env = std::getenv("TARVEX_DIALOG_PICTURES");
        // An unset or empty variable falls back to a folder under the system's temporary path;
        // mkpath also creates missing parents.
        const QString folder = env && *env ? QString(env) : QDir::tempPath() + "/tarvex-dialog-pictures";
        QDir().mkpath(folder);
        return folder;
    }
    // Writes the dialog's picture and checks that it shows the dialog: the file holds a picture of the
    // dialog's size with more than a plain fill, every control lies within it (none cut off by the
    // layout), and every button shows its caption.
    void Save(QWidget& w, const char* name) {
        SCOPED_TRACE(name);
        w.show();
        // Gives the event loop time to lay out and paint the dialog before the grab.
        QTest::qWait(30);
        const QString path = Folder() + "/" + name + ".png";
        const QImage shot = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(shot.save(path)) << path.toStdString();
        // The checks read the written file, not the grab, so a bad write shows up too. Comparing
        // its size and pixels with widget coordinates relies on a device pixel ratio of 1.
        const QImage back(path);
        EXPECT_EQ(back.size(), w.size());
        // Every third pixel in both directions is enough to tell a drawn dialog from a plain fill,
        // and at least four colours must turn up.
        std::set<QRgb> colours;
        for (int y = 0; y < back.height(); y += 3)
            for (int x = 0; x < back.width(); x += 3)
                colours.insert(back.pixel(x, y));
        EXPECT_GT(colours.size(), 3u) << "a blank picture";
        for (QWidget* c : w.findChildren<QWidget*>()) {
            // Controls on a tab page that is not shown are not visible, so they are passed over;
            // the arrange dialog is therefore saved once per page.
            if (!c->isVisible() || !(qobject_cast<QAbstractButton*>(c) || qobject_cast<QLineEdit*>(c) ||
                                     qobject_cast<QComboBox*>(c)))
                continue;
            // A control inside a scroll area may rightly lie beyond the visible part, so any such
            // ancestor below the dialog exempts it.
            bool scrolled = false;
            for (QWidget* a = c->parentWidget(); a && a != &w; a = a->parentWidget())
                scrolled = scrolled || qobject_cast<QAbstractScrollArea*>(a);
            if (scrolled) continue;
            // Both the position and the dialog's rectangle are in the dialog's own coordinates,
            // which are also the picture's pixels.
            const QRect at(c->mapTo(&w, QPoint(0, 0)), c->size());
            EXPECT_TRUE(w.rect().contains(at)) << c->metaObject()->className() << " '"
                                               << c->objectName().toStdString() << "' outside the dialog";
            auto* button = qobject_cast<QPushButton*>(c);
            // A button partly outside has already failed above, and reading its pixels would go
            // past the picture's edge.
            if (!button || button->text().isEmpty() || !w.rect().contains(at)) continue;
            // Counts dark pixels, leaving out two at each edge so that the border does not pass
            // for a caption. A button at top 10 with height 24 has bottom 33, so rows 12 to 31 are
            // read. This expects dark text on a lighter button.
            int ink = 0;
            for (int y = at.top() + 2; y < at.bottom() - 1; ++y)
                for (int x = at.left() + 2; x < at.right() - 1; ++x)
                    ink += qGray(back.pixel(x, y)) < 110;
            EXPECT_GT(ink, 4) << "the button '" << button->text().toStdString() << "' shows no caption";
        }
        w.hide();
    }
};

TEST_F(CommandDialogPictures, WriteEveryDialog) {
    // The group set's name goes into the script unquoted, as an identifier, while the new groups'
    // names are string literals.
    const std::string g = S().GetCurrentGroups(true)->Name();
    Store("GroupAdd(" + g + ", \"Up\", SetQuery(1, 2))");
    Store("GroupAdd(" + g + ", \"Down\", SetQuery(5))");
    // Gives the selection dialog further down a row to work with.
    S().GetSelection(true)->Toggle(1);
    S().GetSelection(true)->Commit();
    {
        AddEntryDlg d;
        Save(d, "add-entry");
    }
    {
        // The lists are built before the dialog and outlive it, since locals are destroyed in
        // reverse order.
        std::vector<std::uint32_t> chosen{1};
        RemoveEntryDlg d(chosen, S().CompleteSet()->GetSubset().Rows().Entries(), *S().GetTableInfo(true),
                         -1);
        Save(d, "remove-entry");
    }
    {
        EditEntry d(true, *S().GetTableInfo(true), 2, S());
        Save(d, "edit-entry");
    }
    // A new dialog is built for each page; pages count from 0 but the files from 1, so page 0
    // becomes "arrange-page1".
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
        // Looks up "Up" by name, so the GroupAdd above must have run.
        GroupAppearDlg d(S().GetCurrentGroups(true)->GetGroup("Up"));
        Save(d, "group-appearance");
    }
    {
        NewGrouping d(S(), true);
        Save(d, "new-grouping");
    }
    {
        // The model starts from the query of "Up", and its palette is filled before the dialog is
        // built on it.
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
        // A default-constructed profile is enough here, as the dialog is only shown and never
        // accepted.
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
