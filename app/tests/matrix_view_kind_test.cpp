// The "Main" view kind opens the data-matrix window of a layer, and opening it again refreshes that one.
#include <gtest/gtest.h>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "app/workbench/frame/startup_registrations.h"
#include "foundation/progress_link.h"
#include "script/registration/builtin_registration.h"
#include "script/core/program.h"
#include "script/core/view_kind_registry.h"
#include "session/session.h"
#include "views/matrix/dendr_frame.h"

using session::Session;
using session::Updateable;

// Finds the view kind registered under the type id of Dendrogram, builds a small session by script
// and calls the kind's window factory three times. The first call makes a KDendrFrame for the
// layer, the second, with the same layer and session, gives back the same pointer, and one with a
// null layer gives null.
TEST(MainViewKind, OpensTheMatrixWindowOnceAndRefreshesIt) {
    frame::RegisterStartupKinds();
    const auto kind = ViewKindRegistry::Instance().Find(Dendrogram::kTypeId);
    ASSERT_TRUE(kind && kind->windowFactory);
    EXPECT_EQ(kind->name, "Main");

    script::InstallBuiltinFunctions();
    Session session;
    session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    script::KProgram program = session.NewProgram();
    program.SetSource(
        "CreateSession(3, 2, \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session');"
        "CreateLayer(\"expr\"); SetDataVal(LayerByName(\"expr\"), 1, 1, 2);");
    program.Run(ProgressLink());
    script::VariableRecord* layer = session.FindVariable("expr");
    ASSERT_NE(layer, nullptr);

    Updateable* first = kind->windowFactory(true, layer, &session, nullptr);
    auto* window = dynamic_cast<views::KDendrFrame*>(first);
    ASSERT_NE(window, nullptr);
    // The script made the session with 3 rows and 2 columns, so the window's source lists 3 row
    // entries.
    EXPECT_EQ(window->Source().rowEntries.size(), 3u);
    EXPECT_EQ(kind->windowFactory(true, layer, &session, nullptr), first);
    EXPECT_EQ(kind->windowFactory(true, nullptr, &session, nullptr), nullptr);
    // Both successful factory calls gave this one object, so a single delete ends it.
    delete window;
}
