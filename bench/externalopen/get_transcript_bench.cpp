// Get Transcript of a sidecar just under the 64 MiB limit, as the verb does
// it (read with the sidecar's checks, decode, validate, join the segment
// texts), against `jq . FILE > /dev/null` of the same sidecar in the same
// run: "vsJq" is Get Transcript's wall time over jq's, "sidecarMB" the size.
// Without jq the ratio is left out.
#include "Tovrin/externalopen/intent_actions.h"
#include "Tovrin/transcripts/transcript_sidecar.h"
#include "bench/support/generated_transcript.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

struct Fixture {
    fs::path media;
    fs::path sidecar;
    std::uintmax_t bytes = 0;
};

const Fixture& fixture() {
    static const Fixture made = [] {
        std::string pattern = (fs::temp_directory_path() / "tovrin-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        Fixture f{fs::path(pattern) / "talk.m4a", {}, 0};
        const int touched = ::open(f.media.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (touched < 0) std::abort();
        ::close(touched);
        const auto written = TranscriptSidecar::write(bench::generatedTranscript(0, 66'000'000), f.media);
        if (!written) std::abort();
        f.sidecar = written.value();
        f.bytes = fs::file_size(f.sidecar);
        // 64 MB of scratch goes with the run.
        static const fs::path folder = pattern;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        });
        return f;
    }();
    return made;
}

// Seconds of one `jq . FILE > /dev/null`; negative when jq cannot run.
double jqSeconds(const fs::path& file) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execlp("jq", "jq", ".", file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_GetTranscriptNearTheLimit(benchmark::State& state) {
    const Fixture& f = fixture();
    if (static_cast<std::int64_t>(f.bytes) > TranscriptSidecarError::kMaximumBytes) {
        state.SkipWithError("generated sidecar over the limit");
        return;
    }
    double ours = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(transcriptIntentText(f.media, TranscriptIntentFormat::plainText));
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ours /= static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
    state.counters["sidecarMB"] = static_cast<double>(f.bytes) / 1e6;
    double jq = 0;
    int runs = 0;
    for (; runs < 2; ++runs) {
        const double once = jqSeconds(f.sidecar);
        if (once < 0) break;
        jq += once;
    }
    if (runs > 0) state.counters["vsJq"] = ours / (jq / runs);
}

BENCHMARK(BM_GetTranscriptNearTheLimit)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
