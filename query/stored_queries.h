// Stored queries: one "<name>.QRY" XML file per query that the user saved from the builder, in the
// program's data folder.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "query/graphic_composable.h"
#include "query/query_registry.h"

class ByteSink;
class QuerySession;

class StoredQueries {
public:
    // The program's data folder (platform::StartupFolder).
    StoredQueries();
    explicit StoredQueries(std::filesystem::path folder, const QueryRegistry* registry = nullptr)
        : folder_(std::move(folder)), registry_(registry ? registry : &ApplicationQueryRegistry()) {}

    const std::filesystem::path& Folder() const { return folder_; }

    // A name is a plain file name: not empty, not "." or "..", without "/", "\" or NUL, so that no
    // stored query lives outside the folder.
    static bool IsValidName(std::string_view name);

    // The names of the regular files whose extension is ".QRY" in any letter case, without it, sorted.
    std::vector<std::string> List() const;
    // Writes the query (none: an empty "Name") as one "Query" element; the old file stays until the new
    // one is complete. KError on a bad name or a failed write.
    void Save(std::string_view name, const quon::GraphicComposable* query) const;
    // The same onto any sink (tests make it fail).
    static void SaveTo(std::unique_ptr<ByteSink> sink, const quon::GraphicComposable* query,
                       const std::string& shownName, const QueryRegistry& registry = ApplicationQueryRegistry());
    // Reads the query back with the session resolving its names; none for an empty or unknown kind.
    // KError on a bad name, a missing file or a damaged one.
    std::unique_ptr<quon::GraphicComposable> Load(std::string_view name, const QuerySession& session) const;
    // The same from the bytes of a file (the damaged-file tests feed it).
    static std::unique_ptr<quon::GraphicComposable>
    LoadFrom(std::istream& in, const QuerySession& session, const std::string& shownName,
             const QueryRegistry& registry = ApplicationQueryRegistry());
    // KError when the name is bad or the file cannot be removed; nothing is hidden.
    void Delete(std::string_view name) const;

    // The existing file of the name, matching the extension without regard to case; else folder/name.QRY.
    std::filesystem::path PathOf(std::string_view name) const;

private:
    std::filesystem::path folder_;
    // The kinds the files are written and read with.
    const QueryRegistry* registry_ = &ApplicationQueryRegistry();
};

inline constexpr const char* kStoredQueryExtension = ".QRY";
