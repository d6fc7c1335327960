// Layer text files.
#include "script/builtins/layer_text_files.h"

#include <cstdio>
#include <filesystem>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/arg_string.h"
#include "foundation/byte_sink.h"
#include "foundation/outside_text.h"
#include "foundation/progress_link.h"
#include "foundation/regular_file.h"
#include "foundation/text_streams.h"
#include "resources/string_ids.h"
#include "script/builtins/builtin_arguments.h"
#include "script/builtins/builtin_strings.h"
#include "script/builtins/script_trust.h"
#include "script/core/calculator.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "session/calculation_cancelled.h"
#include "session/layer.h"
#include "session/subset.h"
#include "session/table_info.h"

using session::CalculationCancelled;
using session::KTableInfo;
using session::LayerData;
using session::Subset;
using session::TableField;

namespace script {

namespace {

// Returns a reference, so the fallback has to be an object that outlives the call, hence the
// static string. A null table or an entry past the key list gives an empty key, which keeps the
// file's layout intact.
const std::string& KeyOf(const KTableInfo* table, std::uint32_t entry) {
    static const std::string none;
    if (!table) return none;
    const TableField& keys = table->GetKeyField();
    return entry < keys.values.size() ? keys.values[entry] : none;
}

// Programs of a file just opened write files only once the person has agreed for that file.
void RequireWriteTrust(SessionReader* session, const std::string& name) {
    // Both LayerToFile versions call this before WriteLayerFile, so the question is put before the
    // sink is opened. The file name is inserted into the message, so the person sees which file is
    // meant.
    if (session) RequireTrust(*session, ArgString(LoadResString(kStrTrustWriteFile)).Arg(name).Text());
}

// Failed to open or to write; a target that is no file is named with the reason.
[[noreturn]] void FailLayerFile(const FileByteSink& sink) {
    if (sink.TargetNotRegular()) throw KError(std::string(kLayerFileOpenText) + "\n" + sink.LastError());
    throw KError(kLayerFileOpenText);
}

// Writes the whole file through a temporary file beside it, so an old file survives a failed write.
void WriteLayerFile(const SessionReader* session, const LayerData& layer, const Subset& subset,
                    const std::string& name, bool arrayKeys) {
    FileByteSink sink{std::filesystem::path(name)};
    if (!sink.IsOpen()) FailLayerFile(sink);
    {
        // The inner block ends the stream and its buffer before Commit runs, so nothing can still
        // be writing to the sink when the file is put in place.
        SinkStreamBuf buffer(sink, false);
        std::ostream out(&buffer);
        // The classic locale gives a decimal point and no digit grouping on any machine, which is
        // also what ParseFloat expects when the file is read back.
        out.imbue(std::locale::classic());
        const KTableInfo* rows = session ? session->GetTableInfoConst(true) : nullptr;
        const KTableInfo* columns = session ? session->GetTableInfoConst(false) : nullptr;
        const auto& columnList = subset.Columns().Entries();
        if (arrayKeys) {
            // The tab before each key leaves the first field of the header empty, above the column
            // of row keys. Columns A and B give a line of tab, A, tab, B.
            for (std::uint32_t c : columnList)
                out << '\t' << KeyOf(columns, c);
            out << "\r\n";
        }
        for (std::uint32_t r : subset.Rows().Entries()) {
            out << KeyOf(rows, r);
            for (std::uint32_t c : columnList) {
                // The tab is written before the range test, so a cell outside the layer becomes an
                // empty field and later values stay in their columns. Numbers use the stream's
                // default six significant digits: 0.123456789 is written as 0.123457. The error of
                // a pair is not written.
                out << '\t';
                if (r < layer.Rows() && c < layer.Columns()) out << layer.At(r, c).value;
            }
            out << "\r\n";
        }
        // Flushing pushes the remaining bytes to the sink, so a late write failure shows up in the
        // test below and not after the commit.
        out.flush();
        if (!out || buffer.Failed()) FailLayerFile(sink);
    }
    std::string error;
    if (!sink.Commit(&error)) FailLayerFile(sink);
}

// Both versions register under the name LayerToFile and differ by the extra bool, so the parameter
// count tells them apart. The file name is argument 2 and arraykeys is argument 3.
void WriteParameters(KFunction& f, bool arrayKeys) {
    f.SetReturnType(GetType<bool>());
    AddLayerParameter(f, "lyr");
    AddSubsetParameter(f, "sub");
    f.AddParameter<std::string>("filename");
    if (arrayKeys) f.AddParameter<bool>("arraykeys");
    f.BuildSignature();
    AddCategories(f, {kCategoryLayer, kCategoryGlobal});
}

// The fields of one line: split at every TAB; a field of at least two characters that begins and ends with
// a double quote loses both.
void SplitFields(std::string_view line, std::vector<std::string>& fields) {
    // The vector is reused from line to line and must be emptied first. At least one field is
    // always pushed, even for an empty line, so the caller may read fields[0] without a test.
    fields.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        std::string field(
            line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        // The length test keeps a lone quote as it is; without it, size() - 2 would wrap around
        // for a field of one character.
        if (field.size() > 1 && field.front() == '"' && field.back() == '"')
            field = field.substr(1, field.size() - 2);
        fields.push_back(std::move(field));
        // The test comes after the push, so a line ending in a tab still yields its last, empty
        // field.
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
}

// A float read by stream extraction in the classic locale; false for a field that does not start with one.
bool ParseFloat(const std::string& text, float& value) {
    // Leading blanks are skipped and text after the number is ignored, so "1.5 kg" reads as 1.5.
    // An empty field or a number too large for float makes the extraction fail.
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    return static_cast<bool>(in >> value);
}

} // namespace

LayerToFile::LayerToFile(SessionReader* session)
    : SessionReaderFunction(session, "LayerToFile", "Write the contents of a layer to a file.", 0) {
    WriteParameters(*this, false);
}

void LayerToFile::Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink&) {
    const LayerData& layer = LayerArg(arguments, 0);
    const Subset& subset = SubsetArg(arguments, 1);
    const std::string& name = Arg<std::string>(arguments, 2);
    Result<bool>(result);
    RequireWriteTrust(reader, name);
    // The fixed false omits the header line of column keys; otherwise this version follows the
    // same path as LayerToFile2.
    WriteLayerFile(reader, layer, subset, name, false);
}

LayerToFile2::LayerToFile2(SessionReader* session)
    : SessionReaderFunction(session, "LayerToFile", "Write the contents of a layer to a file.", 0) {
    WriteParameters(*this, true);
}

void LayerToFile2::Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink&) {
    const LayerData& layer = LayerArg(arguments, 0);
    const Subset& subset = SubsetArg(arguments, 1);
    const std::string& name = Arg<std::string>(arguments, 2);
    const bool arrayKeys = Arg<bool>(arguments, 3);
    Result<bool>(result);
    RequireWriteTrust(reader, name);
    WriteLayerFile(reader, layer, subset, name, arrayKeys);
}

