// Group and variable script functions run as scripts on a session that registers the whole library: the
// numbering of groups and entries, groups made from the most frequent field texts, and the variable
// listings, look-ups and creations with their errors.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "foundation/progress_link.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/session.h"

using session::Session;
using session::SetSessionFunctionRegistration;

namespace {

class LibrarySession {
public:
    LibrarySession() {
        script::InstallBuiltinFunctions();
        session_ = std::make_unique<Session>();
        SetSessionFunctionRegistration(nullptr);
        session_->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    }

    // The printed result of the text, or "error: " and the error text without its line end.
    std::string Run(const std::string& text) {
        try {
            script::KProgram p = session_->NewProgram();
            p.SetSource(text);
            p.Run(ProgressLink());
            std::ostringstream os;
            if (script::KObject* r = p.GetResultValue()) r->Print(os);
            return os.str();
        } catch (const std::exception& e) {
            std::string message = e.what();
            while (!message.empty() && message.back() == '\n')
                message.pop_back();
            return "error: " + message;
        }
    }

private:
    std::unique_ptr<Session> session_;
};

struct Case {
    const char* what;
    const char* text;
    const char* printed;
};

void RunCases(const std::string& setup, const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->what);
        LibrarySession s;
        EXPECT_EQ(s.Run(setup + c->text), c->printed);
    }
}

// Six genes whose field 1 holds A, A, B, C, C, C.
const char* const kSixGenes =
    "CreateSession(6, 2, \"Gene\", \"Array\");\n"
    "RowAddField(\"kind\");\n"
    "RowSetField(1, 1, \"A\"); RowSetField(2, 1, \"A\"); RowSetField(3, 1, \"B\");\n"
    "RowSetField(4, 1, \"C\"); RowSetField(5, 1, \"C\"); RowSetField(6, 1, \"C\");\n";

TEST(GroupFunctions, NumbersAndEntriesCountAsScriptsExpect) {
    const Case cases[] = {
        // The two largest texts, in ascending order of their counts: A (2) then C (3).
        {"largest field groups", "GroupFromMaxField(1, 2, 1); GroupGetName(1) + GroupGetName(2)", "\"AC\""},
        {"group count", "GroupFromMaxField(1, 2, 1); GroupGetCount()", "2"},
        {"at least three members", "GroupFromMaxField(1, 5, 3); GroupGetCount()", "1"},
        {"entry numbers from 1", "GroupFromMaxField(1, 2, 1); GroupGetIdx(4)", "2"},
        {"entry without a group", "GroupFromMaxField(1, 2, 1); GroupGetIdx(3)", "0"},
        {"number of a name", "GroupFromMaxField(1, 2, 1); GroupGetNumber(\"C\")", "2"},
        {"unknown name", "GroupFromMaxField(1, 2, 1); GroupGetNumber(\"B\")", "0"},
        // Values that show nothing make no group, as empty ones make none.
        {"no group of what shows nothing",
         "RowSetField(1, 1, \"\xC2\xA0\"); RowSetField(2, 1, \"\xC2\xA0\"); RowSetField(3, 1, "
         "\"\xE2\x80\x8B\"); "
         "GroupFromMaxField(1, 5, 1); GroupGetCount() * 10 + GroupGetNumber(\"C\")",
         "11"},
        // GroupSetIdx counts entries from 0, GroupDelete by number counts groups from 0.
        {"set entry from 0", "GroupAdd(\"p\"); GroupAdd(\"q\"); GroupSetIdx(0, \"q\"); GroupGetIdx(1)", "2"},
        {"delete position 0", "GroupAdd(\"p\"); GroupAdd(\"q\"); GroupDelete(0); GroupGetName(1)", "\"q\""},
        {"group out of range", "GroupAdd(\"p\"); GroupGetName(2)", "error: Groups out of range"},
        {"column form", "ColGroupAdd(\"c\"); ColGroupGetCount() * 10 + GroupGetCount()", "10"},
        {"rename", "GroupAdd(\"p\"); GroupRename(\"p\", \"r\"); GroupGetName(1)", "\"r\""},
    };
    RunCases(kSixGenes, std::begin(cases), std::end(cases));
}

