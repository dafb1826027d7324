/*
 * Turns an error kind and optional detail into the text that what() returns.
 */
#include "Tovrin/tags/user_tag_error.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

namespace tovrin {
namespace {

using Kind = UserTagError::Kind;

// The array size is part of the type, so a new Kind needs both a row here and a larger count.
constexpr json::EnumNames<Kind, 8> kNames{{
    {Kind::invalidName, "invalidName"},
    {Kind::invalidRange, "invalidRange"},
    {Kind::invalidSource, "invalidSource"},
    {Kind::missingTag, "missingTag"},
    {Kind::nameInUse, "nameInUse"},
    {Kind::unsupportedSchema, "unsupportedSchema"},
    {Kind::staleChange, "staleChange"},
    {Kind::ambiguousIdentity, "ambiguousIdentity"},
}};

std::string diagnostic(Kind kind, const std::string& detail) {
    std::string text = std::string("UserTagError.") + userTagErrorKindName(kind);
    // Kind nameInUse with detail "x" gives "UserTagError.nameInUse: x"; without detail the colon
    // is left out.
    if (!detail.empty()) text += ": " + detail;
    return text;
}

}  // namespace

UserTagError::UserTagError(Kind kind, const std::string& detail)
    : std::runtime_error(diagnostic(kind, detail)), m_kind(kind) {}

const char* userTagErrorKindName(UserTagError::Kind kind) { return json::enumRaw(kind, kNames); }

}  // namespace tovrin
