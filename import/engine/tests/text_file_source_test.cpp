// Tests of the text-file source: rows from the first file, replicates, annotation files, layers and fields.
#include "import/engine/text_file_source.h"

#include <gtest/gtest.h>

#include "import/engine/tests/engine_test_support.h"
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

TEST(TextFileSourceTest, AnnotationFileGivesTheGenes) {
    TextFiles t;
    t.format.DataColumns = {TextColumn("Spot", import::TextKind::SpotId)};
    WriteFile("s.txt", "Spot\tSignal\tSd\ns1\t1\t0\ns2\t2\t0\ns3\t3\t0\n");
    t.design.GeneAnnotFile = WriteFile("genes.taf", "Probe\tGeneName\tInfo\n"
                                                    "s3\tB\tx\n"
                                                    "s1\tA\ty\n"
                                                    "s9\tC\tz\n")
                                 .string();
    t.design.GeneKey = "GeneName";
    t.design.SpotKey = "Probe";
    t.Arrays({"A"}, {"s.txt"});
    import::ImportStage stage(false, ProgressLink());
    t.Read(stage);
    EXPECT_EQ(FieldValues(stage.Table(true), 0), (Lines{"B", "A"}));
    // Spot s2 has no gene: its value goes nowhere; the others land on their genes.
    EXPECT_EQ(Cells(stage.Layers()[0].data), (Lines{"3", "1"}));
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

} // namespace
