// The "Program" element: the run bookkeeping as attributes and the source as text.
#include "query/program_xml.h"

#include <algorithm>
#include <exception>
#include <string>

#include "foundation/string_stream.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/program.h"

namespace {

// A stored size hint only reserves room; a damaged one must not reserve gigabytes.
constexpr std::size_t kMaxSizeHint = std::size_t{1} << 20;

// Stored programs may call functions by their former names.
void RenameOldCalls(std::string& text) {
    ReplaceAll(text, "StandardizeRow", "NormalizeRow");
    ReplaceAll(text, "StandardizeColumn", "NormalizeColumn");
}

} // namespace

void WriteProgramXml(const script::KProgram& program, XmlWriter& writer) {
    const auto& info = program.Info();
    XmlWriteNode node(writer, "Program");
    node.Attribute("Blocked", info.Blocked)
        .Attribute("UpToDate", info.UpToDate)
        .Attribute("ExecutionTime", static_cast<int>(info.ExecutionTime))
        .Attribute("ExecutionCounter", info.ExecutionCounter)
        .Attribute("Counter", static_cast<unsigned>(info.Counter))
        .Attribute("IsScript", info.IsScript);
    stringstr source;
    program.Print(source);
    if (source.Text().size() > 100)
        node.WriteAttribute("SizeHint", static_cast<unsigned>(source.Text().size() - 5));
    node.WriteText(source.Text());
}

void ReadProgramXml(XmlReader& reader, script::KProgram& program) {
    XmlReadNode node(reader, "Program");
    if (!node.Found() || !reader.Ok()) return;
    auto& info = program.Info();
    long long time = 0;
    // The number stays the one the session gave the program, so that it never repeats another's.
    unsigned counter = 0;
    node.ReadAttribute("Blocked", info.Blocked);
    node.ReadAttribute("UpToDate", info.UpToDate);
    node.ReadAttribute("ExecutionTime", time);
    node.ReadAttribute("ExecutionCounter", info.ExecutionCounter);
    node.ReadAttribute("Counter", counter);
    node.ReadAttribute("IsScript", info.IsScript);
    unsigned hint = 0;
    if (reader.HasAttribute("SizeHint")) node.ReadAttribute("SizeHint", hint);
    std::string text = node.ReadText(std::min<std::size_t>(hint, kMaxSizeHint));
    if (!reader.Ok()) return;
    info.ExecutionTime = time;
    RenameOldCalls(text);
    try {
        program.SetSource(text);
    } catch (const std::exception& e) {
        program.ClearExpression();
        reader.Error("Error during compilation of " + text + ":\n" + e.what());
    }
}
