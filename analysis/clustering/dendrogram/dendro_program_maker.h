// The program maker of the cluster analysis dialog: the "CalculateDendro" call, the coefficients a
// linkage allows and the question before a large similarity matrix.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/clustering/data_ana_program_maker.h"

class Dendrogram;

// The cluster analysis dialog keeps its answers here. The call is built node by node with the
// program builder, the subset and the layer as the variables themselves, so no name from a file ever
// becomes program text; the custom function's extra arguments are the user's own script text.
class DendroProgramMaker : public DataAnaMaker {
public:
    explicit DendroProgramMaker(bool rows);

    // F(S, L, clustAlgoFunc_<linkage>, clustMetricFunc_<coefficient>) with F "CalculateDendro" for rows
    // and "CalculateColDendro" for columns, S and L the variables of the existing result's pairing;
    // for the custom coefficient the last argument is a call of the custom function with S, L and the
    // extra arguments. Raises KError when there is no result, when no overload of the custom function
    // takes a subset, a layer and the extra arguments ("The function %1 does not match the
    // requierements"), or with the parser's message for an extra argument that does not parse.
    void MakeProgram(script::KProgram& program) override;
    // The pairing's dendrogram in the maker's direction.
    session::KResultPart* ExistingResult() override;

    std::int32_t linkage = 0;
    std::int32_t coefficient = 0;
    std::string customFunction;
    // Comma-separated, as typed.
    std::string customArguments;
};

namespace clustering {

// Which coefficient codes 0..7 a linkage allows: all for 0 to 4; Pearson, cosine and squared Pearson
// for "UPGMA (large N)"; Pearson and cosine for "UPGMA (large N/p)".
std::array<bool, 8> AllowedCoefficients(std::int32_t linkage);

// The question of string 182 before a matrix of n entries is built with a linkage that needs one
// (n above 2000, linkage neither 5 nor 6); none when no question is due. %2 is the memory the
// calculation takes (ClusteringBytes) in whole mebibytes.
std::optional<std::string> LargeMatrixQuestion(std::int64_t n, std::int32_t linkage);

// The top-level comma-separated parts of a text of script arguments (commas inside strings, quoted
// names and brackets stay), each without surrounding blanks; none for a blank text.
std::vector<std::string> SplitArguments(const std::string& text);

} // namespace clustering
