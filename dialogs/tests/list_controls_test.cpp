// The profile lists, the entry list over 50,000 entries, the drag lines, the drag-and-drop list and the
// drag arrow.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "dialogs/curve_list_box.h"
#include "dialogs/drag_arrow.h"
#include "dialogs/drag_line.h"
#include "dialogs/entry_list_ctrl.h"
#include "foundation/clipboard.h"
#include "foundation/color_ref.h"
#include "script/core/ref_table.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/curve_list.h"
#include "session/groups.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/table_info.h"

using session::CurrentGroupsOf;
using session::CurveItem;
using session::CurveList;
using session::Group;
using session::Groups;
using session::KTableInfo;
using session::SelectionOf;
using session::Session;
using session::TableField;

namespace {
// The colour is shifted before each use, so the three profiles get the distinct values 0x1FE,
// 0x3FC and 0x7F8.
CurveList ThreeProfiles() {
    CurveList list;
    for (int i = 0; i < 3; ++i)
        list.Items().emplace_back();
    int colour = 0x0000FF;
    for (CurveItem& c : list.Items())
        c.SetColour(colour <<= 1);
    return list;
}
// Returns the element's own address, since the boxes tell profiles apart by address. n must be
// below the number of items, because nothing checks the end.
CurveItem* Nth(CurveList& list, int n) {
    auto it = list.Items().begin();
    std::advance(it, n);
    return &*it;
}
} // namespace

// Fills the box from a list, from the same list again, from a copy and from an empty one. The
// selection is an address, so it survives only when that very object is in the new list.
TEST(CurveListBox, KeepsTheSelectionOnlyForTheSameProfile) {
    CurveList list = ThreeProfiles();
    CurveListBox box;
    box.SetList(list);
    EXPECT_EQ(box.count(), 3);
    EXPECT_EQ(box.GetSelectedItem(), nullptr);
    box.SelectItem(Nth(list, 1));
    EXPECT_EQ(box.GetSelectedItem(), Nth(list, 1));
    box.SetList(list);
    EXPECT_EQ(box.GetSelectedItem(), Nth(list, 1));
    // A copy at another address is not the same profile.
    CurveList copy;
    for (const CurveItem& c : list.Items())
        copy.Items().push_back(c);
    box.SetList(copy);
    EXPECT_EQ(box.GetSelectedItem(), nullptr);
    CurveItem stranger;
    // An item that is not in the box can be neither selected nor removed; both calls leave the
    // rows as they are.
    box.SelectItem(&stranger);
    EXPECT_EQ(box.GetSelectedItem(), nullptr);
    box.RemoveItem(&stranger);
    EXPECT_EQ(box.count(), 3);
    box.RemoveItem(Nth(copy, 0));
    EXPECT_EQ(box.count(), 2);
    CurveList empty;
    box.SetList(empty);
    EXPECT_EQ(box.count(), 0);
    // What remains without any text is the margin of 20 pixels that is otherwise added to the
    // widest text.
    EXPECT_EQ(box.HorizontalExtent(), 20);
}

TEST(CurveListBox, SecondClickDeselectsAndDeleteIsReportedOnly) {
    CurveList list = ThreeProfiles();
    CurveListBox box;
    box.resize(200, 120);
    box.SetList(list);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // The spy is attached after the list is filled, so only changes made by the clicks are
    // counted.
    QSignalSpy changes(&box, &CurveListBox::SelChange);
    std::vector<CurveItem*> deletes;
    QObject::connect(&box, &CurveListBox::DeleteProfile, &box, [&](CurveItem* c) { deletes.push_back(c); });
    const QPoint second = box.visualItemRect(box.item(1)).center();
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(box.GetSelectedItem(), Nth(list, 1));
    // The key only emits DeleteProfile with the selected item. The row stays, and taking it out is
    // left to whoever receives the signal.
    QTest::keyClick(&box, Qt::Key_Delete);
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0], Nth(list, 1));
    EXPECT_EQ(box.count(), 3);
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(box.GetSelectedItem(), nullptr);
    // The two clicks, one selecting and one deselecting, add up to a single SelChange.
    EXPECT_EQ(changes.count(), 1);
    // The swatch is drawn in the profile's colour.
    const QImage shot = box.viewport()->grab().toImage();
    const ColorRef c = ColorRef::FromValue(static_cast<std::uint32_t>(Nth(list, 0)->Colour()));
    // x = 8 falls within the swatch at the left of the row. ColorRef splits the profile's number
    // into the three channels QColor takes.
    EXPECT_EQ(shot.pixelColor(8, box.visualItemRect(box.item(0)).center().y()),
              QColor(c.Red(), c.Green(), c.Blue()));
}