TEST(GroupFunctions, SeparatedFieldTextsMakeOverlappingGroups) {
    const std::string setup = "CreateSession(2, 2, \"Gene\", \"Array\");\n"
                              "RowAddField(\"kind\");\n"
                              "RowSetField(1, 1, \"x;y\"); RowSetField(2, 1, \"y\");\n"
                              "GroupFromMaxField(1, 5, 1, 0, \";\");\n";
    const Case cases[] = {
        {"x before y", "GroupGetName(1) + GroupGetName(2)", "\"xy\""},
        {"both groups of the first entry", "GroupCountIdx(1)", "2"},
        // The position form answers with 0-based group positions.
        {"position form", "GroupGetIdx(1, 2)", "1"},
        {"member of y", "GroupHasIdx(2, 2)", "true"},
        {"not a member of x", "GroupHasIdx(2, 1)", "false"},
        {"position beyond the entry's groups", "GroupGetIdx(2, 2)",
         "error: The index 2 contains only 1 groups."},
    };
    RunCases(setup, std::begin(cases), std::end(cases));
}

TEST(VariableFunctions, ListingsLookUpsAndCreations) {
    const std::string setup = "CreateSession(2, 2, \"Gene\", \"Array\");\n"
                              "CreateLayer(\"e1\"); CreateLayer(\"e2\");\n"
                              "string n;\n";
    const Case cases[] = {
        {"names of a type", "GetVarNames(n, \"LAYER\"); n", "\"e1~te2\""},
        {"count of a type", "GetVarNames(n, \"LAYER\")", "2"},
        {"unknown type", "GetVarNames(n, \"NOTATYPE\")", "0"},
        {"layer names", "GetLayerNames(n); n", "\"e1~te2\""},
        {"subset names", "GetSubsetNames(n)", "1"},
        {"existing layer", "ExistsLayer(\"e2\")", "true"},
        {"a subset is no layer", "ExistsLayer(\"Complete set\")",
         "error: Variable 'Complete set' is assigned to a variable not of type layer."},
        {"missing layer", "ExistsLayer(\"e3\")", "false"},
        {"existing subset", "ExistsSubset(\"Complete set\")", "true"},
        {"a name that cannot be declared", "CreateVar(\"integer\", \"1 bad\")", "false"},
        {"layer by the name of a subset", "LayerByName(\"Complete set\")",
         "error: No object of type LAYER and name Complete set was not found!"},
        {"comment", "SetVarComment(\"e1\", \"raw\"); GetVarComment(\"e1\")", "\"raw\""},
        {"a layer of that name exists", "CreateLayer(\"e1\")", "false"},
        // A subset a script makes is the session's: listed, and filled by MakeSubset.
        {"a subset made by a script",
         "MakeCompleteSet('Complete set', 'Tarvex Session');\n"
         "CreateVar(\"bright\", \"SUBSET\"); SUBSET *'bright' = SubsetByName(\"bright\");\n"
         "MakeSubset('bright', 'Complete set', SetQuery(1), TrivialQuery());\n"
         "GetSubsetNames(n) * 10 + RowGetCount('bright')",
         "21"},
    };
    RunCases(setup, std::begin(cases), std::end(cases));
}

// A name of blanks alone would be saved as no name, which no document can read back: it is refused as the
// empty name is, by every function that makes a variable. Blanks around a name are not kept.
TEST(VariableFunctions, ANameOfBlanksIsRefusedAsTheEmptyName) {
    const std::string setup = "CreateSession(2, 2, \"Gene\", \"Array\");\n"
                              "MakeCompleteSet('Complete set', 'Tarvex Session');\n"
                              "CreateLayer(\"e1\");\n"
                              "string n;\n";
    const Case cases[] = {
        {"a layer of no name", "CreateLayer(\"\")", "false"},
        {"a layer of a blank", "CreateLayer(\" \")", "false"},
        {"a layer of a tab", "CreateLayer(\"\t\")", "false"},
        {"a subset of blanks", "CreateVar(\"  \", \"SUBSET\")", "false"},
        {"an integer of a tab", "CreateVar(\"\t\", \"integer\")", "false"},
        {"nothing made by them",
         "CreateLayer(\" \"); CreateVar(\" \", \"SUBSET\"); GetVarNames(n, \"LAYER\") * 10 + "
         "GetSubsetNames(n)",
         "11"},
        {"a string of no name", "CreateString(\"\")", "error: Accessing undefined reference!"},
        {"a string of a blank", "CreateString(\" \")", "error: Accessing undefined reference!"},
        {"blanks around a name", "CreateLayer(\" e2 \"); GetLayerNames(n); n", "\"e1~te2\""},
        {"an internal name behind a blank", "CreateVar(\" _x\", \"integer\")", "false"},
    };
    RunCases(setup, std::begin(cases), std::end(cases));
}

