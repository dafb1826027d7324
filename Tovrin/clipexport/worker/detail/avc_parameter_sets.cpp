/*
 * Converts between raw H.264 bytes and the structures a join edits. A decoder configuration record
 * is parsed into its parameter set lists, can be extended by the caller, and is then written back;
 * the identifier readers go through BitReader to find which numbers a set occupies. Annex B bytes
 * are split into views by annexBUnits, and lengthPrefixed turns such views into sample bytes.
 * Malformed or unrepresentable input gives nullopt, except in annexBUnits, which returns whatever
 * units it finds.
 */
#include "Tovrin/clipexport/worker/detail/avc_parameter_sets.h"

namespace tovrin::detail {
namespace {

constexpr std::uint8_t kSpsType = 7, kPpsType = 8;

// The sizes a record's two-bit field states (3 is reserved).
bool statedLengthSize(int lengthSize) { return lengthSize == 1 || lengthSize == 2 || lengthSize == 4; }

// Reads Exp-Golomb codes from a NAL unit's payload, emulation prevention
// bytes (00 00 03) skipped.
class BitReader {
public:
    // Copies the payload without its emulation bytes, so bit positions count only real payload
    // bits. The zero count restarts after a dropped byte: 00 00 03 00 00 03 loses both 03s, but 00
    // 00 03 03 only the first.
    BitReader(std::span<const std::uint8_t> payload) {
        int zeros = 0;
        for (std::uint8_t byte : payload) {
            if (zeros >= 2 && byte == 3) {
                zeros = 0;
                continue;
            }
            zeros = byte == 0 ? zeros + 1 : 0;
            m_bytes.push_back(byte);
        }
    }

    std::optional<unsigned> bit() {
        if (m_at >= m_bytes.size() * 8) return std::nullopt;
        const unsigned value = (m_bytes[m_at / 8] >> (7 - m_at % 8)) & 1;
        ++m_at;
        return value;
    }
    // Moves even when it fails; the position then lies past the end, so a later bit() returns
    // nullopt instead of reading outside the buffer.
    bool skip(std::size_t bits) {
        m_at += bits;
        return m_at <= m_bytes.size() * 8;
    }
    // Counts leading zeros, reads as many bits after the first 1 and subtracts one: in 00101 the
    // value grows 1, 2, 5 and the result is 4. More than 31 zeros are refused, so the result fits
    // 32 bits.
    std::optional<unsigned> unsignedCode() {
        int zeros = 0;
        while (true) {
            const auto b = bit();
            if (!b) return std::nullopt;
            if (*b) break;
            if (++zeros > 31) return std::nullopt;
        }
        std::uint64_t value = 1;
        for (int i = 0; i < zeros; ++i) {
            const auto b = bit();
            if (!b) return std::nullopt;
            value = (value << 1) | *b;
        }
        return static_cast<unsigned>(value - 1);
    }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Each set follows a 16-bit big-endian size. at must not exceed bytes.size() on entry, since the
// remaining length is an unsigned subtraction. On false, into may already hold some sets, so the
// caller drops the whole config.
bool readSets(std::span<const std::uint8_t> bytes, std::size_t& at, std::size_t count, std::vector<NalUnit>& into) {
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes.size() - at < 2) return false;
        const std::size_t size = (std::size_t{bytes[at]} << 8) | bytes[at + 1];
        at += 2;
        if (size == 0 || bytes.size() - at < size) return false;
        into.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return true;
}

}  // namespace

std::optional<AvcConfig> parseAvcConfig(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 7 || bytes[0] != 1) return std::nullopt;
    AvcConfig config;
    config.profile = bytes[1];
    config.compatibility = bytes[2];
    config.level = bytes[3];
    // Two bits store the size minus one: 3 gives 4, while 2 gives 3 and is refused below.
    config.lengthSize = (bytes[4] & 3) + 1;
    if (!statedLengthSize(config.lengthSize)) return std::nullopt;
    std::size_t at = 6;
    // The count sits in the low five bits. The PPS count byte must still follow, hence the check
    // on at before it is read.
    if (!readSets(bytes, at, bytes[5] & 0x1f, config.sps) || at >= bytes.size()) return std::nullopt;
    const std::size_t ppsCount = bytes[at++];
    if (!readSets(bytes, at, ppsCount, config.pps)) return std::nullopt;
    config.trailer.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    return config;
}

