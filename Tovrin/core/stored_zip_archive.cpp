/*
 * Builds a whole ZIP file in one string: a header, name and data for each entry, then the central
 * directory, then the end record. archive keeps a CentralEntry for each entry while writing the
 * first part, because the directory repeats those fields and needs the offset where each local
 * header began. The put functions append in little-endian order, and sizes are checked against the
 * 16-bit and 32-bit fields before they are narrowed.
 */
#include "Tovrin/core/stored_zip_archive.h"

#include <algorithm>
#include <chrono>

namespace tovrin {
namespace {

constexpr std::uint64_t kMax32 = 0xFFFFFFFFull;

class ZipErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "tovrin.zip"; }
    std::string message(int value) const override {
        switch (static_cast<ZipArchiveError>(value)) {
        case ZipArchiveError::fileWriteInvalidFileName: return "fileWriteInvalidFileName";
        case ZipArchiveError::fileWriteOutOfSpace: return "fileWriteOutOfSpace";
        }
        return "unknown ZIP archive error";
    }
};

// Writes only the low 16 bits, low byte first; larger values lose their upper part, so callers
// check ranges beforehand.
void put16(std::string& out, std::uint32_t value) {
    out.push_back(char(value & 0xFF));
    out.push_back(char((value >> 8) & 0xFF));
}

// For example, 0x04034B50 is written as the bytes 50 4B 03 04.
void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// The fields a local header and its central directory record share, from
// "version needed to extract" to "extra field length".
void putSharedHeaderFields(std::string& out, const StoredZIPArchive::CentralEntry& record, std::uint32_t dosTime,
                           std::uint32_t dosDate) {
    put16(out, 20);  // version needed to extract
    put16(out, 0);   // flags: ASCII names, no data descriptor
    put16(out, 0);   // stored
    put16(out, dosTime);
    put16(out, dosDate);
    put32(out, record.crc32);
    // Compressed and uncompressed size, equal because the data is stored unchanged.
    put32(out, record.size);
    put32(out, record.size);
    put16(out, std::uint32_t(record.nameData.size()));
    put16(out, 0);  // extra field length
}

bool validName(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c > 0x7E || c == '/') return false;
    // The name length is written as a 16-bit field, so 65,535 bytes is the most it can hold.
    return name.size() < 65536;
}

}  // namespace

const std::error_category& zipArchiveErrorCategory() {
    // Error codes compare their categories by address, so there must be one shared instance.
    static const ZipErrorCategory category;
    return category;
}

// Lets a ZipArchiveError convert to std::error_code by itself, which the error returns in archive
// rely on.
std::error_code make_error_code(ZipArchiveError error) {
    return {static_cast<int>(error), zipArchiveErrorCategory()};
}

std::uint32_t StoredZIPArchive::crc32Checksum(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // 0 minus the low bit is all ones or zero, so the polynomial is mixed in only when a 1 is
        // shifted out. Empty input gives 0.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// 2024-03-15 13:45:31 gives the time 13*2048 + 45*32 + 15 = 28079 and the date 44*512 + 3*32 + 15
// = 22639. Seconds are halved, so odd ones round down.
std::uint32_t StoredZIPArchive::dosDateTime(SystemTime time) {
    using namespace std::chrono;
    // floor, not truncation, keeps the time of day from going negative for moments before 1970.
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto dayPoint = floor<days>(seconds);
    const year_month_day ymd{dayPoint};
    const hh_mm_ss hms{seconds - dayPoint};

    const auto clamp = [](long long value, long long low, long long high) { return std::clamp(value, low, high); };
    const long long hour = clamp(hms.hours().count(), 0, 23);
    const long long minute = clamp(hms.minutes().count(), 0, 59);
    const long long second = clamp(hms.seconds().count(), 0, 59);
    // Only the year is pulled into range: a day in July 1975 becomes the same day in July 1980.
    const long long yearOffset = clamp(static_cast<long long>(int(ymd.year())) - 1980, 0, 127);
    const long long month = clamp(static_cast<long long>(unsigned(ymd.month())), 1, 12);
    const long long day = clamp(static_cast<long long>(unsigned(ymd.day())), 1, 31);

    const auto dosTime = std::uint32_t(hour * 2048 + minute * 32 + second / 2);
    const auto dosDate = std::uint32_t(yearOffset * 512 + month * 32 + day);
    return (dosDate << 16) | dosTime;
}

ZipArchiveResult StoredZIPArchive::archive(const std::vector<ZipEntry>& entries, SystemTime modified) {
    const std::uint32_t stamp = dosDateTime(modified);
    const std::uint32_t dosTime = stamp & 0xFFFF;
    const std::uint32_t dosDate = stamp >> 16;

    std::string out;
    std::vector<CentralEntry> central;
    central.reserve(entries.size());
    for (const auto& entry : entries) {
        // out.size() is where this entry's header will start, so it must fit 32 bits before it is
        // cast to localOffset.
        if (!validName(entry.name) || entry.bytes.size() > kMax32 || out.size() > kMax32)
            return {{}, ZipArchiveError::fileWriteInvalidFileName};

        CentralEntry record{entry.name, crc32Checksum(entry.bytes), std::uint32_t(entry.bytes.size()),
                            std::uint32_t(out.size())};
        put32(out, 0x04034B50);
        putSharedHeaderFields(out, record, dosTime, dosDate);
        out += record.nameData;
        out += entry.bytes;
        central.push_back(std::move(record));
    }
    // Catches what the loop cannot: growth past the limit by the last entry, and a count too large
    // for the 16-bit fields of the end record.
    if (central.size() >= 65536 || out.size() > kMax32) return {{}, ZipArchiveError::fileWriteOutOfSpace};

    // For one entry "a.txt" holding "abc" this is 30 + 5 + 3 = 38: fixed header, name and data.
    const std::size_t directoryOffset = out.size();
    for (const auto& record : central) {
        put32(out, 0x02014B50);
        put16(out, 20);  // version made by
        putSharedHeaderFields(out, record, dosTime, dosDate);
        put16(out, 0);  // comment length
        put16(out, 0);  // disk number start
        put16(out, 0);  // internal attributes
        put32(out, 0);  // external attributes
        put32(out, record.localOffset);
        out += record.nameData;
    }
    // Checked again because the directory has grown the output; after this, its size fits 32 bits
    // too.
    if (out.size() > kMax32) return {{}, ZipArchiveError::fileWriteOutOfSpace};
    const std::size_t directorySize = out.size() - directoryOffset;

    // The end record, through which readers find the directory. With no entries, these 22 bytes
    // are the whole archive.
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    // Entries on this disk, then entries in total; the same number in an archive of one part.
    put16(out, std::uint32_t(central.size()));
    put16(out, std::uint32_t(central.size()));
    put32(out, std::uint32_t(directorySize));
    put32(out, std::uint32_t(directoryOffset));
    put16(out, 0);
    return {std::move(out), {}};
}

}  // namespace tovrin
