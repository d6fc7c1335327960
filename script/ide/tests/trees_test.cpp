// The function and variable trees: contents and order, the type filter, the texts a double click inserts
// and the variable-selected notice.
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include "script/core/basic_types.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "script/ide/func_tree_ctrl.h"
#include "script/ide/tests/ide_fixture.h"
#include "script/ide/tree_items.h"
#include "script/ide/variable_tree_ctrl.h"

using namespace testing_support;

namespace {

// A parent table with one function, a child table whose functions show the ordering rules.
struct Tables {
    script::FunctionTable parent;
    script::FunctionTable own{&parent};
    Tables() {
        const auto math = Cat(1, "Mathematics");
        const auto group = Cat(12, "Group");
        const auto row = Cat(5, "Row");
        parent.Add(std::make_shared<ShownFunction>("Abs", 0, std::vector{math}));
        own.Add(std::make_shared<ShownFunction>("zeta", 0, std::vector{group, row}));
        own.Add(std::make_shared<ShownFunction>("alpha", 4, std::vector{group}, script::GetType<int>()));
        own.Add(std::make_shared<ShownFunction>("Beta", 6, std::vector{group}));
        own.Add(std::make_shared<ShownFunction>("gamma", 2, std::vector{math}, script::GetType<int>()));
        own.Add(std::make_shared<ShownFunction>("hidden", 0, std::vector<script::CategoryEntry>{}));
        own.Add(std::make_shared<ShownFunction>("+", 0, std::vector{math}));
    }
};

} // namespace

TEST(FuncTreeCtrl, ShowsCategoriesByIdAndLeavesInListingOrderUntilACategoryIsAdded) {
    Tables t;
    FuncTreeCtrl tree(&t.own, nullptr, nullptr);
    tree.Refill();
    QTreeWidgetItem* root = tree.invisibleRootItem();
    // Mathematics (1) before Group (12); no node for the function without a category, none for "+".
    EXPECT_EQ(ChildTexts(root), (std::vector<std::string>{"Mathematics", "Group"}));
    // The parent table's function first.
    EXPECT_EQ(ChildTexts(Child(root, "Mathematics")), (std::vector<std::string>{"Abs", "gamma"}));
    // Adding "Row" re-sorted Group's children: the node first, then "B" before "a".
    QTreeWidgetItem* group = Child(root, "Group");
    EXPECT_EQ(ChildTexts(group), (std::vector<std::string>{"Row", "Beta", "alpha"}));
    EXPECT_EQ(ChildTexts(Child(group, "Row")), (std::vector<std::string>{"zeta"}));
    EXPECT_EQ(FuncClassTreeCtrl::CategoryIdOf(group), 12);
    ASSERT_NE(FuncClassTreeCtrl::FunctionOf(Child(group, "alpha")), nullptr);
    EXPECT_EQ(FuncClassTreeCtrl::FunctionOf(Child(group, "alpha"))->GetName(), "alpha");
    EXPECT_EQ(FuncClassTreeCtrl::FunctionOf(group), nullptr);

    // The picture follows the kind flags: 0 -> 1, 4 -> 2, 6 -> 4, others -> 3.
    EXPECT_EQ(FuncClassTreeCtrl::ImageOf(Child(Child(root, "Mathematics"), "Abs")), 1);
    EXPECT_EQ(FuncClassTreeCtrl::ImageOf(Child(group, "alpha")), 2);
    EXPECT_EQ(FuncClassTreeCtrl::ImageOf(Child(group, "Beta")), 4);
    EXPECT_EQ(FuncClassTreeCtrl::ImageOf(Child(Child(root, "Mathematics"), "gamma")), 3);
    EXPECT_EQ(FuncClassTreeCtrl::ImageOf(group), 0);
    EXPECT_EQ(FuncTreeCtrl::TipText(Child(group, "alpha")).toStdString(),
              FuncClassTreeCtrl::FunctionOf(Child(group, "alpha"))->GetSignature() + "\nHelp of alpha");
    EXPECT_TRUE(FuncTreeCtrl::TipText(group).isEmpty());
}

