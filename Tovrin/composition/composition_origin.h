#pragma once
// Where a merged composition came from: its settings and one entry per piece
// of source media, in the JSON form stored in the composition's transcript.
//
//   CompositionOrigin origin = CompositionOrigin::fromJson(sidecar.at("compositionOrigin"));
//   Json j = origin.toJson();      // keys are the field names; absent optionals left out
//
// Plain values, compared and hashed field by field.

#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

struct CompositionOrigin {
    struct Entry {
        Uuid occurrenceID;
        std::string sourcePath;
        std::optional<std::string> sourceAssetID;
        std::string mediaKind;
        std::string content;
        std::int64_t originalOrder = 0;
        std::int64_t currentOrder = 0;
        std::int64_t copyOrdinal = 0;
        std::string role;
        std::optional<double> sourceStart;
        std::optional<double> sourceEnd;
        double outputOffset = 0;
        double outputDuration = 0;
        std::string treatment;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    std::int64_t version = 0;
    std::string behavior;
    std::string outputMedia;
    std::string canvas;
    std::optional<std::string> query;
    std::vector<Entry> entries;

    friend bool operator==(const CompositionOrigin&, const CompositionOrigin&) = default;

    // Non-finite doubles are carried into the JSON value as they are; the
    // encoder that writes the text refuses them.
    Json toJson() const;
    // Strict: a missing required key, a wrong JSON type, a fraction in an
    // integer field or a malformed UUID throws json::DecodingError. A null
    // optional is absent; unknown keys are ignored.
    static CompositionOrigin fromJson(const Json& value);
};

std::size_t hashValue(const CompositionOrigin::Entry& entry);
std::size_t hashValue(const CompositionOrigin& origin);

}  // namespace tovrin

template <>
struct std::hash<tovrin::CompositionOrigin> {
    std::size_t operator()(const tovrin::CompositionOrigin& v) const { return tovrin::hashValue(v); }
};
