// The replay driver a fuzz target gets outside the fuzzing build: every file
// named on the command line, and every file in each folder named (sorted by
// name), is handed to LLVMFuzzerTestOneInput once. A finding aborts the
// process; the sanitizers of the build report the rest; an input that takes
// more than 10 s (fuzz.sh's -timeout, for hangs and blow-ups) fails it too.
#include "fuzz/support/fuzz_support.h"

#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

constexpr unsigned kSecondsPerInput = 10;

void timedOut(int) {
    const char message[] = "replay: the input took longer than 10 s\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message, sizeof message - 1);
    _exit(1);
}

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            std::vector<std::filesystem::path> inFolder;
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file()) inFolder.push_back(entry.path());
            std::sort(inFolder.begin(), inFolder.end());
            files.insert(files.end(), inFolder.begin(), inFolder.end());
        } else if (std::filesystem::is_regular_file(path, error)) {
            files.push_back(path);
        } else {
            std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
            return 2;
        }
    }
    std::signal(SIGALRM, timedOut);
    for (const auto& file : files) {
        const std::string bytes = contents(file);
        // Each input on its own line first, so a crash names it.
        std::fprintf(stderr, "replaying %s\n", file.c_str());
        ::alarm(kSecondsPerInput);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ::alarm(0);
    }
    std::printf("%zu inputs replayed\n", files.size());
    return 0;
}
