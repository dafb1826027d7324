#pragma once
// What part of a file a tag covers: the whole file, or one time range of it
// (a Moment).
//
//   UserTagExtent whole = UserTagExtent::wholeFile();
//   UserTagExtent moment = UserTagExtent::range(MomentInterval(1.5, 3));
//   moment.storageKey()   -> "4609434218613702656:4613937818241073152"
//   Json j = encodeUserTagExtent(moment);   // {"range":{"_0":{"endSeconds":3.0,"startSeconds":1.5}}}

#include "Tovrin/momentinterval/moment_interval.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace tovrin {

class UserTagExtent {
public:
    // The declaration order of the cases; the hash feeds 0 and 1.
    enum class Kind { wholeFile = 1, range };

    UserTagExtent() = default;  // the whole file
    static UserTagExtent wholeFile() { return UserTagExtent(); }
    static UserTagExtent range(const MomentInterval& interval) { return UserTagExtent(interval); }

    Kind kind() const { return m_range ? Kind::range : Kind::wholeFile; }
    bool isWholeFile() const { return !m_range; }
    // The time range; nothing for the whole file.
    const std::optional<MomentInterval>& interval() const { return m_range; }

    // The tag store's key of the extent: "file" for the whole file; for a
    // range the IEEE-754 bit patterns of start and end as unsigned decimals
    // joined by ":" (a start of -0 written as 0). Pure; any thread.
    std::string storageKey() const;

    // Same case; ranges by their numbers (-0 equals 0).
    friend bool operator==(const UserTagExtent&, const UserTagExtent&) = default;

private:
    explicit UserTagExtent(const MomentInterval& interval) : m_range(interval) {}
    std::optional<MomentInterval> m_range;
};

// {"wholeFile": {}} or {"range": {"_0": {"startSeconds": s, "endSeconds": e}}}.
Json encodeUserTagExtent(const UserTagExtent& extent);
// Keys other than the two are ignored. Throws json::DecodingError with
// "Invalid number of keys found, expected one." when the object holds neither
// or both, and for a value of the wrong type or a range MomentInterval refuses.
UserTagExtent decodeUserTagExtent(const Json& value);

}  // namespace tovrin

template <>
struct std::hash<tovrin::UserTagExtent> {
    std::size_t operator()(const tovrin::UserTagExtent& extent) const noexcept;
};
