// Texts that come from the files of other programs, in the encodings those programs save, through a script,
// an import and an annotation join into a session that is saved and opened again in a fresh one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>

#include "foundation/latin1_text.h"
#include "foundation/testing/document_compare.h"
#include "foundation/testing/xml_check.h"
#include "import/experiment_design.h"
#include "import/format.h"
#include "import/xml_text.h"
#include "script/builtins/document_hooks.h"
#include "script/builtins/script_running_functions.h"
#include "script/core/program_builder.h"
#include "script/registration/tests/registration_test_support.h"
#include "session/session.h"
#include "session/session_document.h"
#include "session/table_info.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FileBytes;
using testing_support::FirstDifference;

// Program text (UTF-8) as another program saves it.
struct Encoding {
    const char* name;
    std::function<std::string(const std::string&)> encode;
};

std::string Latin1(const std::string& utf8) {
    std::string out;
    for (std::size_t pos = 0; pos < utf8.size();)
        out.push_back(static_cast<char>(NextCodePoint(utf8, pos)));
    return out;
}

std::string Utf16(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::uint32_t cp = NextCodePoint(utf8, pos);
        out.push_back(static_cast<char>(cp & 0xFF));
        out.push_back(static_cast<char>(cp >> 8));
    }
    return out;
}

// A load runs the script programs once more, as the document's rule is: it counts the run and times it,
// and the programs the script makes on its way (those of its import) take program numbers, which the
// document's program counter tells. That is all an open may change in a document.
std::string WithoutScriptRuns(const std::string& document) {
    static const std::regex runs("(<Program [^>]*)ExecutionTime=\"[0-9]+\" ExecutionCounter=\"[0-9]+\"( "
                                 "Counter=\"[0-9]+\" IsScript=\"1\")");
    static const std::regex given("<Programs Counter=\"[0-9]+\">");
    return std::regex_replace(std::regex_replace(document, runs, "$1$2"), given, "<Programs Counter=\"\">");
}

// Documents of the same session made apart differ in how long the calculations took, and only there.
std::string WithoutTimes(const std::string& document) {
    static const std::regex times(" (ExecutionTime|Time)=\"[0-9]+\"");
    return std::regex_replace(document, times, " $1=\"\"");
}

// A merged file as an export gives it: quoted titles, a line of column descriptions, Windows line ends.
const std::string kMerged = "\"Probe\"\t\"Beschreibung\"\t\"Milz \xC2\xB5\"\t\"Leber \xC3\xA9\"\r\n"
                            "\"Gewebe\"\t\"\"\t\"Maus \xC2\xB5\"\t\"Ratte \xC3\xA9\"\r\n"
                            "p1\t5 \xC2\xB5g caf\xC3\xA9\t1.5\t2\r\n"
                            "p\xC3\xA9\t\xC2\xB5\t3\t4\r\n";
const std::string kAnnotation = "\"Probe\"\t\"Notiz\"\t\"Gr\xC3\xB6\xC3\x9F\x65\"\r\n"
                                "p1\t5 \xC2\xB5g caf\xC3\xA9\t\xC2\xB5\r\n"
                                "p\xC3\xA9\t\xC3\x84rger\t-\r\n";