// An index of -1 stands for no position, which gives an empty text instead of "Absent". A click
// that would select a row in CurveListBox does nothing in this box.
TEST(CurveValueListBox, NoIndexShowsNoValuesAndTheMouseSelectsNothing) {
    CurveList list = ThreeProfiles();
    CurveValueListBox box;
    box.SetList(list);
    box.show();
    EXPECT_EQ(CurveValueText(*Nth(list, 0), -1), "");
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, box.visualItemRect(box.item(0)).center());
    EXPECT_EQ(box.GetSelectedItem(), nullptr);
}

TEST(CurveValueListBox, ValueTextsOfPresentMissingAndSingleValues) {
    Session session;
    // Builds a profile from plain numbers: a RefTable variable is filled with value and error
    // pairs, and a program whose source is just the variable's name is run to fetch it. The name
    // therefore also becomes the item's text.
    auto vector = [&](const std::string& name, std::vector<KElement> values) {
        script::VariableRecord* v = session.CreateVariable(script::GetType<RefTable>(), name);
        auto* table = static_cast<RefTable*>(v->Value());
        for (std::size_t i = 0; i < values.size(); ++i)
            table->Set(i, values[i].value, values[i].error);
        script::KProgram p = session.NewProgram();
        p.SetSource(name);
        // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot be used in a
        // lambda that returns one.
        EXPECT_TRUE(session.RunProgram(p));
        return CurveItem(p, 0x00C800, false);
    };
    const CurveItem three = vector("threeValues", {{1.5f, 0.0f}, {2.0f, 0.25f}, {0.0f, -1.0f}});
    const CurveItem one = vector("oneValue", {{4.0f, 0.0f}});
    // An error of 0 gives the bare value with two decimals, a positive error gives the pair
    // "(2.0,0.25)", and an error of -1 marks the value as absent. Index 9 lies beyond the three
    // values and is absent too.
    EXPECT_EQ(CurveValueText(three, -1), "");
    EXPECT_EQ(CurveValueText(three, 0), "1.50");
    EXPECT_EQ(CurveValueText(three, 1), "(2.0,0.25)");
    EXPECT_EQ(CurveValueText(three, 2), "Absent");
    EXPECT_EQ(CurveValueText(three, 9), "Absent");
    EXPECT_EQ(CurveValueText(one, 0), "4.00");
    // A profile with a single value shows that value at any index, so index 50 is not out of range
    // here.
    EXPECT_EQ(CurveValueText(one, 50), "4.00");
    EXPECT_EQ(CurveItemText(three), "threeValues");
}

// The extent is the widest text so far plus 20 pixels. "ab" sets it, the long name raises it, and
// "abcdef" lies in between and must not lower it.
TEST(CurveListBox, AnAddedProfileWidensTheExtentOnlyWhenItsTextIsWider) {
    Session session;
    auto named = [&](const std::string& name) {
        script::VariableRecord* v = session.CreateVariable(script::GetType<RefTable>(), name);
        static_cast<RefTable*>(v->Value())->Set(0, 1.0f, 0.0f);
        script::KProgram p = session.NewProgram();
        p.SetSource(name);
        EXPECT_TRUE(session.RunProgram(p));
        return CurveItem(p, 0, false);
    };
    CurveItem shortName = named("ab"), longName = named("aVeryMuchLongerProfileName"), mid = named("abcdef");
    QWidget parent;
    auto* box = new CurveListBox(&parent);
    // The expected widths use the parent's font, so the box has to measure its texts with the same
    // one.
    const QFontMetrics fm(parent.font());
    box->AddItem(&shortName);
    EXPECT_EQ(box->HorizontalExtent(), fm.horizontalAdvance("ab") + 20);
    box->AddItem(&longName);
    const int wide = fm.horizontalAdvance("aVeryMuchLongerProfileName") + 20;
    EXPECT_EQ(box->HorizontalExtent(), wide);
    box->AddItem(&mid);
    EXPECT_EQ(box->HorizontalExtent(), wide);
    EXPECT_EQ(box->count(), 3);
}

