// Experiment designs and organisms: stored elements, read rules, the format, mapping and organism
// lookups with their failure texts, and *.XPS files.
#include "import/experiment_design.h"

#include <gtest/gtest.h>

#include <sstream>

#include "import/xml_text.h"
#include "platform/folders.h"
#include "scratch_folder.h"
#include "script/core/error.h"

namespace {

using import::ExperimentDesign;

// Line ends are a bare LF here because these tests write to a string stream; the CR LF of stored
// files comes from the text file layer.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

// The writer is destroyed before the string is taken, so output from its destructor is included.
std::string Xml(const XmlStreamable& object) {
    std::ostringstream os;
    {
        XmlWriter w(os);
        object.WriteXml(w);
    }
    return os.str();
}

// The error text is copied after good reads as well, so a test can print it whatever the result.
template <class T> bool Read(const std::string& doc, T& object, std::string* error = nullptr) {
    std::istringstream is(doc);
    XmlReader reader(is);
    object.ReadXml(reader);
    if (error) *error = reader.ErrorText();
    return reader.Ok() && reader.StreamOk();
}

// The session variables are given out of name order, and one holds a "<", so the stored text shows
// both sorting and escaping. Fields not set here, such as Filename, stay empty and are still
// written.
ExperimentDesign Sample() {
    ExperimentDesign d;
    d.Name = "Heat shock";
    d.DescriptionText = "two arrays";
    d.Format = "GenePix";
    d.Mapping = "Standard";
    d.Organism = "Homo sapiens";
    d.ReplicatesOnChip = 2;
    d.DataDir = "C:\\data";
    d.Descriptions.resize(1);
    d.Descriptions[0].Type = import::ExperimentColumnType::Quantitation;
    d.Descriptions[0].Name = "File";
    d.Descriptions[0].Contents = {"a.gpr", "b.gpr"};
    d.SessionVars = {{"zeta", "1"}, {"alpha", "x<y"}};
    return d;
}

// An exception's text, or a marker when none was thrown.
template <class F> std::string Thrown(F&& f) {
    // Only exceptions derived from std::exception are turned into text; others pass through and
    // fail the test.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

} // namespace

TEST(ExperimentDesign, WritesTheStoredElementInItsOrder) {
    // Each text element has a line break after its start tag that is no part of the value. Empty
    // fields keep their element, and "alpha" is stored before "zeta" although it was set second.
    const std::string expected =
        kDecl +
        "<ExperimentDesign ReplicatesOnChip=\"2\" IsTime=\"0\" HasSessionVars=\"1\">\n"
        "<Name>\nHeat shock</Name>\n<DescriptionText>\ntwo "
        "arrays</DescriptionText>\n<Format>\nGenePix</Format>\n"
        "<Mapping>\nStandard</Mapping>\n<Organism>\nHomo sapiens</Organism>\n<Filename>\n</Filename>\n"
        "<GeneAnnotFile>\n</GeneAnnotFile>\n<SkipGeneID>\n</SkipGeneID>\n<GeneKey>\n</GeneKey>\n<SpotKey>\n</"
        "SpotKey>\n"
        "<DataDir>\nC:\\data</DataDir>\n<Query>\n</Query>\n<QueryCode>\n</QueryCode>\n"
        "<OrginalExperiment>\n</OrginalExperiment>\n"
        "<Descriptions>\n<ExperimentDescript Type=\"2\">\n<Name>\nFile</Name>\n"
        "<Contents>\n<Entry>\na.gpr</Entry>\n<Entry>\nb.gpr</Entry>\n</Contents>\n</ExperimentDescript>\n"
        "</Descriptions>\n"
        "<SessionVars>\n<SessionVar>\n<VarName>\nalpha</VarName>\n<VarValue>\nx&lt;y</VarValue>\n</"
        "SessionVar>\n"
        "<SessionVar>\n<VarName>\nzeta</VarName>\n<VarValue>\n1</VarValue>\n</SessionVar>\n</SessionVars>\n"
        "</ExperimentDesign>\n";
    EXPECT_EQ(Xml(Sample()), expected);
}

TEST(ExperimentDesign, ReadsBackItsStoredFields) {
    ExperimentDesign d = Sample();
    // No column of the sample is a time column, so after reading this flag can come only from the
    // stored attribute.
    d.IsTime = true;
    // The count may be negative, and the sign has to survive storing.
    d.ReplicatesOnChip = -1;
    d.Filename = "merged.txt";
    d.GeneAnnotFile = "genes.taf";
    d.GeneKey = "ID";
    d.SpotKey = "Spot";
    d.SkipGeneID = "empty|blank";
    // The quotation marks, and the angle brackets in the next field, have to come back from the
    // stored text unchanged.
    d.Query = "\"Tissue\" LIKE '%liver%'";
    d.QueryCode = "<Sql/>";
    // The inner design already holds "x&lt;y", so its ampersand has to be escaped again on
    // writing, and reading must undo just one level. Its declaration and last line end have to
    // survive too.
    d.OrginalExperiment = Xml(Sample());
    d.Format = import::WriteXmlText(import::Format());
    ExperimentDesign back;
    std::string error;
    ASSERT_TRUE(Read(Xml(d), back, &error)) << error;
    EXPECT_EQ(back, d);
}

TEST(ExperimentDesign, ReadRulesForOlderFilesDuplicatesAndTimeColumns) {
    // An older writer: no HasSessionVars and no SessionVars element.
    std::string doc = Xml(Sample());
    // 19 is the length of the attribute with its leading blank: 1 for the blank, 14 for the name,
    // 1 for the equals sign and 3 for the quoted digit.
    doc.replace(doc.find(" HasSessionVars=\"1\""), 19, "");
    // The second argument of erase is a length, hence the difference of the two positions; the
    // root end tag stays.
    doc.erase(doc.find("<SessionVars>"), doc.find("</ExperimentDesign>") - doc.find("<SessionVars>"));
    ExperimentDesign old;
    std::string error;
    ASSERT_TRUE(Read(doc, old, &error)) << error;
    EXPECT_TRUE(old.SessionVars.empty());
    EXPECT_EQ(old.Descriptions, Sample().Descriptions);

    // A later SessionVar of the same name wins; a time column makes the design a time course.
    ExperimentDesign d = Sample();
    d.Descriptions.push_back({});
    // IsTime is not set on d, yet the design read back has it on, because of this column.
    d.Descriptions.back().Type = import::ExperimentColumnType::Time;
    doc = Xml(d);
    const std::string dup =
        "<SessionVar>\n<VarName>\nalpha</VarName>\n<VarValue>\nlater</VarValue>\n</SessionVar>\n";
    // The insertion point is just before the end tag of the list, so the second "alpha" comes
    // after the stored "alpha" and "zeta".
    doc.insert(doc.find("</SessionVars>"), dup);
    ExperimentDesign back;
    ASSERT_TRUE(Read(doc, back, &error)) << error;
    EXPECT_EQ(back.SessionVars.at("alpha"), "later");
    // The repeated name replaces the value and adds no entry, so there are still two variables.
    EXPECT_EQ(back.SessionVars.size(), 2u);
    EXPECT_TRUE(back.IsTime);

    // Every text child is required.
    doc = Xml(Sample());
    // The element is empty but has to be there. The children are read in a fixed order, so the
    // reader meets DataDir where SpotKey is due, and its message names both.
    doc.erase(doc.find("<SpotKey>"), std::string("<SpotKey>\n</SpotKey>\n").size());
    EXPECT_FALSE(Read(doc, back, &error));
    EXPECT_NE(error.find("Node \"SpotKey\" expected, while \"DataDir\" was found."), std::string::npos)
        << error;
}

TEST(Organism, StoredElementAndOptionalInformation) {
    import::Organism o;
    o.ScientificName = "Mus musculus";
    // Names and values are two lists matched by index, so both need the same length.
    o.InfoNames = {"Common"};
    o.InfoValues = {"mouse"};
    const std::string text = Xml(o);
    EXPECT_EQ(text, kDecl +
                        "<Organism>\n<ScientificName>\nMus musculus</ScientificName>\n<Link>\n</Link>\n"
                        "<AdditionalInfos>\n<AdditionalInfo>\n<Name>\nCommon</Name>\n<Value>\nmouse</Value>\n"
                        "</AdditionalInfo>\n</AdditionalInfos>\n</Organism>\n");
    import::Organism back;
    std::string error;
    ASSERT_TRUE(Read(text, back, &error)) << error;
    EXPECT_EQ(back, o);

    // The names are those expected in the first organism; the second is the same in each case.
    struct Case {
        const char* name;
        std::string doc;
        std::vector<std::string> names;
    };
    // The head leaves the first organism open after its Link, so a case can put anything there
    // before the tail closes it.
    const std::string head =
        kDecl + "<Organisms>\n<Organism>\n<ScientificName>\nA</ScientificName>\n<Link>\nx</Link>\n";
    // The second organism follows the odd part, and shows whether the reader found its place
    // again. It also uses the short form of an empty Link and has no additional information.
    const std::string tail =
        "</Organism>\n<Organism>\n<ScientificName>\nB</ScientificName>\n<Link/>\n</Organism>\n"
        "</Organisms>\n";
    // In the second case n2 has no Value and is dropped, the foreign Other element is passed over,
    // and n3 is kept although its Value comes before its Name.
    const Case cases[] = {
        {"ends after Link", head + tail, {}},
        {"damaged information keeps the items before it",
         head +
             "<AdditionalInfos>\n<AdditionalInfo>\n<Name>\nn1</Name>\n<Value>\nv1</Value>\n</"
             "AdditionalInfo>\n"
             "<AdditionalInfo>\n<Name>\nn2</Name>\n</AdditionalInfo>\n<Other/>\n"
             "<AdditionalInfo>\n<Value>\nv3</Value>\n<Name>\nn3</Name>\n</AdditionalInfo>\n</"
             "AdditionalInfos>\n" +
             tail,
         {"n1", "n3"}},
        {"another element after Link", head + "<Remarks>\n<Deep/>\n</Remarks>\n" + tail, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        import::Organisms list;
        // None of the three counts as a read error: faults in the optional information cost only
        // the items concerned.
        ASSERT_TRUE(Read(c.doc, list, &error)) << error;
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].InfoNames, c.names);
        // A dropped item must leave neither a name nor a value behind, or later pairs would shift
        // against each other.
        EXPECT_EQ(list[0].InfoNames.size(), list[0].InfoValues.size());
        EXPECT_EQ(list[1].ScientificName, "B");
    }
}

