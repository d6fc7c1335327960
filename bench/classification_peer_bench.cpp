// Leave-one-out through a classifier file, as a script writer writes it for the runner, against R's e1071
// (svm with cross set to the number of samples) and class (knn.cv with k = 3) on the same values, in one
// run. Two shapes of leukaemia data: a whole chip (12,625 genes of log2 expression over 128 arrays, 95 of B
// and 33 of T lineage) and the smaller study (3,051 genes over 38 arrays, 27 against 11). The machines are
// trained B against T: linear with C = 1, radial with C = 2 and the width equal to the number of genes
// (e1071's default gamma); kNN with k = 3.
//
// The leave-one-out is one script, run as one program on the session as the runner runs it: for every
// array it takes the array out of the training subset, trains on the rest into a classifier file, puts
// the array back, and classifies the session's arrays (the complete set) through that file with
// BestMatchToClassifier; the held-out array's group counts towards the risk. The script marks the time
// between its steps through a function of this benchmark; after each classification it classifies once
// more through the same, unchanged file, which tells the scoring from the fetch of the file (the second
// call is left out of our time).
// Printed per road: our seconds and their parts (the training up to its last status text, the rest of the
// training call, which writes the file, the fetch of the file, the scoring, and the session's subset
// steps), our risk, the peer's seconds (its call only, timed inside R) and risk, the ratio peer / ours and
// the load average beside them. Without R and its packages the peer's part is left out, and the line says
// so. A fingerprint of every fold's classifier file, training risks, best groups and scores of both groups
// closes the line: a faster road that changes a byte or a bit of any of them shows a different one. Taking
// it (reading the file, the scores) is left out of our time.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/progress_link.h"
#include "peer_run.h"
#include "script/core/function.h"
#include "script/core/function_table.h"
#include "script/core/program.h"
#include "script/core/ref_table.h"
#include "script/registration/builtin_registration.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset_type.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Shape {
    const char* name;
    std::uint32_t genes, arrays, first;
};
constexpr Shape kChip{"chip", 12625, 128, 95};
constexpr Shape kStudy{"study", 3051, 38, 27};

enum class Road { kLinear, kRadial, kKnn };

constexpr const char* kSvmPeer = R"(args <- commandArgs(TRUE)
n <- as.integer(args[2]); f <- as.integer(args[3]); b <- as.integer(args[6])
x <- matrix(readBin(args[1], "double", n * f), nrow = n, byrow = TRUE)
y <- factor(c(rep("B", b), rep("T", n - b)))
suppressMessages(library(e1071))
t <- system.time(m <- svm(x, y, type = "C-classification", kernel = args[4], cost = as.numeric(args[5]),
                          gamma = 1 / f, cross = n, scale = FALSE))[["elapsed"]]
cat(t, 1 - m$tot.accuracy / 100, "\n")
)";

constexpr const char* kKnnPeer = R"(args <- commandArgs(TRUE)
n <- as.integer(args[2]); f <- as.integer(args[3]); b <- as.integer(args[4])
x <- matrix(readBin(args[1], "double", n * f), nrow = n, byrow = TRUE)
y <- factor(c(rep("B", b), rep("T", n - b)))
suppressMessages(library(class))
t <- system.time(p <- knn.cv(x, y, k = 3))[["elapsed"]]
cat(t, mean(p != y), "\n")
)";

