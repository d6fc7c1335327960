// The classifier script functions.
#include "analysis/classification/classifier_functions.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "analysis/classification/classifier.h"
#include "analysis/classification/knn_classifier.h"
#include "analysis/classification/neural_classifier.h"
#include "analysis/classification/svm_classifier.h"
#include "analysis/classification/training_kinds.h"
#include "foundation/arg_string.h"
#include "query/advanced_query.h"
#include "query/kquery.h"
#include "query/leaves/leaf_queries.h"
#include "query/query_type.h"
#include "resources/string_ids.h"
#include "script/core/array_type.h"
#include "script/core/calculator.h"
#include "script/core/error.h"
#include "script/core/expression_tree.h"
#include "script/core/function_category.h"
#include "script/core/function_table.h"
#include "script/core/program.h"
#include "script/core/program_builder.h"
#include "script/core/ref_table.h"
#include "script/core/variable_record.h"
#include "session/group_type.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/layer_type.h"
#include "session/subset.h"
#include "session/table_info.h"

using session::Group;
using session::GroupPtr;
using session::Groups;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::KTableInfo;
using session::LayerData;
using session::RegisterSessionTypes;
using session::Subset;

namespace script {

namespace {

// A reference to the argument itself, typed by the caller. The index `i` counts the parameters in
// the order in which the constructor adds them, so a parameter moved or inserted there means
// changing the indexes in Compute, Evaluate and MakeClassifier as well.
template <class T> T& Arg(ArgumentList& arguments, std::size_t i) {
    return *CheckedRef<T>::Get(arguments[i]);
}
template <class T> T& Result(KObject& result) {
    return *CheckedRef<T>::Get(result);
}

// Element `index` (from 1) of a float array, grown as the script's indexing grows it.
float& FloatElement(const KObject& array, int index) {
    const KType* type = ValueTypeOf(array.type);
    // `position` holds the address of `i`, not its value, so `i` has to live until ElementAt has
    // returned.
    int i = index;
    KObject position(&i, GetType<int>());
    KObject element;
    // ElementAt takes the address of a pointer to the array, hence the local `cell`. What comes
    // back in `element` points at the element's storage, so an assignment through the returned
    // reference writes into the array.
    void* cell = array.value;
    type->ElementAt(element, position, &cell);
    return *static_cast<float*>(element.value);
}

const KType* FloatArrayType() {
    return TypeRegistry::Root().EntryOf(GetType<float>())->TypeOfDimension(1);
}

void ClassifierCategories(KFunction& f) {
    f.AddCategory(Category(kCategoryResults));
    f.AddCategory(Category(kCategoryClassifier));
}

void AddLayer(KFunction& f) {
    f.AddParameter(GetRefType<KLayerAccess>(), "lyr");
}
void AddSubset(KFunction& f) {
    f.AddParameter(GetRefType<KSubsetAccess>(), "sub");
}

// Turns a missing session into the script's undefined-reference error, so the functions can use
// the reference without testing the pointer again.
SessionReader& SessionOf(SessionReader* reader) {
    if (!reader) ThrowUndefinedReference();
    return *reader;
}

// The usable classifier of a file, or none (also when it is not ready).
std::shared_ptr<Classifier> ReadyClassifier(SessionReader* reader, const std::string& name) {
    // Errors from the fetch pass through as KErrors. "No classifier" and "not ready" both become
    // null, so callers need a single test.
    std::shared_ptr<Classifier> c = FetchClassifier(SessionOf(reader), name);
    return c && c->IsReady() ? c : nullptr;
}

// The keys matched against the session's features as they are now: since the last match the rows may have
// been imported again in another order, grown, or be another session's altogether.
void MatchToSession(SessionReader& session, Classifier& classifier) {
    // Features lie across the classified entries: a classifier of rows has columns as its
    // features, so the table of the opposite orientation is asked for. CreateClassif::Evaluate
    // chooses the table in the same way.
    const KTableInfo* features = session.GetTableInfo(!classifier.row);
    // Without a feature table there is nothing to match against; the classifier goes on with the
    // match it had and no error is raised.
    if (!features) return;
    std::vector<int> missing, copy;
    // Some missing keys are tolerated: with 10 keys, 9 missing pass and 10 missing raise the
    // error. The test for empty keys below is needed because a classifier without keys would
    // otherwise satisfy 0 == 0 and be refused.
    classifier.MatchKeys(missing, copy, *features);
    // A classifier that sees none of its features in these data would answer from nothing at all.
    if (!classifier.keys.empty() && missing.size() == classifier.keys.size())
        throw KError(LoadResString(kStrClassifierKeysUnmatched));
}

// The result vector absent, as long as the layer's entries at least, so the profile covers every entry.
RefTable& AbsentResult(KObject& result, const LayerData& layer, bool row) {
    // The vector only grows here. For a layer of 100 rows and a row classifier, a result of 40
    // entries becomes 100, while one of 150 keeps its 150.
    RefTable& r = Result<RefTable>(result);
    r.MakeAbsent();
    const std::size_t entries = row ? layer.Rows() : layer.Columns();
    if (r.Count() < entries) r.Resize(entries);
    return r;
}

// "filename", "sub" and "lyr", as the applying functions declare them.
void AddFileSubsetLayer(KFunction& f) {
    RegisterSessionTypes();
    f.AddParameter<std::string>("filename");
    AddSubset(f);
    AddLayer(f);
}

// The vector functions' classifier file, subset and layer from position `first`, and their result made
// absent: as long as the layer's entries once a ready classifier was found, left as it was sized otherwise.
struct Application {
    // Shared ownership keeps the classifier alive for the whole call, even if the session's
    // current classifier is exchanged meanwhile. Null means that no ready classifier was found.
    std::shared_ptr<Classifier> classifier;
    // This pointer and the two after it are borrowed from the arguments and the result, so an
    // Application must not outlive the call that made it. Apply sets all three whether or not
    // there is a classifier.
    const Subset* subset = nullptr;
    const LayerData* layer = nullptr;
    RefTable* result = nullptr;
};

// `first` is 0 when the file name is the first argument and 1 when a grouping comes before it. The
// arguments are resolved before the file is looked for, so an undefined one raises its error
// before anything is loaded or the result is touched.
Application Apply(SessionReader* reader, KObject& result, ArgumentList& a, std::size_t first) {
    Application app;
    const std::string& name = Arg<std::string>(a, first);
    app.subset = &Arg<KSubsetAccess>(a, first + 1).GetSubset();
    app.layer = &Arg<KLayerAccess>(a, first + 2).GetData();
    // The arguments after the layer, such as a threshold or a group number, are only tested for a
    // value here; the caller reads them by their own type.
    for (std::size_t i = first + 3; i < a.size(); ++i)
        if (!a[i].value) ThrowUndefinedReference();
    app.result = &Result<RefTable>(result);
    app.result->MakeAbsent();
    app.classifier = ReadyClassifier(reader, name);
    // The length can be settled only now, since the classifier tells whether the entries are rows
    // or columns.
    if (app.classifier) app.result = &AbsentResult(result, *app.layer, app.classifier->row);
    return app;
}

// Upper and lower case count alike: "a.Cls" has the extension, while "a.b" does not and is later
// saved as "a.b.CLS". The lambda takes an unsigned char because tolower is undefined for negative
// values, which a plain char may hold.
bool HasClsExtension(const std::string& name) {
    std::string ext = std::filesystem::path(name).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".cls";
}

// The pattern of the vector-with-measurement comparison, by which the builder finds that very function.
class VectorComparisonPattern : public KFunction {
public:
    // The name, the return type and the two parameter types are all that describes the comparison.
    // The query type is registered first because the return type refers to it.
    explicit VectorComparisonPattern(const char* name) : KFunction(name, "", 0) {
        RegisterQueryType();
        SetReturnType(QueryType());
        AddParameter(GetRefType<RefTable>(), "arg1");
        AddParameter(GetType<KElement>(), "arg2");
    }
    void Compute(KObject&, ArgumentList&) override {}
};

const char* const kTrainingHelpStart = "Trains ";
const char* const kTrainingHelpData =
    " based on the data the entries of subset 'sub' in layer 'lyr' towards the "
    "groups of grouping 'grp' and a dimensional reduction 'dimred'.";

} // namespace

std::shared_ptr<Classifier> CurrentClassifier(SessionReader& session) {
    Groups* holder = session.GetCurrentGroups(true);
    return holder ? holder->GetClassifier() : nullptr;
}

// An empty name means the current classifier, whatever its file, and reads nothing. Otherwise
// names are compared exactly, so "a.cls" and "a.CLS" count as different files. The disk is asked
// for the file's identity only when the name agrees and the classifier is not marked replaced; if
// no identity was recorded, the name and that mark alone decide.
std::shared_ptr<Classifier> FetchClassifier(SessionReader& session, const std::string& name) {
    std::shared_ptr<Classifier> current = CurrentClassifier(session);
    // A file written anew since it was read (a script that trains under the same name, another program) is
    // read again.
    const bool kept =
        name.empty() || (current && current->fileName == name && !current->fileReplaced &&
                         (!current->fileIdentity.Known() || IdentifyFile(name) == current->fileIdentity));
    if (kept) {
        // Matching is repeated for a kept classifier too, since the session's data can change
        // while the classifier stays current.
        if (current) MatchToSession(session, *current);
        return current;
    }
    // The text separates two failures: null with a message raises a KError, null without one is
    // returned as "no such classifier".
    std::string error;
    std::shared_ptr<Classifier> loaded = LoadSharedClassifier(name, &error);
    if (!loaded) {
        if (!error.empty()) throw KError("The classifier file \"" + name + "\" could not be read. " + error);
        return nullptr;
    }
    // The name is stored as the caller wrote it, because the next fetch compares against exactly
    // this text.
    loaded->fileName = name;
    MatchToSession(session, *loaded);
    // This comes after the matching, so a classifier whose keys are all missing raises its error
    // without replacing the current one. If the session has no current groups, the classifier is
    // still returned but not remembered there.
    if (Groups* holder = session.GetCurrentGroups(true)) holder->SetClassifier(loaded);
    return loaded;
}

// ---- Training

CreateClassif::CreateClassif(SessionReader* session, const char* name, const char* help)
    : SessionReaderFunction(session, name, help, 0) {
    // The five common parameters take positions 0 to 4. The signature is not built here: each
    // derived constructor first adds its own parameters from position 5 and then calls
    // BuildSignature.
    RegisterSessionTypes();
    SetReturnType(FloatArrayType());
    AddParameter<std::string>("filename");
    AddParameter<Groups>("grp");
    AddSubset(*this);
    AddLayer(*this);
    AddParameter<int>("dimred");
}

void CreateClassif::Compute(KObject& result, ArgumentList& arguments) {
    Evaluate(result, arguments, ProgressLink());
}

void CreateClassif::Evaluate(KObject& result, ArgumentList& a, const ProgressLink& progress) {
    // Tested before the training starts, because the group risks are written into this array at
    // the very end.
    if (!result.value) ThrowUndefinedReference();
    std::string fileName = Arg<std::string>(a, 0);
    const Groups& grp = Arg<Groups>(a, 1);
    const Subset& subset = Arg<KSubsetAccess>(a, 2).GetSubset();
    const LayerData& layer = Arg<KLayerAccess>(a, 3).GetData();
    const int dimred = Arg<int>(a, 4);
    for (std::size_t i = 5; i < a.size(); ++i)
        if (!a[i].value) ThrowUndefinedReference();

    // The grouping decides the orientation: a grouping of rows trains a classifier of rows, with
    // the subset's columns as features.
    const bool row = grp.isRow;
    const KTableInfo* features = SessionOf(reader).GetTableInfo(!row);
    if (!features) ThrowUndefinedReference();
    // Completed before the question, the saving and the comparison with the current classifier, so
    // that all of them use the same final name.
    if (!HasClsExtension(fileName)) fileName += ".CLS";

    // A kind that is not available raises its error here, before any time is spent on training.
    std::unique_ptr<Classifier> classifier = MakeClassifier(row, a);
    const std::size_t featureCount = row ? subset.Columns().Entries().size() : subset.Rows().Entries().size();
    // With 50 features, a 'dimred' of 10 or -1 is passed on, while 50 or 80 is not and leaves the
    // classifier's own setting. The test for a negative value must stand apart: cast to size_t, -1
    // becomes the largest number and would fail the comparison.
    if (dimred < 0 || static_cast<std::size_t>(dimred) < featureCount) classifier->SetDimensions(dimred);
    classifier->Train(grp, layer, subset, *features, progress);
    // A stopped training is no classifier: nothing is written and the result stays.
    if (!progress.KeepGoing()) return;

    // "write the file "%1"", the action text of every file a script writes.
    if (trust_) trust_(ArgString(LoadResString(kStrTrustWriteFile)).Arg(fileName).Text());
    // Copied now because the classifier is moved away by the saving, while the result is filled
    // only once the saving has succeeded.
    const std::vector<float> risks = classifier->groupRisk;
    std::string reason;
    // The classifier goes to the cache of classifier files: a fetch of the file finds it there.
    if (!SaveClassifier(std::move(classifier), fileName, &reason))
        throw KError("The classifier could not be saved as \"" + fileName + "\". " + reason);
    // The current classifier of that file is out of date: the next use reads the file again.
    if (Groups* holder = SessionOf(reader).GetCurrentGroups(true))
        if (const auto current = holder->GetClassifier(); current && current->fileName == fileName)
            current->fileReplaced = true;

    // Emptied first, so a result that held more elements keeps none of the old ones. FloatElement
    // then grows it again from position 1: three groups give elements 1 to 3, the risk of group g
    // at position g + 1.
    auto& array = *static_cast<ArrayValue*>(result.value);
    array.count = 0;
    for (std::size_t g = 0; g < risks.size(); ++g)
        FloatElement(result, static_cast<int>(g + 1)) = risks[g];
}

CreateKnnClassif::CreateKnnClassif(SessionReader* session)
    : CreateClassif(
          session, "CreateKnnClassif",
          "Trains a KNN-classifier based on the data the entries of subset 'sub' in layer 'lyr' towards "
          "the groups of grouping 'grp' and a dimensional reduction 'dimred'. 'n' nearest neighbors "
          "are used. Store in a classifier with 'filename'.") {
    // Becomes position 5, where MakeClassifier reads it.
    AddParameter<int>("n");
    BuildSignature();
    ClassifierCategories(*this);
}

std::unique_ptr<Classifier> CreateKnnClassif::MakeClassifier(bool row, ArgumentList& a) {
    auto knn = std::make_unique<KnnClassifier>(row);
    knn->neighbours = static_cast<std::uint32_t>(Arg<int>(a, 5));
    return knn;
}

CreateNeuralClassif::CreateNeuralClassif(SessionReader* session)
    : CreateClassif(
          session, "CreateNeuralNetwork",
          (std::string(kTrainingHelpStart) + "a neural network classifier" + kTrainingHelpData +
           "  Parameters are 'cycles', 'hiddenLayers' 'rate', 'momentum'. Store in a classifier with "
           "'filename'.")
              .c_str()) {
    AddParameter<int>("cycles");
    AddParameter<int>("hiddenLayers");
    AddParameter<float>("rate");
    AddParameter<float>("momentum");
    BuildSignature();
    ClassifierCategories(*this);
}

std::unique_ptr<Classifier> CreateNeuralClassif::MakeClassifier(bool row, ArgumentList& a) {
    // The maker is fetched at each training, not in the constructor, so the function can stand in
    // the table before the network kind is present. A missing maker and a maker that returns null
    // raise the same error.
    const NeuralMaker maker = GetNeuralMaker();
    if (!maker) throw KError("The neural-network classifier is not available.");
    NeuralTrainingSettings s;
    s.cycles = Arg<int>(a, 5);
    s.hiddenLayers = Arg<int>(a, 6);
    s.rate = Arg<float>(a, 7);
    s.momentum = Arg<float>(a, 8);
    std::unique_ptr<Classifier> c = maker(row, s);
    if (!c) throw KError("The neural-network classifier is not available.");
    return c;
}

// The kind also decides the signature: 'degree' for 1 and 'sigma' for 2 both take position 8, and
// kind 0 has nothing there. MakeClassifier tests the same numbers before it reads that position.
CreateSvmClassif::CreateSvmClassif(SessionReader* session, unsigned kind, const char* name, const char* help)
    : CreateClassif(session, name, help), kind_(kind) {
    AddParameter<float>("penalty");
    AddParameter<float>("tolerance");
    AddParameter<float>("diagonalCorrection");
    if (kind == 1) AddParameter<int>("degree");
    if (kind == 2) AddParameter<float>("sigma");
    BuildSignature();
    ClassifierCategories(*this);
}

std::unique_ptr<Classifier> CreateSvmClassif::MakeClassifier(bool row, ArgumentList& a) {
    const SvmMaker maker = GetSvmMaker();
    if (!maker) throw KError("The support vector machines are not available.");
    SvmTrainingSettings s;
    s.penalty = Arg<float>(a, 5);
    s.tolerance = Arg<float>(a, 6);
    s.diagonalCorrection = Arg<float>(a, 7);
    if (kind_ == 1) {
        const int degree = Arg<int>(a, 8);
        // Degrees below 1 are raised to 1: -3 and 0 give 1, while 3 stays 3.
        s.power = degree > 1 ? degree : 1;
    }
    if (kind_ == 2) {
        const float sigma = Arg<float>(a, 8);
        // The sign is tested on the value as given, not on the raised one. So -1 gives 0.01 with
        // the automatic choice on, 0 gives 0.01 with it off, and 0.5 is used as it is.
        s.sigma = sigma > 0.01f ? sigma : 0.01f;
        s.autoSigma = sigma < 0.0f;
    }
    std::unique_ptr<Classifier> c = maker(kind_, row, s);
    if (!c) throw KError("The support vector machines are not available.");
    return c;
}

namespace {
// `parameters` brings its own full stop, since the sentence about storing follows it directly.
std::string SvmHelp(const char* kind, const char* parameters) {
    return std::string(kTrainingHelpStart) + kind + kTrainingHelpData + "  Parameters are " + parameters +
           " Store in a classifier with 'filename'.";
}
} // namespace

CreateLinearClassif::CreateLinearClassif(SessionReader* session)
    : CreateSvmClassif(session, 0, "CreateLinearSvm",
                       SvmHelp("a linear support vector machine classifier",
                               "'penalty', 'tolerance', 'diagonalCorrection'.")
                           .c_str()) {}

CreatePolynomClassif::CreatePolynomClassif(SessionReader* session)
    : CreateSvmClassif(session, 1, "CreatePolynomSvm",
                       SvmHelp("a linear support vector machine classifier",
                               "'penalty', 'tolerance', 'diagonalCorrection', 'degree'.")
                           .c_str()) {}

CreateRbfSvm::CreateRbfSvm(SessionReader* session)
    : CreateSvmClassif(
          session, 2, "CreateRbfSvm",
          SvmHelp("a linear support vector machine classifier",
                  "'penalty', 'tolerance', 'diagonalCorrection', 'sigma' (<0 for auto-calculate).")
              .c_str()) {}

// ---- Applying

KCountGroupsClassif::KCountGroupsClassif(SessionReader* session)
    : SessionReaderFunction(session, "CountClassifierGroups",
                            "Returns the number of groups in a trained classifier 'name'", 0) {
    SetReturnType<int>();
    AddParameter<std::string>("name");
    BuildSignature();
    ClassifierCategories(*this);
}

// Without a ready classifier the result keeps the value it came with; no error is raised for that.
void KCountGroupsClassif::Compute(KObject& result, ArgumentList& a) {
    int& r = Result<int>(result);
    const std::string& name = Arg<std::string>(a, 0);
    if (const auto c = ReadyClassifier(reader, name)) r = static_cast<int>(c->GetGroupCount());
}

KGetGroupNameClassif::KGetGroupNameClassif(SessionReader* session)
    : SessionReaderFunction(session, "ClassifierGetGroup",
                            "Returns the name of group number 'i' in a trained classifier 'classifname'", 0) {
    SetReturnType<std::string>();
    AddParameter<std::string>("filename");
    AddParameter<int>("i");
    BuildSignature();
    ClassifierCategories(*this);
}

void KGetGroupNameClassif::Compute(KObject& result, ArgumentList& a) {
    std::string& r = Result<std::string>(result);
    const std::string& name = Arg<std::string>(a, 0);
    const int i = Arg<int>(a, 1);
    const auto c = ReadyClassifier(reader, name);
    if (!c) return;
    // Scripts count groups from 1: with four groups, 1 to 4 read indexes 0 to 3, while 0 and 5
    // raise the error. Testing for i < 1 first keeps a negative number from reaching the cast.
    if (i < 1 || static_cast<std::size_t>(i) > c->GetGroupCount())
        throw KError("Groups out of range in classifier.");
    r = c->GetGroup(static_cast<std::size_t>(i - 1)).name;
}

KGetGroupNrClassif::KGetGroupNrClassif(SessionReader* session)
    : SessionReaderFunction(session, "ClassifierGetGroupNr",
                            "Returns the name of group number 'i' in the current trained classifier.", 0) {
    SetReturnType<int>();
    AddParameter<std::string>("filename");
    BuildSignature();
    ClassifierCategories(*this);
}

void KGetGroupNrClassif::Compute(KObject& result, ArgumentList& a) {
    int& r = Result<int>(result);
    const std::string& group = Arg<std::string>(a, 0);
    // The argument is a group's name: the current classifier answers, nothing is loaded or matched.
    const auto c = CurrentClassifier(SessionOf(reader));
    if (!c || !c->IsReady()) return;
    // Counted from 1, so the number can be handed to MatchToClassifier as its 'n'.
    r = static_cast<int>(c->FindGroup(group)) + 1;
}

KCurveGroupsClassif::KCurveGroupsClassif(SessionReader* session)
    : SessionReaderFunction(
          session, "MatchToClassifier",
          "Returns the identification of group nr 'n' from classifier 'filename' with layer 'l' "
          "in subset 's'.",
          0) {
    SetReturnType<RefTable>();
    AddFileSubsetLayer(*this);
    AddParameter<int>("n");
    BuildSignature();
    ClassifierCategories(*this);
}

// A group number out of range is no error here, unlike in ClassifierGetGroup: with three groups, 3
// scores index 2, while 0 or 4 leaves the result as Apply prepared it.
void KCurveGroupsClassif::Compute(KObject& result, ArgumentList& a) {
    const Application app = Apply(reader, result, a, 0);
    const int n = Arg<int>(a, 3);
    if (app.classifier && n >= 1 && static_cast<std::size_t>(n) <= app.classifier->GetGroupCount())
        app.classifier->ScoreEntries(*app.result, *app.layer, *app.subset, static_cast<std::size_t>(n - 1));
}

KMaxGroupsClassif::KMaxGroupsClassif(SessionReader* session)
    : SessionReaderFunction(
          session, "BestMatchToClassifier",
          "Returns the number of best identification group from classifier 'filename' with layer "
          "'l' in subset 's' above 'threshold'(zero in none for an entry).",
          0) {
    SetReturnType<RefTable>();
    AddFileSubsetLayer(*this);
    AddParameter<float>("threshold");
    BuildSignature();
    ClassifierCategories(*this);
}

void KMaxGroupsClassif::Compute(KObject& result, ArgumentList& a) {
    Evaluate(result, a, ProgressLink());
}

void KMaxGroupsClassif::Evaluate(KObject& result, ArgumentList& a, const ProgressLink& progress) {
    // Apply has already tested that the threshold at position 3 has a value.
    const Application app = Apply(reader, result, a, 0);
    const float threshold = Arg<float>(a, 3);
    if (app.classifier) app.classifier->Classify(*app.result, *app.layer, *app.subset, threshold, progress);
}

KGroupsClassif::KGroupsClassif(SessionReader* session)
    : SessionReaderFunction(session, "MatchGroupsToClassifier",
                            "Identifies the entries of subset 's' in layer 'l' with the groups in classifier "
                            "'filename' with 'threshold'. Store in 'grp'.",
                            0) {
    SetReturnType<RefTable>();
    RegisterSessionTypes();
    // The grouping comes first and moves file name, subset and layer to positions 1 to 3 and the
    // threshold to 4; Compute therefore calls Apply with 1.
    AddParameter<Groups>("grp", true, true);
    AddFileSubsetLayer(*this);
    AddParameter<float>("threshold");
    BuildSignature();
    ClassifierCategories(*this);
}

// Each classifier group gets a group of the same name in 'grp', whose query calls the matching
// functions. What is stored is thus the rule and not a list of entries. The outcome lies in 'grp'
// alone; the returned vector is only prepared by Apply and never filled with scores.
void KGroupsClassif::Compute(KObject& result, ArgumentList& a) {
    Groups& grp = Arg<Groups>(a, 0);
    const float threshold = Arg<float>(a, 4);
    const Application app = Apply(reader, result, a, 1);
    const auto& c = app.classifier;
    if (!c) return;

    // The queries refer to subset and layer by variable name, so both must come from variables;
    // the value of an expression has no name to put into a program.
    const VariableRecord* subsetVariable = Arg<KSubsetAccess>(a, 2).GetVariable();
    const VariableRecord* layerVariable = app.layer->GetVariable();
    if (!subsetVariable || !layerVariable) ThrowUndefinedReference();
    // Built at the first call that gets this far and shared by all later ones.
    static const VectorComparisonPattern greater(">"), equal("==");

    for (std::size_t i = 0; i < c->GetGroupCount(); ++i) {
        const Group& source = c->GetGroup(i);
        // A group that already exists under this name keeps its colour and only has its query
        // replaced.
        if (grp.GetNumber(source.name) < 0) {
            // The empty query is a placeholder; SetGroupQuery at the end of the round finds the
            // group by name and gives it the real one.
            Group& added = grp.AddGroup(KQuery(), source.name);
            // Darkened until no other group has the colour; a colour that no longer darkens ends the walk.
            const auto taken = [&](std::uint32_t colour) {
                return std::any_of(grp.groups.begin(), grp.groups.end(), [&](const GroupPtr& g) {
                    // The new group is left out, or the colour it was created with could count as
                    // taken by another.
                    return g.get() != &added && g->colour == colour;
                });
            };
            std::uint32_t colour = source.colour;
            while (taken(colour)) {
                std::uint32_t darker = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    // Each of the three low bytes shrinks to nine tenths, rounded down: 255 gives
                    // 229, then 206. The highest byte is not carried over. Rounding down makes
                    // every non-zero byte smaller, so the walk ends at black at the latest, and
                    // black is then kept even if another group has it.
                    const auto component = static_cast<std::uint32_t>(((colour >> shift) & 0xFFu) * 0.9);
                    darker |= component << shift;
                }
                if (darker == colour) break;
                colour = darker;
            }
            added.colour = colour;
        }

        KProgram program = SessionOf(reader).NewProgram();
        ProgramBuilder builder(program);
        if (grp.overlap) {
            // Functions are pushed before their arguments, so this reads: MatchToClassifier(file,
            // subset, layer, ClassifierGetGroupNr(name)) > threshold. Each group is tested by
            // itself, so an entry may belong to several.
            builder.PushFunctionObject(greater, true);
            builder.PushFunction("MatchToClassifier");
            // The classifier's own file name and not the argument, which may be empty to mean the
            // current classifier.
            builder.PushString(c->fileName);
            builder.PushVariable(subsetVariable->name);
            builder.PushVariable(layerVariable->name);
            builder.PushFunction("ClassifierGetGroupNr");
            builder.PushString(source.name);
            builder.PushFloat(threshold);
        } else {
            // This reads: BestMatchToClassifier(file, subset, layer, threshold) == number. An
            // entry has one best group, so these groups cannot overlap.
            builder.PushFunctionObject(equal, true);
            builder.PushFunction("BestMatchToClassifier");
            builder.PushString(c->fileName);
            builder.PushVariable(subsetVariable->name);
            builder.PushVariable(layerVariable->name);
            builder.PushFloat(threshold);
            // The group's number counted from 1, so index 0 is compared as 1.0. It is fixed when
            // the query is built, whereas the overlapping form looks the number up by name.
            builder.PushFloat(static_cast<float>(i + 1));
        }
        if (!builder.Finish()) throw KError("The query of group " + source.name + " could not be built.");
        // The builder worked on `program` by reference, so it must be finished before the program
        // is moved into the query.
        grp.SetGroupQuery(KQuery(std::make_unique<KAdvancedQuery>(std::move(program))), source.name);
    }
}

