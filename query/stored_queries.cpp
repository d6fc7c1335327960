// Stored query files: listing, saving through a temporary file, reading with checks, deleting.
#include "query/stored_queries.h"

#include <algorithm>
#include <system_error>

#include "foundation/arg_string.h"
#include "foundation/byte_sink.h"
#include "foundation/text_file.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "platform/folders.h"
#include "query/query_registry.h"
#include "resources/string_ids.h"
#include "script/core/error.h"

namespace fs = std::filesystem;

namespace {

// Compares the last four characters with ".QRY", folding only a-z on the file's side, so the
// constant itself has to stay in upper case. "scan.qry" and "scan.Qry" both pass.
bool HasQueryExtension(const std::string& file) {
    const std::string_view ext(kStoredQueryExtension);
    // The name must be longer than the extension: a file called just ".qry" would otherwise be
    // listed with an empty name, which IsValidName refuses.
    if (file.size() <= ext.size()) return false;
    for (std::size_t i = 0; i < ext.size(); ++i) {
        char c = file[file.size() - ext.size() + i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != ext[i]) return false;
    }
    return true;
}

[[noreturn]] void ThrowBadName(std::string_view name) {
    throw KError(ArgString(LoadResString(kStrStoredQueryName)).Arg(std::string(name)).Text());
}

} // namespace

StoredQueries::StoredQueries() : folder_(platform::StartupFolder()) {}

bool StoredQueries::IsValidName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The length 3 is given because a view built from the plain literal would end at the NUL, and
    // the NUL would then no longer be refused.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::vector<std::string> StoredQueries::List() const {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder_, ec);
    // A folder that is missing or cannot be read gives an empty list, not an error.
    if (ec) return names;
    for (const fs::directory_entry& entry : it) {
        std::error_code kind;
        // An entry whose kind cannot be determined counts as not regular and is skipped, so one
        // unreadable entry does not end the listing.
        if (entry.is_directory(kind) || !entry.is_regular_file(kind)) continue;
        const std::string file = entry.path().filename().string();
        // The 4 is the length of ".QRY": "scan.qry" has 8 characters, and the first 4 give "scan".
        // It must change together with kStoredQueryExtension.
        if (HasQueryExtension(file)) names.push_back(file.substr(0, file.size() - 4));
    }
    // Directory iteration has no defined order. The sort compares bytes, so upper case letters
    // come before lower case ones.
    std::sort(names.begin(), names.end());
    return names;
}

fs::path StoredQueries::PathOf(std::string_view name) const {
    // Save, Load and Delete all get their path here, so this one check covers them before any file
    // is touched.
    if (!IsValidName(name)) ThrowBadName(name);
    const std::string file = std::string(name) + kStoredQueryExtension;
    fs::path exact = folder_ / file;
    std::error_code ec;
    // The exact spelling wins, so "ab.QRY" is chosen even when "ab.qry" stands beside it.
    if (fs::exists(exact, ec)) return exact;
    // A file written elsewhere may carry the extension in another letter case.
    fs::directory_iterator it(folder_, ec);
    if (!ec)
        for (const fs::directory_entry& entry : it) {
            const std::string found = entry.path().filename().string();
            // Only the extension may differ in case. For "ab", "ab.qry" matches; "abc.qry" fails
            // on the size and "AB.qry" on the compare.
            if (found.size() == file.size() && HasQueryExtension(found) &&
                found.compare(0, name.size(), name) == 0)
                return entry.path();
        }
    // Nothing matched, so this is the path a first Save creates; Load and Delete report the absent
    // file themselves.
    return exact;
}

// Takes ownership of the sink. The text becomes final only with Commit, whose failure text goes
// into the KError beside the shown name.
void StoredQueries::SaveTo(std::unique_ptr<ByteSink> sink, const quon::GraphicComposable* query,
                           const std::string& shownName, const QueryRegistry& registry) {
    TextFileOutput out(std::move(sink));
    {
        // The inner block ends the writer's life before Commit, so nothing is written through it
        // once the output is being completed.
        XmlWriter writer(out.Stream());
        registry.WriteQuery(query, writer);
    }
    std::string error;
    if (!out.Commit(&error)) throw KError(ArgString(LoadResString(kStrStoredQueryStore)).Arg(shownName).Arg(error).Text());
}

void StoredQueries::Save(std::string_view name, const quon::GraphicComposable* query) const {
    // When the query already exists as "ab.qry", PathOf returns that file, so saving replaces it
    // and does not add an "ab.QRY" next to it.
    const fs::path path = PathOf(name);
    if (folder_.empty())
        throw KError(
            ArgString(LoadResString(kStrStoredQueryStore)).Arg(path.string()).Arg("no folder for stored queries").Text());
    SaveTo(std::make_unique<FileByteSink>(path), query, path.string(), *registry_);
}

std::unique_ptr<quon::GraphicComposable>
StoredQueries::LoadFrom(std::istream& in, const QuerySession& session, const std::string& shownName,
                        const QueryRegistry& registry) {
    XmlReader reader(in);
    std::unique_ptr<quon::GraphicComposable> query = registry.ReadQuery(reader, session);
    // Checked after the read, since damage may show up only on the way; whatever was built by then
    // is dropped with the throw. A null query from an intact document is returned as it is.
    if (!reader.Ok() || !reader.StreamOk()) {
        const std::string why = reader.ErrorText().empty() ? std::string("unreadable") : reader.ErrorText();
        throw KError(ArgString(LoadResString(kStrStoredQueryDamaged)).Arg(shownName).Arg(why).Text());
    }
    return query;
}

std::unique_ptr<quon::GraphicComposable> StoredQueries::Load(std::string_view name,
                                                             const QuerySession& session) const {
    const fs::path path = PathOf(name);
    TextFileInput in(path);
    if (!in.IsOpen()) throw KError(ArgString(LoadResString(kStrStoredQueryOpen)).Arg(path.string()).Text());
    return LoadFrom(in.Stream(), session, path.string(), *registry_);
}

void StoredQueries::Delete(std::string_view name) const {
    const fs::path path = PathOf(name);
    std::error_code ec;
    // remove gives false without an error code when the file does not exist, so both results are
    // tested and that case gets its own text.
    const bool removed = fs::remove(path, ec);
    if (ec || !removed) {
        const std::string why = ec ? ec.message() : std::string("there is no such file");
        throw KError(ArgString(LoadResString(kStrStoredQueryDelete)).Arg(std::string(name)).Arg(why).Text());
    }
}
