#pragma once
// The error vocabulary of user tags. The values carry no words for the user:
// each interface that catches one chooses its own; what() is a diagnostic
// for logs and tools only.
//
//   throw UserTagError(UserTagError::Kind::invalidName);
//   catch (const UserTagError& e) { if (e.kind() == UserTagError::Kind::nameInUse) ... }

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

namespace tovrin {

class UserTagError : public std::runtime_error {
public:
    enum class Kind {
        invalidName = 1,    // a tag name or an alias key does not normalise
        invalidRange,       // a range has a non-finite bound, a negative start or a start after its end
        invalidSource,      // a file cannot be observed, or an archive breaks a rule on its records
        missingTag,         // no tag has the id
        nameInUse,          // a name or alias key belongs to another tag
        unsupportedSchema,  // an archive's schema version is not 1
        staleChange,        // the file or the tags changed under an edit
        ambiguousIdentity,  // duplicate ids, name keys, assignment keys or identity keys
    };

    explicit UserTagError(Kind kind, const std::string& detail = {});
    Kind kind() const { return m_kind; }

    // Errors compare by their case alone.
    friend bool operator==(const UserTagError& a, const UserTagError& b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

// The case's name, "invalidName" ... "ambiguousIdentity".
const char* userTagErrorKindName(UserTagError::Kind kind);

}  // namespace tovrin

template <>
struct std::hash<tovrin::UserTagError> {
    std::size_t operator()(const tovrin::UserTagError& error) const noexcept {
        return std::hash<int>()(static_cast<int>(error.kind()));
    }
};