namespace {
// The check is set while the function's own type is still known; each training function keeps its
// own copy.
template <class F> void AddTraining(FunctionTable& t, SessionReader* s, const ClassifierTrustCheck& trust) {
    auto f = std::make_shared<F>(s);
    f->SetTrustCheck(trust);
    t.Add(f);
}
} // namespace

// The order of the calls is the order of the block in the table. All functions share the one
// session pointer; only the training ones take the check, since they alone write files.
void RegisterClassifierFunctions(FunctionTable& t, SessionReader* s, const ClassifierTrustCheck& trust) {
    t.Add(std::make_shared<KCurveGroupsClassif>(s));
    t.Add(std::make_shared<KGetGroupNrClassif>(s));
    t.Add(std::make_shared<KGroupsClassif>(s));
    t.Add(std::make_shared<KCountGroupsClassif>(s));
    t.Add(std::make_shared<KGetGroupNameClassif>(s));
    t.Add(std::make_shared<KMaxGroupsClassif>(s));
    AddTraining<CreateKnnClassif>(t, s, trust);
    AddTraining<CreateNeuralClassif>(t, s, trust);
    AddTraining<CreateLinearClassif>(t, s, trust);
    AddTraining<CreatePolynomClassif>(t, s, trust);
    AddTraining<CreateRbfSvm>(t, s, trust);
}

} // namespace script

// Separate from the registration of the script functions: those can be in the table while a maker
// is absent, and training with that kind then raises a KError.
void RegisterClassifierKinds() {
    RegisterSvmClassifierKinds();
    RegisterKnnClassifierKind();
    RegisterNeuralClassifierKind();
}
