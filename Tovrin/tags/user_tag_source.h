#pragma once
// A file as the tag store knows it: where it was, its size and modification
// date, and the identity facts that recognise it again after a move.
//
//   UserTagSource now = UserTagSource::observe(stored.id, "/media/a.mov");  // throws UserTagError
//   if (!UserTagSource::hasSameIdentity(stored, now)) ...

#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace tovrin {

class UserTagError : public std::runtime_error {
public:
    enum class Kind {
        invalidSource = 1,  // a file cannot be observed, or no tag store is available
        staleChange,        // a relocated file changed
    };
    UserTagError(Kind kind, const std::string& detail = {});
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

struct UserTagSource {
    Uuid id;
    std::string path;
    std::int64_t byteCount = 0;
    // Dates are kept as they are coded, seconds since 2001-01-01, so that an
    // observation read back from a record compares equal to a fresh one.
    double modifiedAt = 0;
    std::optional<std::string> volumeIdentifier;
    std::optional<std::uint64_t> fileResourceIdentifier;
    std::optional<double> creationDate;
    std::optional<double> changeTime;

    // Observes the item at path without following a final link. Throws
    // UserTagError invalidSource when it cannot be examined or is a folder.
    static UserTagSource observe(const Uuid& id, const std::string& path);

    // Same volume, then the same file identifier and creation date; without
    // identifiers the same path, change time, size and modification time.
    static bool hasSameIdentity(const UserTagSource& a, const UserTagSource& b);

    friend bool operator==(const UserTagSource&, const UserTagSource&) = default;
};

Json encodeUserTagSource(const UserTagSource& source);
// Requires "id", "path", "byteCount" and "modifiedAt"; throws json::DecodingError.
UserTagSource decodeUserTagSource(const Json& object);

}  // namespace tovrin
