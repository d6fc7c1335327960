// A drag in an information-field view held past the view's edge keeps scrolling the window on its own
// until the end is reached, and stops when the button is released or the pointer comes back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <memory>

#include "foundation/progress_link.h"
#include "platform/folders.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/session.h"
#include "views/matrix/tests/matrix_test_support.h"
#include "views/matrix/col_text_pane.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/row_text_pane.h"

using session::Session;

namespace {

using views::KDendrFrame;

// Sends one mouse event straight to the widget, even when the point lies outside it, as during a
// drag. held is the set of buttons down after the event: a release passes NoButton, while a move
// passes the button still held and itself reports no button as its cause.
void Send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

struct DragRepeat : testing::Test {
    std::unique_ptr<Session> session;
    std::unique_ptr<KDendrFrame> window;
    void SetUp() override {
        // 60 genes over 60 arrays: far more than the window shows along either axis.
        std::string source = "CreateSession(60, 60, \"Gene\", \"Array\");\n"
                             "MakeCompleteSet('Complete set', 'Tarvex Session');\nCreateLayer(\"expr\");\n";
        script::InstallBuiltinFunctions();
        session = std::make_unique<Session>();
        session->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram program = session->NewProgram();
        program.SetSource(source);
        program.Run(ProgressLink());
        window =
            std::make_unique<KDendrFrame>(*session, session->FindVariable("expr"), *session->CompleteSet());
        // At 16 pixels each, 60 entries need 960 pixels, more than the whole window in either
        // direction, so both axes have to scroll.
        window->resize(600, 450);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_EQ(window->Source().rowEntries.size(), 60u);
    }
};

TEST_F(DragRepeat, HoldingADragPastAFieldViewsEdgeScrollsToTheEnd) {
    struct Case {
        const char* name;
        bool rows;
    };
    for (const Case c : {Case{"rows", true}, Case{"columns", false}}) {
        SCOPED_TRACE(c.name);
        // The two panes return different view types, so one side is cast to QWidget* to give the
        // conditional a common type.
        QWidget* view = c.rows ? static_cast<QWidget*>(window->RowTextPane()->FieldView(
                                     window->RowTextPane()->GetCurrentIndex()))
                               : window->ColTextPane()->FieldView(window->ColTextPane()->GetCurrentIndex());
        ASSERT_NE(view, nullptr);
        // Both lambdas read the window anew on each call, so they follow scrolling that happens
        // between the checks.
        auto pos = [&] { return c.rows ? window->RowPos() : window->ColPos(); };
        auto current = [&] { return c.rows ? window->Source().currentRow : window->Source().currentCol; };
        // The first case leaves the rows scrolled to their end, so each case starts from the
        // origin, where the press at (5, 5) hits entry 0.
        window->ScrollRows(0);
        window->ScrollColumns(0);
        Send(view, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
        ASSERT_EQ(current(), 0);
        const QPoint past = c.rows ? QPoint(5, view->height() + 20) : QPoint(view->width() + 20, 5);
        Send(view, QEvent::MouseMove, past, Qt::LeftButton);
        // Read before the event loop runs again, so it holds what the move alone scrolled. Later
        // growth must come from the repeat.
        const int afterMove = pos();
        EXPECT_GT(afterMove, 0) << "the first move past the edge already scrolls";
        // Held there without moving, the window keeps scrolling until the last entry is current.
        QTRY_COMPARE_WITH_TIMEOUT(current(), 59, 10000);
        EXPECT_GT(pos(), afterMove);
        const int atEnd = pos();
        // Lets the event loop run a while longer: a repeat that went on past entry 59 would show
        // as a changed position.
        QTest::qWait(150);
        EXPECT_EQ(pos(), atEnd) << "nothing left to scroll";
        Send(view, QEvent::MouseButtonRelease, past, Qt::NoButton);
    }
}

TEST_F(DragRepeat, ReleasingTheButtonOrComingBackInsideStopsTheScrolling) {
    auto* view = window->RowTextPane()->FieldView(window->RowTextPane()->GetCurrentIndex());
    Send(view, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    const QPoint below(5, view->height() + 20);
    Send(view, QEvent::MouseMove, below, Qt::LeftButton);
    Send(view, QEvent::MouseButtonRelease, below, Qt::NoButton);
    // Taken after the release, since the move past the edge has already scrolled once. Only
    // movement after this point would be wrong.
    const int released = window->RowPos();
    QTest::qWait(200);
    EXPECT_EQ(window->RowPos(), released);

    window->ScrollRows(0);
    Send(view, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    Send(view, QEvent::MouseMove, below, Qt::LeftButton);
    // The button stays down here, so it is the pointer's return alone that has to stop the repeat.
    Send(view, QEvent::MouseMove, QPoint(5, view->height() / 2), Qt::LeftButton);
    const int inside = window->RowPos();
    QTest::qWait(200);
    EXPECT_EQ(window->RowPos(), inside);
    // Shows that the scrolling stopped early. Had it already reached entry 59, the position would
    // stay the same with or without a stop.
    EXPECT_LT(window->Source().currentRow, 59);
    Send(view, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::NoButton);
}

} // namespace
