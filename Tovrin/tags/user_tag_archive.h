#pragma once
// The whole set of user tags as one record: what a tags backup carries.
//
//   UserTagArchive archive = decodeUserTagArchive(json::parse(text));  // throws
//   Json object = encodeUserTagArchive(archive);

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstdint>
#include <string_view>

namespace tovrin {

struct UserTagArchive {
    std::int64_t schemaVersion = 1;
    // Element records are carried as written.
    Json tags = Json::array();
    Json sources = Json::array();
    Json assignments = Json::array();
    Json aliases = Json::array();
    Json redirects = Json::array();
    friend bool operator==(const UserTagArchive&, const UserTagArchive&) = default;
};

Json encodeUserTagArchive(const UserTagArchive& archive);
// All six keys are required; the five lists must be arrays. Throws
// json::DecodingError otherwise.
UserTagArchive decodeUserTagArchive(const Json& object);

// Reads a file written before backups had an envelope: the whole file is a
// bare archive. Throws json::DecodingError when it is not.
UserTagArchive decodeLegacyTagsBackup(std::string_view bytes);

}  // namespace tovrin