// A name that shows nothing, white space or format characters alone, is no name wherever a script makes one:
// each maker refuses it as it refuses the empty name, and one that shows is taken by all of them.
TEST(VariableFunctions, EveryMakerRefusesANameThatShowsNothingAsTheEmptyName) {
    const std::string setup = "CreateSession(2, 2, \"Gene\", \"Array\");\n"
                              "MakeCompleteSet('Complete set', 'Tarvex Session');\n"
                              "InitializeRowGroup('Gene_group', 'Tarvex Session');\n"
                              "InitializeColGroup('Array_group', 'Tarvex Session');\n"
                              "CreateLayer(\"e1\"); GroupAdd(\"a\"); ColAddField(\"t\");\n";
    const auto group = [](const std::string& name) {
        return "error: A group needs a name that shows: \"" + name + "\" has no visible character.";
    };
    const auto field = [](const std::string& name) {
        return "error: A field needs a title that shows: \"" + name + "\" has no visible character.";
    };
    const struct {
        const char* what;
        std::string before, after; // around the name in the script
        std::function<std::string(const std::string&)> refused;
        std::string taken; // what a name that shows gives
    } makers[] = {
        {"a layer", "CreateLayer(\"", "\")", [](const std::string&) { return "false"; }, "true"},
        {"a subset", "CreateVar(\"", "\", \"SUBSET\")", [](const std::string&) { return "false"; }, "true"},
        {"a grouping", "CreateVar(\"", "\", \"GROUP\")", [](const std::string&) { return "false"; }, "true"},
        {"an integer", "CreateVar(\"", "\", \"integer\")", [](const std::string&) { return "false"; },
         "true"},
        {"a string", "CreateString(\"", "\")",
         [](const std::string&) { return "error: Accessing undefined reference!"; }, "\"\""},
        {"a row group", "GroupAdd(\"", "\")", group, "2"},
        {"a column group", "ColGroupAdd(\"", "\")", group, "1"},
        {"a row group by query", "GroupAdd(\"", "\", SetQuery(1))", group, "2"},
        {"a group's new name", "GroupRename(\"a\", \"", "\")", group, "0"},
        {"a field", "RowAddField(\"", "\")", field, "1"},
        {"a field's new title", "ColSetTitle(1, \"", "\")", field, "0"},
    };
    const struct {
        const char* what;
        std::string name;
    } nothing[] = {
        {"no name", ""},
        {"a blank", " "},
        {"a tab and a line end", "\t\n"},
        {"a no-break space", "\xC2\xA0"},
        {"a zero-width space", "\xE2\x80\x8B"},
        {"a byte-order mark", "\xEF\xBB\xBF"},
        {"an ideographic space", "\xE3\x80\x80"},
        {"direction marks", "\xE2\x80\x8E\xE2\x80\x8F"},
        {"a soft hyphen", "\xC2\xAD"},
        {"several of them", "\xC2\xA0\xE2\x80\x8B \xEF\xBB\xBF"},
    };
    for (const auto& m : makers) {
        SCOPED_TRACE(m.what);
        for (const auto& n : nothing) {
            SCOPED_TRACE(n.what);
            LibrarySession s;
            EXPECT_EQ(s.Run(setup + m.before + n.name + m.after), m.refused(n.name));
        }
        LibrarySession s;
        EXPECT_EQ(s.Run(setup + m.before + "\xCE\xB1" + m.after), m.taken);
    }
    // What does not show around a variable's name is not kept, as blanks are not.
    const Case around[] = {
        {"a layer",
         "string n; CreateLayer(\"\xC2\xA0\xE2\x80\x8B"
         "e2\xEF\xBB\xBF\"); GetLayerNames(n); n",
         "\"e1~te2\""},
        {"nothing made of what shows nothing",
         "string n; CreateLayer(\"\xE2\x80\x8B\"); CreateVar(\"\xC2\xA0\", \"SUBSET\"); "
         "GetVarNames(n, \"LAYER\") * 10 + GetSubsetNames(n)",
         "11"},
    };
    RunCases(setup, std::begin(around), std::end(around));
}

} // namespace