// Log2 expression as a chip gives it: gene levels from 2 to 14 and a few programs that the genes follow
// with loadings of their own: the lineage, six subtypes (four among the first group's arrays, two among
// the others) and eight continuous ones of falling weight, over noise. About a sixth of the genes vary
// the full amount, the others a fifth of it.
std::vector<float> ExpressionValues(const Shape& shape) {
    std::mt19937 rng(shape.genes);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    constexpr int kPrograms = 15;
    constexpr double kWeights[8] = {0.55, 0.45, 0.35, 0.3, 0.25, 0.2, 0.15, 0.1};
    const std::uint32_t A = shape.arrays;
    std::vector<std::array<double, kPrograms>> programs(A);
    for (std::uint32_t a = 0; a < A; ++a) {
        auto& f = programs[a];
        f.fill(0.0);
        f[0] = a < shape.first ? 0.0 : 1.0;
        const double u = unit(rng);
        const int subtype = a < shape.first ? (u < 0.4    ? 0
                                               : u < 0.82 ? 1
                                               : u < 0.93 ? 2
                                                          : 3)
                                            : (u < 0.5 ? 4 : 5);
        f[1 + subtype] = 1.0;
        for (int k = 7; k < kPrograms; ++k)
            f[k] = normal(rng);
    }
    std::vector<float> values(std::size_t(shape.genes) * A);
    std::vector<double> row(A);
    for (std::uint32_t g = 0; g < shape.genes; ++g) {
        const double level = 2.0 + 12.0 * std::pow(unit(rng), 1.6);
        const bool varies = unit(rng) < 0.16;
        const double scale = varies ? 1.0 : 0.22, noise = varies ? 0.25 : 0.1;
        std::array<double, kPrograms> loading{};
        loading[0] = unit(rng) < 0.3 ? 2.2 * normal(rng) : 0.0;
        for (int k = 1; k < 7; ++k)
            loading[k] = unit(rng) < 0.08 ? 0.9 * normal(rng) : 0.0;
        for (int k = 7; k < kPrograms; ++k)
            loading[k] = kWeights[k - 7] * normal(rng);
        double mean = 0.0;
        for (std::uint32_t a = 0; a < A; ++a) {
            double v = 0.0;
            for (int k = 0; k < kPrograms; ++k)
                v += programs[a][k] * loading[k];
            row[a] = scale * v + noise * normal(rng);
            mean += row[a] / A;
        }
        for (std::uint32_t a = 0; a < A; ++a)
            values[std::size_t(g) * A + a] =
                static_cast<float>(std::round((row[a] - mean + level) * 1e4) / 1e4);
    }
    return values;
}

// The times of the status texts the trainings sent: the last one of a training is its end.
class StatusClock : public CalculationInterfaceBase {
public:
    void SetRunning(bool r) override { running.store(r); }
    const std::atomic<bool>* RunningFlag() const override { return &running; }
    int ShowMessage(const ArgMessageBox&) override { return 0; }
    void StatusText(std::string) override { times.push_back(Clock::now()); }
    void ShowProgress(bool) override {}
    void SetExternalProcess(std::unique_ptr<ExternalProcessRecord>) override {}

    std::atomic<bool> running{true};
    std::vector<Clock::time_point> times;
};

// Mark(i): the time the script reached its mark i.
std::vector<std::pair<int, Clock::time_point>>& Marks() {
    static std::vector<std::pair<int, Clock::time_point>> marks;
    return marks;
}

class MarkFunction : public script::KFunction {
public:
    MarkFunction() : KFunction("Mark", "Notes the time of mark 'i'.", 0) {
        SetReturnType<int>();
        AddParameter<int>("i");
        BuildSignature();
    }
    void Compute(script::KObject&, script::ArgumentList& a) override {
        Marks().emplace_back(*static_cast<const int*>(a[0].value), Clock::now());
    }
};

// FNV-1a over everything the folds gave, in order.
struct Fingerprint {
    std::uint64_t hash = 1469598103934665603ull;
    void Add(const void* data, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i)
            hash = (hash ^ b[i]) * 1099511628211ull;
    }
};

Fingerprint& Prints() {
    static Fingerprint print;
    return print;
}

