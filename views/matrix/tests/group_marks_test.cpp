// The row field view's group marks in the four display modes of the group block: colour boxes, the
// symbols as one string in the text colour, coloured symbols and coloured names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <memory>

#include "foundation/progress_link.h"
#include "platform/folders.h"
#include "platform/qt/dc.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/groups.h"
#include "session/session.h"
#include "views/matrix/tests/matrix_test_support.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/row_text_pane.h"

using session::AxisBlockLayout;
using session::Group;
using session::Groups;
using session::Session;

namespace {

using testing_support::PixelAt;

using views::KDendrFrame;
namespace gdi = platform::qt::gdi;

// Genes 1 and 2 form group "up".
const char* kScript = R"(CreateSession(4, 2, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
GroupAdd("up");
GroupSetIdx(1, "up"); GroupSetIdx(2, "up");
CreateLayer("expr");
layer *l = LayerByName("expr");
SetRow(l, 1, MakeVector(1, 0, 2, 0)); SetRow(l, 2, MakeVector(2, 0, 1, 0));
SetRow(l, 3, MakeVector(3, 0, 3, 0)); SetRow(l, 4, MakeVector(0, 0, 2, 0));
)";

TEST(GroupMarks, EachDisplayModeMarksTheGroupsItsOwnWay) {
    script::InstallBuiltinFunctions();
    Session session;
    session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    script::KProgram program = session.NewProgram();
    program.SetSource(kScript);
    program.Run(ProgressLink());
    KDendrFrame window(session, session.FindVariable("expr"), *session.CompleteSet());
    window.resize(600, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const Groups* groups = session.GetCurrentGroupsConst(true);
    ASSERT_TRUE(groups && groups->GetCount() == 1);
    const Group& up = *groups->order[0];
    ASSERT_NE(up.symbol, 0) << "a new group takes a symbol";
    const ColorRef colour = ColorRef::FromValue(up.colour),
                   text = platform::qt::GetSysColor(gdi::COLOR_WINDOWTEXT),
                   windowColour = platform::qt::GetSysColor(gdi::COLOR_WINDOW);
    views::KRowTextTabWnd& pane = *window.RowTextPane();

    struct Count {
        int exact = 0, coloured = 0, dark = 0, other = 0;
    };
    // What the marker strip shows from x 18 to the text edge on a gene's row.
    auto marks = [&](int mode, int gene) {
        AxisBlockLayout& layout = window.Repr().GetRowBlock();
        layout.group = mode;
        layout.tab = 80;
        QWidget* view = pane.FieldView(pane.GetCurrentIndex());
        view->update();
        const QImage img = view->grab().toImage();
        Count c;
        for (int y = gene * 16; y < gene * 16 + 16; ++y)
            for (int x = 18; x < 78; ++x) {
                const ColorRef p = PixelAt(img, x, y);
                // Smoothed text mixes the group's colour with the background: each channel lies between.
                auto between = [](int v, int a, int b) { return v >= std::min(a, b) && v <= std::max(a, b); };
                const bool tinted = !(p == windowColour) &&
                                    between(p.Red(), colour.Red(), windowColour.Red()) &&
                                    between(p.Green(), colour.Green(), windowColour.Green()) &&
                                    between(p.Blue(), colour.Blue(), windowColour.Blue());
                if (p == colour) ++c.exact;
                if (tinted)
                    ++c.coloured;
                else if (p == text)
                    ++c.dark;
                else if (!(p == windowColour))
                    ++c.other;
            }
        return c;
    };
    struct Case {
        const char* name;
        int mode;
    };
    const Case cases[] = {{"colour", 0}, {"character", 1}, {"coloured character", 2}, {"name", 3}};
    Count seen[4];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen[c.mode] = marks(c.mode, 1);
        const Count none = marks(c.mode, 3);
        EXPECT_EQ(none.coloured + none.dark + none.other, 0) << "gene 4 is in no group";
    }
    // Colour: one box 10 wide and 8 high.
    EXPECT_EQ(seen[0].exact, 10 * 8);
    EXPECT_EQ(seen[0].coloured, 10 * 8);
    EXPECT_EQ(seen[0].dark, 0);
    // Character: the symbol in the text colour, never the group's.
    EXPECT_EQ(seen[1].coloured, 0);
    EXPECT_GT(seen[1].dark, 0);
    // Coloured character and name: in the group's colour, never the text colour, and not a box.
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        EXPECT_GT(seen[mode].coloured, 0);
        EXPECT_EQ(seen[mode].dark, 0);
        EXPECT_NE(seen[mode].exact, 10 * 8);
    }
    EXPECT_NE(seen[2].coloured + seen[2].other, seen[3].coloured + seen[3].other)
        << "the name \"up\" is not the symbol";
}

} // namespace
