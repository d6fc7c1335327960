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

        // Saved again, it opens as it was saved, byte for byte.
        const fs::path again = file.parent_path() / "again.tvs";
        ASSERT_TRUE(session::SaveSessionDocument(opened, again, &reason)) << reason;
        Session third;
        ASSERT_TRUE(session::LoadSessionDocument(third, again).ok);
        const fs::path once_more = file.parent_path() / "once more.tvs";
        ASSERT_TRUE(session::SaveSessionDocument(third, once_more, &reason)) << reason;
        EXPECT_EQ(ReadAll(once_more), ReadAll(again));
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

} // namespace
