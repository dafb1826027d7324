#pragma once
// The vocabulary of durable background intelligence work: the media a
// capability accepts, its retry policy and descriptor, one run's request and
// artifact, and the interface every capability implements.
//
//   class Transcriber : public IntelligenceCapability { ... };
//   auto factory = IntelligenceCapabilityFactory({std::make_shared<Transcriber>(...)});  // throws on a bad descriptor
//
// The values are immutable and may cross threads. The pipeline calls a
// capability's operations one at a time for one run, in the order prepare,
// produceArtifact, publish, and discard or publishedArtifactReference on a
// failure; runs of different items may call one capability concurrently.

#include "Tovrin/intelligencework/intelligence_resource_profile.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

enum class IntelligenceMediaType { image = 1, video, audio, document };

inline constexpr json::EnumNames<IntelligenceMediaType, 4> kIntelligenceMediaTypeNames{{
    {IntelligenceMediaType::image, "image"},
    {IntelligenceMediaType::video, "video"},
    {IntelligenceMediaType::audio, "audio"},
    {IntelligenceMediaType::document, "document"},
}};

inline const char* rawValue(IntelligenceMediaType value) { return json::enumRaw(value, kIntelligenceMediaTypeNames); }
// Case-sensitive: "Image" gives nothing.
inline std::optional<IntelligenceMediaType> intelligenceMediaTypeFromRaw(std::string_view raw) {
    return json::enumFromRaw(raw, kIntelligenceMediaTypeNames);
}
// Every case, in declaration order.
std::vector<IntelligenceMediaType> allIntelligenceMediaTypes();

inline const char* rawValue(IntelligenceResourceIntensity value) {
    return json::enumRaw(value, kIntelligenceResourceIntensityNames);
}

using IntelligenceBytes = std::vector<std::uint8_t>;

// How often a failed or deferred item of the same recipe and revision may be planned again.
class IntelligenceRetryPolicy {
public:
    static IntelligenceRetryPolicy bounded(std::int64_t maxAttempts) { return IntelligenceRetryPolicy(false, maxAttempts); }
    static IntelligenceRetryPolicy never() { return IntelligenceRetryPolicy(true, 0); }

    bool isNever() const { return m_never; }
    // The attempt count of a bounded policy; 0 for never.
    std::int64_t maxAttempts() const { return m_maxAttempts; }
    // Whether an item that has been claimed attemptCount times may be planned again.
    bool allowsAnotherAttempt(std::int64_t attemptCount) const {
        return m_never ? attemptCount == 0 : attemptCount < m_maxAttempts;
    }

    friend bool operator==(const IntelligenceRetryPolicy&, const IntelligenceRetryPolicy&) = default;

private:
    IntelligenceRetryPolicy(bool never, std::int64_t maxAttempts) : m_never(never), m_maxAttempts(maxAttempts) {}
    bool m_never;
    std::int64_t m_maxAttempts;
};

struct IntelligenceCapabilityDescriptor {
    std::string capabilityID;
    std::string displayName;
    std::string recipeIdentifier;
    std::set<IntelligenceMediaType> supportedMedia;
    IntelligenceResourceProfile resources;
    IntelligenceRetryPolicy retryPolicy = IntelligenceRetryPolicy::never();

    friend bool operator==(const IntelligenceCapabilityDescriptor&, const IntelligenceCapabilityDescriptor&) = default;
};

struct IntelligenceCapabilityRequest {
    std::string assetID;
    std::string revisionID;
    std::int64_t generation = 0;
    IntelligenceMediaType mediaType = IntelligenceMediaType::image;
    std::filesystem::path mediaURL;

    friend bool operator==(const IntelligenceCapabilityRequest&, const IntelligenceCapabilityRequest&) = default;
};

// What a capability carries from producing to publishing or discarding. Each
// capability's context is a serial executor of its own; nobody else looks inside.
class IntelligenceCapabilityArtifactContext {
public:
    virtual ~IntelligenceCapabilityArtifactContext() = default;
};

struct IntelligenceCapabilityArtifact {
    IntelligenceBytes opaqueValue;
    std::shared_ptr<IntelligenceCapabilityArtifactContext> context;
};

// One kind of durable background work. Operations block the calling thread
// until done; prepare, produceArtifact and publish report failure by throwing,
// discard and publishedArtifactReference never throw.
class IntelligenceCapability {
public:
    virtual ~IntelligenceCapability() = default;

    virtual const IntelligenceCapabilityDescriptor& descriptor() const = 0;
    // Checks the request before any work; produces nothing.
    virtual void prepare(const IntelligenceCapabilityRequest& request) = 0;
    // Does the work without making it visible.
    virtual IntelligenceCapabilityArtifact produceArtifact(const IntelligenceCapabilityRequest& request) = 0;
    // Makes the result visible; returns its reference (at most 8192 bytes) or nothing.
    virtual std::optional<IntelligenceBytes> publish(const IntelligenceCapabilityArtifact& artifact,
                                                     const IntelligenceCapabilityRequest& request) = 0;
    // Removes or rolls back whatever the artifact produced or published.
    virtual void discard(const IntelligenceCapabilityArtifact& artifact,
                         const IntelligenceCapabilityRequest& request) noexcept = 0;
    // The reference of a result for this request that is already published and intact.
    virtual std::optional<IntelligenceBytes> publishedArtifactReference(const IntelligenceCapabilityRequest&) noexcept {
        return std::nullopt;
    }
};

class IntelligenceCapabilityFactoryError : public std::runtime_error {
public:
    enum class Kind {
        duplicateCapability = 1,
        invalidDescriptor,
        unknownCapability,
        unsupportedMedia,
        retryLimitReached,
        incompatibleWork,
    };

    IntelligenceCapabilityFactoryError(Kind kind, std::string capabilityID);
    Kind kind() const { return m_kind; }
    const std::string& capabilityID() const { return m_capabilityID; }
    static std::string_view prefix(Kind kind);

    friend bool operator==(const IntelligenceCapabilityFactoryError& a, const IntelligenceCapabilityFactoryError& b) {
        return a.m_kind == b.m_kind && a.m_capabilityID == b.m_capabilityID;
    }

private:
    Kind m_kind;
    std::string m_capabilityID;
};

}  // namespace tovrin
