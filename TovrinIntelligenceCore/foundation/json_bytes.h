#pragma once
// Bytes and file names in JSON records: bytes as standard Base64 text, and
// the test that tells whether a name can be written as JSON text at all.
//
//   object["bookmark"] = json::encodeBase64(bytes);                // "AAEC"
//   auto back = json::optionalBytes(object, "bookmark");            // throws DecodingError
//   if (!json::isValidUtf8(path)) ...                                // needs another form

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin::json {

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or code
// points above U+10FFFF): JSON text holds nothing else, so a file name that
// is not needs another form.
bool isValidUtf8(std::string_view text);

// Bytes as standard Base64 text with "=" padding (RFC 4648 section 4), the
// stored records' form of bytes. Decoding refuses any other character, a
// length that is not a multiple of four and misplaced padding.
std::string encodeBase64(const std::vector<std::uint8_t>& bytes);
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text);

// A member holding bytes as Base64 text; throws DecodingError for another
// value. The optional form gives nothing for an absent or null member.
std::vector<std::uint8_t> requireBytes(const Json& object, const char* key);
std::optional<std::vector<std::uint8_t>> optionalBytes(const Json& object, const char* key);

}  // namespace tovrin::json