TEST(FuncTreeCtrl, CategoryTreeShowsOnlyTheNestedCategories) {
    Tables t;
    FuncClassTreeCtrl tree(&t.own);
    tree.Refill();
    QTreeWidgetItem* root = tree.invisibleRootItem();
    EXPECT_EQ(ChildTexts(root), (std::vector<std::string>{"Mathematics", "Group"}));
    EXPECT_EQ(ChildTexts(Child(root, "Group")), (std::vector<std::string>{"Row"}));
    EXPECT_EQ(Child(root, "Mathematics")->childCount(), 0);
    EXPECT_EQ(tree.FindPath({"Group", "Row"}), Child(Child(root, "Group"), "Row"));
    // A path that no function uses yet is added in order.
    QTreeWidgetItem* added = tree.CategoryNode(Cat(3, "Statistics"), nullptr);
    EXPECT_EQ(ChildTexts(root), (std::vector<std::string>{"Mathematics", "Statistics", "Group"}));
    EXPECT_EQ(tree.CategoryNode(Cat(3, "Statistics"), nullptr), added);
}

TEST(FuncTreeCtrl, PathsReachingOneCategoryUnderParentsOfOneIdShareTheNode) {
    script::FunctionTable table;
    const auto x = Cat(60, "X"), y = Cat(61, "Y"), z = Cat(62, "Z");
    table.Add(std::make_shared<ShownFunction>("f1", 0, std::vector{x, y, z}));
    table.Add(std::make_shared<ShownFunction>("f2", 0, std::vector{y, z}));
    FuncTreeCtrl functions(&table, nullptr, nullptr);
    functions.Refill();
    QTreeWidgetItem* root = functions.invisibleRootItem();
    EXPECT_EQ(ChildTexts(root), (std::vector<std::string>{"X", "Y"}));
    // The key (Y, Z) was made under X: f2 joins f1 there, and the root's Y stays empty.
    EXPECT_EQ(ChildTexts(Child(Child(Child(root, "X"), "Y"), "Z")), (std::vector<std::string>{"f1", "f2"}));
    EXPECT_EQ(Child(root, "Y")->childCount(), 0);

    FuncClassTreeCtrl categories(&table);
    categories.Refill();
    EXPECT_NE(Child(Child(categories.invisibleRootItem(), "Y"), "Z"), nullptr);
}

TEST(FuncTreeCtrl, TypeFilterKeepsFunctionsOfTheResultTypeAndDismissingTheMenuMeansAll) {
    Tables t;
    FuncTreeCtrl tree(&t.own, script::GetType<int>(), nullptr);
    tree.resize(300, 300);
    tree.show();
    QTreeWidgetItem* root = tree.invisibleRootItem();
    EXPECT_EQ(ChildTexts(root), (std::vector<std::string>{"Mathematics", "Group"}));
    EXPECT_EQ(ChildTexts(Child(root, "Mathematics")), (std::vector<std::string>{"gamma"}));
    EXPECT_EQ(ChildTexts(Child(root, "Group")), (std::vector<std::string>{"alpha"}));

    const auto choices = FuncTreeCtrl::FilterChoices();
    ASSERT_GE(choices.size(), 3u);
    EXPECT_EQ(choices[0].text, "All");
    EXPECT_EQ(choices[0].type, nullptr);
    bool sawInteger = false;
    for (std::size_t i = 1; i < choices.size(); ++i) {
        EXPECT_FALSE(choices[i].text.startsWith('_'));
        EXPECT_EQ(choices[i].text.mid(1), choices[i].text.mid(1).toLower());
        EXPECT_TRUE(choices[i].text[0].isUpper() || !choices[i].text[0].isLetter());
        if (i > 1) {
            EXPECT_LE(choices[i - 1].text.compare(choices[i].text, Qt::CaseInsensitive), 0);
        }
        if (choices[i].text == "Integer") sawInteger = choices[i].type->IsSameType(script::GetType<int>());
    }
    EXPECT_TRUE(sawInteger);

    // A right click whose menu is dismissed sets the filter back to "All".
    bool menuSeen = false;
    QTimer::singleShot(50, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            menuSeen = qobject_cast<QMenu*>(popup) != nullptr;
            popup->close();
        }
    });
    QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_TRUE(menuSeen);
    EXPECT_EQ(tree.Filter(), nullptr);
    EXPECT_EQ(ChildTexts(Child(root, "Group")), (std::vector<std::string>{"Row", "Beta", "alpha"}));
}

