// Where the import definition files live, and how they are read and replaced.
#include "import/definition_files.h"

#include "foundation/text_file.h"
#include "platform/folders.h"

namespace import {

// Reads and replaces XML definition files, while the caller's `body` does the actual parsing or
// writing. Reading turns the state of the file and the parser into a DefinitionRead. Writing
// stacks an XmlWriter on a text stream over a byte sink and reports what Commit returns; the
// folder overload only builds the file sink for it.
DefinitionFolders DefinitionFolders::Default() {
    return {platform::ProgramFolder(), platform::StartupFolder()};
}

DefinitionRead ReadDefinitionFile(const std::filesystem::path& folder, const char* file,
                                  const std::function<void(XmlReader&)>& body, std::string* errors) {
    // An unknown folder must not turn into a file of that name in the working folder.
    if (folder.empty()) return DefinitionRead::Missing;
    const std::filesystem::path path = folder / file;
    TextFileInput in(path);
    if (!in.IsOpen()) return DefinitionRead::Missing;
    XmlReader reader(in.Stream());
    body(reader);
    if (reader.Ok() && reader.StreamOk()) return DefinitionRead::Read;
    if (errors) {
        *errors += path.string();
        *errors += ":\n";
        *errors +=
            reader.ErrorText().empty() ? std::string("The file could not be read.\n") : reader.ErrorText();
    }
    return DefinitionRead::Damaged;
}

bool WriteDefinitionFile(std::unique_ptr<ByteSink> sink, const std::function<void(XmlWriter&)>& body,
                         std::string* error) {
    TextFileOutput out(std::move(sink));
    {
        // The inner scope ends the writer's life before Commit, so that anything its destructor
        // still writes is part of what gets committed.
        XmlWriter writer(out.Stream());
        body(writer);
    }
    return out.Commit(error);
}

bool WriteDefinitionFile(const std::filesystem::path& folder, const char* file,
                         const std::function<void(XmlWriter&)>& body, std::string* error) {
    // Joined with an empty folder the name would be a relative path, and the file would land in
    // the working folder.
    if (folder.empty()) {
        if (error) *error = std::string("No folder to write ") + file + " into.";
        return false;
    }
    return WriteDefinitionFile(std::make_unique<FileByteSink>(folder / file), body, error);
}

} // namespace import