// Values for a layer by the keys of its rows, as LayerToFile writes them.
const std::string kValues = "Probe\tMilz \xC2\xB5\tLeber \xC3\xA9\r\np\xC3\xA9\t7\t8\r\n";
// The layer, the fields and the variable that the script makes, a line it reads from a text file and values
// it reads into a layer by their keys; its last text holds bytes that are no UTF-8 (the first byte of "é",
// 255 and a zero byte), as scripts build them from byte values.
std::string Script(const fs::path& design, const fs::path& annotation, const fs::path& values) {
    return "// Messwerte f\xC3\xBCr Milz \xC2\xB5 und Leber \xC3\xA9\r\n"
           "Reimport(\"" +
           design.string() +
           "\");\r\n"
           "CreateLayer(\"L\xC3\xA9 \xC2\xB5\");\r\n"
           "SetDataVal(LayerByName(\"L\xC3\xA9 \xC2\xB5\"), 1, 1, 2.5);\r\n"
           "RowSetField(2, RowAddField(\"Ma\xC3\x9F\"), \"caf\xC3\xA9\");\r\n"
           "string bytes = substring(\"\xC3\xA9\", 1, 1) + \"|\" + int2bin(255, 1);\r\n"
           "RowSetField(1, RowAddField(\"Bytes\"), bytes);\r\n"
           "string *kept = CreateString(\"kept\");\r\n"
           "kept = bytes;\r\n"
           "SetVarComment(\"kept\", \"f\xC3\xBCr caf\xC3\xA9 \xC2\xB5\");\r\n"
           "FILE f;\r\n"
           "string line;\r\n"
           "FileOpenRead(f, \"" +
           annotation.string() +
           "\");\r\n"
           "FileRead(f, line);\r\n"
           "FileClose(f);\r\n"
           "RowSetField(1, RowAddField(\"Zeile\"), line);\r\n"
           "RowSetKeyField(1);\r\n"
           "LayerFromFile(LayerByName(\"expressMatrix\"), \"" +
           values.string() +
           "\", true);\r\n"
           "bytes\r\n";
}

// The design `name` of kMerged, with kAnnotation joined by the key "Probe".
void WriteDesign(const fs::path& design, const fs::path& merged, const fs::path& annotation,
                 const std::string& name = "Export") {
    import::Format format;
    format.Name = "Merged export";
    format.FileType = import::FileKind::Merged;
    format.SkipLine = 2;
    format.MergedFieldCounter = 2;
    format.CountQuant = 1;
    format.ReadGeneTitle = true;
    format.ReadArrayTitle = true;
    import::ExperimentDesign d;
    d.Name = name;
    d.Format = import::WriteXmlText(format);
    d.Filename = merged.string();
    d.GeneAnnotFile = annotation.string();
    d.GeneKey = "Probe";
    ASSERT_TRUE(import::WriteExperimentFile(design, d));
}

struct FileSession : testing_support::LibraryInstalled {
    // As the runner and Run Script find a session: a new one, with runscript.
    explicit FileSession(bool created) {
        script::InstallDocumentHooks();
        if (created) s.RecordCreation(session::kNewSessionName, 0, 0, "Gene", "Array", false);
        script::RegisterRunScriptFunction(s.UserScope(), &s);
    }
    std::string Run(const std::string& text) { return testing_support::RunText(s, text); }
    // As the runner runs a script file: the command runscript(file, "") that stays a program of the
    // session, so that the saved session carries the script's text.
    std::string RunScriptFile(const fs::path& file) {
        script::KProgram program = s.NewProgram();
        {
            script::ProgramBuilder builder(program);
            builder.PushFunction("runscript");
            builder.PushString(file.string());
            builder.PushString("");
            if (!builder.Finish()) return "runscript could not be called";
        }
        try {
            const script::Calculator::ThreadRunsProgram runs(program);
            program.Run(ProgressLink());
        } catch (const std::exception& e) {
            return std::string("error: ") + e.what();
        }
        s.AddProgram(program);
        program.Info().UpToDate = true;
        const script::KObject* result = script::ScriptResultOf(program);
        return result ? script::ScriptResultText(*result) : "no result";
    }
    std::string Field(const std::string& title, int row) {
        const session::KTableInfo* rows = s.GetTableInfoConst(true);
        const int f = rows->FindField(title);
        if (f < 0) return "no field " + title;
        return rows->GetField(f).values.at(static_cast<std::size_t>(row));
    }
    std::string ColumnField(const std::string& title, int column) {
        const session::KTableInfo* columns = s.GetTableInfoConst(false);
        const int f = columns->FindField(title);
        if (f < 0) return "no field " + title;
        return columns->GetField(f).values.at(static_cast<std::size_t>(column));
    }
    session::Session s;
};

