#include "Tovrin/visualsearch/detail/mng_declared_sizes.h"

#include <array>
#include <cstring>

namespace tovrin::detail {
namespace {

std::uint32_t bigEndian(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | std::uint32_t(b[3]);
}

bool fits(std::uint32_t width, std::uint32_t height, std::int64_t maxPixels) {
    return std::int64_t(width) <= maxPixels && std::int64_t(height) <= maxPixels &&
           std::int64_t(width) * std::int64_t(height) <= maxPixels;
}

// Where the width and height sit in a chunk that declares a size, or -1.
int sizeOffset(const char* type) {
    if (!std::memcmp(type, "MHDR", 4) || !std::memcmp(type, "IHDR", 4) || !std::memcmp(type, "JHDR", 4) ||
        !std::memcmp(type, "BASI", 4))
        return 0;
    if (!std::memcmp(type, "DHDR", 4)) return 4;  // after the object id, image type and delta type
    return -1;
}

bool walk(QIODevice& device, std::int64_t maxPixels) {
    static constexpr char kMng[] = "\x8aMNG\r\n\x1a\n";
    static constexpr char kJng[] = "\x8bJNG\r\n\x1a\n";
    std::array<char, 8> signature{};
    if (device.read(signature.data(), 8) != 8) return false;
    if (std::memcmp(signature.data(), kMng, 8) && std::memcmp(signature.data(), kJng, 8)) return false;
    const qint64 size = device.size();
    qint64 at = 8;
    while (at + 8 <= size) {
        std::array<char, 20> head{};  // length, type, and the first 12 bytes of the data
        const qint64 got = device.read(head.data(), qint64(head.size()));
        if (got < 8) return true;  // a cut file: the reader fails on its own
        const std::uint32_t length = bigEndian(head.data());
        if (length > 0x7fffffffU) return false;
        const char* type = head.data() + 4;
        if (const int offset = sizeOffset(type); offset >= 0 && std::int64_t(length) >= offset + 8) {
            if (got < 8 + offset + 8) return true;
            const char* data = head.data() + 8 + offset;
            if (!fits(bigEndian(data), bigEndian(data + 4), maxPixels)) return false;
        }
        // An MNG ends at MEND, a JNG at its one IEND.
        if (!std::memcmp(type, "MEND", 4) || (signature[1] == 'J' && !std::memcmp(type, "IEND", 4))) return true;
        at += 12 + qint64(length);
        if (!device.seek(at)) return true;
    }
    return true;
}

}  // namespace

bool mngDeclaredSizesWithin(QIODevice& device, std::int64_t maxPixels) {
    if (device.isSequential()) return false;
    const qint64 was = device.pos();
    if (!device.seek(0)) return false;
    const bool within = walk(device, maxPixels);
    device.seek(was);
    return within;
}

}  // namespace tovrin::detail
