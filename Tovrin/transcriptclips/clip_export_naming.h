#pragma once
// The base names of export outputs (no extension: the export adds the
// container's and finds a free name).
//
//   ClipExportNaming::clipBaseName("/m/Interview.mov", 65, 150);          // "Interview [01.05-02.30]"
//   ClipExportNaming::mergedBaseName("tag:Interview", {}, 3);             // "“Interview” [merged 3 moments]"
//   ClipExportNaming::mergedBaseName(std::nullopt, {"/m/A.mov", "/m/B.mov"}, 2);  // "A + 1 more [merged 2 moments]"
//
// A base name never passes kMaximumBaseNameBytes, so that every name the
// export writes beside it fits the file system's 255-byte name limit: the
// output with a number (" 999") and an extension, its sidecar
// (".transcript.json" after that) and the sidecar's temporary while it is
// written ("." before, ".tmp-XXXXXX" after). The variable part is shortened
// at a character boundary. The hidden partial output and the chapter
// writer's scratch folder have fixed names of their own, well within the
// limit. Pure; any thread.

#include "Tovrin/transcripts/transcript_sidecar.h"
#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin::ClipExportNaming {

inline constexpr std::size_t kSanitizedComponentCharacters = 60;
inline constexpr std::size_t kFileNameLimitBytes = 255;
// What the longest name written beside an output adds to its base name:
// " 999", a dot with an extension of up to four letters, the sidecar's
// suffix and its temporary's additions.
inline constexpr std::size_t kNameBytesAroundBase = 4 + 5 + std::char_traits<char>::length(TranscriptSidecar::kSuffix) +
                                                    kAtomicWriteTemporaryNameExtraBytes;
inline constexpr std::size_t kMaximumBaseNameBytes = kFileNameLimitBytes - kNameBytesAroundBase;

// "<file name without extension> [<start>-<end>]"; the file name part is
// kept as it is (it already is a name), only shortened when too long.
std::string clipBaseName(std::string_view mediaURL, double startSeconds, double endSeconds);

// "“<subject>” [merged N moments]" for a query, "<first source> + K more
// [merged N moments]" (or "<source> [merged …]") for sources, else "Merged
// Moments [merged N moments]".
std::string mergedBaseName(const std::optional<std::string>& query, const std::vector<std::string>& sourceURLs,
                           long long momentCount);

// Path separators, characters other systems refuse in names and control
// characters become spaces; runs of spaces collapse, the ends are trimmed and
// the result keeps its first 60 characters.
std::string sanitizedComponent(std::string_view text);

// "mm.ss" below an hour, "h.mm.ss" from then on; rounded to whole seconds
// (halves away from zero), negative as 0, non-finite or huge as "00.00".
std::string fileTime(double seconds);

// The tag of a query that is one tag clause and nothing else.
std::optional<std::string> tagSubject(std::string_view query);

// The text up to its first count user-perceived characters. Bytes that are
// not UTF-8 each count as a character and are kept.
std::string firstCharacters(std::string_view text, std::size_t count);

// The text shortened at a character boundary to at most maximumBytes.
std::string fittingBytes(std::string_view text, std::size_t maximumBytes);

}  // namespace tovrin::ClipExportNaming
