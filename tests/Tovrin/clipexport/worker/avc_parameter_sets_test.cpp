// The H.264 bytes of a lossless join: decoder configuration records read
// and written back, parameter set identifiers (through emulation prevention
// bytes), damaged records refused, and NAL units between start codes and
// length prefixes.
#include "Tovrin/clipexport/worker/detail/avc_parameter_sets.h"

#include <gtest/gtest.h>

namespace tovrin::detail {
namespace {

using Bytes = std::vector<std::uint8_t>;

// SPS: Main, level 1.0, identifier 3 (ue 00100); PPS: identifier 3 for SPS 3.
const Bytes kSps = {0x67, 0x4d, 0x40, 0x0a, 0x20, 0x80};
// After the header byte the bits run 00100 00100, so the second identifier crosses from one byte
// into the next.
const Bytes kPps = {0x68, 0x21, 0x20};

// Builds a record with one set of each kind. The low two bits of 0xff are 3, meaning four-byte
// lengths, and the low five bits of 0xe1 give one SPS. Each set follows a two-byte length whose
// high byte is fixed at 0, so a set must stay below 256 bytes. The profile and level bytes repeat
// those in kSps. Without a trailer the record has 8 + 6 + 3 + 3 = 20 bytes.
Bytes record(const Bytes& trailer = {}) {
    Bytes out = {1, 0x4d, 0x40, 0x0a, 0xff, 0xe1, 0x00, static_cast<std::uint8_t>(kSps.size())};
    out.insert(out.end(), kSps.begin(), kSps.end());
    out.insert(out.end(), {1, 0x00, static_cast<std::uint8_t>(kPps.size())});
    out.insert(out.end(), kPps.begin(), kPps.end());
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

TEST(AvcParameterSetsTest, RecordsReadAndWriteBackWithTheirSetsAndTrailer) {
    // The bytes after the last PPS are optional and are carried through unchanged, so both forms
    // must come back identical.
    for (const Bytes& trailer : {Bytes{}, Bytes{0xfd, 0xf8, 0xf8, 0x00}}) {
        const Bytes bytes = record(trailer);
        const auto config = parseAvcConfig(bytes);
        ASSERT_TRUE(config);
        EXPECT_EQ(config->profile, 0x4d);
        EXPECT_EQ(config->level, 0x0a);
        EXPECT_EQ(config->lengthSize, 4);
        ASSERT_EQ(config->sps.size(), 1u);
        EXPECT_EQ(config->sps[0], kSps);
        EXPECT_EQ(config->pps, std::vector<NalUnit>{kPps});
        EXPECT_EQ(config->trailer, trailer);
        EXPECT_EQ(writeAvcConfig(*config), bytes);

        // A second pair goes after the first; the counts follow.
        AvcConfig grown = *config;
        // The added sets equal the first ones and are still counted: the writer does not merge
        // duplicates.
        grown.sps.push_back(kSps);
        grown.pps.push_back(kPps);
        const auto written = writeAvcConfig(grown);
        ASSERT_TRUE(written);
        const auto reread = parseAvcConfig(*written);
        ASSERT_TRUE(reread);
        EXPECT_EQ(reread->sps.size(), 2u);
        EXPECT_EQ(reread->pps.size(), 2u);
        EXPECT_EQ(reread->trailer, trailer);
    }
    AvcConfig full = *parseAvcConfig(record());
    // The count field has five bits, and 32 needs six.
    full.sps.assign(32, kSps);
    EXPECT_FALSE(writeAvcConfig(full)) << "a record counts at most 31 sequence parameter sets";
}

TEST(AvcParameterSetsTest, OnlyLengthSizesARecordStatesAreWritten) {
    const Bytes stream = {0, 0, 0, 1, 0x67, 0xaa, 0, 0, 1, 0x68, 0xbb, 0xcc};
    const auto units = annexBUnits(stream);
    AvcConfig config = *parseAvcConfig(record());
    // The record stores the size minus one in two bits: 0, 1 and 3 for these sizes.
    for (int size : {1, 2, 4}) {
        config.lengthSize = size;
        const auto written = writeAvcConfig(config);
        ASSERT_TRUE(written) << size;
        const auto reread = parseAvcConfig(*written);
        ASSERT_TRUE(reread) << size;
        EXPECT_EQ(reread->lengthSize, size);
        const auto prefixed = lengthPrefixed(units, size);
        ASSERT_TRUE(prefixed) << size;
        // The two units hold 2 + 3 = 5 bytes, and each gets one prefix; with size 4 the total is
        // 13.
        EXPECT_EQ(prefixed->size(), 5 + 2u * static_cast<unsigned>(size)) << size;
    }
    // 3 is reserved, and the two-bit field holds no other size.
    for (int size : {3, 0, 5, 8, -1}) {
        config.lengthSize = size;
        EXPECT_FALSE(writeAvcConfig(config)) << size;
        EXPECT_FALSE(lengthPrefixed(units, size)) << size;
        // A bad size is refused even when there are no units to write.
        EXPECT_FALSE(lengthPrefixed({}, size)) << size;
    }
}

TEST(AvcParameterSetsTest, DamagedRecordsAreRefused) {
    const Bytes good = record();
    // The cut at 10 bytes leaves 2 of the 6 SPS bytes; the cut at 8 + 6 = 14 ends right after the
    // SPS.
    std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"not version 1", Bytes(good)},
        {"cut inside the SPS", Bytes(good.begin(), good.begin() + 10)},
        {"no PPS count", Bytes(good.begin(), good.begin() + 8 + static_cast<std::ptrdiff_t>(kSps.size()))},
        {"three-byte lengths", Bytes(good)},
    };
    // The rows to damage are addressed by position, so the indexes must follow if rows are added
    // or moved. 0xfe has 2 in its low two bits, which stands for the reserved length size 3.
    cases[1].second[0] = 0;
    cases[4].second[4] = 0xfe;
    for (const auto& [name, bytes] : cases) EXPECT_FALSE(parseAvcConfig(bytes)) << name;
}

// The byte 03 after two zeros is not data and must be skipped before bits are counted. In the
// second case, keeping it would make 03 the level and start the identifier at 01 20, which reads
// as 143 and not 3.
TEST(AvcParameterSetsTest, IdentifiersAreReadPastEmulationPrevention) {
    EXPECT_EQ(spsIdentifier(kSps), 3u);
    // Profile 0, constraints 0 and level 1 written 00 00 03 01, then identifier 3.
    EXPECT_EQ(spsIdentifier(Bytes{0x67, 0x00, 0x00, 0x03, 0x01, 0x20}), 3u);
    EXPECT_EQ(spsIdentifier(Bytes{0x67, 0x4d, 0x40, 0x0a, 0x80}), 0u);
    EXPECT_FALSE(spsIdentifier(kPps)) << "not an SPS";
    EXPECT_FALSE(spsIdentifier(Bytes{0x67, 0x4d, 0x40})) << "too short";
    const auto pps = ppsIdentifiers(kPps);
    ASSERT_TRUE(pps);
    EXPECT_EQ(pps->pps, 3u);
    EXPECT_EQ(pps->sps, 3u);
    EXPECT_FALSE(ppsIdentifiers(kSps));
    EXPECT_FALSE(ppsIdentifiers(Bytes{0x68, 0x00})) << "no code ends";
}

TEST(AvcParameterSetsTest, AnnexBUnitsBecomeLengthPrefixed) {
    // Start codes of three and four bytes are mixed. The extra zero of a four-byte code must not
    // end up in the unit before it, while the last unit keeps its own closing zero.
    const Bytes stream = {0, 0, 0, 1, 0x67, 0xaa, 0, 0, 1, 0x68, 0xbb, 0xcc, 0, 0, 0, 1, 0x65, 0x01, 0x00};
    const auto units = annexBUnits(stream);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(Bytes(units[0].begin(), units[0].end()), (Bytes{0x67, 0xaa}));
    EXPECT_EQ(Bytes(units[1].begin(), units[1].end()), (Bytes{0x68, 0xbb, 0xcc}));
    EXPECT_EQ(Bytes(units[2].begin(), units[2].end()), (Bytes{0x65, 0x01, 0x00}));
    EXPECT_EQ(lengthPrefixed(units, 4), (Bytes{0, 0, 0, 2, 0x67, 0xaa, 0, 0, 0, 3, 0x68, 0xbb, 0xcc, 0, 0, 0, 3, 0x65, 0x01, 0x00}));
    EXPECT_EQ(lengthPrefixed(units, 2), (Bytes{0, 2, 0x67, 0xaa, 0, 3, 0x68, 0xbb, 0xcc, 0, 3, 0x65, 0x01, 0x00}));
    const Bytes big(300, 0x41);
    EXPECT_FALSE(lengthPrefixed({big}, 1)) << "300 bytes do not fit a one-byte length";
    EXPECT_TRUE(annexBUnits(Bytes{0x65, 0x01}).empty()) << "no start code";
}

}  // namespace
}  // namespace tovrin::detail
