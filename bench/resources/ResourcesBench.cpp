// Base64 decoding speed, the PNG check before decoding, and extraction of each bucket's files
// beside plain writes of the same bytes. Run base64_coreutils.sh beside it for the ratio against
// coreutils' decoder.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Base64.h"
#include "engine/core/PngCheck.h"
#include "engine/core/ResourceFiles.h"
#include "resources/FontTable.h"
#include "resources/PictureTable1024.h"
#include "resources/PictureTable2048.h"
#include "resources/PictureTable480.h"
#include "resources/SoundTable.h"

namespace fs = std::filesystem;

namespace {

// A multiple of 3, so the text divides evenly into groups of four characters and needs no padding.
constexpr std::size_t kDecodedBytes = 9 * 1024 * 1024;  // 12 MiB of Base64 text

// Built once, on the first call, and shared by later ones. The fixed seed gives the same text in
// every run, which keeps the results comparable.
const std::string& sampleText() {
    static const std::string text = [] {
        std::mt19937_64 gen(42);
        std::string bytes(kDecodedBytes, '\0');
        for (auto& c : bytes) c = static_cast<char>(gen());
        return engine::base64Encode(bytes);
    }();
    return text;
}

void BM_Base64Decode(benchmark::State& state) {
    const std::string& text = sampleText();
    // Allocated once before the loop, so the timing holds the decoding and not the allocation.
    std::vector<unsigned char> out(engine::base64DecodedSize(text));
    for (auto _ : state) {
        auto n = engine::base64DecodeInto(text, out.data());
        benchmark::DoNotOptimize(n);
        // Makes the compiler treat the bytes written to out as used, so that it cannot drop the
        // writes.
        benchmark::ClobberMemory();
    }
    // Counts the Base64 text read, not the bytes that come out: 12 MiB for each iteration, where
    // the decoded size would give 9.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);

// The whole-file check that runs before every picture is decoded, over all the pictures of the
// largest bucket (the bytes a first menu and table load at most).
void BM_PngCheckBucket2048(benchmark::State& state) {
    // Decoded ahead of the loop, so that only the check is timed.
    std::vector<std::string> files;
    std::size_t bytes = 0;
    for (const auto& [name, payload] : PictureTable2048::getInstance()->entries) {
        files.push_back(engine::base64Decode(payload).value());
        bytes += files.back().size();
    }
    for (auto _ : state) {
        bool all = true;
        // The check stands to the left of &&, so it runs for each file even after one has failed;
        // the other way round, a damaged file would cut the work short.
        for (const auto& f : files)
            all = engine::isIntactPng(reinterpret_cast<const unsigned char*>(f.data()), f.size()) &&
                  all;
        if (!all) state.SkipWithError("a picture of the table is damaged");
        benchmark::DoNotOptimize(all);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_PngCheckBucket2048)->Unit(benchmark::kMillisecond);

using Table = std::map<std::string, std::string>;

// The table is reached through a function, so building kBuckets does not touch the picture tables;
// a benchmark asks for its own when it runs. The name is also the label in the results.
struct Bucket {
    const char* name;
    const Table& (*pictures)();
};

// Indexed by the benchmarks' argument, so a bucket added here also needs the DenseRange of both
// registrations extended.
const Bucket kBuckets[] = {
    {"res480", []() -> const Table& { return PictureTable480::getInstance()->entries; }},
    {"res1024", []() -> const Table& { return PictureTable1024::getInstance()->entries; }},
    {"res2048", []() -> const Table& { return PictureTable2048::getInstance()->entries; }},
};

// The process id keeps two benchmark programs running at the same time out of each other's
// directory.
std::string scratchRoot() {
    return (fs::temp_directory_path() / ("vk-bench-" + std::to_string(::getpid()))).string() + "/";
}

// One bucket's files as an extraction writes them: pictures, sounds, fonts.
std::vector<std::pair<std::string, std::string>> filesOf(const Bucket& b, const std::string& root) {
    std::vector<std::pair<std::string, std::string>> files;  // path, payload
    for (const auto& [n, p] : b.pictures())
        files.emplace_back(engine::resourceFilePath(root, n, b.name, "resolution"), p);
    // Sounds and fonts come from the same tables for every bucket; only the bucket name passed for
    // the path changes.
    for (const auto& [n, p] : SoundTable::getInstance()->entries)
        files.emplace_back(engine::resourceFilePath(root, n, b.name, "snd"), p);
    for (const auto& [n, p] : FontTable::getInstance()->entries)
        files.emplace_back(engine::resourceFilePath(root, n, b.name, "font"), p);
    return files;
}

void BM_ExtractBucket(benchmark::State& state) {
    const Bucket& b = kBuckets[state.range(0)];
    const std::string root = scratchRoot();
    std::size_t bytes = 0;
    // payload points into the tables' own strings, which spares a copy but requires the entries to
    // stay unchanged while the jobs are in use.
    struct Job {
        std::string name, kind;
        const std::string* payload;
    };
    std::vector<Job> jobs;
    for (const auto& [n, p] : b.pictures()) jobs.push_back({n, "resolution", &p});
    for (const auto& [n, p] : SoundTable::getInstance()->entries) jobs.push_back({n, "snd", &p});
    for (const auto& [n, p] : FontTable::getInstance()->entries) jobs.push_back({n, "font", &p});
    // Counts decoded sizes, the same measure as in the plain writes, so the two speeds can be set
    // side by side.
    for (const auto& j : jobs) bytes += engine::base64DecodedSize(*j.payload);
    for (auto _ : state) {
        // Each iteration starts without the directory, so files are created and never overwritten;
        // the removal itself is not timed.
        state.PauseTiming();
        fs::remove_all(root);
        state.ResumeTiming();
        for (const auto& j : jobs)
            engine::saveResourceFile(root, j.name, *j.payload, b.name, j.kind);
    }
    // Clears away what the last iteration left.
    fs::remove_all(root);
    state.SetLabel(b.name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ExtractBucket)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The baseline: the same decoded bytes written to the same paths with plain fopen/fwrite,
// creating the same directories.
void BM_PlainWritesBucket(benchmark::State& state) {
    const Bucket& b = kBuckets[state.range(0)];
    const std::string root = scratchRoot();
    std::vector<std::pair<std::string, std::string>> files;
    std::size_t bytes = 0;
    // All payloads are decoded here, before the timing, so the baseline carries no Base64 cost.
    for (auto& [path, payload] : filesOf(b, root)) {
        files.emplace_back(path, engine::base64Decode(payload).value());
        bytes += files.back().second.size();
    }
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(root);
        state.ResumeTiming();
        for (const auto& [path, data] : files) {
            // With an error code, create_directories does not throw; a directory that could not be
            // made shows up as a failed fopen, and that file is passed over.
            std::error_code ec;
            fs::create_directories(fs::path(path).parent_path(), ec);
            std::FILE* f = std::fopen(path.c_str(), "wb");
            if (f == nullptr) continue;
            std::fwrite(data.data(), 1, data.size(), f);
            // Hands the buffered bytes to the system but does not force them to the disk, so the
            // time is that of the writes as the system accepts them.
            std::fclose(f);
        }
    }
    fs::remove_all(root);
    state.SetLabel(b.name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_PlainWritesBucket)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
