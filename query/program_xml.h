// The "Program" element of the programs that custom and pattern queries keep inside their own element.
#pragma once

namespace script {
class KProgram;
}
class XmlReader;
class XmlWriter;

void WriteProgramXml(const script::KProgram& program, XmlWriter& writer);
// Reads the element into the program and compiles its text; a text that does not compile fails the
// reader with the compiler's message (the query's element is damage, not a reason to stop the caller)
// and leaves the program without expression.
void ReadProgramXml(XmlReader& reader, script::KProgram& program);
