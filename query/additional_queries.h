// Additional queries that extension modules offer on the query dialog's "Additional Queries" page: a
// script per entry that builds the text of a custom query.
#pragma once

#include <memory>
#include <string>
#include <vector>

class KAdvancedQuery;
class QuerySession;

struct AdditionalQueryScript {
    std::string script;
    std::string name;
    std::string description; // "\r\n" line ends
};

// The program-wide lists, in load order, of the row and the column query dialog. Filled and read on the
// interface thread only.
std::vector<AdditionalQueryScript>& RowAdditionalQueries();
std::vector<AdditionalQueryScript>& ColumnAdditionalQueries();
inline std::vector<AdditionalQueryScript>& AdditionalQueries(bool rows) {
    return rows ? RowAdditionalQueries() : ColumnAdditionalQueries();
}

// What OK on the page does with the chosen entry: runs its script as a program of the session; a
// non-empty text it returns becomes the program of a custom query. None when the text is empty or the
// result no text. Compilation and run errors of either program reach the caller as exceptions.
std::unique_ptr<KAdvancedQuery> RunAdditionalQuery(const AdditionalQueryScript& entry,
                                                   const QuerySession& session);
