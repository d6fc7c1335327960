// Import format: the exact stored element, round trips per kind, read rules for old and damaged files,
// and the kind predicates.
#include "import/format.h"

#include <gtest/gtest.h>

#include <sstream>

#include "import/experiment_design.h"
#include "import/xml_text.h"

namespace {

using import::Format;

// The writer lives in its own block, so it is destroyed before the text is taken; whatever it
// still finishes or flushes at its end is then part of the returned string.
std::string Xml(const XmlStreamable& object) {
    std::ostringstream os;
    {
        XmlWriter w(os);
        object.WriteXml(w);
    }
    return os.str();
}

// What one read gives: the format as far as it was filled, whether the read succeeded, and the
// reader's error text, which the tests print or search when something fails.
struct ReadBack {
    Format format;
    bool ok;
    std::string error;
};

// Reads a whole document from memory. Success needs both the reader and the stream under it to be
// in good order, so a failure on either side counts. The format is returned even after a failure,
// so callers must look at ok before they compare it.
ReadBack Read(const std::string& doc) {
    ReadBack r;
    std::istringstream is(doc);
    XmlReader reader(is);
    r.format.ReadXml(reader);
    r.ok = reader.Ok() && reader.StreamOk();
    r.error = reader.ErrorText();
    return r;
}

// The declaration that stands in front of each stored element. Expected texts and hand-written
// documents start with it, and the line end after it is part of the exact output.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

// The common starting point: one text column and one quantitation column, with source, file type
// and flags left at their defaults. Tests change only what they are about, so a change here moves
// the expected texts of several of them.
Format TwoColumnFormat() {
    Format f;
    f.Name = "GenePix";
    // The CR LF pair is deliberate: the stored element must keep the CR, which plain XML line-end
    // handling would drop.
    f.Description = "line 1\r\nline 2";
    f.PreScript = "pre.tqs";
    f.DataColumns.resize(2);
    f.DataColumns[0].Name = "ID";
    f.DataColumns[0].TextType = import::TextKind::GeneId;
    f.DataColumns[1].Name = "F635 Median";
    f.DataColumns[1].Type = import::ColumnType::Quantitation;
    f.DataColumns[1].Channel = import::ChannelKind::Reference;
    f.DataColumns[1].Background = true;
    f.DataColumns[1].Error = true;
    // Holds a less-than sign, an ampersand and double quotes, so that a round trip fails if
    // escaping and unescaping do not match.
    f.DataColumns[1].Description = "a<b & \"c\"";
    return f;
}

} // namespace

TEST(ImportFormat, WritesTheStoredElementInItsOrder) {
    Format f = TwoColumnFormat();
    // Leaves only the ID column, so the expected text needs a single DataColumn element. Its
    // TextType of GeneId shows up there as the number 2.
    f.DataColumns.pop_back();
    f.Hidden = true;
    f.Extension = "gpr";
    f.SkipLine = 2;
    // The comparison is exact, so attribute order and line ends count. The CR is written as a
    // character reference because an XML parser turns a literal CR LF into LF. Two nested elements
    // share the name DataColumns: the outer one carries the file attributes and the header script,
    // the inner one is the list of columns. ReadTitles is present because the file type is 0.
    const std::string expected = kDecl +
                                 "<Format Source=\"0\" TwoColour=\"0\" Hidden=\"1\">\n"
                                 "<Name>\nGenePix</Name>\n"
                                 "<Description>\nline 1&#13;\nline 2</Description>\n"
                                 "<PreScript>\npre.tqs</PreScript>\n"
                                 "<PostScript>\n</PostScript>\n"
                                 "<DataColumns CSV=\"0\" SkipLine=\"2\" Extension=\"gpr\" FileType=\"0\" "
                                 "ReadTitles=\"1\">\n"
                                 "<HeaderScript>\n</HeaderScript>\n"
                                 "<DataColumns>\n"
                                 "<DataColumn Type=\"0\" Channel=\"0\" Background=\"0\" Error=\"0\" "
                                 "TextType=\"2\" Presence=\"0\">\n"
                                 "<Name>\nID</Name>\n"
                                 "<Description>\n</Description>\n"
                                 "</DataColumn>\n"
                                 "</DataColumns>\n"
                                 "</DataColumns>\n"
                                 "</Format>\n";
    EXPECT_EQ(Xml(f), expected);
}

