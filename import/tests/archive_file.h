// A data set file shaped as public expression archives serve one, made by the tests themselves: a block
// of description lines (with comma lists in their texts), a begin marker, a tab-separated table of a probe
// id, a gene symbol and one column per sample, and an end marker.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testing_support {

struct ArchiveFile {
    int genes = 12;
    int samples = 6;
    // The lines above the begin marker.
    int descriptionLines = 103;
    bool byteOrderMark = false;
    bool crlf = false;

    // The sample titles of the table, "GSM10001" on.
    static std::string Sample(int j) { return "GSM" + std::to_string(10001 + j); }
    // The probe ids, "1000_at" on; every third has the "_s_at" ending.
    static std::string Probe(int i) { return std::to_string(1000 + i) + (i % 3 == 1 ? "_s_at" : "_at"); }
    static std::string Symbol(int i) {
        static const char* const kSymbols[] = {"DDR1",   "RFC2", "HSPA6", "PAX8",
                                               "GUCA1A", "UBA7", "THRA",  "PTPN21"};
        return kSymbols[i % 8] + (i >= 8 ? std::to_string(i / 8) : std::string());
    }
    // The value of gene i on sample j; gene 2 has no value on sample 1 ("null"), gene 3 none on sample 2
    // (an empty field).
    static std::string Value(int i, int j) {
        if (i == 2 && j == 1) return "null";
        if (i == 3 && j == 2) return "";
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", 100.0 + 37.5 * i + 2.5 * j);
        return text;
    }
    // The 1-based line of the table's title row.
    int TitleLine() const { return DescriptionLines() + 2; }
    int DescriptionLines() const { return descriptionLines; }

    std::string Text() const {
        const std::string end = crlf ? "\r\n" : "\n";
        std::string t = byteOrderMark ? "\xEF\xBB\xBF" : "";
        const auto line = [&](const std::string& s) { t += s + end; };
        std::string all;
        for (int j = 0; j < samples; ++j)
            all += (j ? "," : "") + Sample(j);
        line("^DATASET = GDS9999");
        line("!dataset_title = Tumour and normal tissue, a synthetic comparison");
        line("!dataset_description = Expression of tumour, normal, and adjacent tissue, made for the tests.");
        line("!dataset_type = Expression profiling by array");
        line("!dataset_pubmed_id = 0");
        line("!dataset_platform = GPL9999");
        line("!dataset_platform_organism = Homo sapiens");
        line("!dataset_sample_organism = Homo sapiens");
        line("!dataset_sample_count = " + std::to_string(samples));
        line("!dataset_value_type = count");
        line("!dataset_feature_count = " + std::to_string(genes));
        int written = 11;
        // Subsets, each with its comma list of samples, until the block holds its number of lines.
        const int subsetsEnd = DescriptionLines() - 2 - samples;
        for (int k = 0; written + 5 <= subsetsEnd; ++k) {
            line("^SUBSET = GDS9999_" + std::to_string(k + 1));
            line("!subset_dataset_id = GDS9999");
            line("!subset_description = " + std::string(k % 2 ? "normal" : "tumour") + ", group " +
                 std::to_string(k));
            line("!subset_sample_id = " + all);
            line("!subset_type = disease state");
            written += 5;
        }
        while (written < subsetsEnd) {
            line("!dataset_note = filler, kept for the line count");
            ++written;
        }
        line("#ID_REF = Platform reference identifier");
        line("#IDENTIFIER = identifier");
        for (int j = 0; j < samples; ++j)
            line("#" + Sample(j) + " = Value for " + Sample(j) + ": tissue " + std::to_string(j) +
                 ", patient " + std::to_string(j / 2) + "; src: kidney, left");
        line("!dataset_table_begin");
        std::string titles = "ID_REF\tIDENTIFIER";
        for (int j = 0; j < samples; ++j)
            titles += "\t" + Sample(j);
        line(titles);
        for (int i = 0; i < genes; ++i) {
            std::string row = Probe(i) + "\t" + Symbol(i);
            for (int j = 0; j < samples; ++j)
                row += "\t" + Value(i, j);
            line(row);
        }
        line("!dataset_table_end");
        return t;
    }
    std::filesystem::path Write(const std::filesystem::path& path) const {
        std::ofstream(path, std::ios::binary) << Text();
        return path;
    }
};