TEST(FuncTreeCtrl, DoubleClickOnAFunctionSendsItsBareName) {
    Tables t;
    RecordingOwner owner;
    FuncTreeCtrl tree(&t.own, nullptr, &owner);
    tree.resize(300, 300);
    tree.show();
    tree.expandAll();
    QTreeWidgetItem* group = Child(tree.invisibleRootItem(), "Group");
    DoubleClickItem(tree, group);
    EXPECT_TRUE(owner.inserted.empty());
    DoubleClickItem(tree, Child(group, "Beta"));
    EXPECT_EQ(owner.inserted, (std::vector<std::string>{"Beta"}));
}

TEST(FuncTreeCtrl, NoScopeKeepsWhatTheTreeShows) {
    Tables t;
    FuncTreeCtrl tree(&t.own, nullptr, nullptr);
    tree.Refill();
    tree.SetScope(nullptr);
    tree.Refill();
    EXPECT_EQ(tree.topLevelItemCount(), 2);
}

namespace {

struct VariableTreeTest : ::testing::Test {
    std::unique_ptr<session::Session> session = MakeIdeSession();
    RecordingOwner owner;
    VariableTreeCtrl tree{&owner};
    std::vector<script::VariableRecord*> variables;
    void SetUp() override {
        session->ListVariables(nullptr, variables);
        tree.resize(300, 400);
    }
    script::VariableRecord* Var(const char* name) { return session->FindVariable(name); }
};

} // namespace

TEST_F(VariableTreeTest, GroupsAndKindsInItemDataOrderAndLeavesByBytes) {
    // Names that the tree must leave out or show, beside the session's own.
    script::VariableRecord internal(script::GetType<int>(), "__inner");
    script::VariableRecord digit(script::GetType<int>(), "9lives");
    script::VariableRecord symbol(script::GetType<int>(), "-x");
    variables.push_back(&internal);
    variables.push_back(&digit);
    variables.push_back(&symbol);
    tree.SetVariables(variables, nullptr);

    QTreeWidgetItem* root = tree.invisibleRootItem();
    // Group 0 "Tarvex" before group 1 "Simple"; a group node shows the kind picture of its number.
    EXPECT_EQ(ChildTexts(root), (std::vector<std::string>{"Tarvex", "Simple"}));
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(VariableTreeCtrl::NodeDataOf(root->child(0)), 100);
    EXPECT_EQ(VariableTreeCtrl::NodeDataOf(root->child(1)), 101);
    EXPECT_EQ(VariableTreeCtrl::ImageOf(root->child(1)), 1);

    // Kind nodes in kind order under their type's group: the session 3 before the groups 6.
    QTreeWidgetItem* tarvex = root->child(0);
    ASSERT_EQ(tarvex->childCount(), 2);
    EXPECT_EQ(VariableTreeCtrl::NodeDataOf(tarvex->child(0)), 3);
    EXPECT_EQ(VariableTreeCtrl::NodeDataOf(tarvex->child(1)), 6);
    EXPECT_EQ(ChildTexts(tarvex->child(1)), (std::vector<std::string>{"Array_group", "Gene_group"}));

    // Layers 0, subsets 1, plain values 2, tables 4, though the tables come first in the list. Integer,
    // float and string share the kind-2 node, named after the first of them in the list ("Bx", a float);
    // leaves by bytes, the digit first; "__inner", "-x" and the selections of an internal type left out.
    QTreeWidgetItem* simple = root->child(1);
    ASSERT_EQ(simple->childCount(), 4);
    const int kinds[] = {0, 1, 2, 4};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(VariableTreeCtrl::NodeDataOf(simple->child(i)), kinds[i]);
    EXPECT_EQ(ChildTexts(simple->child(0)), (std::vector<std::string>{"L", "M"}));
    EXPECT_EQ(VariableTreeCtrl::ImageOf(simple->child(1)->child(0)), 1);
    EXPECT_EQ(simple->child(2)->text(0).toStdString(), Var("Bx")->Type()->TypeName());
    EXPECT_EQ(ChildTexts(simple->child(2)), (std::vector<std::string>{"9lives", "Bx", "n", "s"}));
    EXPECT_EQ(ChildTexts(simple->child(3)), (std::vector<std::string>{"Array_fields", "Gene_fields"}));
    EXPECT_EQ(tree.FindVariable(&internal), nullptr);
}

