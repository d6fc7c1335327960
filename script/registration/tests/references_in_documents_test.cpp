// Sessions whose layers, subsets and groupings a script made through one reference variable, saved and
// opened in a fresh session: every variable comes back under its name with what it held.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/testing/temp_dir.h"
#include "foundation/xml_writer.h"
#include "script/registration/tests/registration_test_support.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/session_document.h"
#include "session/subset.h"
#include "session/tests/session_script_support.h"

namespace {

namespace fs = std::filesystem;
using session::DocumentLoadResult;
using session::IsSessionModified;
using session::Session;

std::string Numbered(const char* prefix, int k) {
    return std::string(prefix) + std::to_string(k);
}

// n subsets m1 ... mn of row k each, n layers and n groupings, each fetched into the same reference and
// filled through it. A bound reference stores what it is given into the variable it refers to, so the
// second fetch gives m1 the subset of m2, and so on: m1 ends up sharing mn's subset, and the subset it was
// made with is left to no variable.
std::string MadeThroughOnePointer(int n) {
    std::string text = "CreateSession(" + std::to_string(n + 2) +
                       ", 3, \"Gene\", \"Array\");\n"
                       "MakeCompleteSet('Complete set', 'Tarvex Session');\n"
                       "subset *s;\nlayer *l;\ngroup *g;\n";
    for (int k = 1; k <= n; ++k) {
        const std::string m = Numbered("m", k), layer = Numbered("l", k), groups = Numbered("g", k);
        text += "CreateVar(\"" + m + "\", \"SUBSET\");\ns = SubsetByName(\"" + m + "\");\n";
        text += "MakeSubset(s, 'Complete set', SetQuery(" + std::to_string(k) + "), TrivialQuery());\n";
        text += "CreateLayer(\"" + layer + "\");\nl = LayerByName(\"" + layer + "\");\n";
        text += "SetDataVal(l, 1, 1, " + std::to_string(k) + ");\n";
        text += "CreateVar(\"" + groups + "\", \"GROUP\");\ng = GroupByName(\"" + groups + "\");\n";
        text += "GroupAdd(g, \"" + Numbered("x", k) + "\", SetQuery(" + std::to_string(k) + "));\n";
    }
    return text;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Saved again and opened once more, the session saves to the same bytes.
void ExpectSavedAgainAsItWas(Session& opened, const fs::path& folder) {
    const fs::path again = folder / "again.tvs";
    std::string reason;
    ASSERT_TRUE(session::SaveSessionDocument(opened, again, &reason)) << reason;
    Session third;
    ASSERT_TRUE(session::LoadSessionDocument(third, again).ok);
    const fs::path once_more = folder / "once more.tvs";
    ASSERT_TRUE(session::SaveSessionDocument(third, once_more, &reason)) << reason;
    EXPECT_EQ(ReadAll(once_more), ReadAll(again));
}

// The subsets in the session's order, by the names of their variables, with their rows and the names of
// their children.
std::string SubsetTree(Session& s) {
    std::string text;
    for (const session::KSubsetAccess& a : s.Subsets()) {
        if (a.IsEmpty() || !a.GetVariable()) continue;
        const session::Subset& subset = a.GetSubsetUnchecked();
        text += a.GetName() + ":";
        for (std::uint32_t r : subset.Rows().Entries())
            text += " " + std::to_string(r);
        text += " <";
        for (const script::VariableRecord* child : subset.Children())
            text += " " + child->name;
        text += " >\n";
    }
    return text;
}

// The fingerprint with program texts in one form: a program read back prints without the command end
// that a compiled one keeps.
std::string Contents(Session& s) {
    std::string text = session_script::Fingerprint(s);
    ReplaceAll(text, ";\n\n", "\n");
    return text;
}

TEST(ReferencesInDocuments, WhatOnePointerMadeIsSavedUnderItsNamesAndOpensAsItWas) {
    testing_support::LibraryInstalled library;
    for (const int n : {2, 40}) {
        SCOPED_TRACE(std::to_string(n) + " of each");
        const fs::path file =
            testing_support::TestTempDir() / ("through one pointer " + std::to_string(n) + ".tvs");
        Session made;
        made.RecordCreation(session::kNewSessionName, 0, 0, "Gene", "Array", false);
        ASSERT_EQ(testing_support::RunText(made, MadeThroughOnePointer(n)).rfind("error", 0),
                  std::string::npos);
        // As the script left it: m1 holds mn's subset, and each other mk its own.
        const std::string last = std::to_string(n - 1);
        EXPECT_EQ(testing_support::RunText(made, "GetSubsetRow(SubsetByName(\"m1\"), 1)"), std::to_string(n));
        std::string reason;
        ASSERT_TRUE(session::SaveSessionDocument(made, file, &reason)) << reason;
        const std::string document = ReadAll(file);
        for (const char* entry : {"<Subset Name=\"\"", "<Layer Name=\"\"", "<CompleteSet Name=\"\""})
            EXPECT_EQ(document.find(entry), std::string::npos) << entry;

        Session opened;
        const DocumentLoadResult loaded = session::LoadSessionDocument(opened, file);
        ASSERT_TRUE(loaded.ok) << loaded.error;
        EXPECT_FALSE(IsSessionModified(opened));
        // Every variable holds what it held, values and programs alike.
        EXPECT_EQ(Contents(opened), Contents(made));
        // The subsets in the order they were made, m1 (which shares mn's) after them, each reached by its
        // name and under its parent once.
        std::string expected = "Complete set: ";
        for (int r = 0; r < n + 2; ++r)
            expected += std::to_string(r) + " ";
        expected += "<";
        for (int k = 2; k <= n; ++k)
            expected += " " + Numbered("m", k);
        expected += " m1 >\n";
        for (int k = 2; k <= n; ++k)
            expected += Numbered("m", k) + ": " + std::to_string(k - 1) + " < >\n";
        expected += "m1: " + last + " < >\n";
        EXPECT_EQ(SubsetTree(opened), expected);
        // As a script lists them (a tab prints as ~t).
        std::string names = "\"Complete set";
        for (int k = 2; k <= n; ++k)
            names += "~t" + Numbered("m", k);
        EXPECT_EQ(testing_support::RunText(opened, "string n; GetSubsetNames(n); n"), names + "~tm1\"");

        ExpectSavedAgainAsItWas(opened, file.parent_path());
    }
}

// The session's own complete set given another subset through a reference: the file still names the
// complete set by its own variable and opens with what each variable held.
TEST(ReferencesInDocuments, TheCompleteSetGivenAnotherSubsetStillOpens) {
    testing_support::LibraryInstalled library;
    const fs::path file = testing_support::TestTempDir() / "complete set.tvs";
    Session made;
    made.RecordCreation(session::kNewSessionName, 0, 0, "Gene", "Array", false);
    ASSERT_EQ(testing_support::RunText(made,
                                       "CreateSession(4, 2, \"Gene\", \"Array\");\n"
                                       "MakeCompleteSet('Complete set', 'Tarvex Session');\n"
                                       "CreateVar(\"m1\", \"SUBSET\");\n"
                                       "MakeSubset(SubsetByName(\"m1\"), 'Complete set', SetQuery(1, 2), "
                                       "TrivialQuery());\n"
                                       "subset *s = SubsetByName(\"Complete set\");\n"
                                       "s = SubsetByName(\"m1\");\n"
                                       "RowGetCount('Complete set')"),
              "2");
    std::string reason;
    ASSERT_TRUE(session::SaveSessionDocument(made, file, &reason)) << reason;
    EXPECT_NE(ReadAll(file).find("<CompleteSet Name=\"Complete set\"/>"), std::string::npos);
    Session opened;
    const DocumentLoadResult loaded = session::LoadSessionDocument(opened, file);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_EQ(testing_support::RunText(opened, "RowGetCount('Complete set')"), "2");
    EXPECT_EQ(testing_support::RunText(opened, "RowGetCount(SubsetByName(\"m1\"))"), "2");
}

// What a script sees of the session's subsets: the names GetSubsetNames gives, and for each name the
// rows that SubsetByName reaches, the parent and the children of its entry in the session's tree, and the
// session's count.
std::string WhatAScriptSees(Session& s) {
    std::string seen = testing_support::RunText(s, "string n; GetSubsetNames(n); n") + "\n";
    std::vector<std::string> names;
    std::string listed = seen.substr(1, seen.size() - 3);
    for (std::size_t at = 0;;) {
        const std::size_t tab = listed.find("~t", at);
        names.push_back(listed.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) break;
        at = tab + 2;
    }
    for (const std::string& name : names)
        seen += name + ": " +
                testing_support::RunText(s, "subset *s = SubsetByName(\"" + name +
                                                "\"); integer r[]; integer i; for i = 1 to RowGetCount(s) "
                                                "do r[i] = GetSubsetRow(s, i); r") +
                "\n";
    for (const session::SubsetEntry& e : s.ListedSubsets()) {
        const session::Subset& subset = e.subset->GetSubsetUnchecked();
        const session::Subset* parent = subset.GetParent();
        seen += e.variable->name + " under " +
                (parent && parent->GetVariable() ? parent->GetVariable()->name : std::string("none")) + " <";
        for (const script::VariableRecord* child : subset.ListedChildren(e.variable))
            seen += " " + child->name;
        seen += " >\n";
    }
    return seen + testing_support::RunText(s, "'Tarvex Session'") + "\n";
}

// Saved and opened in a fresh session, it is seen there as it was before the save.
void ExpectOpenedAsSeen(Session& made, std::string (*sees)(Session&)) {
    const std::string before = sees(made);
    const fs::path file = testing_support::TestTempDir() / "what a script sees.tvs";
    std::string reason;
    ASSERT_TRUE(session::SaveSessionDocument(made, file, &reason)) << reason;
    Session opened;
    const DocumentLoadResult loaded = session::LoadSessionDocument(opened, file);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_FALSE(IsSessionModified(opened));
    EXPECT_EQ(sees(opened), before);
}

const char* const kSession = "CreateSession(5, 2, \"Gene\", \"Array\");\n"
                             "MakeCompleteSet('Complete set', 'Tarvex Session');\n";

std::string Made(const char* name, const char* parent, const char* rows) {
    return std::string("CreateVar(\"") + name + "\", \"SUBSET\");\nMakeSubset(SubsetByName(\"" + name +
           "\"), SubsetByName(\"" + parent + "\"), SetQuery(" + rows + "), TrivialQuery());\n";
}

// While the script runs and after it, it sees its subsets as the session it saves opens them: every
// variable that holds a subset names it, the one whose own variable was given another keeps it under the
// variable that still holds it, and no entry is nameless. Deleting one of two variables that share a
// subset leaves it to the other.
TEST(ReferencesInDocuments, AScriptSeesItsSubsetsAsTheSessionItSavesOpensThem) {
    testing_support::LibraryInstalled library;
    const std::string shared = std::string(kSession) + Made("m1", "Complete set", "1") +
                               Made("m5", "Complete set", "1, 2") +
                               "subset *p = SubsetByName(\"m1\");\np = SubsetByName(\"m5\");\n";
    const struct {
        const char* name;
        std::string script;
        const char* names;
        const char* deleted = nullptr;
    } cases[] = {
        {"m1 given the subset of m5, then m5 deleted", shared, "\"Complete set~tm1\"\n", "m5"},
        {"m1 given the subset of m5, then m1 deleted", shared, "\"Complete set~tm5\"\n", "m1"},
        {"a pointer to m1 given m5, then one to m5 given the complete set",
         std::string(kSession) + Made("m1", "Complete set", "1") + Made("m5", "Complete set", "1, 2") +
             "subset *p = SubsetByName(\"m1\");\np = SubsetByName(\"m5\");\n"
             "subset *q = SubsetByName(\"m5\");\nq = SubsetByName(\"Complete set\");\n",
         "\"Complete set~tm5~tm1\"\n"},
        {"m1 and m2 made through one pointer",
         std::string(kSession) + "subset *s;\nCreateVar(\"m1\", \"SUBSET\");\ns = SubsetByName(\"m1\");\n"
                                 "MakeSubset(s, 'Complete set', SetQuery(1), TrivialQuery());\n"
                                 "CreateVar(\"m2\", \"SUBSET\");\ns = SubsetByName(\"m2\");\n"
                                 "MakeSubset(s, 'Complete set', SetQuery(2), TrivialQuery());\n",
         "\"Complete set~tm2~tm1\"\n"},
        {"the subset of m5, with its child, left to m1 and shared by m2; a child made from m1",
         std::string(kSession) + Made("m1", "Complete set", "1") + Made("m5", "Complete set", "1, 2, 3") +
             Made("c", "m5", "2") + "CreateVar(\"m2\", \"SUBSET\");\n" +
             "subset *p = SubsetByName(\"m1\");\np = SubsetByName(\"m5\");\n"
             "subset *q = SubsetByName(\"m5\");\nq = SubsetByName(\"Complete set\");\n"
             "subset *r = SubsetByName(\"m2\");\nr = SubsetByName(\"c\");\n" +
             Made("d", "m1", "3"),
         "\"Complete set~tm5~tm1~tc~tm2~td\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session made;
        made.RecordCreation(session::kNewSessionName, 0, 0, "Gene", "Array", false);
        ASSERT_EQ(testing_support::RunText(made, c.script).rfind("error", 0), std::string::npos)
            << testing_support::RunText(made, c.script);
        if (c.deleted) {
            std::vector<std::string> names{c.deleted};
            session::ActionList actions;
            made.DeleteVariables(names, actions);
        }
        const std::string before = WhatAScriptSees(made);
        EXPECT_EQ(before.substr(0, before.find('\n') + 1), c.names) << before;
        ExpectOpenedAsSeen(made, WhatAScriptSees);
    }
}

// What a script sees of the session's layers: the names GetLayerNames gives, and for each name the layer
// LayerByName reaches with its first column, and the session's count.
std::string WhatAScriptSeesOfLayers(Session& s) {
    std::string seen = testing_support::RunText(s, "string n; GetLayerNames(n); n") + "\n";
    std::string listed = seen.substr(1, seen.size() - 3);
    for (std::size_t at = 0; !listed.empty();) {
        const std::size_t tab = listed.find("~t", at);
        const std::string name = listed.substr(at, tab == std::string::npos ? std::string::npos : tab - at);
        const std::string layer = "LayerByName(\"" + name + "\")";
        seen += testing_support::RunText(s, layer) + ":" +
                testing_support::RunText(
                    s, "layer *l = " + layer +
                           "; float v[]; integer r; for r = 1 to 3 do v[r] = GetDataVal(l, r, 1); v") +
                "\n";
        if (tab == std::string::npos) break;
        at = tab + 2;
    }
    return seen + testing_support::RunText(s, "'Tarvex Session'") + "\n";
}

// A script that re-points a bound layer reference, or clears a layer through one, sees its layers as the
// session it saves opens them: a bound reference stores what it is given into the layer it refers to, and
// a cleared layer stays its variable's, every pair missing.
TEST(ReferencesInDocuments, AScriptSeesItsLayersAsTheSessionItSavesOpensThem) {
    testing_support::LibraryInstalled library;
    const std::string layers =
        std::string(kSession) +
        "CreateLayer(\"a\");\nCreateLayer(\"b\");\n"
        "SetDataVal(LayerByName(\"a\"), 1, 1, 1);\nSetDataVal(LayerByName(\"b\"), 2, 1, 2);\n";
    const struct {
        const char* name;
        std::string script;
        const char* names;
    } cases[] = {
        {"a pointer to a given b",
         layers + "layer *p = LayerByName(\"a\");\np = LayerByName(\"b\");\n"
                  "SetDataVal(LayerByName(\"b\"), 3, 1, 3);\n",
         "\"a~tb\"\n"},
        {"a pointer to a made variable given a",
         layers + "CreateVar(\"q\", \"LAYER\");\nlayer *p = LayerByName(\"q\");\np = LayerByName(\"a\");\n",
         "\"a~tb~tq\"\n"},
        {"l1 and l2 made through one pointer",
         std::string(kSession) + "layer *l;\nCreateLayer(\"l1\");\nl = LayerByName(\"l1\");\n"
                                 "SetDataVal(l, 1, 1, 1);\nCreateLayer(\"l2\");\nl = LayerByName(\"l2\");\n"
                                 "SetDataVal(l, 2, 1, 2);\n",
         "\"l1~tl2\"\n"},
        {"a cleared by its name", layers + "clear(LayerByName(\"a\"));\n", "\"a~tb\"\n"},
        {"a cleared through a pointer, then filled through it",
         layers + "layer *p = LayerByName(\"a\");\nclear(p);\nSetDataVal(p, 2, 1, 5);\n", "\"a~tb\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session made;
        made.RecordCreation(session::kNewSessionName, 0, 0, "Gene", "Array", false);
        ASSERT_EQ(testing_support::RunText(made, c.script).rfind("error", 0), std::string::npos)
            << testing_support::RunText(made, c.script);
        const std::string before = WhatAScriptSeesOfLayers(made);
        EXPECT_EQ(before.substr(0, before.find('\n') + 1), c.names) << before;
        ExpectOpenedAsSeen(made, WhatAScriptSeesOfLayers);
    }
}

// Earlier builds gave a cleared layer's variable a fresh layer of no shape and wrote it so, leaving the
// session's layer out of the list: such a file opens, and saves again as it was.
TEST(ReferencesInDocuments, ALayerClearedByAnEarlierBuildOpens) {
    testing_support::LibraryInstalled library;
    Session made;
    made.RecordCreation(session::kNewSessionName, 0, 0, "Gene", "Array", false);
    ASSERT_EQ(testing_support::RunText(made, std::string(kSession) +
                                                 "CreateLayer(\"a\");\nCreateLayer(\"b\");\n"
                                                 "SetDataVal(LayerByName(\"b\"), 1, 1, 2);\n"),
              "0");
    *static_cast<session::KLayerAccess*>(made.FindVariable("a")->Value()) = session::KLayerAccess();
    const fs::path file = testing_support::TestTempDir() / "cleared earlier.tvs";
    std::string reason;
    ASSERT_TRUE(session::SaveSessionDocument(made, file, &reason)) << reason;
    ASSERT_EQ(ReadAll(file).find("<Layer Name=\"a\""), std::string::npos);

    Session opened;
    const DocumentLoadResult loaded = session::LoadSessionDocument(opened, file);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_EQ(testing_support::RunText(opened, "string n; GetLayerNames(n); n"), "\"b\"");
    EXPECT_EQ(testing_support::RunText(opened, "GetDataVal(LayerByName(\"b\"), 1, 1)"), "2");
    ExpectSavedAgainAsItWas(opened, file.parent_path());
}

} // namespace
