// Dialogs that scripts build, shown offscreen: each control kind shows the bound variable and writes the
// person's answer back; OK, Cancel, Escape and the dialog's own buttons end it as scripts rely on.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <fstream>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "foundation/testing/temp_dir.h"
#include "foundation/testing/tiff_bytes.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/builtins/family_registration.h"
#include "script/core/error.h"
#include "script/core/tests/script_test_support.h"
#include "script/runtime/time_functions.h"
#include "script/ui/script_dialog_window.h"

namespace script_dialog_window_test {

using platform::qt::FindControl;
using testing_support::OnNextModal;

// The fixture that the tests below share: a script environment with the constant, any-value,
// dialog and time functions registered, and a host that lets DlgShow open real windows. A test
// declares variables, runs a script that adds controls bound to them, then shows the dialog
// through RunWith with a handler that inspects it, types and ends it. Afterwards the test reads
// the variables, or a script's printed result, to see what was written back. Controls are found by
// id: 100 plus their place in the order of adding, with 1 for OK and 2 for Cancel.
struct DialogEnvironment : testing_support::ScriptEnvironment {
    DialogEnvironment() {
        script::RegisterNamedConstants(builtins);
        script::RegisterAnyValueFunctions(builtins);
        script::RegisterDialogFunctions(builtins);
        script::RegisterTimeFunctions(builtins);
    }
    // Dimension 0 declares a plain variable and 1 an array of the type. The type name must be one
    // the root registry can find, because the result is used straight away.
    void Declare(const std::string& type, const std::string& name, std::uint32_t dimension = 0) {
        variables.DeclareVariable(script::TypeRegistry::Root().FindByName(type)->TypeOfDimension(dimension),
                                  name);
    }
    // Gives the message of the error that stops the script, without its trailing newlines so that
    // tests compare the bare sentence. A script that runs through gives "no error", which makes an
    // unexpected success show up as a readable mismatch.
    std::string Error(const std::string& text) {
        try {
            Run(text);
        } catch (const std::exception& e) {
            std::string message = e.what();
            while (!message.empty() && message.back() == '\n')
                message.pop_back();
            return message;
        }
        return "no error";
    }
    // Runs `text` while `act` handles the dialog it opens.
    std::string RunWith(const std::string& text, const std::function<void(QWidget*)>& act) {
        // The handler has to be in place before the script starts, since Run does not come back
        // until DlgShow has ended. The handlers here therefore end the dialog themselves, with a
        // button or Escape.
        OnNextModal modal(act);
        const std::string out = Run(text);
        // If no dialog opened, none of the checks inside `act` ran; this keeps such a test from
        // passing unnoticed.
        EXPECT_TRUE(modal.Seen()) << text;
        return out;
    }
    // DlgShow depends on this host: with none set it stops the script with an error, as the last
    // test shows.
    quon::ScopedScriptDialogHost host;
};

// Works for any button kind, the dialog's own ones included. The ASSERT leaves only this helper,
// so the calling handler carries on after a missing button.
void Click(QWidget* dialog, int id) {
    auto* button = FindControl<QAbstractButton>(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

TEST(ScriptDialogWindow, EditFieldsAnswerOnOkAndKeepTheirValueOnCancel) {
    DialogEnvironment env;
    env.Declare("DIALOG", "d");
    env.Declare("string", "s");
    env.Declare("string", "pw");
    // DlgAllowRepeat is needed because the dialog is shown twice; without it the second DlgShow
    // would open no window. The edit field becomes control 100 and the password field 101.
    env.Run("s = \"old\"; pw = \"secret\"; DlgAllowRepeat(d); DlgAddEdit(d, s, 10, 10, 200, 24); "
            "DlgAddPassword(d, pw, 10, 40, 200, 60)");
    const std::string ok = env.RunWith("DlgShow(d, \"Name\", 400, 300)", [](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Name");
        EXPECT_EQ(w->size(), QSize(400, 300));
        auto* edit = FindControl<QLineEdit>(w, 100);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), "old");
        // A password field is one masked line whatever its height.
        auto* pw = FindControl<QLineEdit>(w, 101);
        ASSERT_NE(pw, nullptr);
        // The field is 60 high, and an ordinary edit field of 30 or more would already be one of
        // many lines.
        EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
        // In the 400 wide dialog OK ends at 310 + 80 = 390, which leaves 10 pixels to the right
        // edge.
        EXPECT_EQ(FindControl<QWidget>(w, 1)->geometry(), QRect(310, 220, 80, 25));
        // The field opens with "old" in it, so it is emptied first; otherwise the typed text would
        // be added to the old.
        edit->clear();
        QTest::keyClicks(edit, "new text");
        Click(w, 1);
    });
    EXPECT_EQ(ok, "1");
    EXPECT_EQ(env.Value<std::string>("s"), "new text");

    // The variable gets a new value in the same script just before showing, so "kept" afterwards
    // can only mean that Cancel wrote nothing, neither the typed text nor the earlier answer.
    const std::string cancelled = env.RunWith("s = \"kept\"; DlgShow(d, \"Name\", 400, 300)", [](QWidget* w) {
        QTest::keyClicks(FindControl<QLineEdit>(w, 100), "typed");
        Click(w, 2);
    });
    EXPECT_EQ(cancelled, "0");
    EXPECT_EQ(env.Value<std::string>("s"), "kept");
}

TEST(ScriptDialogWindow, EditHeightDecidesBetweenOneLineAndMany) {
    DialogEnvironment env;
    env.Declare("DIALOG", "d");
    env.Declare("string", "a");
    env.Declare("string", "b");
    // The two heights lie on either side of the limit: 30 gives a field of many lines, 29 a single
    // line.
    env.Run("DlgAddEdit(d, a, 0, 0, 100, 30); DlgAddEdit(d, b, 0, 40, 100, 29)");
    env.RunWith("DlgShow(d, \"t\", 300, 200)", [](QWidget* w) {
        EXPECT_NE(FindControl<QPlainTextEdit>(w, 100), nullptr);
        EXPECT_NE(FindControl<QLineEdit>(w, 101), nullptr);
        Click(w, 1);
    });
}

TEST(ScriptDialogWindow, OwnButtonsReplaceOkAndCancelAndEndWithTheirNumber) {
    DialogEnvironment env;
    env.Declare("DIALOG", "d");
    env.Declare("string", "s");
    env.Declare("integer", "c");
    // The check box is control 100 and the buttons are 101 and 102. The numbers 10 and 20 are what
    // DlgShow returns for them, not their ids.
    env.Run("DlgAllowRepeat(d); DlgAddCheck(d, \"Log\", c, 10, 10, 100, 20); DlgAddButton(d, \"Ten\", 10, 10, 50, 80, "
            "25); DlgAddButton(d, \"Twenty\", 20, 100, 50, 80, 25)");
    const std::string twenty = env.RunWith("DlgShow(d, \"b\", 300, 200)", [](QWidget* w) {
        EXPECT_EQ(FindControl<QWidget>(w, 1), nullptr);
        EXPECT_EQ(FindControl<QWidget>(w, 2), nullptr);
        // A check box reacts only to clicks on its mark and text. The click goes near the left
        // edge, because the middle of the 100 pixels may lie beyond the short text.
        QTest::mouseClick(FindControl<QCheckBox>(w, 100), Qt::LeftButton, {}, QPoint(6, 10));
        Click(w, 102);
    });
    EXPECT_EQ(twenty, "20");
    // An own button ends the dialog the way OK does, so the tick is written back as 1.
    EXPECT_EQ(env.Value<int>("c"), 1);
    // Escape still cancels with 0, although this dialog has no Cancel button.
    const std::string escaped = env.RunWith("DlgShow(d, \"b\", 300, 200)", [](QWidget* w) {
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(escaped, "0");
}

TEST(ScriptDialogWindow, AnAcceptedDialogWithoutRepeatOnlyGivesItsAnswersAgain) {
    DialogEnvironment env;
    env.Declare("DIALOG", "d");
    env.Declare("string", "s");
    // DlgAllowRepeat is left out on purpose: the second DlgShow below depends on the dialog being
    // spent after its first acceptance.
    env.Run("DlgAddEdit(d, s, 10, 10, 200, 24)");
    env.RunWith("DlgShow(d, \"t\", 300, 200)", [](QWidget* w) {
        QTest::keyClicks(FindControl<QLineEdit>(w, 100), "first");
        Click(w, 1);
    });
    // No window opens: the earlier answer is written again, even over a change.
    EXPECT_EQ(env.Run("s = \"changed\"; DlgShow(d, \"t\", 300, 200)"), "1");
    // The script had just set "changed", so "first" comes from the answer the dialog remembered.
    EXPECT_EQ(env.Value<std::string>("s"), "first");
    // Additions after showing are dropped until a reset.
    EXPECT_EQ(env.Run("DlgAddEdit(d, s, 0, 0, 10, 10); d"), "DIALOG : 1 controls");
    // The reset drops the old control as well as the lock on additions: the count is 2 for the two
    // new controls, not 3.
    EXPECT_EQ(env.Run("DlgReset(d); DlgAddEdit(d, s, 0, 0, 10, 10); DlgAddText(d, s, 0, 0, 9, 9); d"),
              "DIALOG : 2 controls");
}

TEST(ScriptDialogWindow, ListFormsSelectWithoutCaseAndAnswerAsTheListWrites) {
    DialogEnvironment env;
    env.Declare("DIALOG", "d");
    for (const char* n : {"l", "m", "dr", "de", "rh", "rv"})
        env.Declare("string", n);
    // The starting values differ in case from the items, and so do the style words. "free" is no
    // item at all, which only the editable drop-down can hold, and `rv` starts without a value.
    // The six lists become controls 100 to 105 in this order.
    env.Run("l = \"BETA\"; m = \"gamma\" + tab + \"ALPHA\"; dr = \"beta\"; de = \"free\"; rh = \"Gamma\"; "
            "string items = \"alpha\" + tab + \"beta\" + tab + \"gamma\"; "
            "DlgAddList(d, items, l, 10, 10, 100, 80, \"list\"); DlgAddList(d, items, m, 120, 10, 100, 80, \"MULTI\"); "
            "DlgAddList(d, items, dr, 10, 100, 100, 24, \"drop\"); DlgAddList(d, items, de, 120, 100, 100, 24, "
            "\"DropEdit\"); DlgAddList(d, items, rh, 10, 140, 300, 20, \"RADIOHOR\"); DlgAddList(d, items, rv, 320, "
            "10, 80, 90, \"RADIOVERT\")");
    env.RunWith("DlgShow(d, \"lists\", 500, 300)", [](QWidget* w) {
        auto* list = FindControl<QListWidget>(w, 100);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->currentRow(), 1);
        auto* multi = FindControl<QListWidget>(w, 101);
        EXPECT_TRUE(multi->item(0)->isSelected());
        EXPECT_FALSE(multi->item(1)->isSelected());
        EXPECT_TRUE(multi->item(2)->isSelected());
        EXPECT_EQ(FindControl<QComboBox>(w, 102)->currentIndex(), 1);
        EXPECT_EQ(FindControl<QComboBox>(w, 103)->currentText(), "free");
        // Three radio buttons share the 300 pixels; the one matching the value is marked.
        for (int j = 0; j < 3; ++j) {
            // A radio list has one button per item. The first takes the control's own id and each
            // further one adds 100, so list 104 has the buttons 104, 204 and 304.
            auto* radio = FindControl<QRadioButton>(w, 104 + 100 * j);
            ASSERT_NE(radio, nullptr);
            EXPECT_EQ(radio->geometry(), QRect(10 + 100 * j, 140, 100, 20));
            EXPECT_EQ(radio->isChecked(), j == 2);
        }
        // The second button of the vertical list 105. Three buttons share the height of 90, so
        // each is 30 high and this one starts at 10 + 30 = 40.
        EXPECT_EQ(FindControl<QRadioButton>(w, 205)->geometry(), QRect(320, 40, 80, 30));
        QTest::mouseClick(FindControl<QRadioButton>(w, 205), Qt::LeftButton);
        Click(w, 1);
    });
    // Nobody touched this list, yet "BETA" has become "beta": what is written back is the item's
    // own text, not the value that selected it.
    EXPECT_EQ(env.Value<std::string>("l"), "beta");
    // Several selected items are joined by tabs in the order of the list, not in the order of the
    // starting value "gamma", "ALPHA".
    EXPECT_EQ(env.Value<std::string>("m"), "alpha\tgamma");
    EXPECT_EQ(env.Value<std::string>("dr"), "beta");
    EXPECT_EQ(env.Value<std::string>("de"), "free");
    EXPECT_EQ(env.Value<std::string>("rh"), "gamma");
    EXPECT_EQ(env.Value<std::string>("rv"), "beta");
}

TEST(ScriptDialogWindow, TreesShowBranchesInAnyCaseAndAnswerThePath) {
    DialogEnvironment env;
    env.Declare("DIALOG", "d");
    env.Declare("string", "sel");
    // The starting value is a path of branch texts joined by tabs. The Leaf element stands between
    // Inner and Second, so a tree that wrongly kept it would have three children below Top.
    env.Run("sel = \"Top\" + tab + \"Inner\"; DlgAddTree(d, \"<Branch>Top<BRANCH>Inner</BRANCH><Leaf>x"
            "<branch>hidden</branch></Leaf><branch>Second</branch></Branch>\", sel, 10, 10, 200, 150)");
    env.RunWith("DlgShow(d, \"tree\", 400, 300)", [](QWidget* w) {
        auto* tree = FindControl<QTreeWidget>(w, 100);
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* top = tree->topLevelItem(0);
        EXPECT_EQ(top->text(0), "Top");
        // Other elements are left out with everything below them.
        ASSERT_EQ(top->childCount(), 2);
        EXPECT_EQ(top->child(1)->text(0), "Second");
        // The path "Top", "Inner" was followed to the first child when the tree was filled.
        EXPECT_EQ(tree->currentItem(), top->child(0));
        tree->setCurrentItem(top->child(1));
        Click(w, 1);
    });
    // The answer is the whole path from the top level down, not just the text of the chosen
    // branch.
    EXPECT_EQ(env.Value<std::string>("sel"), "Top\tSecond");
}

TEST(ScriptDialogWindow, DatePickersShowNoDateBeforeTheYear101) {
    DialogEnvironment env;
    env.Declare("DIALOG", "d");
    env.Declare("TIME", "t");
    env.Declare("TIME", "u");
    // The year 0 lies before the limit and stands for no date; the leap day with a time of day is
    // an ordinary one.
    env.Run("TmFill(t, 0, 1, 1, 0, 0, 0); TmFill(u, 2004, 2, 29, 13, 5, 9); DlgAddDate(d, t, 10, 10, 250, 24); "
            "DlgAddDate(d, u, 10, 40, 250, 24)");
    env.RunWith("DlgShow(d, \"dates\", 400, 200)", [](QWidget* w) {
        auto* none = FindControl<QWidget>(w, 100);
        ASSERT_NE(none, nullptr);
        EXPECT_FALSE(none->findChild<QCheckBox*>("present")->isChecked());
        auto* some = FindControl<QWidget>(w, 101);
        EXPECT_EQ(some->findChild<QDateTimeEdit*>("date")->date(), QDate(2004, 2, 29));
        Click(w, 1);
    });
    // Accepting a picker without a date overwrites the variable: year and second were 0 before and
    // are now both -1.
    EXPECT_EQ(env.Run("TmGetYear(t)"), "-1");
    EXPECT_EQ(env.Run("TmGetSec(t)"), "-1");
    // The time of day comes through the picker unchanged, down to the seconds.
    EXPECT_EQ(env.Run("TmString(u)"), "\"2004-02-29 13:05:09\"");
}

TEST(ScriptDialogWindow, FramesAndRectanglesArePaintedOnTheDialog) {
    DialogEnvironment env;
    env.Declare("DIALOG", "d");
    env.Run("DlgAddRect(d, 10, 10, 40, 30, 100, 50, 0); DlgAddFrame(d, \"Group\", 80, 10, 100, 60)");
    env.RunWith("DlgShow(d, \"paint\", 300, 200)", [](QWidget* w) {
        const QImage shot = w->grab().toImage();
        // The script gives colour parts as percentages: 100, 50 and 0 become 255, 127 and 0, with
        // the half of 255 cut down from 127.5.
        EXPECT_EQ(shot.pixelColor(20, 20), QColor(255, 127, 0));
        // The etched frame's title stands on the frame's top bar.
        EXPECT_NE(shot.pixelColor(80, 40), QColor(255, 127, 0));
        Click(w, 1);
    });
}

TEST(ScriptDialogWindow, PicturesShowTheTiffOrTheReasonItCouldNotBeRead) {
    const std::filesystem::path good = testing_support::TestTempDir() / "green.tif";
    // Two by two pixels of three colour bytes each need 12 bytes.
    const std::vector<std::uint8_t> bytes = testing_support::RgbTiff(2, 2, std::vector<std::uint8_t>(12, 0));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the dialog reads it.
    std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<long>(bytes.size()));
    DialogEnvironment env;
    env.Declare("DIALOG", "d");
    // A file that cannot be read does not stop the script; the failure only shows inside the
    // control. The style word decides on the frame, in any case.
    env.Run("DlgAddBitmap(d, \"" + good.string() + "\", \"Border\", 10, 10, 60, 60); DlgAddBitmap(d, \"" +
            (good.parent_path() / "missing.tif").string() + "\", \"simple\", 80, 10, 150, 60)");
    env.RunWith("DlgShow(d, \"pictures\", 300, 200)", [](QWidget* w) {
        auto* framed = FindControl<QScrollArea>(w, 100);
        ASSERT_NE(framed, nullptr);
        EXPECT_NE(framed->frameShape(), QFrame::NoFrame);
        EXPECT_EQ(framed->findChild<QLabel*>("picture")->pixmap().size(), QSize(2, 2));
        auto* plain = FindControl<QScrollArea>(w, 101);
        EXPECT_EQ(plain->frameShape(), QFrame::NoFrame);
        // The reason is written in dark red where the picture would be.
        const QImage shot = plain->grab().toImage();
        // Looks for one pixel with clear red and little green. Black text fails on the red and a
        // light background on the green, so only the red message can match.
        bool red = false;
        for (int y = 0; y < shot.height() && !red; ++y)
            for (int x = 0; x < shot.width() && !red; ++x)
                red = shot.pixelColor(x, y).red() > 90 && shot.pixelColor(x, y).green() < 60;
        EXPECT_TRUE(red);
        Click(w, 1);
    });
}

// A variable that ends before the dialog shows (a local of a finished function) is neither read nor
// written: its control starts from the value it had when added.
TEST(ScriptDialogWindow, ABindingWhoseVariableEndedIsLeftAlone) {
    DialogEnvironment env;
    env.Declare("DIALOG", "d");
    env.Declare("string", "gone");
    env.Declare("string", "kept");
    env.Run("gone = \"first\"; kept = \"stays\"; DlgAddEdit(d, gone, 10, 10, 200, 24); "
            "DlgAddEdit(d, kept, 10, 40, 200, 24)");
    // The variable goes after the control was bound to it and before the dialog shows, which is
    // the moment this test is about.
    ASSERT_TRUE(env.variables.RemoveVariable("gone"));
    const std::string r = env.RunWith("DlgShow(d, \"t\", 300, 200)", [](QWidget* w) {
        EXPECT_EQ(FindControl<QLineEdit>(w, 100)->text(), "first");
        QTest::keyClicks(FindControl<QLineEdit>(w, 100), " typed");
        QTest::keyClicks(FindControl<QLineEdit>(w, 101), " too");
        Click(w, 1);
    });
    // The ended binding does not disturb the rest: the dialog is accepted as usual and the living
    // variable next to it gets its answer.
    EXPECT_EQ(r, "1");
    EXPECT_EQ(env.Value<std::string>("kept"), "stays too");
}

// A control bound to an array element whose array is deleted or cut below the index shows and keeps what it
// remembered, and writes nowhere.
TEST(ScriptDialogWindow, ABindingToAnArrayElementThatEndedIsLeftAlone) {
    using Step = std::function<void(DialogEnvironment&)>;
    // `end` runs between adding the control and showing the dialog, `check` after the dialog was
    // accepted.
    struct Case {
        const char* name;
        Step end;
        Step check; // what the array holds once the dialog is accepted
    };
    // In the first case the variable itself is gone. In the second it lives on, but taking over an
    // array without elements leaves it nothing at index 2.
    const Case cases[] = {
        {"deleted", [](DialogEnvironment& env) { ASSERT_TRUE(env.variables.RemoveVariable("a")); },
         [](DialogEnvironment& env) { EXPECT_EQ(env.variables.FindVariable("a"), nullptr); }},
        {"cut below the index", [](DialogEnvironment& env) { env.Run("a = empty"); },
         [](DialogEnvironment& env) {
             EXPECT_EQ(env.Run("a"), "0 :[]");
             // Reaching the index again finds no trace of the answer.
             EXPECT_EQ(env.Run("a[2]").find("typed"), std::string::npos);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an environment of its own, because `end` destroys the array the control
        // is bound to.
        DialogEnvironment env;
        env.Declare("DIALOG", "d");
        env.Declare("string", "a", 1);
        // Never assigned to, so it stays without elements; the second case relies on that.
        env.Declare("string", "empty", 1);
        env.Declare("string", "kept");
        env.Run("a[1] = \"zero\"; a[2] = \"first\"; kept = \"stays\"; DlgAddEdit(d, a[2], 10, 10, 200, 24); "
                "DlgAddEdit(d, kept, 10, 40, 200, 24)");
        c.end(env);
        const std::string r = env.RunWith("DlgShow(d, \"t\", 300, 200)", [](QWidget* w) {
            EXPECT_EQ(FindControl<QLineEdit>(w, 100)->text(), "first");
            QTest::keyClicks(FindControl<QLineEdit>(w, 100), " typed");
            QTest::keyClicks(FindControl<QLineEdit>(w, 101), " too");
            Click(w, 1);
        });
        EXPECT_EQ(r, "1");
        EXPECT_EQ(env.Value<std::string>("kept"), "stays too");
        c.check(env);
    }
}

// An array that grows moves its elements to a larger block: the control follows its element there.
TEST(ScriptDialogWindow, ABindingToAnArrayElementFollowsItWhenTheArrayGrows) {
    // `grow` is the script that enlarges the array once the control is bound, and `shown` is what
    // a[2] holds after it.
    struct Case {
        const char* name;
        const char* grow;
        const char* shown;
    };
    // Indexing and appending leave a[2] alone, so the control still shows "first". Assigning `b`
    // replaces the element too, and the control must then show the new "b" rather than the value
    // it had when added.
    const Case cases[] = {
        {"indexed past its capacity", "a[300] = \"last\"", "first"},
        {"assigned a longer array", "b[40] = \"b\"; b[2] = \"b\"; a = b", "b"},
        {"appended to when full", "a[8] = \"x\"; Add(a, \"more\")", "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogEnvironment env;
        env.Declare("DIALOG", "d");
        env.Declare("string", "a", 1);
        env.Declare("string", "b", 1);
        env.Run("a[1] = \"zero\"; a[2] = \"first\"; DlgAddEdit(d, a[2], 10, 10, 200, 24)");
        env.Run(c.grow);
        const std::string r = env.RunWith("DlgShow(d, \"t\", 300, 200)", [&](QWidget* w) {
            EXPECT_EQ(FindControl<QLineEdit>(w, 100)->text(), c.shown);
            QTest::keyClicks(FindControl<QLineEdit>(w, 100), " typed");
            Click(w, 1);
        });
        EXPECT_EQ(r, "1");
        // Reads the element back through the script, which shows that the answer reached the array
        // as it is now. Strings print in quotes, so the first case gives "first typed" with the
        // quotes around it.
        EXPECT_EQ(env.Run("a[2]"), "\"" + std::string(c.shown) + " typed\"");
    }
}

TEST(ScriptDialogWindow, ArgumentErrorsStopTheScriptAndAddNothing) {
    DialogEnvironment env;
    env.Declare("DIALOG", "d");
    env.Declare("string", "s");
    EXPECT_EQ(env.Error("DlgAddButton(d, \"b\", 9, 0, 0, 10, 10)"),
              "Invalid button return value (should be between 10 and 10000)");
    EXPECT_EQ(env.Error("DlgAddButton(d, \"b\", 10001, 0, 0, 10, 10)"),
              "Invalid button return value (should be between 10 and 10000)");
    EXPECT_EQ(env.Error("DlgAddBitmap(d, \"x.tif\", \"framed\", 0, 0, 10, 10)"),
              "Argument 'style' should be 'SIMPLE' or 'BORDER'");
    // 10 and 10000 are the outermost values allowed, next to the refused 9 and 10001. The count of
    // 3 also shows that the three failed calls above added nothing; otherwise it would be 6.
    EXPECT_EQ(env.Run("DlgAddButton(d, \"b\", 10, 0, 0, 10, 10); DlgAddButton(d, \"b\", 10000, 0, 0, 10, 10); "
                      "DlgAddBitmap(d, \"x.tif\", \"border\", 0, 0, 10, 10); d"),
              "DIALOG : 3 controls");
}

TEST(ScriptDialogWindow, WithoutAWindowHostShowingFailsClearly) {
    DialogEnvironment env;
    // Setting a host hands back the one before it, here the fixture's, which is kept so that it
    // can be put back.
    quon::ScriptDialogHost* host = quon::SetScriptDialogHost(nullptr);
    env.Declare("DIALOG", "d");
    EXPECT_EQ(env.Error("DlgShow(d, \"t\", 100, 100)"), "DlgShow: there is no window to show the dialog in");
    // Put back before `env` goes out of scope, so that the fixture's scoped host ends with the
    // same host set as when the test began. The EXPECT above does not leave the test on failure,
    // so this line is reached either way.
    quon::SetScriptDialogHost(host);
}

} // namespace script_dialog_window_test