// A series matrix file as expression archives serve one, made by the tests themselves: the series'
// description lines of two fields (a name and one quoted value), the sample lines with one quoted value
// per sample (two of them "!Sample_characteristics_ch1", as real files have), a begin marker, a quoted
// title row and quoted probe ids, the values, an end marker.
struct SeriesMatrixFile {
    int genes = 12;
    int samples = 6;
    bool byteOrderMark = false;
    bool crlf = false;
    // The genes listed, by number, in this order; all of them in theirs when empty.
    std::vector<int> order;
    // Added to every value, as a later measurement of the same series gives others.
    double raised = 0;

    static std::string Sample(int j) { return "GSM" + std::to_string(20001 + j); }
    static std::string Title(int j) { return (j % 2 ? "normal " : "tumour ") + std::to_string(j / 2 + 1); }
    static std::string Probe(int i) { return std::to_string(1000 + i) + (i % 3 == 1 ? "_s_at" : "_at"); }
    // The value of gene i on sample j, as the file writes it; gene 2 has none on sample 1 (an empty field).
    static std::string Value(int i, int j) {
        if (i == 2 && j == 1) return "";
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", 10.0 + 0.25 * (i % 4000) + 0.5 * j);
        return text;
    }
    // The value as this file writes it.
    std::string Written(int i, int j) const {
        const std::string value = Value(i, j);
        if (value.empty() || raised == 0) return value;
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", std::stod(value) + raised);
        return text;
    }
    // The 1-based lines of the first sample line and of the title row.
    static int FirstSampleLine() { return 12; }
    static int TitleLine() { return FirstSampleLine() + 9; }

    std::string Text() const {
        const std::string end = crlf ? "\r\n" : "\n";
        std::string t = byteOrderMark ? "\xEF\xBB\xBF" : "";
        const auto line = [&](const std::string& s) { t += s + end; };
        std::string ids;
        for (int j = 0; j < samples; ++j)
            ids += (j ? " " : "") + Sample(j);
        line("!Series_title\t\"Tumour and normal tissue, a synthetic series\"");
        line("!Series_geo_accession\t\"GSE9999\"");
        line("!Series_status\t\"Public on Jan 01 2020\"");
        line("!Series_summary\t\"Expression of tumour, normal, and adjacent tissue, made for the tests.\"");
        line("!Series_summary\t\"Keywords: disease state, tissue\"");
        line("!Series_overall_design\t\"" + std::to_string(samples) + " samples, paired\"");
        line("!Series_type\t\"Expression profiling by array\"");
        line("!Series_contributor\t\"A,,Tester\"");
        line("!Series_sample_id\t\"" + ids + " \"");
        line("!Series_platform_id\t\"GPL9999\"");
        line("");
        const auto perSample = [&](const std::string& name, const auto& value) {
            std::string row = name;
            for (int j = 0; j < samples; ++j)
                row += "\t\"" + value(j) + "\"";
            line(row);
        };
        perSample("!Sample_title", [](int j) { return Title(j); });
        perSample("!Sample_geo_accession", [](int j) { return Sample(j); });
        perSample("!Sample_status", [](int) { return std::string("Public on Jan 01 2020"); });
        perSample("!Sample_source_name_ch1", [](int j) { return std::string(j % 2 ? "kidney" : "kidney tumour"); });
        perSample("!Sample_organism_ch1", [](int) { return std::string("Homo sapiens"); });
        perSample("!Sample_characteristics_ch1",
                  [](int j) { return std::string("tissue: ") + (j % 2 ? "normal" : "tumour"); });
        perSample("!Sample_characteristics_ch1", [](int j) { return "patient: " + std::to_string(j / 2 + 1); });
        perSample("!Sample_data_row_count", [this](int) { return std::to_string(genes); });
        line("!series_matrix_table_begin");
        std::string titles = "\"ID_REF\"";
        for (int j = 0; j < samples; ++j)
            titles += "\t\"" + Sample(j) + "\"";
        line(titles);
        std::vector<int> listed = order;
        if (listed.empty())
            for (int i = 0; i < genes; ++i)
                listed.push_back(i);
        for (const int i : listed) {
            std::string row = "\"" + Probe(i) + "\"";
            for (int j = 0; j < samples; ++j)
                row += "\t" + Written(i, j);
            line(row);
        }
        line("!series_matrix_table_end");
        return t;
    }
    std::filesystem::path Write(const std::filesystem::path& path) const {
        std::ofstream(path, std::ios::binary) << Text();
        return path;
    }
};