// The texts of the files, of the script and of what the script builds are the same in the session however
// the files were saved, and the same again in a fresh session that opens the saved one: a layer is found by
// the name it was made under, a field holds the same bytes, and the opened session saves the document it was
// opened from. Every encoding gives the same document.
TEST(FileTextsRoundTrip, EveryEncodingGivesTheSameSessionBeforeAndAfterASave) {
    const Encoding encodings[] = {
        {"ISO-8859-1", Latin1},
        {"UTF-8", [](const std::string& t) { return t; }},
        {"UTF-8 with its mark", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }},
        {"UTF-16 with its mark", Utf16},
    };
    const fs::path folder = testing_support::TestTempDir();
    const fs::path merged = folder / "merged.txt", annotation = folder / "genes.taf",
                   design = folder / "design.xps", script = folder / "make.tqs",
                   values = folder / "values.txt", saved = folder / "saved.tvs", again = folder / "again.tvs";
    const std::string source = Script(design, annotation, values);
    WriteDesign(design, merged, annotation);
    const std::string bytes("\xC3|\xFF\0", 4);
    std::string firstDocument;
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(e.name);
        std::ofstream(merged, std::ios::binary) << e.encode(kMerged);
        std::ofstream(annotation, std::ios::binary) << e.encode(kAnnotation);
        std::ofstream(values, std::ios::binary) << e.encode(kValues);
        std::ofstream(script, std::ios::binary) << e.encode(source);
        std::string document;
        {
            FileSession made(true);
            EXPECT_EQ(made.RunScriptFile(script), bytes);
            std::string reason;
            ASSERT_TRUE(session::SaveSessionDocument(made.s, saved, &reason)) << reason;
            document = FileBytes(saved);
        }
        FileSession opened(false);
        const session::DocumentLoadResult load = session::LoadSessionDocument(opened.s, saved);
        ASSERT_TRUE(load.ok) << load.error;
        EXPECT_EQ(opened.Run("GetDataVal(LayerByName(\"L\xC3\xA9 \xC2\xB5\"), 1, 1)"), "2.5");
        EXPECT_EQ(
            opened.Run("LayerByName(\"expressMatrix\"); GetDataVal(LayerByName(\"expressMatrix\"), 1, 2)"),
            "2");
        EXPECT_EQ(opened.Field("Beschreibung", 0), "5 \xC2\xB5g caf\xC3\xA9");
        EXPECT_EQ(opened.Field("Notiz", 0), "5 \xC2\xB5g caf\xC3\xA9");
        EXPECT_EQ(opened.Field("Gr\xC3\xB6\xC3\x9F\x65", 0), "\xC2\xB5");
        EXPECT_EQ(opened.Field("Notiz", 1), "\xC3\x84rger");
        EXPECT_EQ(opened.Field("Ma\xC3\x9F", 1), "caf\xC3\xA9");
        EXPECT_EQ(opened.Field("Bytes", 0), bytes);
        EXPECT_EQ(opened.ColumnField("Probe", 1), "Leber \xC3\xA9");
        EXPECT_EQ(opened.ColumnField("Gewebe", 0), "Maus \xC2\xB5");
        EXPECT_EQ(opened.Run("kept"), "\"" + bytes + "\"");
        EXPECT_EQ(opened.Run("GetVarComment(\"kept\")"), "\"f\xC3\xBCr caf\xC3\xA9 \xC2\xB5\"");
        EXPECT_EQ(opened.Field("Zeile", 0), "\"Probe\"\t\"Notiz\"\t\"Gr\xC3\xB6\xC3\x9F\x65\"");
        EXPECT_EQ(opened.Run("GetDataVal(LayerByName(\"expressMatrix\"), 2, 2)"), "8");
        EXPECT_EQ(opened.s.ScriptCodes().at(script.string()), source);
        std::string reason;
        ASSERT_TRUE(session::SaveSessionDocument(opened.s, again, &reason)) << reason;
        EXPECT_TRUE(WithoutScriptRuns(FileBytes(again)) == WithoutScriptRuns(document))
            << FirstDifference(WithoutScriptRuns(document), WithoutScriptRuns(FileBytes(again)));
        // The files' paths are the same for every encoding, so is all the document holds.
        if (firstDocument.empty())
            firstDocument = WithoutTimes(document);
        else
            EXPECT_TRUE(WithoutTimes(document) == firstDocument)
                << FirstDifference(firstDocument, WithoutTimes(document));
    }
    fs::remove_all(folder);
}

