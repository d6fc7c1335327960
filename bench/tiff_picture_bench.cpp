// Reading an uncompressed RGB TIFF picture and building its display bitmap.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "foundation/dariviri.h"

namespace {

// A TIFF file is put together byte by byte in memory and written to the temporary folder before
// the timed loop, so only opening it and fetching its pixels is measured; it is removed after the
// loop. The number helpers append the low byte first, which has to agree with the "II" mark that
// opens the file.
void Put16(std::vector<unsigned char>& b, unsigned v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(std::vector<unsigned char>& b, unsigned v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A little-endian side x side RGB picture in one strip.
std::filesystem::path WritePicture(unsigned side) {
    std::vector<unsigned char> b = {'I', 'I'};
    Put16(b, 42);
    Put32(b, 8);
    // The pixels start right behind the directory: 8 header bytes, 2 for the entry count, 4 x 12
    // for the entries and 4 for the link to the next directory, so at 62.
    const unsigned entries = 4, data = 8 + 2 + 12 * entries + 4;
    Put16(b, entries);
    // Tag, field type (3 is 16-bit, 4 is 32-bit) and value, in the ascending tag order TIFF
    // requires.
    const unsigned tags[][3] = {{256, 4, side}, {257, 4, side}, {273, 4, data}, {277, 3, 3}};
    for (const auto& t : tags) {
        Put16(b, t[0]);
        Put16(b, t[1]);
        Put32(b, 1);
        Put32(b, t[2]);
    }
    Put32(b, 0);
    for (unsigned i = 0; i < side * side * 3; ++i)
        b.push_back(static_cast<unsigned char>(i * 7));
    const auto path =
        std::filesystem::temp_directory_path() / ("tiff_bench_" + std::to_string(side) + ".tif");
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
    return path;
}

} // namespace

// state.range(0) x state.range(0) pixels.
static void BM_ReadRgbTiff(benchmark::State& state) {
    const auto side = static_cast<unsigned>(state.range(0));
    const auto path = WritePicture(side);
    for (auto _ : state) {
        quon::Dariviri d(path);
        benchmark::DoNotOptimize(d.BitmapPixels().data());
    }
    state.SetItemsProcessed(static_cast<long long>(state.iterations()) * side * side);
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadRgbTiff)->Arg(256)->Arg(2000);

BENCHMARK_MAIN();