// The file of one sample as the archives serve it: "^SAMPLE = ...", the "!Sample_..." lines (sample j
// has j % 3 more characteristics lines than the first, so the table starts lower in some files), "#" notes
// on the columns, the table ID_REF, VALUE, ABS_CALL between its begin and end markers. The values are those
// of the series matrix file; a missing one is "null". A file may differ a little from the others, as files
// of one series do: its probes in another order, some probes left out, a value left empty, a note line
// between the begin marker and the title row.
struct SampleFile {
    int genes = 12;
    int sample = 0;
    // The probes listed from the last to the first.
    bool reversed = false;
    // This many probes are not in the file: every seventh from probe 3 on.
    int lacking = 0;
    // The probe whose value field is left empty and ends the line ("p<TAB>"); -1 for none.
    int emptyValue = -1;
    // A line between the begin marker and the title row; none when empty.
    std::string noteAfterBegin;
    // This many probes of another platform at the table's end, "AFFX-Foreign-1_at" on.
    int foreign = 0;

    static std::string Value(int i, int j) {
        const std::string v = SeriesMatrixFile::Value(i, j);
        return v.empty() ? "null" : v;
    }
    bool Lacks(int i) const { return lacking > 0 && i % 7 == 3 && i / 7 < lacking; }
    // What the file says of probe i: no value when it is missing, lacks a value or has "null".
    bool HasValue(int i) const { return !Lacks(i) && i != emptyValue && Value(i, sample) != "null"; }
    std::string Text() const {
        std::string t;
        const auto line = [&](const std::string& s) { t += s + "\n"; };
        const std::string id = SeriesMatrixFile::Sample(sample);
        line("^SAMPLE = " + id);
        line("!Sample_title = " + SeriesMatrixFile::Title(sample));
        line("!Sample_geo_accession = " + id);
        line("!Sample_status = Public on Jan 01 2020");
        line("!Sample_source_name_ch1 = kidney, left");
        line("!Sample_organism_ch1 = Homo sapiens");
        for (int k = 0; k <= sample % 3; ++k)
            line("!Sample_characteristics_ch1 = note " + std::to_string(k) + ": value, more");
        line("!Sample_data_row_count = " + std::to_string(genes - lacking + foreign));
        line("#ID_REF = ");
        line("#VALUE = MAS5-calculated signal intensity");
        line("#ABS_CALL = the call in an absolute analysis that indicates if the transcript was present (P), "
             "absent (A), marginal (M), or no call (NC)");
        line("!sample_table_begin");
        if (!noteAfterBegin.empty()) line(noteAfterBegin);
        line("ID_REF\tVALUE\tABS_CALL");
        for (int n = 0; n < genes; ++n) {
            const int i = reversed ? genes - 1 - n : n;
            if (Lacks(i)) continue;
            if (i == emptyValue)
                line(SeriesMatrixFile::Probe(i) + "\t");
            else
                line(SeriesMatrixFile::Probe(i) + "\t" + Value(i, sample) + "\t" + (i % 5 == 4 ? "A" : "P"));
        }
        for (int k = 1; k <= foreign; ++k)
            line(ForeignProbe(k) + "\t5.0\tP");
        line("!sample_table_end");
        return t;
    }
    static std::string ForeignProbe(int k) { return "AFFX-Foreign-" + std::to_string(k) + "_at"; }
    std::filesystem::path Write(const std::filesystem::path& path) const {
        std::ofstream(path, std::ios::binary) << Text();
        return path;
    }
};

// Seventeen files of one series, the first in the platform's order: the fifth lists its probes the other
// way round, the ninth lacks 100 probes, the twelfth leaves a value empty, the fifteenth has a note line
// after its begin marker.
inline std::vector<SampleFile> SeriesOfSamples(int genes, int samples = 17) {
    std::vector<SampleFile> files(static_cast<std::size_t>(samples));
    for (int j = 0; j < samples; ++j) {
        SampleFile& f = files[static_cast<std::size_t>(j)];
        f.genes = genes;
        f.sample = j;
        if (j == 4) f.reversed = true;
        if (j == 8) f.lacking = std::min(100, genes / 7);
        if (j == 11) f.emptyValue = genes / 2;
        if (j == 14) f.noteAfterBegin = "#VALUE = normalised signal";
    }
    return files;
}