class DesignLookups : public testing::Test {
protected:
    testing_support::ScratchFolder scratch;
    // Both paths are made from scratch, which therefore has to be declared before them.
    std::filesystem::path program = scratch.Folder("program");
    std::filesystem::path data = scratch.Folder("data");

    void SetUp() override {
        // The lookups take no folder argument but use the folders set for the whole process, so
        // these have to point at the scratch folders before a test body runs.
        platform::SetFolder(platform::Folder::Program, program);
        platform::SetFolder(platform::Folder::Startup, data);
    }
    void TearDown() override {
        // The setting outlives the fixture, so it is emptied again to keep later tests from using
        // this test's folders.
        platform::SetFolder(platform::Folder::Program, {});
        platform::SetFolder(platform::Folder::Startup, {});
    }

    void WriteDefinitions() {
        import::Formats formats;
        formats.push_back({});
        formats.back().Name = "GenePix";
        formats.push_back({});
        formats.back().Name = "ScanArray";
        ASSERT_TRUE(formats.SaveCustom());
        import::Mappings mappings;
        // Both mappings are called "Standard", and the one for ScanArray comes first. A lookup by
        // name alone would return its description "scan" for a GenePix design, instead of "gene
        // pix".
        mappings.push_back({});
        mappings.back().Name = "Standard";
        mappings.back().Format = "ScanArray";
        mappings.back().Description = "scan";
        mappings.push_back({});
        mappings.back().Name = "Standard";
        mappings.back().Format = "GenePix";
        mappings.back().Description = "gene pix";
        ASSERT_TRUE(mappings.SaveCustom());
        import::Organisms organisms;
        organisms.push_back({});
        organisms.back().ScientificName = "Homo sapiens";
        ASSERT_TRUE(organisms.Save());
    }
};

