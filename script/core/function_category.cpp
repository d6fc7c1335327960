// The category set and its built-in entries.
#include "script/core/function_category.h"

#include <utility>

namespace script {

namespace {

// Keeps categories in a map keyed by id, and fills the shared set from this table the first time
// FunctionCategories is called. Every EnumSet method takes the set's mutex and hands entries out
// by value, so no caller is left with a reference into a map that may still grow. Entries arrive
// through Insert with a chosen id, or through FindByName, which assigns an id to an unknown name.
constexpr std::pair<int, const char*> kBuiltin[] = {
    {0, ""},
    {1, "Mathematics"},
    {2, "Trigonometry"},
    {3, "Statistics"},
    {4, "Special functions"},
    {5, "Row"},
    {6, "Column"},
    {7, "Tables"},
    {8, "Strings"},
    {9, "Layer"},
    {10, "Subset"},
    {11, "Query"},
    {12, "Group"},
    {13, "Input / Output"},
    {14, "General"},
    {15, "Text files"},
    {16, "Binary files"},
    {17, "Miscellanous"},
    {18, "Program flow"},
    {19, "Dialog"},
    {20, "Time"},
    {21, "ODBC"},
    {22, "Element"},
    {23, "Session"},
    {24, "Vector"},
    {25, "Histogram"},
    {26, "Global"},
    {27, "Clustering"},
    {28, "SOM"},
    {29, "Results"},
    {30, "PCA"},
    {31, "Partitioning"},
    {32, "Printing"},
    {33, "XML"},
    {34, "Reading"},
    {35, "Creating"},
    {36, "Internet"},
    {37, "FTP"},
    {38, "Tests"},
    {39, "Classifier"},
    {40, "Textfields"},
    {41, "Measurement"},
    {42, "Plot View"},
    {44, "Functor"},
    {45, "Correlation"},
    {46, "Matrix"},
    {47, "Import"},
    {48, "COM"},
    {49, "Variables"},
};

} // namespace

bool EnumSet::Insert(const CategoryEntry& entry) {
    std::lock_guard lock(mutex_);
    return entries_.emplace(entry.id, entry).second;
}

CategoryEntry EnumSet::GetById(int id) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    return it == entries_.end() ? CategoryEntry{} : it->second;
}

CategoryEntry EnumSet::FindByName(std::string_view name, bool builtIn) {
    std::lock_guard lock(mutex_);
    for (const auto& [id, entry] : entries_)
        if (entry.name == name) return entry;
    // Search and insertion share one lock, so two threads asking for the same new name get one
    // entry. With only the built-in ids present the new id is 50; the gap at 43 is not filled.
    // NextId cannot be called here, because it would lock the same mutex again.
    CategoryEntry created{entries_.empty() ? 1 : entries_.rbegin()->first + 1, builtIn, std::string(name)};
    entries_.emplace(created.id, created);
    return created;
}

int EnumSet::NextId() const {
    std::lock_guard lock(mutex_);
    return entries_.empty() ? 1 : entries_.rbegin()->first + 1;
}

std::map<int, CategoryEntry> EnumSet::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

EnumSet& FunctionCategories() {
    static EnumSet* set = [] {
        static EnumSet s;
        for (const auto& [id, name] : kBuiltin)
            s.Insert(CategoryEntry{id, true, name});
        return &s;
    }();
    return *set;
}

CategoryRegistration::CategoryRegistration(int id, std::string name, EnumSet& set, bool builtIn)
    : entry_{id, builtIn, std::move(name)} {
    // When the id is already taken the set keeps its older entry, while entry_ still holds the
    // values given here.
    set.Insert(entry_);
}

} // namespace script
