// Writes a picture of every page of the statistics wizard and of the test option dialogs into the folder
// given, for a person to look at.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "analysis/statistics/ui/stat_arg_reader.h"
#include "analysis/statistics/ui/stat_test_dlgs.h"
#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "analysis/statistics/ui/tests/stat_wizard_fixture.h"
#include "dialogs/dialog_setting.h"
#include "foundation/testing/own_temp_folder.h"
#include "platform/profile.h"
#include "platform/qt/control_id.h"
#include "script/core/program.h"
#include "session/curve_list.h"
#include "session/groups.h"

namespace {

// Save raises this for each picture it can't write and goes on, so one bad file doesn't cost the
// later ones; main turns a count above zero into exit code 1.
int failures = 0;

// Pending events are handled first, because show() only queues much of the layout work and a grab
// before it could catch controls at their unfinished positions.
void Save(QWidget& w, const QString& file) {
    QApplication::processEvents();
    if (!w.grab().save(file)) {
        std::fprintf(stderr, "could not write %s\n", file.toLocal8Bit().constData());
        ++failures;
    }
}

// The wizard on one statistic, walked to the page `steps` pages after the statistic's own.
void WizardPicture(session::Session& session, const QString& file, int orientation, bool compare,
                   const std::string& statistic, int steps,
                   const std::function<void(StatWizardSheet&)>& set = {}) {
    // A new wizard is built for each picture, so page history and choices held in the pages don't
    // carry over from the picture before.
    StatWizardSheet wizard(session, std::string("expr"), std::string("Complete set"), nullptr, orientation,
                           true, compare);
    wizard.show();
    // An empty statistic name means the picture is of the first page, so the wizard isn't moved at
    // all.
    if (!statistic.empty()) {
        wizard.next();
        testing_support::ChooseStatistic(wizard, statistic);
        // The loop calls next() steps + 1 times, since the first call only leaves the statistic
        // page. With steps = 2 the calls lead to the parameter page (i = 0), then one page on (i =
        // 1), then another (i = 2). `set` runs at i = 1, when the parameter page is current and
        // filled but not yet validated; with steps = 0 it is never called.
        for (int i = 0; i <= steps; ++i) {
            if (i == 1 && set) set(wizard);
            wizard.next();
        }
    }
    Save(wizard, file);
}

} // namespace

int main(int argc, char** argv) {
    // What Qt and the windows put in the temporary folder goes with the program.
    testing_support::UseOwnTempFolder();
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? argv[1] : "pictures";
    QDir().mkpath(folder);
    // The pictures show the defaults, not the settings of the person running this.
    const std::filesystem::path settings =
        std::filesystem::path(folder.toStdString()) / "render-settings.ini";
    // A settings file left by an earlier run that broke off would otherwise supply its values in
    // place of the defaults.
    std::filesystem::remove(settings);
    platform::Profile profile(settings);
    DialogSetting::SetStore(&profile);
    auto session = testing_support::MakeStatWizardSession();
    // Picks the second entry of the second layer's combo. A page without that combo is left as it
    // is.
    const auto paired = [](StatWizardSheet& w) {
        if (auto* c = platform::qt::FindControl<QComboBox>(w.currentPage(), StatArgReader::kSecondLayerId))
            c->setCurrentIndex(1);
    };

    WizardPicture(*session, folder + "/stat_wizard_1_population.png", 0, false, "", 0);
    {
        // Built by hand because WizardPicture always steps past the statistic page once a
        // statistic is named, while this picture is of that page with a choice made.
        StatWizardSheet wizard(*session, std::string("expr"), std::string("Complete set"), nullptr, 0, true,
                               false);
        wizard.show();
        wizard.next();
        testing_support::ChooseStatistic(wizard, "Independent Welch t-test");
        Save(wizard, folder + "/stat_wizard_2_statistic.png");
    }
    WizardPicture(*session, folder + "/stat_wizard_3_mean.png", 0, false, "Mean", 0);
    WizardPicture(*session, folder + "/stat_wizard_3_percentile.png", 1, false, "Error Percentile", 0);
    WizardPicture(*session, folder + "/stat_wizard_3_paired.png", 0, false, "Wilcoxon Paired test", 0);
    WizardPicture(*session, folder + "/stat_wizard_3_two_groups.png", 0, false, "Independent error t-test",
                  0);
    WizardPicture(*session, folder + "/stat_wizard_3_groups.png", 0, false, "Kruskal-Wallis test", 0);
    WizardPicture(*session, folder + "/stat_wizard_4_multiple_testing.png", 0, false, "Mann-Witney test", 1);
    // The only picture in compare mode, which needs two steps beyond the parameters: multiple
    // testing, then the comparison.
    WizardPicture(*session, folder + "/stat_wizard_5_compare.png", 0, true, "Pearson test", 2, paired);

    session::CurveList profiles;
    for (const char* text : {"Row(LayerByName(\"expr\"), 1)", "Row(LayerByName(\"expr\"), 2)"}) {
        script::KProgram p = session->NewProgram();
        p.SetSource(text);
        session->RunProgram(p);
        profiles.Add(session::CurveItem(p, 0x00c00000, false));
    }
    // Taken after the last Add and pointing into the list itself, so `profiles` has to stay
    // unchanged and alive while the dialogs below use them.
    session::CurveItem* first = &profiles.Items().front();
    session::CurveItem* second = &profiles.Items().back();
    {
        StatTest1Dlg d("Kolmogorov test for normality", profiles, first, nullptr, false);
        d.show();
        Save(d, folder + "/stat_test_766.png");
    }
    {
        StatTest2Dlg d("Wilcoxon Paired test", profiles, first, second, nullptr, true);
        d.show();
        Save(d, folder + "/stat_test_764.png");
    }
    {
        const auto* g = static_cast<const session::Groups*>(session->FindVariable("Array_group")->Value());
        IndepTTestDlg d("Mann-Witney test", profiles, first, *g, nullptr, true);
        d.show();
        Save(d, folder + "/stat_test_767.png");
    }
    // The store is a pointer to the local `profile`, so it is detached before that object goes out
    // of scope.
    DialogSetting::SetStore(nullptr);
    std::filesystem::remove(settings);
    return failures == 0 ? 0 : 1;
}