// Digest(file, best, score1, score2, risk1, risk2): adds the file's bytes, the vectors' values and errors
// and the risks to the fingerprint.
class DigestFunction : public script::KFunction {
public:
    DigestFunction() : KFunction("Digest", "Adds a fold's results to the fingerprint.", 0) {
        SetReturnType<int>();
        AddParameter<std::string>("file");
        for (const char* name : {"best", "score1", "score2"})
            AddParameter(script::GetRefType<RefTable>(), name);
        AddParameter<float>("risk1");
        AddParameter<float>("risk2");
        BuildSignature();
    }
    void Compute(script::KObject&, script::ArgumentList& a) override {
        Fingerprint& print = Prints();
        std::ifstream in(*static_cast<const std::string*>(a[0].value), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        print.Add(bytes.data(), bytes.size());
        for (std::size_t v = 1; v <= 3; ++v) {
            const RefTable& t = *static_cast<const RefTable*>(a[v].value);
            for (std::size_t i = 0; i < t.Count(); ++i) {
                const KElement e = t.At(static_cast<std::int64_t>(i));
                print.Add(&e.value, sizeof e.value);
                print.Add(&e.error, sizeof e.error);
            }
        }
        for (std::size_t r = 4; r <= 5; ++r)
            print.Add(a[r].value, sizeof(float));
    }
};

struct Installed {
    Installed() { script::InstallBuiltinFunctions(); }
};

// The data in a session, the arrays in two column groups, and the training subset.
struct Study : Installed {
    explicit Study(const Shape& s) : shape(s) {
        session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        session.UserScope().Add(std::make_shared<MarkFunction>());
        session.UserScope().Add(std::make_shared<DigestFunction>());
        Run("CreateSession(" + std::to_string(shape.genes) + ", " + std::to_string(shape.arrays) +
            ", \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session'); "
            "CreateLayer(\"expr\"); ColGroupAdd(\"B\"); ColGroupAdd(\"T\"); integer c; for c = 0 to " +
            std::to_string(shape.first - 1) +
            " do ColGroupSetIdx(c, \"B\"); for c = " + std::to_string(shape.first) + " to " +
            std::to_string(shape.arrays - 1) + " do ColGroupSetIdx(c, \"T\"); 0");
        values = ExpressionValues(shape);
        session::LayerData& layer =
            static_cast<session::KLayerAccess*>(session.FindVariable("expr")->Value())->GetData();
        for (std::uint32_t g = 0; g < shape.genes; ++g)
            for (std::uint32_t a = 0; a < shape.arrays; ++a)
                layer.At(g, a) = KElement(values[std::size_t(g) * shape.arrays + a], 0.1f);
        script::VariableRecord* v =
            session.CreateVariable(script::GetType<session::KSubsetAccess>(), "train");
        session.InstallByType(*v);
        Run("MakeSubset(train, 'Complete set', TrivialQuery, TrivialQuery)");
    }

    void Run(const std::string& text) {
        script::KProgram p = session.NewProgram();
        p.SetSource(text);
        p.Run(ProgressLink());
    }

    // Arrays by genes, as the peer reads them.
    std::vector<double> PeerValues() const {
        std::vector<double> v(std::size_t(shape.arrays) * shape.genes);
        for (std::uint32_t a = 0; a < shape.arrays; ++a)
            for (std::uint32_t g = 0; g < shape.genes; ++g)
                v[std::size_t(a) * shape.genes + g] = values[std::size_t(g) * shape.arrays + a];
        return v;
    }

