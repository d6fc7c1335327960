// Import definitions as the XML texts that scripts pass around: written out, listed by name, and taken
// back into the custom definition files.
#pragma once

#include <string>

#include "foundation/xml_streamable.h"
#include "import/definition_files.h"
#include "import/formats.h"
#include "import/mappings.h"

namespace import {

// The XML declaration line and the object's element, in the script's UTF-8 (the declaration names the
// encoding of the files, which ReadXmlText and the definition functions below take it back to).
std::string XmlText(const XmlStreamable& object);
// The XML declaration line alone.
std::string XmlDeclarationText();

// The names of all formats, fixed ones first, joined by tabs.
std::string FormatNames(const Formats& formats);
// The names of the mappings of the format (compared without regard to case), joined by tabs.
std::string MappingNamesOf(const Mappings& mappings, const std::string& format);

// Reads a format from its text (UTF-8) into the definition files: it replaces the format of its name or is
// appended, and the custom formats are saved. KError with the reader's text and "\nError in format
// format." for a text that does not read, with the file's problem when the definitions cannot be loaded
// or saved; the files stay as they were in every such case.
void AddFormatText(const std::string& xml, const DefinitionFolders& folders);
// The same for a mapping, identified by its name and its format's; KError "Error in profile format." for
// a text that does not read.
void AddMappingText(const std::string& xml, const DefinitionFolders& folders);

} // namespace import
