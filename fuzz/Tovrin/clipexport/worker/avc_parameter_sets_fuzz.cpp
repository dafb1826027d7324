// The H.264 bytes a lossless join reads from any source video and from the
// encoder: the decoder configuration record (read, written back byte for byte
// but its reserved bits, grown by parameter sets without losing the old
// ones), the identifiers of each parameter set (checked against a reading of
// the same bits escaped here with emulation prevention bytes), and Annex B
// buffers split at their start codes and written with length prefixes.
// Input: a byte of length-field size (signed), two bytes of record length,
// the record, then an Annex B buffer (the encoder's headers or a packet).
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/clipexport/worker/detail/avc_parameter_sets.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

using namespace tovrin;
using namespace tovrin::detail;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Span = std::span<const std::uint8_t>;

Span asSpan(std::string_view bytes) { return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}; }

bool sameConfig(const AvcConfig& a, const AvcConfig& b) {
    return a.profile == b.profile && a.compatibility == b.compatibility && a.level == b.level &&
           a.lengthSize == b.lengthSize && a.sps == b.sps && a.pps == b.pps && a.trailer == b.trailer;
}

bool validLengthSize(int lengthSize) { return lengthSize == 1 || lengthSize == 2 || lengthSize == 4; }

// A payload as an encoder writes it: 03 before any byte up to 03 that follows two zeros.
Bytes escaped(std::uint8_t header, Span rbsp) {
    Bytes out = {header};
    int zeros = 0;
    for (std::uint8_t byte : rbsp) {
        if (zeros >= 2 && byte <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return out;
}

// Exp-Golomb codes straight off unescaped bits; a code of 32 or more
// leading zeros is larger than any identifier, so its value is not read.
struct Bits {
    Span bytes;
    std::size_t at = 0;
    std::optional<unsigned> bit() {
        if (at >= bytes.size() * 8) return std::nullopt;
        const unsigned value = (bytes[at / 8] >> (7 - at % 8)) & 1;
        ++at;
        return value;
    }
    std::optional<std::uint64_t> code() {
        int zeros = 0;
        for (;;) {
            const auto b = bit();
            if (!b) return std::nullopt;
            if (*b) break;
            ++zeros;
        }
        if (zeros >= 32) return std::uint64_t{1} << 32;
        std::uint64_t value = 1;
        for (int i = 0; i < zeros; ++i) {
            const auto b = bit();
            if (!b) return std::nullopt;
            value = value << 1 | *b;
        }
        return value - 1;
    }
};

std::optional<unsigned> expectedSps(std::uint8_t header, Span rbsp) {
    if ((header & 0x1f) != 7) return std::nullopt;
    Bits bits{rbsp};
    for (int i = 0; i < 24; ++i)
        if (!bits.bit()) return std::nullopt;
    const auto id = bits.code();
    if (!id || *id > 31) return std::nullopt;
    return static_cast<unsigned>(*id);
}

std::optional<PpsIdentifiers> expectedPps(std::uint8_t header, Span rbsp) {
    if ((header & 0x1f) != 8) return std::nullopt;
    Bits bits{rbsp};
    const auto own = bits.code();
    const auto sps = bits.code();
    if (!own || !sps || *own > 255 || *sps > 31) return std::nullopt;
    return PpsIdentifiers{static_cast<unsigned>(*own), static_cast<unsigned>(*sps)};
}

// The identifiers of a unit, read as it is and read from its payload taken as
// unescaped bits and escaped first.
void checkIdentifiers(Span unit) {
    (void)spsIdentifier(unit);
    (void)ppsIdentifiers(unit);
    if (unit.empty()) return;
    const Span rbsp = unit.subspan(1);
    const Bytes nal = escaped(unit[0], rbsp);
    TOVRIN_FUZZ_CHECK(spsIdentifier(nal) == expectedSps(unit[0], rbsp));
    const auto pps = ppsIdentifiers(nal);
    const auto expected = expectedPps(unit[0], rbsp);
    TOVRIN_FUZZ_CHECK(pps.has_value() == expected.has_value());
    if (pps) TOVRIN_FUZZ_CHECK(pps->pps == expected->pps && pps->sps == expected->sps);
}

// A gap between units holds start codes and the zeros before them only.
bool startCodesOnly(Span gap) {
    if (gap.empty()) return false;
    std::size_t at = 0;
    while (at < gap.size()) {
        std::size_t zeros = 0;
        while (at < gap.size() && gap[at] == 0) ++at, ++zeros;
        if (zeros < 2 || at == gap.size() || gap[at] != 1) return false;
        ++at;
    }
    return true;
}

bool holdsStartCode(Span unit) {
    for (std::size_t i = 0; i + 2 < unit.size(); ++i)
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1) return true;
    return false;
}

// Every unit is a piece of the buffer, in order, with no start code inside;
// what lies between them is start codes; length prefixes give them back.
void checkAnnexB(Span buffer, const std::vector<Span>& units, const std::vector<int>& lengthSizes) {
    const std::uint8_t* const begin = buffer.data();
    const std::uint8_t* const end = begin + buffer.size();
    static constexpr std::uint8_t kStartCode[] = {0, 0, 1};
    const std::uint8_t* const first = std::search(begin, end, std::begin(kStartCode), std::end(kStartCode));
    if (units.empty()) {
        TOVRIN_FUZZ_CHECK(first == end || startCodesOnly({first, end}));
    } else {
        TOVRIN_FUZZ_CHECK(first != end && startCodesOnly({first, units.front().data()}));
        const std::uint8_t* const last = units.back().data() + units.back().size();
        TOVRIN_FUZZ_CHECK(last == end || startCodesOnly({last, end}));
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Span unit = units[i];
        TOVRIN_FUZZ_CHECK(!unit.empty() && unit.data() >= begin && unit.size() <= std::size_t(end - unit.data()));
        TOVRIN_FUZZ_CHECK(!holdsStartCode(unit));
        if (i + 1 < units.size()) {
            TOVRIN_FUZZ_CHECK(unit.back() != 0);  // a four-byte start code's zero is not the unit's
            TOVRIN_FUZZ_CHECK(startCodesOnly({unit.data() + unit.size(), units[i + 1].data()}));
        }
    }

    for (int lengthSize : lengthSizes) {
        const auto prefixed = lengthPrefixed(units, lengthSize);
        const std::uint64_t limit = lengthSize == 4 ? 0xffffffffu : lengthSize == 2 ? 0xffffu : 0xffu;
        const bool fits = std::all_of(units.begin(), units.end(), [&](Span unit) { return unit.size() <= limit; });
        TOVRIN_FUZZ_CHECK(prefixed.has_value() == (validLengthSize(lengthSize) && fits));
        if (!prefixed) continue;
        const Span out(*prefixed);
        std::size_t at = 0;
        for (const Span unit : units) {
            TOVRIN_FUZZ_CHECK(out.size() - at >= std::size_t(lengthSize));
            std::size_t length = 0;
            for (int i = 0; i < lengthSize; ++i) length = length << 8 | out[at++];
            TOVRIN_FUZZ_CHECK(length == unit.size() && out.size() - at >= length);
            TOVRIN_FUZZ_CHECK(std::equal(unit.begin(), unit.end(), out.begin() + std::ptrdiff_t(at)));
            at += length;
        }
        TOVRIN_FUZZ_CHECK(at == out.size());
    }
}

// What the writer writes reads back as the configuration it was given;
// what it refuses is beyond what a record can say.
void checkWritten(const AvcConfig& config) {
    const auto written = writeAvcConfig(config);
    const bool sizesFit = std::all_of(config.sps.begin(), config.sps.end(), [](const NalUnit& set) { return !set.empty() && set.size() <= 0xffff; }) &&
                          std::all_of(config.pps.begin(), config.pps.end(), [](const NalUnit& set) { return !set.empty() && set.size() <= 0xffff; });
    const bool expressible = config.sps.size() <= 31 && config.pps.size() <= 255 && sizesFit && validLengthSize(config.lengthSize);
    TOVRIN_FUZZ_CHECK(written.has_value() == expressible);
    if (!written) return;
    const auto reread = parseAvcConfig(*written);
    TOVRIN_FUZZ_CHECK(reread && sameConfig(*reread, config));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const int lengthSize = static_cast<std::int8_t>(input.byte());
    const std::size_t recordSize = std::size_t{input.byte()} << 8 | input.byte();
    const Span record = asSpan(input.bytes(recordSize));
    const Span buffer = asSpan(input.rest());

    // The source's record: written back as it was, but for its reserved bits.
    const auto config = parseAvcConfig(record);
    if (config) {
        TOVRIN_FUZZ_CHECK(validLengthSize(config->lengthSize));
        const auto written = writeAvcConfig(*config);
        TOVRIN_FUZZ_CHECK(written && written->size() == record.size());
        for (std::size_t i = 0; i < record.size(); ++i) {
            const std::uint8_t meaningful = i == 4 ? 0x03 : i == 5 ? 0x1f : 0xff;
            TOVRIN_FUZZ_CHECK((((*written)[i] ^ record[i]) & meaningful) == 0);
        }
        checkWritten(*config);
        for (const auto& set : config->sps) checkIdentifiers(set);
        for (const auto& set : config->pps) checkIdentifiers(set);
    }

    const auto units = annexBUnits(buffer);
    std::vector<int> lengthSizes = {lengthSize};
    if (config && config->lengthSize != lengthSize) lengthSizes.push_back(config->lengthSize);
    checkAnnexB(buffer, units, lengthSizes);

    // Grown as the encoder's headers join the source's sets: read back, the
    // old sets stay first, in order, the new ones after them, the rest unchanged.
    AvcConfig grown = config ? *config : AvcConfig{};
    for (const Span unit : units) {
        checkIdentifiers(unit);
        if (spsIdentifier(unit))
            grown.sps.emplace_back(unit.begin(), unit.end());
        else if (ppsIdentifiers(unit))
            grown.pps.emplace_back(unit.begin(), unit.end());
    }
    checkWritten(grown);
    // A configuration of any length-field size the input names.
    grown.lengthSize = lengthSize;
    checkWritten(grown);
    return 0;
}
