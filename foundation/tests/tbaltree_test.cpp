// Balanced tree: AVL shape and balance factors against measured heights, case-insensitive keys and values.
#include "foundation/tbaltree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "foundation/crt_random.h"

namespace {

// Height of the subtree, checking every stored balance factor against the measured heights.
int CheckedHeight(const quon::Tbaltree_item* n, int& faults) {
    if (!n) return 0;
    const int l = CheckedHeight(n->Left(), faults);
    const int r = CheckedHeight(n->Right(), faults);
    if (n->Balance() != r - l || std::abs(r - l) > 1) ++faults;
    return 1 + std::max(l, r);
}

void InOrder(const quon::Tbaltree_item* n, std::vector<std::string>& out) {
    if (!n) return;
    InOrder(n->Left(), out);
    out.push_back(n->Key());
    InOrder(n->Right(), out);
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace

TEST(Tbaltree, AscendingKeysGiveAPerfectTree) {
    quon::Tbaltree t;
    for (char c = 'a'; c <= 'g'; ++c)
        t.Insert(std::string(1, c));
    int faults = 0;
    EXPECT_EQ(CheckedHeight(t.Root(), faults), 3);
    EXPECT_EQ(faults, 0);
    ASSERT_NE(t.Root(), nullptr);
    EXPECT_EQ(t.Root()->Key(), "d");
    // Descending and zig-zag orders exercise the mirrored and the double rotations.
    // Heights worked out by hand; AVL insertion need not give the perfect tree.
    struct Case {
        const char* order;
        int height;
        char root;
    } cases[] = {{"gfedcba", 3, 'd'}, {"dbfaceg", 3, 'd'}, {"acbegfd", 4, 'e'}, {"acegbdf", 4, 'c'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        quon::Tbaltree u;
        for (const char* p = c.order; *p; ++p)
            u.Insert(std::string(1, *p));
        int f = 0;
        EXPECT_EQ(CheckedHeight(u.Root(), f), c.height);
        EXPECT_EQ(f, 0);
        EXPECT_EQ(u.Root()->Key(), std::string(1, c.root));
    }
}

TEST(Tbaltree, RandomInsertionsStayBalancedAndSorted) {
    CrtRandom rng(31337);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(::testing::Message() << "seed 31337 round " << round);
        quon::Tbaltree t;
        std::map<std::string, std::string> oracle; // lower-case key -> first spelling
        for (int i = 0; i < 2000; ++i) {
            std::string key;
            const int len = 1 + rng.Next() % 4;
            for (int k = 0; k < len; ++k) {
                const int v = rng.Next() % 6;
                key += static_cast<char>(rng.Next() % 2 ? 'a' + v : 'A' + v);
            }
            const quon::Tbaltree_item* item = t.Insert(key);
            oracle.emplace(Lower(key), key);
            ASSERT_EQ(item->Key(), oracle[Lower(key)]);
        }
        int faults = 0;
        const int h = CheckedHeight(t.Root(), faults);
        EXPECT_EQ(faults, 0);
        // The AVL bound: height below 1.4405 log2(n + 2).
        EXPECT_LT(h, 1.4405 * std::log2(static_cast<double>(oracle.size()) + 2));
        std::vector<std::string> keys;
        InOrder(t.Root(), keys);
        std::vector<std::string> expected;
        for (const auto& kv : oracle)
            expected.push_back(kv.second);
        EXPECT_EQ(keys, expected);
    }
}

TEST(Tbaltree, ValuesIgnoreCaseAndKeepTheFirstSpelling) {
    quon::Tbaltree t;
    t.Clear();
    EXPECT_EQ(t.Root(), nullptr);
    EXPECT_EQ(t.Find("x"), nullptr);
    EXPECT_EQ(t.GetValue("x"), -1);

    t.SetValue("Alpha", 42);
    EXPECT_EQ(t.GetValue("ALPHA"), 42);
    ASSERT_NE(t.Find("alpha"), nullptr);
    EXPECT_EQ(t.Find("alpha")->Key(), "Alpha");
    EXPECT_EQ(t.Find("alpha")->Data(), 43);
    t.SetValue("ALPHA", 0);
    EXPECT_EQ(t.GetValue("Alpha"), 0);
    EXPECT_EQ(t.Find("alpha")->Key(), "Alpha");

    t.Insert("beta");
    EXPECT_EQ(t.GetValue("beta"), -1);
    EXPECT_EQ(t.Find("beta")->Data(), 0);
    // A stored -1 cannot be told from no value.
    t.SetValue("gamma", -1);
    EXPECT_EQ(t.GetValue("gamma"), -1);
    EXPECT_NE(t.Find("gamma"), nullptr);
    // Keys that share a prefix stay apart; non-letters compare as bytes.
    t.SetValue("alph", 1);
    t.SetValue("[", 2);
    t.SetValue("{", 3);
    EXPECT_EQ(t.GetValue("alph"), 1);
    EXPECT_EQ(t.GetValue("Alpha"), 0);
    EXPECT_EQ(t.GetValue("["), 2);
    EXPECT_EQ(t.GetValue("{"), 3);

    t.Clear();
    EXPECT_EQ(t.Root(), nullptr);
    EXPECT_EQ(t.GetValue("Alpha"), -1);
}