// Selection goes by address here as well. Choosing an item that is not in the box clears the
// selection made before, and the same item can be added and removed once the box knows it.
TEST(CurveComboBox, SelectsByAddressAndResetsItsWidth) {
    CurveList list = ThreeProfiles();
    CurveComboBox box;
    box.SetList(list);
    EXPECT_EQ(box.count(), 3);
    box.SelectItem(Nth(list, 2));
    EXPECT_EQ(box.GetSelectedItem(), Nth(list, 2));
    CurveItem stranger;
    box.SelectItem(&stranger);
    EXPECT_EQ(box.GetSelectedItem(), nullptr);
    box.AddItem(&stranger);
    EXPECT_EQ(box.count(), 4);
    box.RemoveItem(&stranger);
    EXPECT_EQ(box.count(), 3);
    box.ResetContent();
    EXPECT_EQ(box.count(), 0);
    // The remembered width has to go with the rows, or the next fill would start from the width of
    // texts no longer there.
    EXPECT_EQ(box.WidestText(), 0);
}

namespace {
// Sets up a table of 50,000 entries whose key field holds "gene0" to "gene49999", and a list that
// shows it. The window stays hidden, so that each test can set its entries before showing it.
// `session` is declared before `window`, so the list is destroyed before the session its table
// came from.
class EntryListTest : public ::testing::Test {
protected:
    void SetUp() override {
        table = session.GetTableInfo(true);
        table->SetEntryCount(kEntries);
        table->AddField("Name");
        TableField& names = table->GetField(0);
        // The values must be sized before the loop writes to them by index.
        names.values.resize(kEntries);
        for (std::uint32_t i = 0; i < kEntries; ++i)
            names.values[i] = "gene" + std::to_string(i);
        table->SetKeyField(0);
        list = new EntryListCtrl(&window);
        list->setGeometry(0, 0, 300, 400);
        list->SetFieldTable(table);
        window.resize(300, 400);
    }
    static constexpr std::uint32_t kEntries = 50000;
    Session session;
    KTableInfo* table = nullptr;
    QWidget window;
    EntryListCtrl* list = nullptr;
};

// Keeps the last text and counts the calls, so a test can tell that nothing was copied from an
// empty text being copied.
class RecordingClipboard : public ClipboardTarget {
public:
    bool SetText(const std::string& t) override {
        text = t;
        ++calls;
        return true;
    }
    std::optional<std::string> Text() override { return text; }
    std::string text;
    int calls = 0;
};
} // namespace

TEST_F(EntryListTest, FiftyThousandEntriesAreShownFromTheTableWithoutCopies) {
    std::vector<int> entries(kEntries);
    // The order is reversed, so that row and entry number differ: row 0 shows entry 49999 and the
    // last row entry 0.
    for (std::uint32_t i = 0; i < kEntries; ++i)
        entries[i] = static_cast<int>(kEntries - 1 - i);
    list->SetEntries(entries);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(list->model()->rowCount(), static_cast<int>(kEntries));
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "gene49999");
    // The text comes from the table as it is now: a changed key shows at once.
    table->GetField(0).values[49999] = "renamed";
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "renamed");
    list->scrollToBottom();
    QCoreApplication::processEvents();
    const QModelIndex lastRow = list->model()->index(static_cast<int>(kEntries) - 1, 0);
    const QRect lastRect = list->visualRect(lastRow);
    EXPECT_TRUE(list->viewport()->rect().contains(lastRect.center())) << lastRect.y();
    // Goes from the row to its rectangle and back through indexAt, so that hit testing is checked
    // at the far end of the list too.
    const QModelIndex last = list->indexAt(lastRect.center());
    ASSERT_TRUE(last.isValid());
    EXPECT_EQ(last.data().toString(), "gene0");
    EXPECT_GT(list->rowHeight, 0);
    EXPECT_EQ(list->markerWidth, 17);
    // The column is at least as wide as the viewport, even when the texts are narrower.
    EXPECT_GE(list->ColumnWidth(), list->viewport()->width());
    // Measured once and kept in the key field, so the next fill measures nothing again.
    EXPECT_GT(table->GetKeyField().state, 0);
}