TEST(ImportFormat, SourceKindsWriteTheirOwnBlockOnly) {
    Format script;
    script.Source = import::SourceKind::Script;
    script.AskExperiments = true;
    script.DefaultName = "out.XPS";
    // The searched text runs on into the outer DataColumns tag, with the blank before its
    // attributes, so the block's position directly before that element is checked along with its
    // content.
    EXPECT_NE(
        Xml(script).find("<Script AskExperiments=\"1\" OneFile=\"0\">\n<DefaultName>\nout.XPS</DefaultName>\n"
                         "</Script>\n<DataColumns "),
        std::string::npos);
    EXPECT_EQ(Xml(script).find("<Database"), std::string::npos);

    Format database;
    database.Source = import::SourceKind::Database;
    database.Connection = "DSN=x";
    // Only one of the two table flags is changed, so the expected attributes are 1 and 0 and a
    // mix-up between them would be seen.
    database.IsExperimentTable = false;
    // Each number becomes one empty ExperimentColumn element with the number as its Type, in the
    // order of the list.
    database.ExperimentColumns = {1, 2};
    EXPECT_NE(Xml(database).find(
                  "<Database IsTable=\"1\" IsExperimentTable=\"0\">\n<Connection>\nDSN=x</Connection>\n"
                  "<Table>\n</Table>\n<ExperimentTable>\n</ExperimentTable>\n<ExperimentColumns>\n"
                  "<ExperimentColumn Type=\"1\"/>\n<ExperimentColumn Type=\"2\"/>\n"
                  "</ExperimentColumns>\n</Database>\n"),
              std::string::npos);
    EXPECT_EQ(Xml(database).find("<Script"), std::string::npos);

    // A fresh format has source 0, a text file, which has no block of its own: neither Script nor
    // Database may appear.
    const std::string text = Xml(Format());
    EXPECT_EQ(text.find("<Script"), std::string::npos);
    EXPECT_EQ(text.find("<Database"), std::string::npos);
    // An empty format still nests an empty column list inside the file attributes' element.
    EXPECT_NE(text.find("</HeaderScript>\n<DataColumns/>\n</DataColumns>\n"), std::string::npos);
}

