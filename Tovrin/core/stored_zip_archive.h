#pragma once
// A small ZIP archive built in memory: every entry stored (method 0), one
// modification time for all, classic 32-bit headers only, no extra fields,
// comments or directory entries. Names are top-level printable ASCII, so any
// unzip tool reads the result.
//
//   auto result = StoredZIPArchive::archive({{"a.txt", "abc"}}, now);
//   if (result.error) return result.error;
//   write(result.bytes);

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tovrin {

// The two file-write errors an archive can fail with.
enum class ZipArchiveError {
    fileWriteInvalidFileName = 1,  // bad name, an entry too large, or one starting past 4 GiB
    fileWriteOutOfSpace,           // 65,536 or more entries, or an archive past 4 GiB
};
const std::error_category& zipArchiveErrorCategory();
std::error_code make_error_code(ZipArchiveError error);

struct ZipEntry {
    std::string name;
    std::string bytes;
};

struct ZipArchiveResult {
    std::string bytes;      // empty when error is set
    std::error_code error;  // a ZipArchiveError
};

class StoredZIPArchive {
public:
    // Writes the entries in the given order (never sorted or de-duplicated).
    // Pure; any thread.
    static ZipArchiveResult archive(const std::vector<ZipEntry>& entries, SystemTime modified);
    // CRC-32 of ZIP (reflected 0xEDB88320, initial and final complement), bit by bit.
    static std::uint32_t crc32Checksum(std::string_view bytes);
    // DOS date in the upper 16 bits, DOS time in the lower; UTC, parts clamped
    // to 1980..2107.
    static std::uint32_t dosDateTime(SystemTime time);

    // What each entry leaves behind for the central directory.
    struct CentralEntry {
        std::string nameData;
        std::uint32_t crc32 = 0;
        std::uint32_t size = 0;
        std::uint32_t localOffset = 0;
    };
};

}  // namespace tovrin

template <>
struct std::is_error_code_enum<tovrin::ZipArchiveError> : std::true_type {};
