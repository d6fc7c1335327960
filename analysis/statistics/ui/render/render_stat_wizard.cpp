// Writes a picture of each page of the statistics wizard into the folder given, for a person to look at.
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <cstdio>

#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "analysis/statistics/ui/tests/stat_wizard_fixture.h"
#include "script/core/variable_record.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? argv[1] : "pictures";
    QDir().mkpath(folder);
    auto session = testing_support::MakeStatWizardSession();
    StatWizardSheet wizard(*session, nullptr, session->FindVariable("Complete set"), nullptr, false);
    for (int i = 0; i < wizard.List()->count(); ++i)
        if (wizard.List()->item(i)->text().startsWith("StatTTestIndep(")) wizard.List()->setCurrentRow(i);
    wizard.show();
    int failures = 0;
    for (int page = 0; page < 2; ++page) {
        if (page == 1) wizard.next();
        app.processEvents();
        const QString file = folder + QString("/stat_wizard_page%1.png").arg(page + 1);
        if (!wizard.grab().save(file)) {
            std::fprintf(stderr, "could not write %s\n", file.toLocal8Bit().constData());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
