#pragma once
// A file the user removed from automatic transcription; continuous folder
// transcription skips it. The transcript store keeps it as given.

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

struct TranscriptionAutomationExclusion {
    std::string filePath;
    std::string directoryPath;
    std::optional<std::vector<std::uint8_t>> bookmark;  // opaque; made by the bookmark's owners
    std::optional<SystemTime> mediaModifiedAt;
    SystemTime createdAt;
    friend bool operator==(const TranscriptionAutomationExclusion&, const TranscriptionAutomationExclusion&) = default;
};

}  // namespace tovrin