// Takes no subset: the row keys in the file decide which rows are changed. The indexes therefore
// differ from the writers, with the file name at 1 and errors at 2.
LayerFromFile::LayerFromFile(SessionReader* session)
    : SessionReaderFunction(
          session, "LayerFromFile",
          "Read the contents of a file to a layer based on the keys saved with it, overwrite errors "
          "or not in 'errors' .",
          0) {
    SetReturnType(GetType<bool>());
    AddLayerParameter(*this, "lyr", true, false);
    AddParameter<std::string>("filename");
    AddParameter<bool>("errors");
    BuildSignature();
    AddCategories(*this, {kCategoryLayer, kCategoryGlobal});
}

void LayerFromFile::Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) {
    LayerData& layer = LayerArg(arguments, 0);
    const std::string& name = Arg<std::string>(arguments, 1);
    const bool errors = Arg<bool>(arguments, 2);
    Result<bool>(result);
    // A file that cannot be read, or is no regular file (a device such as /dev/zero never ends), reads
    // as empty: nothing happens.
    std::string text;
    switch (ReadRegularFile(std::filesystem::path(name), text, progress)) {
    case FileReadResult::ok: break;
    case FileReadResult::cancelled: throw CalculationCancelled();
    default: return;
    }
    // Keys are found as the import wrote them: the file is read as every text file from outside.
    DecodeOutsideText(text);
    const KTableInfo* rows = reader ? reader->GetTableInfoConst(true) : nullptr;
    // Without a row table no key can be matched, so the layer is left as it is.
    if (!rows) return;
    layer.GetValues();

    std::size_t unknownKeys = 0, surplusFields = 0, notNumbers = 0;
    std::vector<std::string> fields;
    // Reading starts after the first newline, so the first line is taken as the header and
    // skipped. A text without a newline gives npos and the loop is not entered.
    std::size_t start = text.find('\n');
    while (start != std::string::npos && start + 1 <= text.size()) {
        ++start;
        // Values go straight into the layer, so rows handled before a cancellation keep their new
        // contents.
        if (!progress.KeepGoing()) throw CalculationCancelled();
        const std::size_t end = text.find('\n', start);
        std::string_view line(text.data() + start, (end == std::string::npos ? text.size() : end) - start);
        // start moves to the next newline before any continue below, so a skipped line cannot
        // stall the loop.
        start = end;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        SplitFields(line, fields);
        const int key = rows->FindKey(fields[0]);
        // A negative key means no match and is tested before the cast to unsigned. A known key
        // whose row lies beyond the layer is counted as unknown too.
        if (key < 0 || static_cast<std::uint32_t>(key) >= layer.Rows()) {
            ++unknownKeys;
            continue;
        }
        // Field 0 is the key, so field i belongs to column i - 1. Columns are matched by position,
        // not by the keys in the header.
        for (std::size_t i = 1; i < fields.size(); ++i) {
            if (i - 1 >= layer.Columns()) {
                // Counts all remaining fields at once: with 3 columns and 6 fields the loop stops
                // at i = 4 and adds 2.
                surplusFields += fields.size() - i;
                break;
            }
            float value = 0.0f;
            // Parsing goes into a local variable, so a field that is empty or no number leaves the
            // cell unchanged.
            if (!ParseFloat(fields[i], value)) {
                ++notNumbers;
                continue;
            }
            KElement& pair = layer.At(static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(i - 1));
            // With errors set, the whole pair is replaced and its error becomes 0; otherwise the
            // error already in the layer is kept beside the new value.
            if (errors)
                pair = KElement(value, 0.0f);
            else
                pair.value = value;
        }
    }
    // Skipped input does not fail the call; it is reported once at the end, and a file read
    // without skips stays silent. The counts fill the message in the order keys, surplus fields,
    // non-numbers.
    if (unknownKeys || surplusFields || notNumbers) {
        ArgString message(LoadResString(kStrLayerFileSkipped));
        message.Arg(unknownKeys).Arg(surplusFields).Arg(notNumbers);
        if (progress.IsAttached())
            progress.SetStatusText(message.Text());
        else
            ShowStatusText(message.Text());
    }
}

} // namespace script
