// Function reports: report templates written and read for functions identified by name and signature.
#include <sstream>

#include "foundation/debug_stream.h"
#include "foundation/string_stream.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/function_table.h"

namespace script {

namespace {

// Saves report templates as XML and later attaches them to functions again. A function is
// identified by its name, return type, parameter types and whether its argument count is fixed, so
// reading rebuilds these parts and compares them with the visible overloads. The writer and the
// reader must agree on element order: the return type comes before the arguments, and the
// signature before the code. An untyped parameter is written as a type named "Any".
void WriteParameterType(XmlWriter& writer, const KType* type) {
    if (type) {
        type->WriteTypeXml(writer);
    } else {
        XmlWriteNode node(writer, "Type");
        node.WriteAttribute("Name", "Any");
    }
}

bool SameOrBothAbsent(const KType* a, const KType* b) {
    // Null stands for an untyped parameter and equals only another null, which also keeps
    // IsSameType from being called with a missing type.
    if (!a || !b) return !a && !b;
    return a->IsSameType(b);
}

} // namespace

void FunctionTable::WriteFunctionReports(XmlWriter& writer) const {
    XmlWriteNode reports(writer, "FunctionReports");
    for (const FunctionPtr& f : Functions()) {
        if (!f->HasTemplate()) continue;
        XmlWriteNode report(writer, "FunctionReport");
        report.WriteAttribute("Name", f->GetName());
        {
            // The inner block ends the signature element before the code is written, making the
            // two siblings inside the report.
            XmlWriteNode signature(writer, "Signature");
            // Despite its name, the attribute is true for a fixed argument count; the reader takes
            // it back in the same sense.
            signature.WriteAttribute("VariableNr", f->fixedArguments);
            WriteParameterType(writer, f->ReturnType());
            XmlWriteNode arguments(writer, "Arguments");
            for (const auto& p : f->Parameters())
                WriteParameterType(writer, p.type);
        }
        stringstr code;
        // The qualified call bypasses any override, so the KReportable version always writes the
        // text.
        f->KReportable::PrintSource(code);
        XmlWriteNode text(writer, "Code");
        text.WriteText(code.Text());
    }
}

void FunctionTable::ReadFunctionReports(XmlReader& reader) {
    XmlReadNode reports(reader, "FunctionReports");
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        XmlReadNode report(reader, "FunctionReport");
        std::string name;
        reader.ReadAttribute("Name", name);
        bool fixed = true;
        const KType* returnType = nullptr;
        std::vector<const KType*> arguments;
        {
            XmlReadNode signature(reader, "Signature");
            reader.ReadAttribute("VariableNr", fixed);
            XmlNodeIterator parts(reader);
            if (parts.More()) {
                returnType = ReadTypeFromXml(reader);
                parts.Next();
            }
            if (parts.More()) {
                XmlReadNode list(reader, "Arguments");
                for (XmlNodeIterator a(reader); a.More(); a.Next())
                    arguments.push_back(ReadTypeFromXml(reader));
            }
        }
        std::string code;
        {
            XmlReadNode text(reader, "Code");
            code = reader.ReadText();
        }
        // A reader error ends the whole import, but templates set by earlier reports stay in
        // place.
        if (!reader.Ok()) return;
        FunctionList candidates;
        // Parent functions are listed first and the search stops at the first match, so a parent's
        // function is preferred to a local one with the same signature.
        CollectOverloads(name, candidates);
        FunctionPtr match;
        for (const FunctionPtr& f : candidates) {
            // A report whose return type names no registered type matches no function.
            if (!returnType || !f->ReturnType() || !f->ReturnType()->IsSameType(returnType)) continue;
            if (f->fixedArguments != fixed || f->ParameterCount() != arguments.size()) continue;
            bool same = true;
            // The sizes were compared above, so both lists can be indexed by i; the loop ends at
            // the first difference.
            for (std::size_t i = 0; i < arguments.size() && same; ++i)
                same = SameOrBothAbsent(f->ParameterAt(i).type, arguments[i]);
            if (same) {
                match = f;
                break;
            }
        }
        if (match)
            match->SetTemplate(code);
        else
            DebugStream() << "not found " << name << std::endl;
    }
}

} // namespace script