// A session document and a design file as a text editor saves them again: in UTF-8 with its byte-order mark
// (every ISO-8859-1 character turned into UTF-8, the declaration left as it stood) or in UTF-16 with its
// mark, CR LF line ends kept. The session opens and saves the document it was saved as; the design reimports
// as it did.
TEST(FileTextsRoundTrip, ASessionAndADesignSavedAgainWithAByteOrderMarkOpenAsTheyWere) {
    const fs::path folder = testing_support::TestTempDir();
    const fs::path merged = folder / "merged.txt", annotation = folder / "genes.taf",
                   design = folder / "design.xps", marked = folder / "marked.xps",
                   saved = folder / "saved.tvs", resaved = folder / "resaved.tvs",
                   again = folder / "again.tvs";
    std::ofstream(merged, std::ios::binary) << kMerged;
    std::ofstream(annotation, std::ios::binary) << kAnnotation;
    WriteDesign(design, merged, annotation, "Milz \xC2\xB5 \xE2\x80\x93 Leber \xC3\xA9");
    const std::string command =
        "Reimport(\"" + design.string() + "\"); CreateLayer(\"L\xC3\xA9 \xE2\x82\xAC\"); 0";
    const auto texts = [](FileSession& f) {
        return f.Field("Beschreibung", 0) + "|" + f.Field("Notiz", 1) + "|" + f.ColumnField("Probe", 1) +
               "|" + f.Run("LayerByName(\"L\xC3\xA9 \xE2\x82\xAC\"); 1");
    };
    std::string document, expected;
    {
        FileSession made(true);
        EXPECT_EQ(made.Run(command), "0");
        expected = texts(made);
        std::string reason;
        ASSERT_TRUE(session::SaveSessionDocument(made.s, saved, &reason)) << reason;
        document = FileBytes(saved);
    }
    ASSERT_EQ(expected, "5 \xC2\xB5g caf\xC3\xA9|\xC3\x84rger|Leber \xC3\xA9|1");
    const Encoding editors[] = {
        {"UTF-8 with its mark", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }},
        {"UTF-16 with its mark", Utf16},
    };
    for (const Encoding& e : editors) {
        SCOPED_TRACE(e.name);
        // The editor reads the stored bytes as ISO-8859-1, as the declaration says.
        std::string characters;
        AppendUtf8FromLatin1(characters, document);
        std::ofstream(resaved, std::ios::binary | std::ios::trunc) << e.encode(characters);
        {
            FileSession opened(false);
            const session::DocumentLoadResult load = session::LoadSessionDocument(opened.s, resaved);
            ASSERT_TRUE(load.ok) << load.error;
            EXPECT_EQ(texts(opened), expected);
            std::string reason;
            ASSERT_TRUE(session::SaveSessionDocument(opened.s, again, &reason)) << reason;
            EXPECT_TRUE(WithoutScriptRuns(FileBytes(again)) == WithoutScriptRuns(document))
                << FirstDifference(WithoutScriptRuns(document), WithoutScriptRuns(FileBytes(again)));
        }
        std::string designCharacters;
        AppendUtf8FromLatin1(designCharacters, FileBytes(design));
        std::ofstream(marked, std::ios::binary | std::ios::trunc) << e.encode(designCharacters);
        import::ExperimentDesign read;
        std::string error;
        ASSERT_TRUE(import::ReadExperimentFile(marked, read, &error)) << error;
        EXPECT_EQ(read.Name, "Milz \xC2\xB5 \xE2\x80\x93 Leber \xC3\xA9");
        FileSession reimported(true);
        EXPECT_EQ(reimported.Run("Reimport(\"" + marked.string() +
                                 "\"); CreateLayer(\"L\xC3\xA9 \xE2\x82\xAC\"); 0"),
                  "0");
        EXPECT_EQ(texts(reimported), expected);
    }
    fs::remove_all(folder);
}

