/*
 * Turns JSON values into text and back, converts dates between the clock and their stored forms,
 * and reads typed members out of objects. Readers build on require, which separates a missing key
 * from an enclosing value that is not an object; the optional readers first filter out absent and
 * null members, then hand over to their required counterparts. Failures leave as DecodingError,
 * with a path that enclosing decoders can extend, except in parseISO8601, which returns nullopt.
 */
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace tovrin::json {

DecodingError::DecodingError(const std::string& description)
    : std::runtime_error(description), m_kind(Kind::dataCorrupted) {}

DecodingError::DecodingError(Kind kind, CodingPath path, const std::string& description)
    : std::runtime_error(description), m_kind(kind), m_path(std::move(path)) {}

// The innermost decoder throws first, so outer steps go in front: {"path"} becomes {0, "path"} and
// then {"scopes", 0, "path"} as the error passes outward.
void DecodingError::prependKey(CodingKey key) { m_path.insert(m_path.begin(), std::move(key)); }

const char* decodingErrorKindName(DecodingError::Kind kind) {
    switch (kind) {
    case DecodingError::Kind::dataCorrupted: return "dataCorrupted";
    case DecodingError::Kind::missing: return "missing";
    case DecodingError::Kind::typeMismatch: return "typeMismatch";
    }
    // Reached only for a value outside the enumerators, for instance one cast from an integer.
    return "dataCorrupted";
}

Json encodeCodingPath(const CodingPath& path) {
    Json out = Json::array();
    // A key holds either a string or an index, and visit pushes whichever it is, so the JSON array
    // mixes strings and numbers.
    for (const auto& key : path) std::visit([&out](const auto& step) { out.push_back(step); }, key);
    return out;
}

namespace {
// Being noreturn lets requireInt64 end with this call and no return statement.
[[noreturn]] void mismatch(const char* key, const std::string& description) {
    throw DecodingError(DecodingError::Kind::typeMismatch, {std::string(key)}, description);
}
}  // namespace

std::string encodeCompact(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string encodeCompactOrdered(const OrderedJson& value) {
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::string encodeCompactEscapingSlashes(const Json& value) {
    // Outside strings compact JSON has no "/", so every one found is inside a string.
    const std::string plain = encodeCompact(value);
    std::string escaped;
    // The extra eighth is only a size estimate; text with more slashes still works and merely
    // reallocates.
    escaped.reserve(plain.size() + plain.size() / 8);
    for (const char c : plain) {
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string encodePretty(const Json& value) {
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

Json parse(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {  // a syntax error, or a number beyond a double (out_of_range)
        throw DecodingError(e.what());
    }
}

double secondsSince2001(SystemTime time) {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<nanoseconds>(time.time_since_epoch()).count();
    // Split into whole seconds and a fraction so large values keep their precision.
    const std::int64_t whole = sinceEpoch / 1'000'000'000;
    // Division truncates toward zero, so before 1970 both parts are zero or negative: -1.5 s
    // splits into -1 and -500000000, and their sum stays right.
    const std::int64_t nanos = sinceEpoch % 1'000'000'000;
    return static_cast<double>(whole - kUnixToReferenceSeconds) + static_cast<double>(nanos) / 1e9;
}

// The argument must be finite and within the clock's range, because the casts and the final
// conversion do not check; decodeDate2001 tests both before calling.
SystemTime fromSecondsSince2001(double referenceSeconds) {
    using namespace std::chrono;
    // floor keeps the fraction from going negative: -0.25 becomes whole -1 plus 750000000 ns,
    // which is Unix second 978307199 and three quarters.
    const double whole = std::floor(referenceSeconds);
    // Rounding may yield a full 1000000000 ns; the addition below carries it into the next second.
    const auto nanos = static_cast<std::int64_t>(std::llround((referenceSeconds - whole) * 1e9));
    const auto unixSeconds = static_cast<std::int64_t>(whole) + kUnixToReferenceSeconds;
    return SystemTime(duration_cast<SystemTime::duration>(seconds(unixSeconds) + nanoseconds(nanos)));
}

Json encodeDate2001(SystemTime time) { return secondsSince2001(time); }

SystemTime decodeDate2001(const Json& value) {
    if (!value.is_number())
        throw DecodingError(DecodingError::Kind::typeMismatch, {}, "expected a number of seconds for a date");
    const double seconds = value.get<double>();
    // A Json number built in memory can hold NaN or infinity, and NaN would slip through the range
    // comparison below.
    if (!std::isfinite(seconds)) throw DecodingError("date is not finite");
    // Beyond roughly ±292 years from 1970 (not 2001) the clock's int64 nanoseconds overflow.
    if (std::fabs(seconds + double(kUnixToReferenceSeconds)) > 9.2e9) throw DecodingError("date out of range");
    return fromSecondsSince2001(seconds);
}

std::string formatISO8601(SystemTime time) {
    using namespace std::chrono;
    // Flooring drops the fraction toward the past on both sides of 1970, so half a second before
    // the epoch prints as 23:59:59 of the previous day.
    const auto secs = floor<seconds>(time);
    const std::time_t t = static_cast<std::time_t>(secs.time_since_epoch().count());
    std::tm tm{};
    // gmtime_r fills the caller's tm in UTC, so the result depends on neither the local time zone
    // nor a shared static buffer.
    gmtime_r(&t, &tm);
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

namespace {
// Moves pos and sets out only when all count digits are present; a failed read leaves both as they
// were.
bool readDigits(std::string_view text, std::size_t& pos, int count, int& out) {
    if (pos + static_cast<std::size_t>(count) > text.size()) return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[pos + static_cast<std::size_t>(i)];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    pos += static_cast<std::size_t>(count);
    out = v;
    return true;
}
bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}
}  // namespace

// Walks the text once with pos, each helper advancing it past what it matched. The zone is
// mandatory, and the calendar and clock ranges are tested only after the whole text has matched.
std::optional<SystemTime> parseISO8601(std::string_view text) {
    using namespace std::chrono;
    std::size_t pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!readDigits(text, pos, 4, y) || !expect(text, pos, '-') || !readDigits(text, pos, 2, mo) ||
        !expect(text, pos, '-') || !readDigits(text, pos, 2, d) || !expect(text, pos, 'T') ||
        !readDigits(text, pos, 2, h) || !expect(text, pos, ':') || !readDigits(text, pos, 2, mi) ||
        !expect(text, pos, ':') || !readDigits(text, pos, 2, s))
        return std::nullopt;
    std::int64_t nanos = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        int digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // Digits past the ninth are counted but not added, so finer fractions are cut off and
            // nanos cannot overflow.
            if (digits < 9) nanos = nanos * 10 + (text[pos] - '0');
            ++digits;
            ++pos;
        }
        if (digits == 0) return std::nullopt;
        // Scales shorter fractions up to nanoseconds: ".25" gives 25, and seven more zeros make
        // 250000000.
        for (int i = digits; i < 9; ++i) nanos *= 10;
    }
    int offsetMinutes = 0;
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        int oh = 0, om = 0;
        if (!readDigits(text, pos, 2, oh) || !expect(text, pos, ':') || !readDigits(text, pos, 2, om)) return std::nullopt;
        if (oh > 23 || om > 59) return std::nullopt;
        offsetMinutes = sign * (oh * 60 + om);
    } else {
        return std::nullopt;
    }
    // Refuses trailing characters after the zone.
    if (pos != text.size()) return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // Second 60 is admitted for leap seconds; the clock has no such instant, so 23:59:60Z becomes
    // 00:00:00 of the next day.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
    // Local time is ahead of UTC for a positive offset, hence the subtraction: 10:00:00+02:00
    // becomes 08:00:00 UTC.
    const auto base = sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} - minutes{offsetMinutes};
    // The clock counts nanoseconds in 64 bits (about 1677 to 2262); a date
    // beyond is not one it can hold.
    constexpr seconds kLimit = duration_cast<seconds>(SystemTime::duration::max()) - seconds{1};
    // Compared in whole seconds, before the conversion to the clock's finer unit could overflow.
    // The second held back in kLimit leaves room for the fraction added below.
    if (base.time_since_epoch() > kLimit || base.time_since_epoch() < -kLimit) return std::nullopt;
    return SystemTime(duration_cast<SystemTime::duration>(base.time_since_epoch() + nanoseconds{nanos}));
}

// A null member counts as present here, so the typed readers report it as a typeMismatch, not as
// missing. The returned reference points into object and is valid only while that member exists.
const Json& require(const Json& object, const char* key) {
    if (!object.is_object())
        throw DecodingError(DecodingError::Kind::typeMismatch, {}, std::string("expected an object holding \"") + key + "\"");
    auto it = object.find(key);
    if (it == object.end())
        throw DecodingError(DecodingError::Kind::missing, {std::string(key)}, std::string("missing key \"") + key + "\"");
    return *it;
}

std::string requireString(const Json& object, const char* key) {
    const Json& v = require(object, key);
    if (!v.is_string()) mismatch(key, std::string("\"") + key + "\" is not a string");
    return v.get<std::string>();
}

// Accepts floats with an integral value, so 3.0 reads as 3 while 3.5 gives nullopt.
static std::optional<std::int64_t> asInt64(const Json& v) {
    if (v.is_number_integer()) {
        // The parser stores non-negative integers as unsigned; one above INT64_MAX would turn
        // negative in the conversion.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return v.get<std::int64_t>();
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The bounds are -2^63 and 2^63 as doubles. The lower one fits an int64 and the upper one
        // does not, hence >= on one side and < on the other.
        if (std::isfinite(d) && std::floor(d) == d && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
            return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::int64_t requireInt64(const Json& object, const char* key) {
    if (auto v = asInt64(require(object, key))) return *v;
    mismatch(key, std::string("\"") + key + "\" is not an integer");
}

// Integers are accepted too; beyond 2^53 the double may hold only a nearby value.
double requireNumber(const Json& object, const char* key) {
    const Json& v = require(object, key);
    if (!v.is_number()) mismatch(key, std::string("\"") + key + "\" is not a number");
    return v.get<double>();
}

// Numbers are not converted, so 0 and 1 are refused.
bool requireBool(const Json& object, const char* key) {
    const Json& v = require(object, key);
    if (!v.is_boolean()) mismatch(key, std::string("\"") + key + "\" is not a Boolean");
    return v.get<bool>();
}

// Folds absent and null into nullptr, while a non-object still throws, so an optional read cannot
// hide a wrongly shaped parent.
static const Json* presentMember(const Json& object, const char* key) {
    if (!object.is_object())
        throw DecodingError(DecodingError::Kind::typeMismatch, {}, std::string("expected an object holding \"") + key + "\"");
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// The second lookup inside requireString means a present member of the wrong type fails with the
// same error as a required one; the other optional readers work alike.
std::optional<std::string> optionalString(const Json& object, const char* key) {
    if (!presentMember(object, key)) return std::nullopt;
    return requireString(object, key);
}

std::optional<std::int64_t> optionalInt64(const Json& object, const char* key) {
    if (!presentMember(object, key)) return std::nullopt;
    return requireInt64(object, key);
}

std::optional<double> optionalNumber(const Json& object, const char* key) {
    if (!presentMember(object, key)) return std::nullopt;
    return requireNumber(object, key);
}

std::optional<bool> optionalBool(const Json& object, const char* key) {
    if (!presentMember(object, key)) return std::nullopt;
    return requireBool(object, key);
}

}  // namespace tovrin::json