// The results file of a two-colour scanner as it writes one, made by the tests themselves: an "ATF 1.0"
// line, the count line of its header records and columns, quoted "key=value" header records (one holding
// a tab inside its quotes), a quoted title row (block, column and row on the slide, the name and ID of the
// spot's gene, the medians of the two channels, the log ratio, the flags), CR LF; every gene printed twice,
// once in each of the slide's two blocks.
struct ScannerResultsFile {
    int genes = 3;
    int file = 0;

    static std::string Id(int g) { return "G" + std::to_string(g + 1); }
    // The log ratio of gene g's spot in block b (1 or 2) on the file's slide.
    static std::string Ratio(int g, int block, int file) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", 10.0 * file + block + 0.5 + 0.01 * g);
        return text;
    }
    std::string Text() const {
        std::string t = "ATF\t1.0\r\n3\t9\r\n\"Type=Scanner Results 1.4\"\r\n\"Wavelengths=635\t532\"\r\n"
                        "\"Creator=scanner software 6.1\"\r\n"
                        "\"Block\"\t\"Column\"\t\"Row\"\t\"Name\"\t\"ID\"\t\"F635 Median\"\t\"F532 Median\"\t"
                        "\"Log Ratio (635/532)\"\t\"Flags\"\r\n";
        for (int block = 1; block <= 2; ++block)
            for (int g = 0; g < genes; ++g)
                t += std::to_string(block) + "\t" + std::to_string(g % 20 + 1) + "\t" +
                     std::to_string(g / 20 + 1) + "\t\"gene " + std::to_string(g + 1) + "\"\t\"" + Id(g) +
                     "\"\t" + std::to_string(300 + 7 * g) + "\t" + std::to_string(200 + 3 * g) + "\t" +
                     Ratio(g, block, file) + "\t0\r\n";
        return t;
    }
    std::filesystem::path Write(const std::filesystem::path& path) const {
        std::ofstream(path, std::ios::binary) << Text();
        return path;
    }
};

// Every cell of an imported layer against what the sample files say of it, found by the probe's id and
// the sample's id; the first cell that differs, or empty when all agree.
template <class Layer, class RowOf, class ColumnOf>
std::string FirstCellThatDiffersById(const Layer& layer, const std::vector<SampleFile>& files, RowOf rowOf,
                                     ColumnOf columnOf) {
    for (const SampleFile& f : files) {
        const int c = columnOf(SeriesMatrixFile::Sample(f.sample));
        if (c < 0 || c >= static_cast<int>(layer.Columns()))
            return "no column for " + SeriesMatrixFile::Sample(f.sample);
        for (int i = 0; i < f.genes; ++i) {
            const int r = rowOf(SeriesMatrixFile::Probe(i));
            if (r < 0 || r >= static_cast<int>(layer.Rows()))
                return "no row for " + SeriesMatrixFile::Probe(i);
            const auto& e = layer.At(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c));
            const bool same = f.HasValue(i) ? e.IsPresent() && e.error == 0.0f &&
                                                  e.value == std::stof(SampleFile::Value(i, f.sample))
                                            : !e.IsPresent();
            if (!same)
                return SeriesMatrixFile::Probe(i) + " on " + SeriesMatrixFile::Sample(f.sample) + ": " +
                       std::to_string(e.value) + "/" + std::to_string(e.error) + " where the file has " +
                       (f.HasValue(i) ? SampleFile::Value(i, f.sample) : std::string("no value"));
        }
    }
    return {};
}

// Every cell of an imported layer (rows are genes, columns samples) against the value the files hold (an
// empty field or "null" is no value); the first cell that differs, or empty when all agree.
template <class Layer> std::string FirstCellThatDiffers(const Layer& layer, int genes, int samples) {
    if (static_cast<int>(layer.Rows()) != genes || static_cast<int>(layer.Columns()) != samples)
        return std::to_string(layer.Rows()) + " x " + std::to_string(layer.Columns());
    for (int i = 0; i < genes; ++i)
        for (int j = 0; j < samples; ++j) {
            const std::string text = SeriesMatrixFile::Value(i, j);
            const auto& e = layer.At(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j));
            const bool same = text.empty() ? !e.IsPresent()
                                           : e.IsPresent() && e.error == 0.0f && e.value == std::stof(text);
            if (!same)
                return "row " + std::to_string(i) + ", column " + std::to_string(j) + ": " +
                       std::to_string(e.value) + "/" + std::to_string(e.error) + " for \"" + text + "\"";
        }
    return {};
}

} // namespace testing_support
