// Programs inside query elements: the program's own stored element, its compile errors as reader errors.
#include "query/program_xml.h"

#include <exception>
#include <string>

#include "foundation/xml_reader.h"
#include "script/core/program.h"

void WriteProgramXml(const script::KProgram& program, XmlWriter& writer) {
    program.WriteXml(writer);
}

void ReadProgramXml(XmlReader& reader, script::KProgram& program) {
    try {
        program.ReadXml(reader);
    } catch (const std::exception& e) {
        std::string message = e.what();
        if (!message.empty() && message.back() == '\n') message.pop_back();
        reader.Error(message);
    }
}
