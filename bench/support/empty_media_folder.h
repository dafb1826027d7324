#pragma once
// A folder "Clips" of `count` empty files named "clip 000000.mov" upward in
// a temporary folder: what the browser's benchmarks list, match and patch.
//
//   const std::filesystem::path folder = bench::emptyMediaFolder(temp, 100'000);

#include "tests/support/temp_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace tovrin::bench {

inline std::filesystem::path emptyMediaFolder(const test::TempFolder& temp, std::int64_t count) {
    const std::filesystem::path folder = temp / "Clips";
    std::filesystem::create_directories(folder);
    char name[64];
    for (std::int64_t i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "clip %06lld.mov", static_cast<long long>(i));
        const int fd = ::open((folder / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
    }
    return folder;
}

}  // namespace tovrin::bench
