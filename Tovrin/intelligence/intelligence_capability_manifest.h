#pragma once
// The fixed list of capabilities a process declares, from which the
// scheduler's resource profiles are built.
//
//   auto table = IntelligenceCapabilityManifest::declarations();  // throws IntelligenceCapabilityManifestError

#include "Tovrin/intelligencework/intelligence_capability.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrin {

struct IntelligenceCapabilityDeclaration {
    std::string capabilityID;
    std::string displayName;
    std::set<IntelligenceMediaType> supportedMedia;
    IntelligenceResourceProfile resources;

    friend bool operator==(const IntelligenceCapabilityDeclaration&, const IntelligenceCapabilityDeclaration&) = default;
};

class IntelligenceCapabilityManifestError : public std::runtime_error {
public:
    enum class Kind { duplicateCapability = 1, invalidDeclaration };

    IntelligenceCapabilityManifestError(Kind kind, std::string capabilityID);
    Kind kind() const { return m_kind; }
    const std::string& capabilityID() const { return m_capabilityID; }
    static std::string_view prefix(Kind kind);

    friend bool operator==(const IntelligenceCapabilityManifestError& a, const IntelligenceCapabilityManifestError& b) {
        return a.m_kind == b.m_kind && a.m_capabilityID == b.m_capabilityID;
    }

private:
    Kind m_kind;
    std::string m_capabilityID;
};

namespace IntelligenceCapabilityManifest {

using Table = std::map<std::string, IntelligenceCapabilityDeclaration, std::less<>>;

inline constexpr char kTranscription[] = "transcription";
inline constexpr char kTranscriptEmbedding[] = "transcript-embedding";
inline constexpr char kVisualSearch[] = "visual-search";

// The built-in declarations in their order, unvalidated.
std::vector<IntelligenceCapabilityDeclaration> builtInDeclarations();
// The built-in declarations keyed by id, validated.
Table declarations();
// All or nothing: the first invalid entry throws invalidDeclaration, the
// first repeated id duplicateCapability (validity first).
Table validated(const std::vector<IntelligenceCapabilityDeclaration>& declarations);

}  // namespace IntelligenceCapabilityManifest

}  // namespace tovrin