TEST_F(VariableTreeTest, SelectionNoticeCarriesTheRecordOrNullForANode) {
    tree.SetVariables(variables, nullptr);
    EXPECT_TRUE(owner.selected.empty());
    QTreeWidgetItem* leaf = tree.FindVariable(Var("n"));
    ASSERT_NE(leaf, nullptr);
    tree.setCurrentItem(leaf);
    tree.setCurrentItem(leaf->parent());
    EXPECT_EQ(owner.selected, (std::vector<script::VariableRecord*>{Var("n"), nullptr}));
}

TEST_F(VariableTreeTest, DoubleClickSendsTheQuotedNameAndNodesSendNothing) {
    tree.show();
    tree.SetVariables(variables, Var("Complete set"));
    // The selected variable is current and shown.
    EXPECT_EQ(tree.SelectedVariable(), Var("Complete set"));
    EXPECT_TRUE(tree.FindVariable(Var("Complete set"))->parent()->isExpanded());
    QTreeWidgetItem* leaf = tree.FindVariable(Var("Complete set"));
    DoubleClickItem(tree, leaf->parent());
    EXPECT_TRUE(owner.inserted.empty());
    DoubleClickItem(tree, leaf);
    EXPECT_EQ(owner.inserted, (std::vector<std::string>{"'Complete set'"}));
}

TEST_F(VariableTreeTest, TipShowsNameCommentAndValue) {
    Var("n")->comment = "the count";
    tree.SetVariables(variables, nullptr);
    EXPECT_EQ(VariableTreeCtrl::TipText(tree.FindVariable(Var("n"))).toStdString(), "n\nthe count\n3");
    EXPECT_EQ(VariableTreeCtrl::TipText(tree.FindVariable(Var("s"))).toStdString(), "s\n\"abc\"");
    EXPECT_TRUE(VariableTreeCtrl::TipText(tree.topLevelItem(0)).isEmpty());
}

TEST_F(VariableTreeTest, EmptyListKeepsTheTree) {
    tree.SetVariables(variables, nullptr);
    const int shown = tree.topLevelItemCount();
    tree.SetVariables({}, nullptr);
    EXPECT_EQ(tree.topLevelItemCount(), shown);
}

TEST(TreeTips, LongLinesBreakBetweenWordsAtTheTipWidth) {
    const QFontMetrics metrics(QApplication::font());
    const QString word = "measurement";
    QStringList words;
    for (int i = 0; i < 40; ++i)
        words << word;
    const QString wrapped = tree_items::WrapToWidth("f(x)\n" + words.join(' '), metrics, 200);
    const QStringList lines = wrapped.split('\n');
    ASSERT_GT(lines.size(), 3);
    EXPECT_EQ(lines[0], "f(x)");
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), 200) << line.toStdString();
    // Nothing is lost: the words come back in order.
    QStringList back = lines.mid(1).join(' ').split(' ');
    EXPECT_EQ(back, words);
    // A word wider than the width stays whole on its line.
    EXPECT_EQ(tree_items::WrapToWidth("a " + QString(60, 'w') + " b", metrics, 50).split('\n').size(), 3);
}
