/*
 * Supplies the out-of-line parts of the capability model: the media type listing and the message
 * text of factory errors. An error's kind selects a fixed prefix, to which the capability ID and a
 * full stop are added.
 */
#include "Tovrin/intelligencework/intelligence_capability.h"

namespace tovrin {

// Reads the name table, so a media type without a row there would be absent from the result.
std::vector<IntelligenceMediaType> allIntelligenceMediaTypes() {
    std::vector<IntelligenceMediaType> all;
    for (const auto& [value, raw] : kIntelligenceMediaTypeNames) all.push_back(value);
    return all;
}

namespace {

std::string describe(std::string_view prefix, const std::string& id) {
    std::string text(prefix);
    text += id;
    text += '.';
    return text;
}

}  // namespace

std::string_view IntelligenceCapabilityFactoryError::prefix(Kind kind) {
    switch (kind) {
    case Kind::duplicateCapability: return "Duplicate intelligence capability: ";
    case Kind::invalidDescriptor: return "Invalid intelligence capability descriptor: ";
    case Kind::unknownCapability: return "Unknown intelligence capability: ";
    case Kind::unsupportedMedia: return "The intelligence capability does not support this media type: ";
    case Kind::retryLimitReached: return "The intelligence capability reached its retry limit: ";
    case Kind::incompatibleWork: return "The claimed intelligence work does not match the registered capability: ";
    }
    // Reached only by a value outside the enumeration, since each named kind returns above.
    return "Intelligence capability error: ";
}

// The base class is initialised first, so the message copies capabilityID before the member moves
// from it.
IntelligenceCapabilityFactoryError::IntelligenceCapabilityFactoryError(Kind kind, std::string capabilityID)
    : std::runtime_error(describe(prefix(kind), capabilityID)), m_kind(kind), m_capabilityID(std::move(capabilityID)) {}

}  // namespace tovrin
