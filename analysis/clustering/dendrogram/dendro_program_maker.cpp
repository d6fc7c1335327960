// The program maker of the cluster analysis dialog.
#include "analysis/clustering/dendrogram/dendro_program_maker.h"

#include <string>

#include "analysis/clustering/clustering_error.h"
#include "analysis/clustering/dendrogram/cluster_kernels.h"
#include "analysis/clustering/dendrogram/clustering_codes.h"
#include "analysis/clustering/dendrogram/dendrogram.h"
#include "foundation/arg_string.h"
#include "script/core/error.h"
#include "script/core/expression_parser.h"
#include "script/core/function_table.h"
#include "script/core/program.h"
#include "script/core/program_builder.h"
#include "script/core/scope.h"
#include "script/core/type_registry.h"
#include "session/layer.h"
#include "session/subset.h"
#include "session/subset_layer.h"

using session::KLayerAccess;
using session::KResultPart;
using session::KSubsetAccess;
using session::SubsetLayer;

namespace {

// Turns the answers of the cluster analysis dialog into one nested script call and supplies the
// helpers around it. MakeProgram checks the codes, reaches the subset and layer variables through
// the dendrogram's pairing, and pushes the call outermost function first, arguments following in
// order. For a custom coefficient it splits the typed arguments, uses their number to choose an
// overload, and parses each into a node. The functions in the clustering namespace keep no state
// and work from their arguments alone.
constexpr std::uint32_t kLargeMatrixText = 182;
constexpr const char* kRequirementsText = "The function %1 does not match the requierements";

// The overload of the custom function that takes a subset and a layer first and then `extra` more
// arguments.
const script::KFunction* CustomOverload(script::KProgram& program, const std::string& name,
                                        std::size_t extra) {
    // Overloads are tried in the order the scope collects them and the first match wins. With
    // extra = 1 a candidate must accept 3 arguments: subset, layer and the one typed by the user.
    script::FunctionList found;
    program.LocalScope().Functions().CollectOverloads(name, found);
    const script::KType* subset = script::GetType<KSubsetAccess>();
    const script::KType* layer = script::GetType<KLayerAccess>();
    for (const script::FunctionPtr& f : found) {
        // The count test comes first because parameters 0 and 1 are read just below.
        if (!f || f->ParameterCount() < 2 || !f->TakesArguments(2 + extra)) continue;
        const script::KType* first = f->GetParameter(0);
        const script::KType* second = f->GetParameter(1);
        if (first && second && first->IsSameType(subset) && second->IsSameType(layer)) return f.get();
    }
    return nullptr;
}

} // namespace

DendroProgramMaker::DendroProgramMaker(bool onRows) : DataAnaMaker(Dendrogram::kTypeId, onRows) {}

// Not a pure lookup: GetDendrogram inserts an empty part when the chosen pairing has none in this
// direction. Null means no pairing is chosen or the part could not be had.
KResultPart* DendroProgramMaker::ExistingResult() {
    SubsetLayer* pairing = ChosenPairing();
    return pairing ? GetDendrogram(*pairing, rows) : nullptr;
}

void DendroProgramMaker::MakeProgram(script::KProgram& program) {
    // Both codes are checked before ExistingResult, so a code out of range raises before a part
    // can be added to the session.
    clustering::CheckLinkageCode(linkage);
    clustering::CheckCoefficientCode(coefficient);
    KResultPart* part = ExistingResult();
    SubsetLayer* pairing = part ? part->Owner() : nullptr;
    script::VariableRecord* subset =
        pairing && pairing->GetSubset() ? pairing->GetSubset()->GetVariable() : nullptr;
    script::VariableRecord* layer = pairing && pairing->Layer() ? pairing->Layer()->GetVariable() : nullptr;
    // One test covers a missing part, pairing, subset, layer or variable, since each of these ends
    // as a null record above.
    if (!subset || !layer) script::ThrowUndefinedReference();

    script::ProgramBuilder builder(program);
    // The order of the pushes is the order of the arguments. For rows with linkage 2 and
    // coefficient 0 the result is CalculateDendro(S, L, clustAlgoFunc_2, clustMetricFunc_0).
    builder.PushFunction(rows ? "CalculateDendro" : "CalculateColDendro");
    builder.PushVariableExpr(subset);
    builder.PushVariableExpr(layer);
    builder.PushFunction("clustAlgoFunc_" + std::to_string(linkage));
    if (coefficient != clustering::kCustom) {
        builder.PushFunction("clustMetricFunc_" + std::to_string(coefficient));
    } else {
        // The number of parts decides the overload: "2, 0.5" gives two, so the function must
        // accept four arguments.
        const std::vector<std::string> extra = clustering::SplitArguments(customArguments);
        const script::KFunction* custom = CustomOverload(program, customFunction, extra.size());
        if (!custom) clustering::ThrowError(ArgString(kRequirementsText).Arg(customFunction).Text());
        builder.PushFunctionObject(*custom, false);
        // The custom function gets the subset and layer again as its own first two arguments,
        // matching what CustomOverload tested.
        builder.PushVariableExpr(subset);
        builder.PushVariableExpr(layer);
        for (const std::string& text : extra) {
            // Parsed here rather than through the builder, so that a syntax error reaches the dialog
            // with the parser's own message.
            script::parser::ExpressionParser parser(text.data(), text.data() + text.size(),
                                                    program.LocalScope());
            builder.PushNode(parser.Parse());
        }
    }
    if (!builder.Finish()) clustering::ThrowError(ArgString(kRequirementsText).Arg(customFunction).Text());
}