TEST_F(DesignLookups, NamedDefinitionsComeFromTheFiles) {
    WriteDefinitions();
    ExperimentDesign d;
    d.Format = "GenePix";
    d.Mapping = "Standard";
    d.Organism = "Homo sapiens";
    EXPECT_EQ(d.GetFormat().Name, "GenePix");
    // The mapping and the organism come back as pointers because a design may name neither; null
    // then means none was chosen, not a failed lookup.
    ASSERT_NE(d.GetMapping(), nullptr);
    EXPECT_EQ(d.GetMapping()->Description, "gene pix");
    ASSERT_NE(d.GetOrganism(), nullptr);
    EXPECT_EQ(d.GetOrganism()->ScientificName, "Homo sapiens");

    // Each case spoils one field of a good design and then calls the lookup that depends on it.
    struct Case {
        const char* name;
        std::function<void(ExperimentDesign&)> change;
        std::function<void(ExperimentDesign&)> lookup;
        std::string message;
    };
    // "genepix" fails because names are compared with case. For format "Other" the mapping
    // "Standard" does exist, but not for that format, so it is the mapping that is reported as
    // missing.
    const Case cases[] = {
        {"no format", [](ExperimentDesign& x) { x.Format.clear(); },
         [](ExperimentDesign& x) { x.GetFormat(); }, "No format present in experimental design file.\n"},
        {"unknown format", [](ExperimentDesign& x) { x.Format = "genepix"; },
         [](ExperimentDesign& x) { x.GetFormat(); }, "Import fails!\r\nCannot find format.\n"},
        {"mapping of another format", [](ExperimentDesign& x) { x.Format = "Other"; },
         [](ExperimentDesign& x) { x.GetMapping(); }, "Import fails!\r\nCannot find mapping.\n"},
        {"unknown organism", [](ExperimentDesign& x) { x.Organism = "Mus musculus"; },
         [](ExperimentDesign& x) { x.GetOrganism(); }, "Import fails!\r\nCannot find organism.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Working on a copy keeps the change of one case out of the next.
        ExperimentDesign x = d;
        c.change(x);
        EXPECT_EQ(Thrown([&] { c.lookup(x); }), c.message);
    }
    ExperimentDesign x = d;
    x.Format.clear();
    // The table compares only the texts; the exception types are checked here, KError for an empty
    // format and ImportError for a name that is not found.
    EXPECT_THROW(x.GetFormat(), KError);
    x.Format = "nope";
    EXPECT_THROW(x.GetFormat(), import::ImportError);
}

TEST_F(DesignLookups, EmptyNamesNeedNoFiles) {
    // No definition file exists at all.
    ExperimentDesign d;
    // The field holds a whole format document instead of a name, so the format is read from it and
    // no file is needed.
    d.Format = import::WriteXmlText(import::Format());
    d.Organism.clear();
    EXPECT_EQ(d.GetMapping(), nullptr);
    EXPECT_EQ(d.GetOrganism(), nullptr);
    EXPECT_EQ(d.GetFormat().Name, "");

    // An empty mapping loads no mapping file even when there is one.
    WriteDefinitions();
    ExperimentDesign e;
    EXPECT_EQ(e.GetMapping(), nullptr);
    // Definition files exist by now, so an empty list shows that GetMapping returned before
    // loading them.
    EXPECT_TRUE(e.Mappings.empty());
}

TEST_F(DesignLookups, InlineDefinitionsAndTheirReadErrors) {
    import::Format format;
    format.Name = "Inline";
    format.Source = import::SourceKind::Database;
    import::Mapping mapping;
    mapping.Name = "Inline mapping";
    ExperimentDesign d;
    // This test writes no definition files, so both results can come only from the text held in
    // the design.
    d.Format = import::WriteXmlText(format);
    d.Mapping = import::WriteXmlText(mapping);
    EXPECT_EQ(d.GetFormat().Name, "Inline");
    EXPECT_EQ(d.GetFormat().Source, import::SourceKind::Database);
    ASSERT_NE(d.GetMapping(), nullptr);
    EXPECT_EQ(d.GetMapping()->Name, "Inline mapping");

    // Without its XML declaration the inline text reads the same.
    d.Format = d.Format.substr(d.Format.find("<Format"));
    EXPECT_EQ(d.GetFormat().Name, "Inline");

    // 14 is the length of the attribute with its leading blank: 1 for the blank, 9 for the name, 1
    // for the equals sign and 3 for the quoted digit.
    d.Format.erase(d.Format.find(" TwoColour=\"0\""), 14);
    // The reader's text starts with the first problem it met.
    EXPECT_EQ(
        Thrown([&] { d.GetFormat(); })
            .rfind("Import fails!\r\nError reading format.\nError : Attribute \"TwoColour\" not found.\n "
                   "occured at:Format.\n",
                   0),
        0u);
    // Faulty markup is still taken as an inline definition, so the failure is a read error with
    // the reader's text and not "Cannot find mapping".
    d.Mapping = "<Mapping>\n<Name>\nx</Name>\n</Mapping>\n";
    EXPECT_EQ(Thrown([&] { d.GetMapping(); })
                  .rfind("Import fails!\r\nError reading mapping.\nError : Node \"Format\" "
                         "expected, while \"Name\" was found.",
                         0),
              0u);
}

TEST_F(DesignLookups, ExperimentFilesRoundTripAndFailCleanly) {
    const auto path = data / "Experiment.XPS";
    std::string error;
    ASSERT_TRUE(import::WriteExperimentFile(path, Sample(), &error)) << error;
    ExperimentDesign back;
    ASSERT_TRUE(import::ReadExperimentFile(path, back, &error)) << error;
    EXPECT_EQ(back, Sample());

    ExperimentDesign none;
    EXPECT_FALSE(import::ReadExperimentFile(data / "missing.XPS", none, &error));
    EXPECT_EQ(error, "Could not open file " + (data / "missing.XPS").string() + ".");
    // A device would be read forever.
    EXPECT_FALSE(import::ReadExperimentFile("/dev/zero", none, &error));
    EXPECT_EQ(error, "The experimental setup file /dev/zero is no regular file.");

    // Every cut of the file ends in a clean failure or, once the root element is complete, success.
    const std::string bytes = testing_support::FileBytes(path);
    // This is the position just after the root end tag; the file goes on with the line end behind
    // it.
    const std::size_t complete =
        bytes.find("</ExperimentDesign>") + std::string("</ExperimentDesign>").size();
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        testing_support::WriteBytes(path, bytes.substr(0, cut));
        ExperimentDesign partial;
        const bool ok = import::ReadExperimentFile(path, partial, &error);
        // The cut at complete - 1 lacks only the closing ">" of the root end tag. From there on
        // either result is accepted, and the read only has to return.
        if (cut < complete - 1) {
            EXPECT_FALSE(ok) << "cut at " << cut;
            EXPECT_FALSE(error.empty()) << "cut at " << cut;
        }
    }
}
