// Function categories: named numbers that sort script functions into a tree for browsing.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace script {

// A plain value; id 0 with the empty name means "no category".
struct CategoryEntry {
    int id = 0;
    bool builtIn = false;
    std::string name;
    friend bool operator==(const CategoryEntry&, const CategoryEntry&) = default;
};

// The built-in category ids (43 is not used).
enum CategoryId : int {
    kCategoryNone = 0,
    kCategoryMathematics = 1,
    kCategoryTrigonometry,
    kCategoryStatistics,
    kCategorySpecialFunctions,
    kCategoryRow,
    kCategoryColumn,
    kCategoryTables,
    kCategoryStrings,
    kCategoryLayer,
    kCategorySubset,
    kCategoryQuery,
    kCategoryGroup,
    kCategoryInputOutput,
    kCategoryGeneral,
    kCategoryTextFiles,
    kCategoryBinaryFiles,
    kCategoryMiscellanous,
    kCategoryProgramFlow,
    kCategoryDialog,
    kCategoryTime,
    kCategoryODBC,
    kCategoryElement,
    kCategorySession,
    kCategoryVector,
    kCategoryHistogram,
    kCategoryGlobal,
    kCategoryClustering,
    kCategorySOM,
    kCategoryResults,
    kCategoryPCA,
    kCategoryPartitioning,
    kCategoryPrinting,
    kCategoryXML,
    kCategoryReading,
    kCategoryCreating,
    kCategoryInternet,
    kCategoryFTP,
    kCategoryTests,
    kCategoryClassifier,
    kCategoryTextfields,
    kCategoryMeasurement,
    kCategoryPlotView,
    kCategoryFunctor = 44,
    kCategoryCorrelation,
    kCategoryMatrix,
    kCategoryImport,
    kCategoryCOM,
    kCategoryVariables,
};

// The categories by id, one entry per id.
class EnumSet {
public:
    // Inserts a copy unless the id is present; true when inserted.
    bool Insert(const CategoryEntry& entry);
    // A copy of the entry; the empty entry (no category) for an id the set does not hold.
    CategoryEntry GetById(int id) const;
    // The first entry in id order whose name equals name exactly; a new entry with the next id when none.
    CategoryEntry FindByName(std::string_view name, bool builtIn);
    // The highest id plus one.
    int NextId() const;
    std::map<int, CategoryEntry> Entries() const;

private:
    mutable std::mutex mutex_;
    std::map<int, CategoryEntry> entries_;
};

// The set of script-function categories, with the built-in entries registered on first use.
EnumSet& FunctionCategories();

// A program-wide category object: its construction inserts it into the set (the first registration of an
// id wins).
class CategoryRegistration {
public:
    CategoryRegistration(int id, std::string name, EnumSet& set, bool builtIn);
    const CategoryEntry& Entry() const { return entry_; }
    operator const CategoryEntry&() const { return entry_; }

private:
    CategoryEntry entry_;
};

// The built-in entry of an id, as a copy.
inline CategoryEntry Category(int id) {
    return FunctionCategories().GetById(id);
}

} // namespace script