namespace clustering {

std::array<bool, 8> AllowedCoefficients(std::int32_t linkage) {
    // A local std::array of bool starts with indeterminate values, so the fill must come before
    // any return. A linkage code not named below keeps all eight coefficients; the range is not
    // checked here.
    std::array<bool, 8> allowed;
    allowed.fill(true);
    if (linkage == kUpgmaLargeN) {
        allowed.fill(false);
        allowed[kPearson] = allowed[kCosine] = allowed[kSquaredPearson] = true;
    } else if (linkage == kUpgmaLargeNp) {
        allowed.fill(false);
        allowed[kPearson] = allowed[kCosine] = true;
    }
    return allowed;
}

std::optional<std::string> LargeMatrixQuestion(std::int64_t n, std::int32_t linkage) {
    // The limit itself raises no question: n = 2000 returns none, n = 2001 asks unless the linkage
    // is a large-set one.
    if (n <= 2000 || IsLargeSetLinkage(linkage)) return std::nullopt;
    // What the calculation takes (the 2 n^2 bytes the text once gave were far below it).
    const auto mebibytes = static_cast<std::int64_t>(ClusteringBytes(n, linkage) / 1048576);
    return ArgString(LoadResString(kLargeMatrixText))
        .Arg(std::to_string(n))
        .Arg(std::to_string(mebibytes))
        .Arg(LinkageName(kUpgmaLargeN))
        .Arg(LinkageName(kUpgmaLargeNp))
        .Text();
}

// One pass over the text with three states: inside a string, inside a quoted name, or outside
// both, where alone brackets and commas count. The text 1, f(a,b), "x,y" gives the three parts 1,
// f(a,b) and "x,y". A string or name left open swallows the rest of the text into one part.
std::vector<std::string> SplitArguments(const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    int depth = 0;
    bool inString = false, inName = false;
    // Moves the trimmed text into parts and answers true; for blank text it adds nothing and
    // answers false, leaving each caller to decide whether an empty part is due. The buffer is
    // emptied either way.
    auto flush = [&] {
        const std::size_t b = current.find_first_not_of(" \t\r\n");
        if (b == std::string::npos) {
            current.clear();
            return false;
        }
        const std::size_t e = current.find_last_not_of(" \t\r\n");
        parts.push_back(current.substr(b, e - b + 1));
        current.clear();
        return true;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            current += c;
            // A tilde escapes the next character; an unescaped quote closes the string.
            if (c == '~' && i + 1 < text.size()) {
                // The escaped character is consumed here, so a quote after a tilde never reaches
                // the closing test.
                current += text[++i];
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (inName) {
            current += c;
            // Quoted names know no escape: the next single quote ends them.
            if (c == '\'') inName = false;
            continue;
        }
        if (c == ',' && depth == 0) {
            // An empty part between two commas is kept, so the parser reports it.
            if (!flush()) parts.emplace_back();
            continue;
        }
        // The opening quote is still appended below, because the parser needs the part with its
        // quotes.
        if (c == '"') inString = true;
        if (c == '\'') inName = true;
        if (c == '(' || c == '[') ++depth;
        // A stray closing bracket cannot push the depth below zero, so the comma in "a),b" still
        // separates. Round and square brackets share one counter and are not matched by kind.
        if ((c == ')' || c == ']') && depth > 0) --depth;
        current += c;
    }
    // A trailing comma leaves an empty last part: "a," gives "a" and "". Blank text without a
    // comma has no parts yet and stays an empty list.
    if (!flush() && !parts.empty()) parts.emplace_back();
    return parts;
}

} // namespace clustering