// Texts that hold control characters, from a script's string, a field of an imported file and a comment that
// another program stored as "&#1;", with CR, line ends and blanks at either end: every saved document is
// well-formed XML 1.0 to a standard parser, and a fresh session that opens it has the same texts and saves
// the same document again.
TEST(FileTextsRoundTrip, ControlCharactersSaveAsWellFormedXmlAndComeBackAsTheyWere) {
    const fs::path folder = testing_support::TestTempDir();
    const fs::path merged = folder / "merged.txt", annotation = folder / "genes.taf",
                   design = folder / "design.xps", saved = folder / "saved.tvs", given = folder / "given.tvs",
                   again = folder / "again.tvs", last = folder / "last.tvs";
    // The merged file's description field of p1 holds an escape sequence, as terminal output does.
    std::string withEscape = kMerged;
    withEscape.replace(withEscape.find("5 \xC2\xB5g"), 1, "\x1B[1m5\x1B[0m");
    std::ofstream(merged, std::ios::binary) << withEscape;
    std::ofstream(annotation, std::ios::binary) << kAnnotation;
    WriteDesign(design, merged, annotation);
    const std::string command =
        "Reimport(\"" + design.string() +
        "\");\n"
        "string ctl = substring(int2bin(1, 1), 1, 1) + \" a\" + substring(int2bin(27, 1), 1, 1) "
        "+ substring(int2bin(13, 1), 1, 1) + substring(int2bin(10, 1), 1, 1) + \"b  \";\n"
        "string *kept = CreateString(\"kept\");\n"
        "kept = ctl;\n"
        "SetVarComment(\"kept\", \"MARK\");\n"
        "RowSetField(2, RowAddField(\" Ctl \" + ctl), ctl);\n"
        "0";
    // Every field of the rows with its title, the variable and its comment.
    const auto texts = [](FileSession& f) {
        std::string all;
        const session::KTableInfo* rows = f.s.GetTableInfoConst(true);
        for (int i = 0; i < rows->GetFieldCount(); ++i) {
            all += "[" + rows->GetField(i).title + "]";
            for (const std::string& value : rows->GetField(i).values)
                all += "[" + value + "]";
            all += "\n";
        }
        return all + f.Run("kept") + "\n" + f.Run("GetVarComment(\"kept\")");
    };
    std::string expected;
    {
        FileSession made(true);
        EXPECT_EQ(made.Run(command), "0");
        EXPECT_EQ(made.Field("Beschreibung", 0), "\x1B[1m5\x1B[0m \xC2\xB5g caf\xC3\xA9");
        EXPECT_EQ(made.Run("kept"), "\"\x01 a\x1B~nb  \"");
        expected = texts(made);
        std::string reason;
        ASSERT_TRUE(session::SaveSessionDocument(made.s, saved, &reason)) << reason;
    }
    EXPECT_EQ(testing_support::ReadWithStandardParser(FileBytes(saved)).error, "");
    // Another program gave the comment as references to control characters.
    std::string document = FileBytes(saved);
    const std::size_t mark = document.find("MARK");
    ASSERT_NE(mark, std::string::npos);
    document.replace(mark, 4, "  x&#1;y&#27;z&#13;  ");
    std::ofstream(given, std::ios::binary) << document;
    expected.replace(expected.find("MARK"), 4, "  x\x01y\x1Bz~r  ");
    std::string first;
    for (const fs::path& from : {given, again}) {
        SCOPED_TRACE(from.filename().string());
        FileSession opened(false);
        const session::DocumentLoadResult load = session::LoadSessionDocument(opened.s, from);
        ASSERT_TRUE(load.ok) << load.error;
        EXPECT_EQ(texts(opened), expected);
        const fs::path to = from == given ? again : last;
        std::string reason;
        ASSERT_TRUE(session::SaveSessionDocument(opened.s, to, &reason)) << reason;
        const std::string written = FileBytes(to);
        EXPECT_EQ(testing_support::ReadWithStandardParser(written).error, "");
        if (first.empty())
            first = WithoutScriptRuns(written);
        else
            EXPECT_TRUE(WithoutScriptRuns(written) == first)
                << FirstDifference(first, WithoutScriptRuns(written));
    }
    fs::remove_all(folder);
}

} // namespace