    Shape shape;
    session::Session session;
    std::vector<float> values;
    peer_run::Folder folder;
    std::string file = (folder.path / (std::string(shape.name) + ".CLS")).string();
};

Study& StudyOf(const Shape& shape) {
    static Study chip(kChip), study(kStudy);
    return shape.genes == kChip.genes ? chip : study;
}

// The training call of the road.
std::string Training(Road road, const Shape& shape) {
    switch (road) {
    case Road::kLinear:
        return "CreateLinearSvm(clsFile, GroupByName(\"Array_group\"), train, LayerByName(\"expr\"), 0, 1.0, "
               "0.001, "
               "0.1)";
    case Road::kRadial:
        return "CreateRbfSvm(clsFile, GroupByName(\"Array_group\"), train, LayerByName(\"expr\"), 0, 2.0, "
               "0.001, "
               "0.1, " +
               std::to_string(shape.genes) + ".0)";
    case Road::kKnn:
        return "CreateKnnClassif(clsFile, GroupByName(\"Array_group\"), train, LayerByName(\"expr\"), 0, 3)";
    }
    return {};
}

// The leave-one-out as a script writer writes it; the result is the held-out arrays' group numbers.
std::string LeaveOneOutScript(Road road, const Study& study) {
    return "string clsFile = \"" + study.file +
           "\";\n"
           "integer a; float risk[]; VECTOR v, w, s1, s2, assigned;\n"
           "for a = 1 to " +
           std::to_string(study.shape.arrays) +
           " do {\n"
           "    Mark(0);\n"
           "    MakeSubset(train, 'Complete set', TrivialQuery, not(SetQuery(a)));\n"
           "    Mark(1);\n"
           "    risk = " +
           Training(road, study.shape) +
           ";\n"
           "    Mark(2);\n"
           "    MakeSubset(train, 'Complete set', TrivialQuery, TrivialQuery);\n"
           "    Mark(3);\n"
           "    v = BestMatchToClassifier(clsFile, 'Complete set', LayerByName(\"expr\"), 0.0);\n"
           "    Mark(4);\n"
           "    w = BestMatchToClassifier(clsFile, 'Complete set', LayerByName(\"expr\"), 0.0);\n"
           "    Mark(5);\n"
           "    s1 = MatchToClassifier(clsFile, 'Complete set', LayerByName(\"expr\"), 1);\n"
           "    s2 = MatchToClassifier(clsFile, 'Complete set', LayerByName(\"expr\"), 2);\n"
           "    Mark(6);\n"
           "    Digest(clsFile, v, s1, s2, risk[1], risk[2]);\n"
           "    Mark(7);\n"
           "    SetVectorValue(assigned, a, Value(v, a), 0)\n"
           "};\n"
           "assigned";
}

struct Parts {
    double total = 0, training = 0, writing = 0, fetch = 0, scoring = 0, steps = 0;
    int wrong = 0;
    std::uint64_t fingerprint = 0;
};

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

Parts RunLeaveOneOut(Road road, Study& study) {
    Marks().clear();
    Prints() = Fingerprint();
    StatusClock clock;
    script::KProgram p = study.session.NewProgram();
    p.SetSource(LeaveOneOutScript(road, study));
    const auto start = Clock::now();
    p.Run(ProgressLink(&clock));
    const auto end = Clock::now();
    Parts parts;
    const std::uint32_t A = study.shape.arrays;
    const auto& marks = Marks();
    double second = 0.0;
    std::size_t status = 0;
    for (std::uint32_t f = 0; f < A && 8 * f + 7 < marks.size(); ++f) {
        const auto* m = &marks[8 * f];
        const Clock::time_point t0 = m[0].second, t1 = m[1].second, t2 = m[2].second, t3 = m[3].second,
                                t4 = m[4].second, t5 = m[5].second;
        Clock::time_point trained = t1;
        while (status < clock.times.size() && clock.times[status] <= t2) {
            if (clock.times[status] >= t1) trained = clock.times[status];
            ++status;
        }
        parts.steps += Seconds(t0, t1) + Seconds(t2, t3);
        parts.training += Seconds(t1, trained);
        parts.writing += Seconds(trained, t2);
        parts.scoring += Seconds(t4, t5);
        parts.fetch += Seconds(t3, t4) - Seconds(t4, t5);
        // The second classification, the scores and the fingerprint are left out.
        second += Seconds(t4, t5) + Seconds(t5, m[7].second);
    }
    parts.total = Seconds(start, end) - second;
    parts.fingerprint = Prints().hash;
    const script::KObject* r = p.GetResultValue();
    const RefTable* assigned = r && r->value ? static_cast<const RefTable*>(r->value) : nullptr;
    for (std::uint32_t a = 0; a < A; ++a) {
        const int group = assigned ? static_cast<int>(assigned->At(a).value) : -1;
        parts.wrong += group != (a < study.shape.first ? 1 : 2);
    }
    return parts;
}

std::string Load() {
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", one);
    return text;
}

// The peer's seconds and risk; false when it is missing or failed.
bool RunPeer(Road road, Study& study, double& seconds, double& risk, std::string& missing) {
    if (peer_run::Rscript().empty()) {
        missing = "peer (R with e1071 and class) not installed";
        return false;
    }
    const auto values = study.folder.path / "values.f64";
    peer_run::WriteDoubles(values, study.PeerValues());
    const Shape& s = study.shape;
    std::ostringstream command;
    command << peer_run::Rscript() << " ";
    if (road == Road::kKnn) {
        command << peer_run::Write(study.folder.path / "knn.R", kKnnPeer) << " " << values.string() << " "
                << s.arrays << " " << s.genes << " " << s.first;
    } else {
        command << peer_run::Write(study.folder.path / "svm.R", kSvmPeer) << " " << values.string() << " "
                << s.arrays << " " << s.genes << " " << (road == Road::kRadial ? "radial" : "linear") << " "
                << (road == Road::kRadial ? 2.0 : 1.0) << " " << s.first;
    }
    const std::string out = peer_run::Output(command.str());
    if (std::sscanf(out.c_str(), "%lf %lf", &seconds, &risk) != 2 || seconds <= 0.0) {
        missing = "the peer failed";
        return false;
    }
    return true;
}

void LeaveOneOut(benchmark::State& state, Road road, const Shape& shape) {
    Study& study = StudyOf(shape);
    const char* name = road == Road::kLinear ? "linear" : road == Road::kRadial ? "radial" : "kNN k=3";
    for (auto _ : state) {
        const std::string loadBefore = Load();
        const Parts ours = RunLeaveOneOut(road, study);
        state.SetIterationTime(ours.total);
        const double A = shape.arrays;
        std::printf("%s %s %u x %u: ours %.3f s (training %.3f, writing %.3f, fetch %.3f, scoring %.3f, "
                    "steps %.3f; ms a fold %.1f, %.1f, %.1f, %.2f, %.2f; risk %.3f)",
                    name, shape.name, shape.arrays, shape.genes, ours.total, ours.training, ours.writing,
                    ours.fetch, ours.scoring, ours.steps, 1e3 * ours.training / A, 1e3 * ours.writing / A,
                    1e3 * ours.fetch / A, 1e3 * ours.scoring / A, 1e3 * ours.steps / A, ours.wrong / A);
        state.counters["training_ms_per_fold"] = 1e3 * ours.training / A;
        state.counters["writing_ms_per_fold"] = 1e3 * ours.writing / A;
        state.counters["fetch_ms_per_fold"] = 1e3 * ours.fetch / A;
        state.counters["scoring_ms_per_fold"] = 1e3 * ours.scoring / A;
        state.counters["steps_ms_per_fold"] = 1e3 * ours.steps / A;
        double theirs = 0.0, risk = 0.0;
        std::string missing;
        if (!RunPeer(road, study, theirs, risk, missing)) {
            std::printf("; %s; load %s; fingerprint %016llx\n", missing.c_str(), loadBefore.c_str(),
                        static_cast<unsigned long long>(ours.fingerprint));
            continue;
        }
        std::printf(", peer %.3f s (risk %.3f), ratio %.2f; load %s, %s; fingerprint %016llx\n", theirs, risk,
                    theirs / ours.total, loadBefore.c_str(), Load().c_str(),
                    static_cast<unsigned long long>(ours.fingerprint));
        state.counters["ratio"] = theirs / ours.total;
    }
    state.SetLabel(std::to_string(shape.arrays) + " arrays x " + std::to_string(shape.genes) +
                   " genes; ratio = peer / ours");
}

void BM_LinearLeaveOneOut_Chip(benchmark::State& state) {
    LeaveOneOut(state, Road::kLinear, kChip);
}
void BM_RadialLeaveOneOut_Chip(benchmark::State& state) {
    LeaveOneOut(state, Road::kRadial, kChip);
}
void BM_KnnLeaveOneOut_Chip(benchmark::State& state) {
    LeaveOneOut(state, Road::kKnn, kChip);
}
void BM_LinearLeaveOneOut_Study(benchmark::State& state) {
    LeaveOneOut(state, Road::kLinear, kStudy);
}
void BM_RadialLeaveOneOut_Study(benchmark::State& state) {
    LeaveOneOut(state, Road::kRadial, kStudy);
}
void BM_KnnLeaveOneOut_Study(benchmark::State& state) {
    LeaveOneOut(state, Road::kKnn, kStudy);
}

} // namespace

BENCHMARK(BM_LinearLeaveOneOut_Chip)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RadialLeaveOneOut_Chip)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_KnnLeaveOneOut_Chip)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LinearLeaveOneOut_Study)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RadialLeaveOneOut_Study)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_KnnLeaveOneOut_Study)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
