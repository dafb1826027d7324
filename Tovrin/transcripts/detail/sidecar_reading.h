#pragma once
// The sidecar reader with its seams: tests swap or grow the file between the
// path checks and the descriptor checks, or between those and the read.

#include "Tovrin/transcripts/transcript_sidecar_failure.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace tovrin::detail {

struct SidecarReadHooks {
    std::function<void()> afterPathChecks;
    std::function<void()> afterDescriptorChecks;
};

TranscriptSidecarResult<std::string> readSidecarFile(const std::filesystem::path& sidecar, const SidecarReadHooks& hooks,
                                                     std::int64_t maximumBytes = TranscriptSidecarError::kMaximumBytes);

}  // namespace tovrin::detail
