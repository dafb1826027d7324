#pragma once
// Small helpers several of the lifecycle's test files read their results with.
#include "Tovrin/intelligenceruntime/agentlifecycle/intelligence_agent_lifecycle.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <cerrno>
#include <filesystem>
#include <string>

namespace tovrin::test {

// A login item the scripted lifecycle could not write.
inline const IntelligenceAgentLifecycleFailure kUnwritable =
    AgentLoginItemError{AgentLoginItemError::Kind::cannotWriteEntry, EACCES};

// The file's bytes, empty when it cannot be read.
inline std::string contents(const std::filesystem::path& file) {
    std::string bytes;
    (void)readFile(file, bytes);
    return bytes;
}

inline std::string text(const IntelligenceAgentLifecycleOutcome& outcome) {
    return outcome ? describeIntelligenceAgentLifecycleFailure(*outcome) : "ok";
}

}  // namespace tovrin::test
