// Tests of the text-file source: rows from the first file, replicates, annotation files, layers and fields.
#include "import/engine/text_file_source.h"

#include <gtest/gtest.h>

#include "import/engine/tests/engine_test_support.h"
#include "import/formats.h"
#include "import/tests/archive_file.h"
#include "script/core/error.h"
#include "session/layer_arithmetic.h"

using session::LayerData;
using session::MeanAccumulator;
using session::WeightedMeanAccumulator;

namespace {

using testing_support::Cells;
using testing_support::FieldTitles;
using testing_support::FieldValues;
using testing_support::WriteFile;
using Lines = std::vector<std::string>;
using ect = import::ExperimentColumnType;

using testing_support::TextColumn;
using testing_support::Values;

struct TextFiles {
    import::Format format;
    import::Mapping mapping;
    import::ExperimentDesign design;

    TextFiles() {
        format.Source = import::SourceKind::TextFiles;
        format.FileType = import::FileKind::Raw;
        format.ReadTitles = true;
        format.DataColumns = {TextColumn("Gene", import::TextKind::GeneId),
                              TextColumn("Spot", import::TextKind::SpotId)};
        mapping.ValueColumns = {Values("Signal", "Signal", "Sd")};
        design.DataDir = testing_support::TestTempDir().string();
    }
    // Array keys, then one data-file description with the given files.
    void Arrays(const Lines& keys, const Lines& files, int fileType = ect::Quantitation) {
        design.Descriptions.push_back({});
        design.Descriptions.back().Type = ect::Id;
        design.Descriptions.back().Name = "Chip";
        design.Descriptions.back().Contents = keys;
        AddFiles("Files", files, fileType);
    }
    void AddFiles(const std::string& name, const Lines& files, int fileType = ect::Quantitation) {
        import::ExperimentDescript d;
        d.Type = fileType;
        d.Name = name;
        d.Contents = files;
        design.Descriptions.push_back(d);
    }
    void Read(import::ImportStage& stage) { import::ReadTextFiles(stage, format, &mapping, design); }
};

std::vector<std::string> LayerNames(const import::ImportStage& stage) {
    Lines names;
    for (const auto& l : stage.Layers())
        names.push_back(l.name);
    return names;
}

TEST(TextFileSourceTest, RowsKeysFieldsAndValues) {
    TextFiles t;
    t.mapping.TextColumns = {{}, {}};
    t.mapping.TextColumns[0].Column = "Desc";
    t.mapping.TextColumns[0].Title = "Description";
    t.mapping.TextColumns[1].Column = "Absent";
    t.mapping.TextColumns[1].Title = "Never";
    WriteFile("a1.txt", "Gene\tSpot\tSignal\tSd\tDesc\n"
                        "G1\ts1\t1.5\t0.5\tfirst\n"
                        "G2\ts2\t2.5\t0.25\tsecond\n"
                        "G3\ts3\tn/a\t1\tthird\n");
    WriteFile("a2.txt", "Gene\tSpot\tSignal\tSd\tDesc\n"
                        "G1\ts1\t10\t1\tx\n"
                        "G2\ts2\t20\t2\tx\n");
    t.Arrays({"A1", "A2"}, {"a1.txt", "a2.txt"});
    import::ImportStage stage(false, ProgressLink());
    t.Read(stage);

    ASSERT_EQ(stage.Rows(), 3u);
    ASSERT_EQ(stage.Columns(), 2u);
    EXPECT_EQ(FieldTitles(stage.Table(true)), (Lines{"Gene", "Description"}));
    EXPECT_EQ(FieldValues(stage.Table(true), 0), (Lines{"G1", "G2", "G3"}));
    EXPECT_EQ(FieldValues(stage.Table(true), 1), (Lines{"first", "second", "third"}));
    EXPECT_EQ(FieldTitles(stage.Table(false)), (Lines{"Chip"}));
    EXPECT_EQ(FieldValues(stage.Table(false), 0), (Lines{"A1", "A2"}));
    ASSERT_EQ(LayerNames(stage), (Lines{"Signal"}));
    const import::StagedLayer& layer = stage.Layers()[0];
    // A shorter second file leaves the rows it lacks untouched.
    EXPECT_EQ(Cells(layer.data), (Lines{"1.5~0.5 10~1", "2.5~0.25 20~2", "- -"}));
    EXPECT_EQ(layer.description, "Imported from column Signal(values), Sd(errors)");
    EXPECT_EQ(
        layer.information,
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<LayerInfo Replicate=\"1\" Colourflip=\"0\">\n"
        "<Column>\nFiles</Column>\n<Layer>\n<Name>\nSignal</Name>\n<ValueColumn>\nSignal</ValueColumn>\n"
        "<ErrorColumn>\nSd</ErrorColumn>\n<Presences/>\n</Layer>\n</LayerInfo>\n");
    ASSERT_TRUE(stage.CurrentEntries());
    EXPECT_EQ(*stage.CurrentEntries(), (std::pair<std::uint32_t, std::uint32_t>(0, 0)));
}

TEST(TextFileSourceTest, OnChipReplicates) {
    const std::string file = "Gene\tSpot\tSignal\tSd\tName\n"
                             "G\ts1\t1\t1\ta\n"
                             "G\ts2\t3\t1\tb\n"
                             "H\ts3\t5\t2\tc\n"
                             "G\ts4\t7\t0.5\ta\n";
    const struct {
        int replicatesOnChip;
        Lines names;
        Lines genes;
        std::vector<Lines> cells;
        Lines nameField;
    } cases[] = {
        {2,
         {"Signal_Repl1", "Signal_Repl2"},
         {"G", "H", "G(1)"},
         {{"1~1", "5~2", "7~0.5"}, {"3~1", "-", "-"}},
         {"a|b", "c", "a"}},
        {1, {"Signal"}, {"G", "G(1)", "H", "G(2)"}, {{"1~1", "3~1", "5~2", "7~0.5"}}, {"a", "b", "c", "a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replicatesOnChip);
        TextFiles t;
        t.design.ReplicatesOnChip = c.replicatesOnChip;
        t.mapping.TextColumns = {{}};
        t.mapping.TextColumns[0].Column = "Name";
        t.mapping.TextColumns[0].Title = "Name";
        WriteFile("r.txt", file);
        t.Arrays({"A"}, {"r.txt"});
        import::ImportStage stage(false, ProgressLink());
        t.Read(stage);
        EXPECT_EQ(LayerNames(stage), c.names);
        EXPECT_EQ(FieldValues(stage.Table(true), 0), c.genes);
        EXPECT_EQ(FieldValues(stage.Table(true), 1), c.nameField);
        for (std::size_t l = 0; l < c.cells.size(); ++l)
            EXPECT_EQ(Cells(stage.Layers()[l].data), c.cells[l]);
        if (c.replicatesOnChip == 2) {
            EXPECT_EQ(stage.Layers()[1].description,
                      "Imported from column Signal(values), Sd(errors) on chip replicate number 2 of 2.");
        }
    }
}

TEST(TextFileSourceTest, SpotsOfAGeneAreAveraged) {
    // G: 1 (error 1), 3 (error 1), 7 (error 0.5); H: 5 (error 2).
    const std::string file = "Gene\tSpot\tSignal\tSd\nG\ts1\t1\t1\nG\ts2\t3\t1\nH\ts3\t5\t2\nG\ts4\t7\t0.5\n";
    const struct {
        int replicatesOnChip;
        float mean;
    } cases[] = {{0, 11.0f / 3.0f}, {-1, (1.0f + 3.0f + 7.0f * 4.0f) / 6.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replicatesOnChip);
        TextFiles t;
        t.design.ReplicatesOnChip = c.replicatesOnChip;
        WriteFile("w.txt", file);
        t.Arrays({"A"}, {"w.txt"});
        import::ImportStage stage(false, ProgressLink());
        t.Read(stage);
        ASSERT_EQ(stage.Layers().size(), 1u);
        EXPECT_EQ(FieldValues(stage.Table(true), 0), (Lines{"G", "H"}));
        const LayerData& layer = stage.Layers()[0].data;
        EXPECT_NEAR(layer.At(0, 0).value, c.mean, 1e-5f);
        // The error is the session's accumulator's over the same pairs.
        KElement expected;
        if (c.replicatesOnChip == 0) {
            MeanAccumulator m;
            m.Add(1, 1), m.Add(3, 1), m.Add(7, 0.5f);
            expected = m.Result();
        } else {
            WeightedMeanAccumulator m;
            m.Add(1, 1), m.Add(3, 1), m.Add(7, 0.5f);
            expected = m.Result();
        }
        EXPECT_FLOAT_EQ(layer.At(0, 0).error, expected.error);
        EXPECT_EQ(layer.At(1, 0).value, 5.0f);
    }
}

TEST(TextFileSourceTest, SpotsAsRowsWithoutGeneKeys) {
    const struct {
        const char* name;
        std::vector<import::DataColumn> columns;
        Lines rows;
    } cases[] = {
        {"spot IDs", {TextColumn("Spot", import::TextKind::SpotId)}, {"s1", "s2"}},
        {"record numbers", {}, {"1", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextFiles t;
        t.format.DataColumns = c.columns;
        WriteFile("s.txt", "Spot\tSignal\tSd\ns1\t1\t0\ns2\t2\t0\n");
        t.Arrays({"A"}, {"s.txt"});
        import::ImportStage stage(false, ProgressLink());
        t.Read(stage);
        EXPECT_EQ(FieldTitles(stage.Table(true)), (Lines{"Gene ID"}));
        EXPECT_EQ(FieldValues(stage.Table(true), 0), c.rows);
        EXPECT_EQ(Cells(stage.Layers()[0].data), (Lines{"1", "2"}));
    }
}

// The annotation file gives the genes, also as archives serve one: its table below the description block,
// between its markers, with quoted titles; what follows the end marker is no gene.
TEST(TextFileSourceTest, AnnotationFileGivesTheGenes) {
    const struct {
        const char* name;
        const char* text;
    } files[] = {
        {"genes.taf", "Probe\tGeneName\tInfo\n"
                      "s3\tB\tx\n"
                      "s1\tA\ty\n"
                      "s9\tC\tz\n"},
        {"genes.soft", "\xEF\xBB\xBF^DATABASE = Geo\r\n"
                       "!dataset_title = spots, genes\r\n"
                       "#Probe = the spot\r\n"
                       "!dataset_table_begin\r\n"
                       "\"Probe\"\t\"GeneName\"\t\"Info\"\r\n"
                       "s3\tB\tx\r\n"
                       "s1\tA\ty\r\n"
                       "!dataset_table_end\r\n"
                       "s2\tC\tz\r\n"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        TextFiles t;
        t.format.DataColumns = {TextColumn("Spot", import::TextKind::SpotId)};
        WriteFile("s.txt", "Spot\tSignal\tSd\ns1\t1\t0\ns2\t2\t0\ns3\t3\t0\n");
        t.design.GeneAnnotFile = WriteFile(file.name, file.text).string();
        t.design.GeneKey = "GeneName";
        t.design.SpotKey = "Probe";
        t.Arrays({"A"}, {"s.txt"});
        import::ImportStage stage(false, ProgressLink());
        t.Read(stage);
        EXPECT_EQ(FieldValues(stage.Table(true), 0), (Lines{"B", "A"}));
        // Spot s2 has no gene: its value goes nowhere; the others land on their genes.
        EXPECT_EQ(Cells(stage.Layers()[0].data), (Lines{"3", "1"}));
    }
}

TEST(TextFileSourceTest, LinesCountAlikeInEveryPass) {
    // Blank CR LF lines, a byte-order mark, quoted fields and lines too short to be records must not move
    // any value onto another gene.
    TextFiles t;
    t.format.CSV = true;
    WriteFile("q.csv", "\xEF\xBB\xBFGene,Spot,Signal,Sd\r\n"
                       "G1,s1,1,0\r\n"
                       "\r\n"
                       "ab\r\n"
                       "\"G,2\",s2,\"2\",0\r\n"
                       "G3\r\n"
                       "G4,s4,4,0\r\n");
    WriteFile("q2.csv", "Gene,Spot,Signal,Sd\n"
                        "G1,s1,10,0\n"
                        "G,2,s2\n"
                        "G4,s4,40,0\n");
    t.Arrays({"A", "B"}, {"q.csv", "q2.csv"});
    import::ImportStage stage(false, ProgressLink());
    t.Read(stage);
    EXPECT_EQ(FieldValues(stage.Table(true), 0), (Lines{"G1", "G,2", "G4"}));
    // The second file's second record is "G,2,s2" (a record of three fields): absent values for G,2.
    EXPECT_EQ(Cells(stage.Layers()[0].data), (Lines{"1 10", "2 -", "4 40"}));
}

TEST(TextFileSourceTest, TitlesBelowSkippedLinesAndFileNames) {
    TextFiles t;
    t.format.SkipLine = 2;
    t.format.Extension = "txt";
    const std::filesystem::path folder = testing_support::TestTempDir() / "Data";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "run1.TXT") << "header\nmore\nGene\tSpot\tSignal\tSd\nG1\ts1\t5\t1\n";
    // The design names its folder with backslashes and the file in another case, without extension.
    std::string dir = testing_support::TestTempDir().string() + "\\data";
    t.design.DataDir = dir;
    t.Arrays({"A"}, {"RUN1"});
    import::ImportStage stage(false, ProgressLink());
    t.Read(stage);
    EXPECT_EQ(FieldValues(stage.Table(true), 0), (Lines{"G1"}));
    EXPECT_EQ(Cells(stage.Layers()[0].data), (Lines{"5~1"}));
    EXPECT_EQ(import::DataFilePath("C:\\d", "f", nullptr), "C:\\d\\f");
    EXPECT_EQ(import::DataFilePath("C:\\d\\", "f", nullptr), "C:\\d\\f");
    EXPECT_EQ(import::DataFilePath("", "f", &t.format.Extension), "f.txt");
    EXPECT_EQ(import::DataFilePath("C:\\d", "", nullptr), "");
}

TEST(TextFileSourceTest, LayersOfSeveralDescriptionsAndMissingColumns) {
    TextFiles t;
    t.mapping.ValueColumns = {Values("Signal", "Signal"), Values("Ghost", "NoSuchColumn"),
                              Values("Err", "Sd", "Gone")};
    t.mapping.ValueColumns[0].Presences = {{}};
    t.mapping.ValueColumns[0].Presences[0].Column = "Flag";
    t.mapping.ValueColumns[0].Presences[0].Criterium = "==P";
    WriteFile("c1.txt", "Gene\tSpot\tSignal\tSd\tFlag\nG\ts\t1\t9\tP\nH\tt\t2\t9\tA\n");
    WriteFile("c2.txt", "Gene\tSpot\tSignal\tSd\tFlag\nG\ts\t3\t9\tP\nH\tt\t4\t9\tP\n");
    t.Arrays({"A"}, {"c1.txt"});
    t.AddFiles("Red", {"c2.txt"}, ect::QuantitationColourflipped);
    import::ImportStage stage(false, ProgressLink());
    t.Read(stage);
    // A value column whose column the files lack makes no layer.
    EXPECT_EQ(LayerNames(stage), (Lines{"Files_Signal", "Files_Err", "Red_Signal", "Red_Err"}));
    EXPECT_EQ(Cells(stage.Layers()[0].data), (Lines{"1", "-"}));
    EXPECT_EQ(Cells(stage.Layers()[2].data), (Lines{"3", "4"}));
    // A missing error column leaves the values present and is noted in the description.
    EXPECT_EQ(Cells(stage.Layers()[1].data), (Lines{"9", "9"}));
    EXPECT_EQ(
        stage.Layers()[2].description.rfind("Colour flip.\nImported from column Signal, present value if "
                                            "fullfilling Flag ==P",
                                            0),
        0u);
    EXPECT_NE(stage.Layers()[3].description.find("Gone"), std::string::npos);
    EXPECT_NE(stage.Layers()[2].information.find("Colourflip=\"1\""), std::string::npos);
}

TEST(TextFileSourceTest, DesignsAndFilesThatAreRefused) {
    const std::string good = "Gene\tSpot\tSignal\tSd\nG1\ts1\t1\t0\n";
    struct Case {
        const char* name;
        std::function<void(TextFiles&)> setup;
        std::string error;
    };
    const Case cases[] = {
        {"repeated array key",
         [&](TextFiles& t) {
             t.Arrays({"A", "A"}, {"f.txt", "f.txt"});
         },
         "Import fails!\r\nThe array key A occurs more than once in the experimental design.\n"},
        {"no array keys", [&](TextFiles& t) { t.AddFiles("Files", {"f.txt"}); },
         "Import fails!\r\nThe experimental design names no array keys: an import with one file per array "
         "needs a "
         "column of array IDs.\n"},
        {"uneven columns",
         [&](TextFiles& t) {
             t.Arrays({"A", "B"}, {"f.txt", "f.txt"});
             t.AddFiles("More", {"f.txt"});
         },
         "Inconsistent experimental design: all columns should have the same length.\n"},
        {"first file missing", [&](TextFiles& t) { t.Arrays({"A"}, {"none.txt"}); }, ""},
        {"later file missing",
         [&](TextFiles& t) {
             t.Arrays({"A", "B"}, {"f.txt", "gone.txt"});
         },
         "Import fails!\r\nError opening file gone.txt\n"},
        {"value column missing, a title twice",
         [&](TextFiles& t) {
             WriteFile("twice.txt", "Gene\tSpot\tSpot\tSd\nG1\ts1\ts1\t0\n");
             t.Arrays({"A"}, {"twice.txt"});
         },
         "Import fails!\r\nThe import reads no values: the mapping \"\" takes its values from the column "
         "\"Signal\", which the file " + (testing_support::TestTempDir() / "twice.txt").string() +
             " does not have; its columns are Gene, Spot, Sd.\n"},
        {"record without its gene key",
         [&](TextFiles& t) {
             WriteFile("short.txt", "Spot\tSignal\tSd\tGene\ns1\t1\t0\tG\ns2\t2\t0\n");
             t.Arrays({"A"}, {"short.txt"});
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFiles t;
        WriteFile("f.txt", good);
        c.setup(t);
        import::ImportStage stage(false, ProgressLink());
        try {
            t.Read(stage);
            FAIL() << "imported";
        } catch (const KError& e) {
            const std::string text = e.what();
            if (!c.error.empty()) {
                EXPECT_EQ(text, c.error);
            } else if (std::string(c.name) == "first file missing") {
                EXPECT_EQ(text.rfind("Could not open file ", 0), 0u) << text;
            } else {
                EXPECT_NE(text.find("short.txt, line 3: the record lacks"), std::string::npos) << text;
            }
        }
    }
    TextFiles noMapping;
    noMapping.Arrays({"A"}, {"f.txt"});
    import::ImportStage stage(false, ProgressLink());
    EXPECT_THROW(import::ReadTextFiles(stage, noMapping.format, nullptr, noMapping.design),
                 import::ImportError);
}

TEST(TextFileSourceTest, ColumnFieldsTimesAndHeaderScripts) {
    TextFiles t;
    t.format.HeaderScript = "titles.tqs";
    t.format.ReadTitles = false;
    WriteFile("h.txt", "# produced by a scanner\nG1\ts1\t1\t0\nG2\ts2\t2\t0\n");
    t.Arrays({"A"}, {"h.txt"});
    t.AddFiles("Patient", {"p1"}, ect::Textfield);
    t.AddFiles("When", {"1h30m"}, ect::Time);
    import::ImportStage stage(false, ProgressLink());
    int runs = 0;
    stage.SetHeaderScriptRunner([&](const std::string& script, const std::string& file, Lines& titles) {
        EXPECT_EQ(script, "titles.tqs");
        EXPECT_NE(file.find("h.txt"), std::string::npos);
        titles = {"Gene", "Spot", "Signal", "Sd"};
        ++runs;
        return 1;
    });
    t.Read(stage);
    // Once for the titles and once more when the file's values are read.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(FieldValues(stage.Table(true), 0), (Lines{"G1", "G2"}));
    EXPECT_EQ(FieldTitles(stage.Table(false)), (Lines{"Chip", "Patient"}));
    EXPECT_EQ(FieldValues(stage.Table(false), 1), (Lines{"p1"}));
    EXPECT_EQ(stage.Table(false).GetTime(0), 5400);
    EXPECT_EQ(Cells(stage.Layers()[0].data), (Lines{"1", "2"}));
}

// Files of one array each as the archives serve their samples: a description block, a begin marker, the
// table ID_REF, VALUE, an end marker; the format and mapping as delivered for them.
struct Samples {
    import::Format format;
    import::Mapping mapping;
    import::ExperimentDesign design;
    Lines names;

    Samples() {
        format.Name = "Sample tables";
        format.Source = import::SourceKind::TextFiles;
        format.FileType = import::FileKind::Raw;
        format.ReadTitles = true;
        format.SkipDescription = true;
        format.DataColumns = {TextColumn("ID_REF", import::TextKind::GeneId), TextColumn("VALUE", 0)};
        format.DataColumns[1].Type = import::ColumnType::Quantitation;
        mapping.ValueColumns = {Values("Signal", "VALUE")};
        design.DataDir = testing_support::TestTempDir().string();
    }
    // The file of a sample with these rows of its table; `afterBegin` stands between the begin marker and
    // the title row, `afterEnd` after the end marker.
    static std::string Text(const Lines& rows, const std::string& afterBegin = "",
                            const std::string& afterEnd = "", const std::string& titles = "ID_REF\tVALUE") {
        std::string t =
            "^SAMPLE = GSM1\n!Sample_title = kidney, left\n!Sample_data_row_count = 3\n#ID_REF = \n"
            "#VALUE = signal\n!sample_table_begin\n";
        if (!afterBegin.empty()) t += afterBegin + "\n";
        t += titles + "\n";
        for (const std::string& row : rows)
            t += row + "\n";
        return t + "!sample_table_end\n" + afterEnd;
    }
    // One array per text: files s0.txt, s1.txt, ... keyed A, B, ...
    void Files(const Lines& texts) {
        Lines keys;
        names.clear();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            names.push_back("s" + std::to_string(i) + ".txt");
            WriteFile(names.back(), texts[i]);
            keys.push_back(std::string(1, static_cast<char>('A' + i)));
        }
        design.Descriptions.clear();
        AddDescription(ect::Id, "ID", keys);
        AddDescription(ect::Quantitation, "Data", names);
    }
    void AddDescription(int type, const std::string& name, const Lines& contents) {
        import::ExperimentDescript d;
        d.Type = type;
        d.Name = name;
        d.Contents = contents;
        design.Descriptions.push_back(d);
    }
    std::string Path(std::size_t i) const { return (testing_support::TestTempDir() / names[i]).string(); }
    void Read(import::ImportStage& stage) { import::ReadTextFiles(stage, format, &mapping, design); }
    // The text of a refusal, or "imported".
    std::string Refusal() {
        import::ImportStage stage(false, ProgressLink());
        try {
            Read(stage);
        } catch (const KError& e) {
            return e.what();
        }
        return "imported";
    }
};

const Lines kFirst = {"p1\t1.5", "p2\t2.5", "p3\t3.5"};

// Every later file is read by probe id where its records stand otherwise than the first file's: its values
// land on their own probes; a probe it lacks is missing there; a record of a probe the first file lacks is
// told, with its file, once the import is in. Files in the first file's order read as they always did.
TEST(TextFileSourceTest, LaterFilesAreReadByProbeId) {
    const struct {
        const char* name;
        Lines later;
        Lines cells;
        std::string note;
    } cases[] = {
        {"the first file's order",
         {"p1\t11.5", "p2\t12.5", "p3\t13.5"},
         {"1.5 11.5", "2.5 12.5", "3.5 13.5"},
         ""},
        {"another order", {"p3\t13.5", "p1\t11.5", "p2\t12.5"}, {"1.5 11.5", "2.5 12.5", "3.5 13.5"}, ""},
        {"a probe left out", {"p3\t13.5", "p1\t11.5"}, {"1.5 11.5", "2.5 -", "3.5 13.5"}, ""},
        {"probes the first file lacks",
         {"p1\t11.5", "p9\t19.5", "p2\t12.5", "p3\t13.5", "p1\t99"},
         {"1.5 11.5", "2.5 12.5", "3.5 13.5"},
         "Records whose probe ids the first file, s0.txt, does not have (or has fewer times) were not "
         "imported, "
         "since the rows come from the first file:\ns1.txt: p9, p1 (2 in all)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Samples t;
        t.Files({Samples::Text(kFirst), Samples::Text(c.later)});
        import::ImportStage stage(false, ProgressLink());
        t.Read(stage);
        EXPECT_EQ(FieldValues(stage.Table(true), 0), (Lines{"p1", "p2", "p3"}));
        EXPECT_EQ(Cells(stage.Layers()[0].data), c.cells);
        EXPECT_EQ(stage.Notes(), c.note.empty() ? Lines{} : Lines{c.note});
    }
    // Without an id column the records of every file go by their position.
    Samples positional;
    positional.format.DataColumns.erase(positional.format.DataColumns.begin());
    positional.Files({Samples::Text(kFirst), Samples::Text({"p3\t13.5", "p1\t11.5", "p2\t12.5"})});
    import::ImportStage stage(false, ProgressLink());
    positional.Read(stage);
    EXPECT_EQ(FieldValues(stage.Table(true), 0), (Lines{"1", "2", "3"}));
    EXPECT_EQ(Cells(stage.Layers()[0].data), (Lines{"1.5 13.5", "2.5 11.5", "3.5 12.5"}));
}

// A probe the first file lists twice has a row for each listing; the n-th listing of it in a later file
// fills the row of its n-th listing in the first file, in whatever order the later file stands, and rows
// that a later file leaves without a value since it lists their probe fewer times are counted where the
// repeats are told.
TEST(TextFileSourceTest, AProbeListedTwiceFillsItsRowsInTurnInEveryOrder) {
    const std::string repeats =
        "Gene IDs stand more than once in s0.txt (1 of them: p2): each repeat was imported as a row of its "
        "own, such as \"p2(1)\". To average the spots of a gene, import through \"Import array files and "
        "enter sample information\" and choose \"Variable number of replicates: store average\" there.";
    const std::string oneLeft =
        " Rows of repeated gene IDs that a later file holds fewer times got no value from it (1 of them, "
        "such as \"p2(1)\" in s1.txt).";
    const struct {
        const char* name;
        Lines later;
        Lines cells;
        std::string left;
    } cases[] = {
        {"once, in the first file's order",
         {"p1\t11", "p2\t12", "p3\t13"},
         {"1 11", "2 12", "5 -", "3 13"},
         oneLeft},
        {"once, in another order", {"p3\t13", "p1\t11", "p2\t12"}, {"1 11", "2 12", "5 -", "3 13"}, oneLeft},
        {"once, where the first file's second listing stands",
         {"p1\t11", "p3\t13", "p2\t12"},
         {"1 11", "2 12", "5 -", "3 13"},
         oneLeft},
        {"twice, in the first file's order",
         {"p1\t11", "p2\t12", "p2\t15", "p3\t13"},
         {"1 11", "2 12", "5 15", "3 13"},
         ""},
        {"twice, in another order",
         {"p2\t12", "p3\t13", "p2\t15", "p1\t11"},
         {"1 11", "2 12", "5 15", "3 13"},
         ""},
    };
    for (const char* end : {"", "\r"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (*end ? ", byte order mark and CR LF" : ", LF"));
            Lines first = {"p1\t1", "p2\t2", "p2\t5", "p3\t3"};
            Lines later = c.later;
            for (Lines* lines : {&first, &later})
                for (std::string& line : *lines)
                    line += end;
            Samples t;
            const std::string mark = *end ? "\xEF\xBB\xBF" : "";
            t.Files({mark + Samples::Text(first), mark + Samples::Text(later)});
            import::ImportStage stage(false, ProgressLink());
            t.Read(stage);
            EXPECT_EQ(FieldValues(stage.Table(true), 0), (Lines{"p1", "p2", "p2(1)", "p3"}));
            EXPECT_EQ(Cells(stage.Layers()[0].data), c.cells);
            EXPECT_EQ(stage.Notes(), Lines{repeats + c.left});
        }
    }
    // Of several later files, each row is counted once, and the first file that left it is named.
    Samples t;
    t.Files({Samples::Text({"p1\t1", "p2\t2", "p2\t5", "p3\t3", "p3\t6"}),
             Samples::Text({"p2\t12", "p3\t13"}), Samples::Text({"p3\t23", "p2\t22", "p3\t26"}),
             Samples::Text({"p3\t33", "p2\t32", "p1\t31"})});
    import::ImportStage stage(false, ProgressLink());
    t.Read(stage);
    EXPECT_EQ(FieldValues(stage.Table(true), 0), (Lines{"p1", "p2", "p2(1)", "p3", "p3(1)"}));
    EXPECT_EQ(Cells(stage.Layers()[0].data),
              (Lines{"1 - - 31", "2 12 22 32", "5 - - -", "3 13 23 33", "6 - 26 -"}));
    ASSERT_EQ(stage.Notes().size(), 1u);
    EXPECT_NE(stage.Notes()[0].find("(2 of them: p2, p3)"), std::string::npos) << stage.Notes()[0];
    EXPECT_NE(
        stage.Notes()[0].find(" Rows of repeated gene IDs that a later file holds fewer times got no value "
                              "from it (2 of them, such as \"p2(1)\" in s1.txt)."),
        std::string::npos)
        << stage.Notes()[0];
}

// A value left empty, as the archives leave a value they do not have, is a missing value of a record
// taken like any other, in the first file and in later ones, whatever the line ends.
TEST(TextFileSourceTest, AnEmptyValueIsAMissingValue) {
    for (const char* end : {"", "\r"}) {
        SCOPED_TRACE(*end ? "CR LF" : "LF");
        const std::string e = end;
        Samples t;
        t.Files({Samples::Text({"p1\t1.5" + e, "p2\t" + e, "p3\t3.5" + e}),
                 Samples::Text({"p1\t11.5" + e, "p2\t" + e, "p3\t13.5" + e})});
        import::ImportStage stage(false, ProgressLink());
        t.Read(stage);
        EXPECT_EQ(FieldValues(stage.Table(true), 0), (Lines{"p1", "p2", "p3"}));
        EXPECT_EQ(Cells(stage.Layers()[0].data), (Lines{"1.5 11.5", "- -", "3.5 13.5"}));
        EXPECT_TRUE(stage.Notes().empty());
    }
}

// Each file's table starts at its own title row, the line that holds the format's titles, whatever stands
// between its begin marker and that row (or, without a marker, above it); a file without such a row is
// refused with a text that names it.
TEST(TextFileSourceTest, EachFileStartsAtItsOwnTitleRow) {
    const char* const notes[] = {"#VALUE = normalised signal", "!sample_table_begin",
                                 "!Sample_description = washed = twice",
                                 "!Sample_description = washed\ttwice"};
    for (const char* note : notes)
        for (std::size_t file : {0u, 1u}) {
            SCOPED_TRACE(std::string(note) + (file ? " in a later file" : " in the first file"));
            Samples t;
            t.Files({Samples::Text(kFirst, file == 0 ? note : ""),
                     Samples::Text({"p1\t11.5", "p2\t12.5", "p3\t13.5"}, file == 1 ? note : "")});
            import::ImportStage stage(false, ProgressLink());
            t.Read(stage);
            EXPECT_EQ(FieldValues(stage.Table(true), 0), (Lines{"p1", "p2", "p3"}));
            EXPECT_EQ(Cells(stage.Layers()[0].data), (Lines{"1.5 11.5", "2.5 12.5", "3.5 13.5"}));
            EXPECT_TRUE(stage.Notes().empty());
        }
    // Without a marker, a description line that holds a tab above the title row.
    Samples unmarked;
    unmarked.Files(
        {"!Sample_title = one\nID_REF\tVALUE\np1\t1.5\np2\t2.5\np3\t3.5\n",
         "!Sample_title = two\n!Sample_note = washed\ttwice\nID_REF\tVALUE\np1\t11.5\np2\t12.5\np3\t13.5\n"});
    import::ImportStage stage(false, ProgressLink());
    unmarked.Read(stage);
    EXPECT_EQ(Cells(stage.Layers()[0].data), (Lines{"1.5 11.5", "2.5 12.5", "3.5 13.5"}));

    for (std::size_t file : {0u, 1u}) {
        SCOPED_TRACE(file ? "no title row in a later file" : "no title row in the first file");
        Samples t;
        const std::string other = Samples::Text(kFirst, "", "", "PROBE\tVALUE");
        t.Files({file == 0 ? other : Samples::Text(kFirst), file == 1 ? other : Samples::Text(kFirst)});
        EXPECT_EQ(t.Refusal(),
                  "Import fails!\r\nNo line of " + t.Path(file) +
                      " holds the column titles \"ID_REF\" of the format \"Sample tables\", so the "
                      "table of the file cannot be found.\n");
    }
}

// The end marker ends a file's table: what follows it, after the table or in the middle of it, is no
// record, in the first file and in later ones.
TEST(TextFileSourceTest, TheEndMarkerEndsTheTable) {
    const struct {
        const char* name;
        std::string first;
        std::string later;
        Lines genes;
        Lines cells;
    } cases[] = {
        {"a row after the end marker",
         Samples::Text(kFirst, "", "p9\t9.5\n"),
         Samples::Text({"p1\t11.5", "p2\t12.5", "p3\t13.5"}, "", "p8\t8.5\n"),
         {"p1", "p2", "p3"},
         {"1.5 11.5", "2.5 12.5", "3.5 13.5"}},
        {"an end marker in the middle",
         Samples::Text({"p1\t1.5", "p2\t2.5", "!sample_table_end", "p3\t3.5"}),
         Samples::Text({"p1\t11.5", "!sample_table_end", "p2\t12.5"}),
         {"p1", "p2"},
         {"1.5 11.5", "2.5 -"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Samples t;
        t.Files({c.first, c.later});
        import::ImportStage stage(false, ProgressLink());
        t.Read(stage);
        EXPECT_EQ(FieldValues(stage.Table(true), 0), c.genes);
        EXPECT_EQ(Cells(stage.Layers()[0].data), c.cells);
        EXPECT_TRUE(stage.Notes().empty()) << "what follows the end is not data";
    }
}

// A later file's columns are found by its own title row; one that lacks a column the import reads values
// from, and an array without a data file, are refused with a text that names them.
TEST(TextFileSourceTest, LaterFilesColumnsByTheirTitlesAndWhatIsRefused) {
    Samples swapped;
    swapped.Files({Samples::Text(kFirst),
                   Samples::Text({"11.5\tp1", "13.5\tp3", "12.5\tp2"}, "", "", "VALUE\tID_REF")});
    import::ImportStage stage(false, ProgressLink());
    swapped.Read(stage);
    EXPECT_EQ(Cells(stage.Layers()[0].data), (Lines{"1.5 11.5", "2.5 12.5", "3.5 13.5"}));

    Samples noValues;
    noValues.Files({Samples::Text(kFirst), Samples::Text(kFirst, "", "", "ID_REF\tSIGNAL")});
    EXPECT_EQ(noValues.Refusal(),
              "Import fails!\r\n" + noValues.Path(1) +
                  " has no column \"VALUE\", from which the import reads values; the first "
                  "file, " +
                  noValues.Path(0) + ", has it. The columns of " + noValues.Path(1) +
                  " are ID_REF, SIGNAL.\n");

    Samples emptyEntry;
    emptyEntry.Files({Samples::Text(kFirst), Samples::Text(kFirst)});
    emptyEntry.design.Descriptions[1].Contents[1].clear();
    EXPECT_EQ(emptyEntry.Refusal(),
              "Import fails!\r\nThe experimental design names no data file for the array B "
              "(its entry in \"Data\" is empty), so it would be imported without values.\n");
    // An array whose file stands in another data-file column has its values.
    emptyEntry.AddDescription(ect::QuantitationColourflipped, "Flipped", {"", emptyEntry.names[1]});
    EXPECT_EQ(emptyEntry.Refusal(), "imported");
}

// The format without titles on files that have them: the title row is no gene, and the person is told of
// the format that reads the files by their titles.
TEST(TextFileSourceTest, ATitleRowIsNoGeneOfAFormatWithoutTitles) {
    Samples t;
    import::Format withTitles = t.format;
    withTitles.Name = "Array files: ID_REF and VALUE, with titles";
    t.format.Name = "Array files: id and value, no titles";
    t.format.ReadTitles = false;
    t.format.DataColumns[0].Name = "ID";
    t.format.DataColumns[1].Name = "Value";
    t.mapping.ValueColumns = {Values("Signal", "Value")};
    t.design.Formats.push_back(t.format);
    t.design.Formats.push_back(withTitles);
    t.Files({Samples::Text(kFirst), Samples::Text({"p1\t11.5", "p2\tnull", "p3\t13.5"}),
             Samples::Text({"p1\t21.5", "p2\t22.5", "p3\t23.5"}, "", "", "")});
    import::ImportStage stage(false, ProgressLink());
    t.Read(stage);
    EXPECT_EQ(FieldValues(stage.Table(true), 0), (Lines{"p1", "p2", "p3"}));
    EXPECT_EQ(Cells(stage.Layers()[0].data), (Lines{"1.5 11.5 21.5", "2.5 - 22.5", "3.5 13.5 23.5"}));
    EXPECT_EQ(
        stage.Notes(),
        (Lines{
            "The first line of s0.txt and of 1 more files holds titles (\"ID_REF\", \"VALUE\"), not values: "
            "it was not imported as a gene. The format \"Array files: ID_REF and VALUE, with titles\" reads "
            "these files by their column titles."}));
    // A first record without a number, "null", is a probe.
    Samples nulls = t;
    nulls.Files({Samples::Text({"p1\tnull", "p2\t2.5"}, "", "", "")});
    import::ImportStage nullStage(false, ProgressLink());
    nulls.Read(nullStage);
    EXPECT_EQ(FieldValues(nullStage.Table(true), 0), (Lines{"p1", "p2"}));
    EXPECT_TRUE(nullStage.Notes().empty());
}

// Results files of a two-colour scanner, each gene printed on two spots: as spot IDs the repeat is refused
// with the system's text, the first repeated id and where replicates are set; as gene IDs without
// replicates each repeat is a row of its own and told once; averaged, each gene is one row.
TEST(TextFileSourceTest, ReplicateSpotsOfATwoColourScanner) {
    using Results = testing_support::ScannerResultsFile;
    const auto reading = [&](int idKind, int replicates) {
        Samples t;
        t.format.Name = "Scanner results";
        t.format.DataColumns.clear();
        for (const char* name : {"Block", "Column", "Row", "Name", "ID", "F635 Median", "F532 Median",
                                 "Log Ratio (635/532)", "Flags"}) {
            import::DataColumn c;
            c.Name = name;
            c.Type = import::ColumnType::Quantitation;
            c.Channel = import::ChannelKind::Other;
            t.format.DataColumns.push_back(c);
        }
        t.format.DataColumns[3] = TextColumn("Name", import::TextKind::Annotation);
        t.format.DataColumns[4] = TextColumn("ID", idKind);
        t.mapping.ValueColumns = {Values("Target", "Log Ratio (635/532)")};
        t.design.ReplicatesOnChip = replicates;
        t.Files({Results{3, 0}.Text(), Results{3, 1}.Text()});
        return t;
    };
    Samples spots = reading(import::TextKind::SpotId, 1);
    EXPECT_EQ(
        spots.Refusal(),
        "A non-unique spot ID was found. Spots should be unique!\nThe spot ID \"G1\" stands more than once "
        "in " +
            spots.Path(0) +
            " (lines 7 and 10). Where a gene is printed on several spots, define its column as the gene ID "
            "rather than the spot ID, and choose how the spots of a gene are read under \"Import array files "
            "and enter sample information\": \"Variable number of replicates: store average\" or \"Fixed "
            "number of replicates on a chip\" with the number of spots of a gene in the box beside it.\n");

    Samples genes = reading(import::TextKind::GeneId, 1);
    import::ImportStage stage(false, ProgressLink());
    genes.Read(stage);
    EXPECT_EQ(FieldValues(stage.Table(true), 0), (Lines{"G1", "G2", "G3", "G1(1)", "G2(1)", "G3(1)"}));
    // The cells as Cells prints them.
    const auto printed = [](const std::string& ratio) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", std::stof(ratio));
        return std::string(text);
    };
    Lines cells;
    for (int block = 1; block <= 2; ++block)
        for (int g = 0; g < 3; ++g)
            cells.push_back(printed(Results::Ratio(g, block, 0)) + " " +
                            printed(Results::Ratio(g, block, 1)));
    EXPECT_EQ(Cells(stage.Layers()[0].data), cells);
    EXPECT_EQ(
        stage.Notes(),
        (Lines{
            "Gene IDs stand more than once in s0.txt (3 of them: G1, G2, G3): each repeat was imported as a "
            "row of its own, such as \"G1(1)\". To average the spots of a gene, import through \"Import "
            "array files and enter sample information\" and choose \"Variable number of replicates: store "
            "average\" there."}));

    Samples averaged = reading(import::TextKind::GeneId, 0);
    import::ImportStage averagedStage(false, ProgressLink());
    averaged.Read(averagedStage);
    EXPECT_EQ(FieldValues(averagedStage.Table(true), 0), (Lines{"G1", "G2", "G3"}));
    EXPECT_FLOAT_EQ(averagedStage.Layers()[0].data.At(2, 1).value,
                    (std::stof(Results::Ratio(2, 1, 1)) + std::stof(Results::Ratio(2, 2, 1))) / 2);
    EXPECT_TRUE(averagedStage.Notes().empty());
}

} // namespace
