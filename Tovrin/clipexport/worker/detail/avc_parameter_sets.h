#pragma once
// The H.264 bytes a lossless join touches: the decoder configuration
// record ("avcC") of an MPEG-4 or QuickTime track with its sequence and
// picture parameter sets, their identifiers, and NAL units between start
// codes and length prefixes. A re-encoded group joins a copied stream by
// adding its own parameter sets, under an identifier the source does not
// use, next to the source's.
//
//   auto config = parseAvcConfig(extradata, size);   // nullopt: not an avcC record
//   config->sps.push_back(ownSps); config->pps.push_back(ownPps);
//   std::vector<std::uint8_t> merged = writeAvcConfig(*config);
//
// Plain functions over bytes; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tovrin::detail {

using NalUnit = std::vector<std::uint8_t>;

struct AvcConfig {
    std::uint8_t profile = 0, compatibility = 0, level = 0;
    int lengthSize = 4;  // bytes of each NAL unit's length in the samples: 1, 2 or 4
    std::vector<NalUnit> sps, pps;
    std::vector<std::uint8_t> trailer;  // what follows the picture parameter sets (chroma and bit depth of the high profiles)
};

// nullopt when the bytes are not a version 1 record whose lists fit in it.
std::optional<AvcConfig> parseAvcConfig(std::span<const std::uint8_t> bytes);
// nullopt when the length size is not 1, 2 or 4, a list holds more sets than
// the record can count (31 SPS, 255 PPS) or a set is empty or over 65535 bytes.
std::optional<std::vector<std::uint8_t>> writeAvcConfig(const AvcConfig& config);

// The identifiers a parameter set declares: an SPS's own, or a PPS's own
// and the SPS it refers to. nullopt when the unit is not of that type or
// too short to hold them.
std::optional<unsigned> spsIdentifier(std::span<const std::uint8_t> sps);
struct PpsIdentifiers {
    unsigned pps = 0, sps = 0;
};
std::optional<PpsIdentifiers> ppsIdentifiers(std::span<const std::uint8_t> pps);

// The NAL units between the start codes (00 00 01, 00 00 00 01) of an Annex B buffer.
std::vector<std::span<const std::uint8_t>> annexBUnits(std::span<const std::uint8_t> bytes);
// The units each after its big-endian length of lengthSize bytes; nullopt
// when lengthSize is not 1, 2 or 4 or a unit is too long for that size.
std::optional<std::vector<std::uint8_t>> lengthPrefixed(const std::vector<std::span<const std::uint8_t>>& units, int lengthSize);

}  // namespace tovrin::detail
