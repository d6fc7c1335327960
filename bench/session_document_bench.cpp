// Writing and reading the session document of a session of 20,000 rows x 100 columns with 4 layers, 3
// subsets and 10 information fields of the rows. Bytes are those of the layer payload (4 x 2,000,000 pairs
// of two floats); reading reports its peak memory over the session's data.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/registration/builtin_registration.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/session_document.h"
#include "session/subset.h"
#include "session/table_info.h"

using session::KLayerAccess;
using session::KSubsetAccess;
using session::KTableInfo;
using session::LayerData;
using session::ReadSessionXml;
using session::Session;
using session::Subset;
using session::WriteSessionXml;

namespace {

constexpr std::uint32_t kRows = 20000;
constexpr std::uint32_t kColumns = 100;
constexpr int kLayers = 4;
constexpr int kFields = 10;
constexpr std::int64_t kPayload = std::int64_t{kLayers} * kRows * kColumns * 2 * sizeof(float);

std::unique_ptr<Session> MakeSession() {
    script::InstallBuiltinFunctions();
    auto s = std::make_unique<Session>();
    s->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    s->Create(kRows, kColumns, "Gene", "Array");
    Subset& complete = s->CompleteSet()->GetSubsetUnchecked();
    complete.Rows().FromFlags(s->GetTableInfo(true)->EntryFlags());
    complete.Columns().FromFlags(s->GetTableInfo(false)->EntryFlags());
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(0.0f, 1000.0f);
    for (int l = 0; l < kLayers; ++l) {
        script::VariableRecord* v =
            s->CreateVariable(script::GetType<KLayerAccess>(), "layer" + std::to_string(l));
        LayerData& data = s->InstallLayer(*v).GetData();
        for (std::uint32_t r = 0; r < kRows; ++r)
            for (std::uint32_t c = 0; c < kColumns; ++c)
                data.At(r, c) = KElement(value(random), 0.1f);
    }
    for (int k = 0; k < 2; ++k) {
        script::VariableRecord* v =
            s->CreateVariable(script::GetType<KSubsetAccess>(), "subset" + std::to_string(k));
        Subset& sub = s->InstallSubset(*v).GetSubsetUnchecked();
        sub.SetParent(&complete);
        sub.Rows().FromFlags(s->GetTableInfo(true)->EntryFlags());
        sub.Columns().FromFlags(s->GetTableInfo(false)->EntryFlags());
    }
    KTableInfo& table = *s->GetTableInfo(true);
    for (int f = 0; f < kFields; ++f) {
        const int field = table.AddField("field " + std::to_string(f)) - 1;
        for (std::uint32_t r = 0; r < kRows; ++r)
            table.SetValue(field, r, "G" + std::to_string(f) + "_" + std::to_string(r));
    }
    return s;
}

// Appends to a string whose room is kept from one document to the next, so that the writer's own cost is
// measured rather than the growth of a buffer.
class StringAppendBuf : public std::streambuf {
public:
    explicit StringAppendBuf(std::string& out) : out_(&out) {}

protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) out_->push_back(static_cast<char>(c));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        out_->append(s, static_cast<std::size_t>(n));
        return n;
    }

private:
    std::string* out_;
};

void WriteDocument(Session& s, std::string& out) {
    out.clear();
    StringAppendBuf buf(out);
    std::ostream os(&buf);
    XmlWriter writer(os);
    XmlWriteNode root(writer, "Tarvex");
    WriteSessionXml(s, writer);
}

// Resident and peak resident kilobytes of the process; writing 5 to clear_refs starts a new peak.
long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
    return 0;
}

void BM_WriteSessionDocument(benchmark::State& state) {
    std::unique_ptr<Session> s = MakeSession();
    std::string text;
    WriteDocument(*s, text);
    text.reserve(text.size() * 2);
    for (auto _ : state) {
        WriteDocument(*s, text);
        benchmark::DoNotOptimize(text.data());
    }
    const std::size_t size = text.size();
    state.SetBytesProcessed(state.iterations() * kPayload);
    state.counters["document_mb"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_WriteSessionDocument)->Unit(benchmark::kMillisecond);

void BM_ReadSessionDocument(benchmark::State& state) {
    std::string text;
    {
        std::unique_ptr<Session> source = MakeSession();
        WriteDocument(*source, text);
    }
    double ratio = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<Session>();
        std::istringstream is(text);
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        const long before = StatusKb("VmRSS:");
        state.ResumeTiming();
        XmlReader reader(is);
        {
            XmlReadNode root(reader, "Tarvex");
            ReadSessionXml(*target, reader);
        }
        state.PauseTiming();
        const long peak = StatusKb("VmHWM:");
        ratio = static_cast<double>(peak - before) * 1024.0 / static_cast<double>(kPayload);
        if (!reader.Ok()) state.SkipWithError("the document did not read back");
        target.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kPayload);
    // Growth of the resident set while reading, over the layer payload the session holds.
    state.counters["peak_over_data"] = ratio;
}
BENCHMARK(BM_ReadSessionDocument)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
