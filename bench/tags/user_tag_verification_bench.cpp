// Which stored source one file is, in a folder of 10,000 files
// (BM_VerifyOneFile, on the machine's own mounts), against two floors: the
// identity of that one file (BM_Floor_ObserveOneFile: its own statx and the
// volume facts) and one plain readdir + statx pass over the folder
// (BM_Floor_ReaddirStatx). The check reads only the file's own identity and
// the stored sources that could be it, so it should cost about the first
// floor and stay well under the second, however full the folder.
#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace tovrin;

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 10'000;

struct Folder {
    fs::path root;
    fs::path folder;
    fs::path tagged;
    std::shared_ptr<UserTagStore> store;
    Uuid sourceID;
};

const Folder& folder() {
    static const Folder made = [] {
        Folder f;
        std::string pattern = (fs::temp_directory_path() / "tovrin-verify-bench-XXXXXX").string();
        f.root = fs::canonical(::mkdtemp(pattern.data()));
        f.folder = f.root / "Clips";
        fs::create_directories(f.folder);
        for (int i = 0; i < kFiles; ++i)
            std::ofstream(f.folder / ("clip-" + std::to_string(i) + ".mov"), std::ios::binary) << "bytes " << i;
        f.tagged = f.folder / "clip-5000.mov";
        f.store = UserTagStore::open(f.root / UserTagStore::kFileName);
        const auto observed = f.store->observeNewSource(f.tagged.string());
        if (!observed) std::abort();
        const auto stored = f.store->resolveSources({*observed});
        f.sourceID = stored.front().id;
        f.store->assignTags({"Bench"}, {{f.sourceID, UserTagExtent::wholeFile()}}, {});
        std::atexit([] { fs::remove_all(folder().root); });
        return f;
    }();
    return made;
}

void BM_VerifyOneFile(benchmark::State& state) {
    const Folder& f = folder();
    for (auto _ : state) {
        const auto ids = UserTagController::verifiedSourceIDs(*f.store, {f.tagged}, {});
        if (ids.size() != 1 || *ids.begin() != f.sourceID) state.SkipWithError("the tagged file was not found");
        benchmark::DoNotOptimize(ids);
    }
    state.counters["files"] = kFiles;
}
BENCHMARK(BM_VerifyOneFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor_ObserveOneFile(benchmark::State& state) {
    const Folder& f = folder();
    for (auto _ : state) {
        const auto observed = f.store->observeNewSource(f.tagged.string());
        if (!observed) state.SkipWithError("the tagged file could not be observed");
        benchmark::DoNotOptimize(observed);
    }
    state.counters["files"] = kFiles;
}
BENCHMARK(BM_Floor_ObserveOneFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor_ReaddirStatx(benchmark::State& state) {
    const Folder& f = folder();
    for (auto _ : state) {
        DIR* dir = ::opendir(f.folder.c_str());
        if (!dir) {
            state.SkipWithError("the folder does not open");
            return;
        }
        std::int64_t bytes = 0;
        while (const dirent* entry = ::readdir(dir)) {
            struct statx info {};
            if (::statx(::dirfd(dir), entry->d_name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) == 0)
                bytes += std::int64_t(info.stx_size);
        }
        ::closedir(dir);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["files"] = kFiles;
}
BENCHMARK(BM_Floor_ReaddirStatx)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