// Entry numbers are 10 above their rows, so mixing up the two shows at once: entry 13 is row 3.
TEST_F(EntryListTest, SelectionControlAndShiftClicksAndCopy) {
    list->SetEntries({10, 11, 12, 13, 14});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(list->GetSelectedEntry(), -1);
    // Entry 999 exists in the table but not in this list, so nothing is selected.
    list->SelectEntry(999);
    EXPECT_EQ(list->GetSelectedRow(), -1);
    RecordingClipboard clipboard;
    ClipboardTarget* previous = SetClipboardTarget(&clipboard);
    // With nothing selected, Ctrl+C must leave the clipboard alone instead of emptying it.
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard.calls, 0);
    std::vector<std::vector<int>> reports;
    QObject::connect(list, &EntryListCtrl::EntriesClicked, list,
                     [&](const std::vector<int>& e) { reports.push_back(e); });
    auto centre = [&](int row) { return list->visualRect(list->model()->index(row, 0)).center(); };
    // Shift with no selection reports the clicked entry alone.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(3));
    // This selection is the fixed end for the next Shift click.
    list->SelectEntry(13);
    EXPECT_EQ(list->GetSelectedRow(), 3);
    // Shift reports the whole span from the selected row to the clicked one. Clicking above the
    // selection still gives the entries in list order: 11, 12, 13.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(1));
    // Ctrl reports only the clicked entry, 14, whatever is selected.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(4));
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], std::vector<int>({13}));
    EXPECT_EQ(reports[1], std::vector<int>({11, 12, 13}));
    EXPECT_EQ(reports[2], std::vector<int>({14}));
    // The clicks with modifiers leave the list's own selection alone.
    EXPECT_EQ(list->GetSelectedEntry(), 13);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard.text, "gene13");
    // The recording target is a local object, so the earlier one is put back before it goes out of
    // scope.
    SetClipboardTarget(previous);
    QSignalSpy doubles(list, &EntryListCtrl::EntryDoubleClicked);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre(2));
    ASSERT_EQ(doubles.count(), 1);
    EXPECT_EQ(doubles[0][0].toInt(), 12);
}

TEST_F(EntryListTest, SelectedEntriesCarryTheMarker) {
    // The mark is set in the table's selection, not in the list, which has to look it up when it
    // draws the row.
    SelectionOf(*table).Toggle(11);
    list->SetEntries({10, 11});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage shot = list->viewport()->grab().toImage();
    // Searches the 17 pixels of the marker column for one pixel in the exact marker colour, so the
    // marker's shape does not matter.
    auto hasMarker = [&](int row) {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        for (int x = r.left(); x < r.left() + 17; ++x)
            for (int y = r.top(); y <= r.bottom(); ++y)
                if (shot.pixelColor(x, y) == QColor(92, 92, 255)) return true;
        return false;
    };
    EXPECT_FALSE(hasMarker(0));
    EXPECT_TRUE(hasMarker(1));
}

// Entry 10 is in no group, 11 in both and 12 only in the second, which covers an empty, a full and
// a partly filled row.
TEST_F(EntryListTest, EachGroupOfAnEntryIsAStripeInItsColour) {
    Groups& groups = CurrentGroupsOf(*table);
    groups.SetEntryCount(kEntries);
    auto red = std::make_shared<Group>();
    // Colours hold red in the low byte: 0x0000C8 is drawn as (200, 0, 0) and 0x00B400 as (0, 180,
    // 0).
    red->colour = 0x0000C8;
    auto green = std::make_shared<Group>();
    green->colour = 0x00B400;
    groups.groups = {red, green};
    // The membership lists hold bare pointers, and the shared pointers in `groups.groups` keep the
    // groups alive.
    groups.membership[11] = {red.get(), green.get()};
    groups.membership[12] = {green.get()};
    list->SetEntries({10, 11, 12});
    // Each group takes 6 pixels, plus 4 for the whole strip, so two groups need 16.
    EXPECT_EQ(list->groupWidth, 6 * 2 + 4);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage shot = list->viewport()->grab().toImage();
    auto at = [&](int row, int x) {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        return shot.pixelColor(r.left() + x, r.center().y());
    };
    // x = 17 is the first pixel after the marker column and still background. The first stripe is
    // sampled at 19 and the second 6 pixels further on, at 25.
    const QColor base = at(0, 17);
    EXPECT_EQ(at(0, 19), base);
    EXPECT_EQ(at(1, 19), QColor(200, 0, 0));
    EXPECT_EQ(at(1, 25), QColor(0, 180, 0));
    // Stripes are packed from the left: entry 12 has its only group, the green one, in the first
    // place and not in the place green takes in row 1.
    EXPECT_EQ(at(2, 19), QColor(0, 180, 0));
    EXPECT_NE(at(2, 25), QColor(0, 180, 0));
}

