/*
 * Checks UTF-8 and carries byte arrays through JSON members as Base64 text. The member readers
 * build on the typed string accessors, so absence, null and wrong types are judged there, and only
 * the Base64 decoding is added here.
 */
#include "TovrinIntelligenceCore/foundation/json_bytes.h"

namespace tovrin::json {

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length; a stray continuation byte or one
        // from 0xF8 up gives 0 and is refused.
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        // The mask strips the length bits from the lead byte. For C3 A9 it leaves 3, and the loop
        // then forms 3 << 6 | 0x29 = 0xE9.
        std::uint32_t code = length == 1 ? c : c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next >> 6) != 0x2) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by sequence length: C0 80 decodes to 0, below the two-byte minimum of 0x80, so
        // it is refused as overlong.
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

namespace {
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string encodeBase64(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        // Packs up to three bytes into 24 bits, with zeros for absent ones. A lone 0x4D gives
        // 0x4D0000, whose top sextets are 19 and 16, so the text is "TQ==".
        const std::uint32_t group = std::uint32_t(bytes[i]) << 16 | (left > 1 ? std::uint32_t(bytes[i + 1]) << 8 : 0) |
                                    (left > 2 ? std::uint32_t(bytes[i + 2]) : 0);
        text += kBase64Alphabet[group >> 18 & 63];
        text += kBase64Alphabet[group >> 12 & 63];
        text += left > 1 ? kBase64Alphabet[group >> 6 & 63] : '=';
        text += left > 2 ? kBase64Alphabet[group & 63] : '=';
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding is recognised only at the end of the last group. An "=" elsewhere reaches
        // base64Value, which returns -1 and fails the decode.
        const std::size_t padding = !last ? 0 : text[i + 3] != '=' ? 0 : text[i + 2] != '=' ? 1 : 2;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Padded places still shift by six bits, so the decoded bytes sit at the same
            // positions in group whatever the padding.
            if (k >= 4 - padding) {
                group <<= 6;
                continue;
            }
            const int value = base64Value(text[i + k]);
            if (value < 0) return std::nullopt;
            group = group << 6 | std::uint32_t(value);
        }
        bytes.push_back(std::uint8_t(group >> 16));
        if (padding < 2) bytes.push_back(std::uint8_t(group >> 8));
        if (padding < 1) bytes.push_back(std::uint8_t(group));
    }
    return bytes;
}

std::vector<std::uint8_t> requireBytes(const Json& object, const char* key) {
    auto bytes = optionalBytes(object, key);
    // optionalBytes returns nothing only for an absent or null member, and requireString throws
    // for both, so the dereference below has a value.
    if (!bytes) requireString(object, key);  // throws: missing or null
    return std::move(*bytes);
}

// Another JSON type throws from optionalString as a typeMismatch located at key; bad Base64 throws
// here as dataCorrupted.
std::optional<std::vector<std::uint8_t>> optionalBytes(const Json& object, const char* key) {
    const auto text = optionalString(object, key);
    if (!text) return std::nullopt;
    auto bytes = decodeBase64(*text);
    if (!bytes) throw DecodingError(std::string("\"") + key + "\" is not Base64 text");
    return bytes;
}

}  // namespace tovrin::json