// Each case sets the same non-default values in every group of fields, also in those its kind does
// not store. The expected format is then the original with the unstored groups put back to their
// defaults, so the test catches both a stored field that is lost and an unstored one that slips
// through.
TEST(ImportFormat, EveryKindReadsBackItsStoredFields) {
    struct Case {
        const char* name;
        int source;
        int fileType;
    };
    // Source picks text (0), database (1) or script (2). The file type varies only among the text
    // cases; database and script use 0 and so store the same file attributes as raw text.
    const Case cases[] = {{"raw text", 0, 0},
                          {"merged text", 0, 1},
                          {"database-style text", 0, 2},
                          {"database", 1, 0},
                          {"script", 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew in each round, so nothing set for one kind carries over to the next.
        Format f = TwoColumnFormat();
        f.Source = c.source;
        f.FileType = c.fileType;
        f.TwoColour = true;
        f.PostScript = "post.tqs";
        f.CSV = true;
        f.Extension = "txt";
        f.HeaderScript = "header.tqs";
        f.SkipLine = 3;
        f.ReadTitles = false;
        f.MergedFieldCounter = 2;
        f.ReadGeneTitle = true;
        f.ReadArrayTitle = false;
        // The two keys get different values, both other than the -1 that stands for a missing key,
        // so swapped or dropped attributes are noticed.
        f.ReadGeneKey = 1;
        f.ReadArrayKey = 0;
        f.LayerField = 2;
        f.CountQuant = 3;
        f.AskExperiments = true;
        f.OneFile = true;
        f.DefaultName = "out.txt";
        f.Connection = "DSN=genes";
        f.Table = "SELECT * FROM v";
        f.IsTable = false;
        f.ExperimentTable = "arrays";
        f.IsExperimentTable = false;
        f.ExperimentColumns = {1, 2, 4};
        // Custom and ExampleFile are in the element of no kind; they are set here so that the read
        // can show they come back as defaults.
        f.Custom = false;
        f.ExampleFile = "example.txt";

        const ReadBack r = Read(Xml(f));
        ASSERT_TRUE(r.ok) << r.error;
        // What the element does not hold keeps the defaults of a fresh format.
        Format expected = f;
        // A fresh format supplies the defaults, so the test need not repeat their values and
        // follows them if they change.
        const Format fresh;
        expected.Custom = fresh.Custom;
        expected.ExampleFile = fresh.ExampleFile;
        // Only a script format has the block that holds these three fields.
        if (c.source != 2) {
            expected.AskExperiments = fresh.AskExperiments;
            expected.OneFile = fresh.OneFile;
            expected.DefaultName = fresh.DefaultName;
        }
        // Only a database format has the block that holds the connection, the tables and the
        // experiment columns.
        if (c.source != 1) {
            expected.Connection = fresh.Connection;
            expected.Table = fresh.Table;
            expected.IsTable = fresh.IsTable;
            expected.ExperimentTable = fresh.ExperimentTable;
            expected.IsExperimentTable = fresh.IsExperimentTable;
            expected.ExperimentColumns = fresh.ExperimentColumns;
        }
        // Merged text is the one file type that stores the merged-field attributes, and it leaves
        // out ReadTitles; the others do the reverse. The database case, with file type 0,
        // therefore keeps ReadTitles and its connection but loses the script and merged fields.
        if (c.fileType == 1) {
            expected.ReadTitles = fresh.ReadTitles;
        } else {
            expected.MergedFieldCounter = fresh.MergedFieldCounter;
            expected.ReadGeneTitle = fresh.ReadGeneTitle;
            expected.ReadArrayTitle = fresh.ReadArrayTitle;
            expected.ReadGeneKey = fresh.ReadGeneKey;
            expected.ReadArrayKey = fresh.ReadArrayKey;
            expected.LayerField = fresh.LayerField;
            expected.CountQuant = fresh.CountQuant;
        }
        EXPECT_EQ(r.format, expected);
    }
}

TEST(ImportFormat, OlderAndHandWrittenElementsReadWithDefaults) {
    // No Hidden, LF-only description lines, a merged file without the optional key attributes, and a
    // database-style file without ReadTitles.
    const std::string merged = kDecl + "<Format Source=\"0\" TwoColour=\"1\">\n<Name>\nM</Name>\n"
                                       "<Description>\na\nb</Description>\n<PreScript/>\n<PostScript/>\n"
                                       "<DataColumns CSV=\"1\" SkipLine=\"4\" Extension=\"\" FileType=\"1\" "
                                       "ReadArrayTitle=\"0\" ReadGeneTitle=\"1\" MergedFieldCounter=\"3\">\n"
                                       "<HeaderScript/>\n<DataColumns/>\n</DataColumns>\n</Format>\n";
    ReadBack r = Read(merged);
    ASSERT_TRUE(r.ok) << r.error;
    // A missing Hidden attribute reads as false instead of failing, unlike TwoColour, which is
    // required.
    EXPECT_FALSE(r.format.Hidden);
    EXPECT_TRUE(r.format.TwoColour);
    // The stored text has a bare LF between the lines. When the description holds no CR LF at all,
    // reading turns each LF into CR LF, the form used in memory.
    EXPECT_EQ(r.format.Description, "a\r\nb");
    EXPECT_EQ(r.format.MergedFieldCounter, 3);
    EXPECT_FALSE(r.format.ReadArrayTitle);
    EXPECT_TRUE(r.format.ReadGeneTitle);
    // The key attributes, CountQuant and LayerField are optional: their absence gives -1, or 1 for
    // CountQuant, and no error.
    EXPECT_EQ(r.format.ReadGeneKey, -1);
    EXPECT_EQ(r.format.ReadArrayKey, -1);
    EXPECT_EQ(r.format.CountQuant, 1);
    EXPECT_EQ(r.format.LayerField, -1);

    std::string dbFile = merged;
    // The searched text is 12 characters long and is replaced by one of equal length. The
    // merged-file attributes stay in the element, so this also shows that attributes the file type
    // has no use for do no harm.
    dbFile.replace(dbFile.find("FileType=\"1\""), 12, "FileType=\"2\"");
    r = Read(dbFile);
    ASSERT_TRUE(r.ok) << r.error;
    // For file type 2 a missing ReadTitles means true. For a raw text file, type 0, the same gap
    // is an error, as the test of damaged elements shows.
    EXPECT_TRUE(r.format.ReadTitles);

    // A description that holds a CR LF pair is taken as it stands.
    std::string mixed = merged;
    // One CR LF is enough to switch off the line-end conversion for the whole text: the bare LF
    // before c stays bare and does not become CR LF.
    mixed.replace(mixed.find("a\nb"), 3, "a\r\nb\nc");
    EXPECT_EQ(Read(mixed).format.Description, "a\r\nb\nc");
}

// Each case takes a well-formed document, swaps one piece of it and expects a failure reported
// through the reader's state and message, with no exception.
TEST(ImportFormat, DamagedElementsFailTheReaderWithoutThrowing) {
    const std::string good = Xml(TwoColumnFormat());
    struct Case {
        const char* name;
        std::string from;
        std::string to;
        const char* message;
    };
    // Each row gives a name, the text to find, its replacement and a part of the expected message.
    // In the database row the element still says source 0, so the reader looks for DataColumns
    // next and must stop at the foreign block; the CSV attribute in the searched text singles out
    // the outer DataColumns element.
    const Case cases[] = {
        {"required attribute", " TwoColour=\"0\"", "", "Attribute \"TwoColour\" not found."},
        {"raw file without ReadTitles", " ReadTitles=\"1\"", "", "Attribute \"ReadTitles\" not found."},
        {"element out of order", "<PreScript>\npre.tqs</PreScript>\n<PostScript>\n</PostScript>\n",
         "<PostScript>\n</PostScript>\n<PreScript>\npre.tqs</PreScript>\n",
         "Node \"PreScript\" expected, while \"PostScript\" was found."},
        {"a database block in a text format", "<DataColumns CSV",
         "<Database IsTable=\"1\" IsExperimentTable=\"1\"/>\n<DataColumns CSV",
         "Node \"DataColumns\" expected, while \"Database\" was found."},
        {"column attribute", " Presence=\"0\"", "", "Attribute \"Presence\" not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string doc = good;
        // Only the first match is replaced. Presence, for example, occurs in both columns, and
        // only the first column loses it.
        const std::size_t at = doc.find(c.from);
        // Without this check, a change in the written form could leave a case with nothing to
        // damage, and the replacement would be given a position that does not exist.
        ASSERT_NE(at, std::string::npos);
        doc.replace(at, c.from.size(), c.to);
        ReadBack r;
        EXPECT_NO_THROW(r = Read(doc));
        EXPECT_FALSE(r.ok);
        // Searched and not compared as a whole, since the error text may say more than the message
        // itself.
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    }
}

// Rows give the inputs, then the answers of the four predicates, then those of IsOfKind for 1, 2
// and 3. In each row exactly one of the three kinds is true.
TEST(ImportFormat, KindPredicates) {
    struct Case {
        int source, fileType;
        bool ask, one;
        bool needsMapping, perArray, arrayId, single;
        bool kind1, kind2, kind3;
    };
    // AskExperiments decides for scripts: with it, OneFile chooses between one file per array
    // (kind 2) and a single file (kind 3). Without it, OneFile changes nothing, as the last two
    // rows show. Mapping is needed for raw text, database-style text and databases, but not for
    // merged text or scripts. An array ID column belongs to database-style text and databases
    // only.
    const Case cases[] = {
        {0, 0, false, false, true, true, false, false, false, true, false},
        {0, 1, false, false, false, false, false, true, true, false, false},
        {0, 2, false, false, true, false, true, true, false, false, true},
        {1, 0, false, false, true, true, true, false, false, false, true},
        {2, 0, true, false, false, true, false, false, false, true, false},
        {2, 0, true, true, false, false, false, true, false, false, true},
        {2, 0, false, false, false, false, false, false, false, false, true},
        {2, 0, false, true, false, false, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Source " << c.source << " FileType " << c.fileType << " Ask "
                                        << c.ask << " One " << c.one);
        Format f;
        f.Source = c.source;
        f.FileType = c.fileType;
        f.AskExperiments = c.ask;
        f.OneFile = c.one;
        EXPECT_EQ(f.NeedsMapping(), c.needsMapping);
        EXPECT_EQ(f.ReadsFilePerArray(), c.perArray);
        EXPECT_EQ(f.HasArrayIdColumn(), c.arrayId);
        EXPECT_EQ(f.ReadsSingleFile(), c.single);
        EXPECT_EQ(f.IsOfKind(1), c.kind1);
        EXPECT_EQ(f.IsOfKind(2), c.kind2);
        EXPECT_EQ(f.IsOfKind(3), c.kind3);
        // Numbers outside 1 to 3 name no kind and give false, not an error.
        EXPECT_FALSE(f.IsOfKind(0));
        EXPECT_FALSE(f.IsOfKind(4));
    }
}

TEST(ImportFormat, ProgramTextRoundTripKeepsCharactersBeyondLatin1) {
    Format f = TwoColumnFormat();
    // The last byte is no UTF-8, as a script builds texts from byte values.
    f.Name = "caf\xC3\xA9 \xE2\x82\xAC \xE9";
    // Program text holds the characters as they are, as the person gave them, and such a byte as itself.
    const std::string text = import::WriteXmlText(f);
    EXPECT_NE(text.find("<Name>\ncaf\xC3\xA9 \xE2\x82\xAC \xE9</Name>"), std::string::npos) << text;
    // The description taken from the sample holds a CR, so this also expects that program text
    // does not use the reference that the stored file element has for it.
    EXPECT_EQ(text.find("&#"), std::string::npos) << text;
    Format back;
    std::string error;
    ASSERT_TRUE(import::ReadXmlText(text, back, &error)) << error;
    EXPECT_EQ(back.Name, f.Name);

    // A design that carries the format as its text: each character once, at either depth.
    import::ExperimentDesign design;
    design.Name = "\xCE\xB1\xE2\x80\x93\xCE\xB2";
    // The format goes in as an ordinary string, so its own markup is escaped one level further
    // when the design is written.
    design.Format = text;
    const std::string outer = import::WriteXmlText(design);
    EXPECT_NE(outer.find("<Name>\n\xCE\xB1\xE2\x80\x93\xCE\xB2</Name>"), std::string::npos) << outer;
    // The tags of the inner text appear as escaped characters, while its name keeps the same bytes
    // as outside, including the last one that is not UTF-8.
    EXPECT_NE(outer.find("&lt;Name&gt;\ncaf\xC3\xA9 \xE2\x82\xAC \xE9&lt;/Name&gt;"), std::string::npos)
        << outer;
    EXPECT_EQ(outer.find("&#"), std::string::npos) << outer;
    import::ExperimentDesign read;
    ASSERT_TRUE(import::ReadXmlText(outer, read, &error)) << error;
    EXPECT_EQ(read.Name, design.Name);
    // GetFormat parses the inner text again, so this checks both levels of escaping: the outer
    // read must give back the inner document unchanged for the names to match.
    EXPECT_EQ(read.GetFormat().Name, f.Name);

    // Program text of sessions saved before holds the references, and reads the same.
    std::string before = text;
    const std::size_t euro = before.find("\xE2\x82\xAC");
    ASSERT_NE(euro, std::string::npos);
    // Three bytes of UTF-8 become the decimal reference for the same character, U+20AC, which is
    // 8364. Reading must resolve it to those three bytes, so the name equals the original.
    before.replace(euro, 3, "&#8364;");
    Format old;
    ASSERT_TRUE(import::ReadXmlText(before, old, &error)) << error;
    EXPECT_EQ(old.Name, f.Name);
}