namespace {
// A widget with a vertical separator at x = 50 that can be grabbed within 2 pixels and dragged
// between 20 and 150.
class SeparatorOwner : public QWidget {
public:
    SeparatorOwner() : line(Qt::ArrowCursor, Qt::SplitHCursor, this) { resize(200, 100); }
    struct Line : VertDragLine {
        using VertDragLine::VertDragLine;
        bool IsOverLine(int x, int) override { return std::abs(x - 50) <= 2; }
        int ClampPosition(int p) override { return std::clamp(p, 20, 150); }
    } line;
};
// Has no owner widget and no ClampPosition of its own. The line is horizontal, so its position is
// the y coordinate.
struct RawLine : HorDragLine {
    RawLine() : HorDragLine(Qt::ArrowCursor, Qt::SplitVCursor) {}
    bool IsOverLine(int, int y) override { return y == 10; }
};
} // namespace

// The handlers return whether the line used the event: false for a release, move or press away
// from the separator, true over it or while dragging.
TEST(DragLine, DragsOnlyFromTheSeparatorAndClampsThePosition) {
    SeparatorOwner owner;
    owner.show();
    EXPECT_FALSE(owner.line.OnLButtonUp());
    EXPECT_FALSE(owner.line.OnMouseMove(10, 5));
    EXPECT_FALSE(owner.line.OnLButtonDown(10, 5));
    // x = 51 is within 2 pixels of the line at 50, so hovering alone already changes the owner's
    // cursor.
    EXPECT_TRUE(owner.line.OnMouseMove(51, 5));
    EXPECT_EQ(owner.cursor().shape(), Qt::SplitHCursor);
    EXPECT_TRUE(owner.line.OnLButtonDown(51, 5));
    EXPECT_TRUE(owner.line.IsDragging());
    // Once a drag runs, the pointer may leave the separator. The move is still handled and 300 is
    // cut to 150, just as -40 is raised to 20 below.
    EXPECT_TRUE(owner.line.OnMouseMove(300, 5));
    EXPECT_EQ(owner.line.LastPosition(), 150);
    EXPECT_TRUE(owner.line.OnMouseMove(-40, 5));
    EXPECT_EQ(owner.line.LastPosition(), 20);
    EXPECT_TRUE(owner.line.OnLButtonUp());
    EXPECT_FALSE(owner.line.IsDragging());
    EXPECT_FALSE(owner.line.IsOverLineFlag());
    // Without its own clamp a line takes the raw coordinate.
    RawLine raw;
    raw.OnMouseMove(0, 10);
    raw.OnLButtonDown(0, 10);
    raw.OnMouseMove(0, -7);
    EXPECT_EQ(raw.LastPosition(), -7);
}

namespace {
// Lets a test forbid dragging one row or dropping on one target. The defaults -1 and -2 match no
// row, so at first nothing is refused.
class OrderList : public DragDropListCtrl {
public:
    bool CanDrag(int row) override { return row != lockedRow; }
    bool CanDrop(int from, int to) override { return to != refusedTarget && from >= 0; }
    int lockedRow = -1;
    int refusedTarget = -2;
};
QStringList Texts(const QListWidget& l) {
    QStringList t;
    for (int i = 0; i < l.count(); ++i)
        t << l.item(i)->text();
    return t;
}
} // namespace