std::optional<std::vector<std::uint8_t>> writeAvcConfig(const AvcConfig& config) {
    if (!statedLengthSize(config.lengthSize) || config.sps.size() > 31 || config.pps.size() > 255) return std::nullopt;
    // The bits beside the two small fields are set to ones: a length size of 4 gives 0xff, two SPS
    // give 0xe2.
    std::vector<std::uint8_t> out = {1, config.profile, config.compatibility, config.level,
                                     static_cast<std::uint8_t>(0xfc | (config.lengthSize - 1)),
                                     static_cast<std::uint8_t>(0xe0 | config.sps.size())};
    const auto putSets = [&out](const std::vector<NalUnit>& sets) {
        for (const auto& set : sets) {
            if (set.empty() || set.size() > 0xffff) return false;
            putBigEndian(out, static_cast<std::uint32_t>(set.size()), 2);
            out.insert(out.end(), set.begin(), set.end());
        }
        return true;
    };
    if (!putSets(config.sps)) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(config.pps.size()));
    if (!putSets(config.pps)) return std::nullopt;
    out.insert(out.end(), config.trailer.begin(), config.trailer.end());
    return out;
}

std::optional<unsigned> spsIdentifier(std::span<const std::uint8_t> sps) {
    if (sps.size() < 5 || (sps[0] & 0x1f) != kSpsType) return std::nullopt;
    BitReader reader(sps.subspan(1));
    if (!reader.skip(24)) return std::nullopt;  // profile, constraint flags, level
    const auto id = reader.unsignedCode();
    return id && *id <= 31 ? id : std::nullopt;
}

std::optional<PpsIdentifiers> ppsIdentifiers(std::span<const std::uint8_t> pps) {
    if (pps.size() < 2 || (pps[0] & 0x1f) != kPpsType) return std::nullopt;
    BitReader reader(pps.subspan(1));
    const auto own = reader.unsignedCode();
    const auto sps = reader.unsignedCode();
    if (!own || !sps || *own > 255 || *sps > 31) return std::nullopt;
    return PpsIdentifiers{*own, *sps};
}

// The returned spans point into bytes, whose buffer must outlive them. Anything before the first
// start code is skipped, and a buffer without one gives an empty list.
std::vector<std::span<const std::uint8_t>> annexBUnits(std::span<const std::uint8_t> bytes) {
    std::vector<std::span<const std::uint8_t>> units;
    std::size_t unitStart = 0;
    bool inUnit = false;
    for (std::size_t i = 0; i + 2 < bytes.size();) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            if (inUnit) {
                std::size_t end = i;
                while (end > unitStart && bytes[end - 1] == 0) --end;  // the leading zero of a four-byte start code
                if (end > unitStart) units.push_back(bytes.subspan(unitStart, end - unitStart));
            }
            i += 3;
            unitStart = i;
            inUnit = true;
        } else {
            ++i;
        }
    }
    if (inUnit && unitStart < bytes.size()) units.push_back(bytes.subspan(unitStart));
    return units;
}

std::optional<std::vector<std::uint8_t>> lengthPrefixed(const std::vector<std::span<const std::uint8_t>>& units, int lengthSize) {
    if (!statedLengthSize(lengthSize)) return std::nullopt;
    std::vector<std::uint8_t> out;
    // Largest length the prefix can state: 255 for one byte, 65535 for two. The 64-bit operand
    // keeps the shift by 32 defined for four.
    const std::uint64_t limit = (std::uint64_t{1} << (8 * lengthSize)) - 1;
    for (const auto& unit : units) {
        if (unit.size() > limit) return std::nullopt;
        putBigEndian(out, static_cast<std::uint32_t>(unit.size()), lengthSize);
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

}  // namespace tovrin::detail
