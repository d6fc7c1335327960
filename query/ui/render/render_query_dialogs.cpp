// Writes a picture of each query dialog into the folder given, for a person to look at.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <cstdio>

#include "platform/qt/control_id.h"
#include "query/ui/profile_to_query_dlg.h"
#include "query/ui/render/render_query_builder.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? argv[1] : "pictures";
    QDir().mkpath(folder);
    ProfileToQueryDlg dialog("Column(LayerByName(\"expr\"), ColIndex(\"a1\"))");
    platform::qt::FindControl<QComboBox>(&dialog, ProfileToQueryDlg::kComparisonId)->setEditText(">=");
    platform::qt::FindControl<QLineEdit>(&dialog, ProfileToQueryDlg::kValueId)->setText("1.5");
    dialog.show();
    app.processEvents();
    const QString file = folder + "/profile_to_query.png";
    if (!dialog.grab().save(file)) {
        std::fprintf(stderr, "could not write %s\n", file.toLocal8Bit().constData());
        return 1;
    }
    return RenderQueryBuilderPictures(folder) ? 0 : 1;
}