// The cases run on one list, so each expected order starts from the result of the case before.
TEST(DragDropListCtrl, ReordersByDraggingARow) {
    OrderList list;
    list.addItems({"a", "b", "c", "d"});
    list.resize(150, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    auto centre = [&](int row) { return list.visualItemRect(list.item(row)).center(); };
    // Runs a whole drag by calling the three steps directly, without mouse events. The row is
    // selected first because a drag moves something only when a single row is selected. `inside`
    // tells whether the pointer is over the list.
    auto drag = [&](int from, QPoint to, bool inside = true) {
        list.clearSelection();
        list.item(from)->setSelected(true);
        list.BeginDrag(from);
        list.DragOver(to, inside);
        list.EndDrag(to, inside);
    };
    // A row is put in front of the row it is dropped on. Dropping "a" on "b", its next neighbour,
    // therefore changes nothing, while dropping it on "c" gives b, a, c, d.
    drag(0, centre(1));
    EXPECT_EQ(Texts(list), QStringList({"a", "b", "c", "d"}));
    drag(0, centre(2));
    EXPECT_EQ(Texts(list), QStringList({"b", "a", "c", "d"}));
    drag(3, centre(0));
    EXPECT_EQ(Texts(list), QStringList({"d", "b", "a", "c"}));
    // The point lies below the four rows, which moves "d" to the end.
    drag(0, QPoint(5, 190));
    EXPECT_EQ(Texts(list), QStringList({"b", "a", "c", "d"}));
    // Letting go outside the list cancels the move even though the point lies on a row.
    drag(0, centre(3), false);
    EXPECT_EQ(Texts(list), QStringList({"b", "a", "c", "d"}));
    list.lockedRow = 1;
    drag(1, centre(3));
    // A locked row does not start a drag at all, so the later steps have nothing to finish.
    EXPECT_FALSE(list.IsDragging());
    EXPECT_EQ(Texts(list), QStringList({"b", "a", "c", "d"}));
    list.lockedRow = -1;
    list.refusedTarget = 3;
    // Here the drag does start, but the target is refused and the order stays.
    drag(0, centre(3));
    EXPECT_EQ(Texts(list), QStringList({"b", "a", "c", "d"}));
    // With two rows selected nothing moves.
    list.refusedTarget = -2;
    list.clearSelection();
    list.item(0)->setSelected(true);
    list.item(1)->setSelected(true);
    list.BeginDrag(0);
    list.EndDrag(centre(3));
    EXPECT_EQ(Texts(list), QStringList({"b", "a", "c", "d"}));
}

TEST(KDragArrow, ReportsDragsAndDoubleClicksToItsParent) {
    QWidget parent;
    parent.resize(200, 100);
    auto* arrow = new KDragArrow(&parent, QRect(20, 20, 12, 12));
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QSignalSpy drags(arrow, &KDragArrow::ArrowDragged);
    QSignalSpy doubles(arrow, &KDragArrow::ArrowDoubleClicked);
    // Moving over the arrow without a pressed button is not a drag.
    QTest::mouseMove(arrow, QPoint(5, 5));
    EXPECT_EQ(drags.count(), 0);
    QTest::mousePress(arrow, Qt::LeftButton, {}, QPoint(4, 6));
    EXPECT_TRUE(arrow->IsDragging());
    EXPECT_EQ(arrow->PressPosition(), QPoint(4, 6));
    // Built by hand because the event has to say that the left button is held: a move has no
    // button of its own, so that goes in the next argument. The position is outside the 12 by 12
    // arrow.
    QMouseEvent move(QEvent::MouseMove, QPointF(-8, 40), arrow->mapToGlobal(QPointF(-8, 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(arrow, &move);
    ASSERT_EQ(drags.count(), 1);
    // The signal's second argument is the position relative to the arrow, neither clamped to the
    // arrow nor to its parent.
    EXPECT_EQ(drags[0][1].toPoint(), QPoint(-8, 40));
    QTest::mouseRelease(arrow, Qt::LeftButton, {}, QPoint(-8, 40));
    EXPECT_FALSE(arrow->IsDragging());
    QTest::mouseDClick(arrow, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(doubles.count(), 1);
    EXPECT_EQ(arrow->objectName(), "1");
}
