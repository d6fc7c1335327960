// A layer payload of 20,000 x 100 value/error pairs (float, float) written and read through the XML stream.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "foundation/text_file.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"

namespace {

constexpr std::size_t kRows = 20000;
constexpr std::size_t kColumns = 100;
constexpr std::size_t kFloats = 2 * kRows * kColumns;

std::vector<float> Layer() {
    std::vector<float> v(kFloats);
    for (std::size_t i = 0; i < kFloats; ++i)
        v[i] = static_cast<float>(i % 977) * 0.125f - (i % 2 ? 3.0f : 0.0f);
    return v;
}

// As a session stores it: a text-mode file (CR LF), here kept in memory so the disk is not measured.
void WriteLayer(const std::vector<float>& values, std::string& bytes) {
    bytes.clear();
    TextFileOutput out(std::make_unique<StringByteSink>(bytes));
    {
        XmlWriter w(out.Stream());
        XmlWriteNode layer(w, "Layer");
        layer.Attribute("Rows", static_cast<unsigned>(kRows))
            .Attribute("Columns", static_cast<unsigned>(kColumns));
        XmlBase64WriteScope payload(w);
        payload.Writer().WriteArray(values.data(), values.size());
    }
    out.Commit();
}

// Reads stored bytes in place, as a file buffer would hand them over.
class BytesBuf : public std::streambuf {
public:
    explicit BytesBuf(const std::string& bytes) {
        char* p = const_cast<char*>(bytes.data());
        setg(p, p, p + bytes.size());
    }
};

bool ReadLayer(const std::string& bytes, std::vector<float>& values) {
    BytesBuf raw(bytes);
    TextModeInBuf text(&raw);
    std::istream in(&text);
    XmlReader r(in);
    {
        XmlReadNode layer(r, "Layer");
        unsigned rows = 0, columns = 0;
        layer.ReadAttribute("Rows", rows);
        layer.ReadAttribute("Columns", columns);
        r.ClearAttributesReadable();
        XmlBase64ReadScope payload(r);
        payload.Reader().ReadSequence(values, std::size_t{2} * rows * columns);
    }
    return r.Ok();
}

void BM_WriteLayerPayload(benchmark::State& state) {
    const std::vector<float> values = Layer();
    // The target keeps its room between runs, as a file's pages would be there.
    std::string bytes;
    WriteLayer(values, bytes);
    for (auto _ : state) {
        WriteLayer(values, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFloats * sizeof(float)));
    state.SetLabel("20000 x 100 pairs, 16 MB of floats");
}
BENCHMARK(BM_WriteLayerPayload)->Unit(benchmark::kMillisecond);

void BM_ReadLayerPayload(benchmark::State& state) {
    std::string bytes;
    WriteLayer(Layer(), bytes);
    std::vector<float> values;
    for (auto _ : state) {
        if (!ReadLayer(bytes, values) || values.size() != kFloats)
            state.SkipWithError("payload did not read back");
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFloats * sizeof(float)));
    state.SetLabel("20000 x 100 pairs, 16 MB of floats");
}
BENCHMARK(BM_ReadLayerPayload)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
