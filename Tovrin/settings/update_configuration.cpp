/*
 * Decides whether the build information describes an acceptable update setup, and hands out the
 * feed address and public key if it does. UpdateConfiguration::check runs numbered tests in order
 * and stops at the first failure; read calls it and drops the number. The small helpers accept a
 * null pointer as a missing entry, so lookups can be chained without a test at each step. The
 * expected feed address comes from the compile-time definition unless the caller passes another.
 */
#include "Tovrin/settings/update_configuration.h"

#include <QByteArray>

// The build's feed address comes from its configuration
// (Tovrin/settings/CMakeLists.txt); a target that compiles this file alone
// has none, so no feed matches.
#ifndef TOVRIN_UPDATE_FEED_URL
#define TOVRIN_UPDATE_FEED_URL ""
#endif

namespace tovrin {

namespace {

namespace Key = UpdateConfigurationKey;

// The pointer refers into the given object and is valid as long as that object is alive and
// unchanged. A value that isn't an object is treated like a missing key.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

bool isString(const Json* value) { return value && value->is_string(); }
// A missing entry fails for either expected value: a switch that must be off has to be present and
// false, not merely left out.
bool isBoolean(const Json* value, bool expected) { return value && value->is_boolean() && value->get<bool>() == expected; }
bool isText(const Json* value, const char* expected) {
    return value && value->is_string() && value->get<std::string>() == expected;
}

// Standard Base64 with its padding, nothing else (a line break fails).
bool decodesToEd25519Key(const std::string& text) {
    // Requires the padding to be written out: 32 bytes take 44 characters including one "=", and
    // the same text without it has 43 and is refused. Empty text passes this line but fails the
    // size test below.
    if (text.size() % 4 != 0) return false;
    const auto result = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    return result.decodingStatus == QByteArray::Base64DecodingStatus::Ok && result.decoded.size() == 32;
}

bool loggingIsOff(const Json* preferences) {
    if (!preferences || !preferences->is_object()) return false;
    const Json* subsystem = member(*preferences, kUpdateLogSubsystem);
    // Exactly one entry is allowed, and the next line requires it to be DEFAULT-OPTIONS, so no
    // further entry beside it can set a level of its own.
    if (!subsystem || !subsystem->is_object() || subsystem->size() != 1) return false;
    const Json* options = member(*subsystem, "DEFAULT-OPTIONS");
    if (!options || !options->is_object()) return false;
    const Json* level = member(*options, "Level");
    return level && level->is_object() && isText(member(*level, "Enable"), "Off") &&
           isText(member(*level, "Persist"), "Off");
}

}  // namespace

const char* productionUpdateFeedURL() { return TOVRIN_UPDATE_FEED_URL; }

bool isAcceptableUpdateFeedAddress(const std::string& address) {
    // Strict mode makes malformed text invalid, where the tolerant default would try to repair it.
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return false;
    if (!url.userInfo().isEmpty() || url.hasFragment()) return false;
    // Both forms: "%2e%2e" is ".." to whoever resolves the path.
    for (const QString& path : {url.path(QUrl::FullyEncoded), url.path(QUrl::FullyDecoded)}) {
        // Has to come before the split: "/" without its first character would split into one empty
        // segment and be refused, although an address with just a host is acceptable.
        if (path.isEmpty() || path == QLatin1String("/")) continue;
        if (!path.startsWith(QLatin1Char('/'))) return false;
        // "/a//b" fails on its empty middle segment, and "/a/" fails too, as the split leaves an
        // empty last one.
        for (const QString& segment : path.mid(1).split(QLatin1Char('/')))
            if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) return false;
    }
    return true;
}

UpdateConfigurationReading UpdateConfiguration::check(const std::optional<std::string>& identifier,
                                                        const Json& dictionary, const std::string& productionFeedURL) {
    const auto failed = [](int check) { return UpdateConfigurationReading{std::nullopt, check}; };
    // An absent identifier compares unequal to the constant, so it fails here as well.
    if (identifier != kUpdateApplicationIdentifier) return failed(1);
    // A missing file, an absent "updates" object and a missing feed entry all end as a null feed
    // and share check 2. Past that check updates can't be null, which is why the lines below
    // dereference it freely.
    const Json* updates = dictionary.is_object() && !dictionary.empty() ? member(dictionary, Key::updates) : nullptr;
    const Json* feed = updates ? member(*updates, Key::feedURL) : nullptr;
    if (!isString(feed)) return failed(2);
    const Json* key = member(*updates, Key::publicKey);
    if (!isString(key)) return failed(3);
    const std::string feedText = feed->get<std::string>();
    // The comparison below is on the text as written, so an equivalent spelling, such as capitals
    // in the host, fails check 4. Parsing still matters, since the resulting QUrl is what the
    // configuration returns.
    const QUrl feedURL(QString::fromStdString(feedText), QUrl::StrictMode);
    // A build configured with a weaker feed gets no configuration, whatever its build-info says.
    if (!feedURL.isValid() || feedURL.isRelative() || productionFeedURL.empty() || feedText != productionFeedURL ||
        !isAcceptableUpdateFeedAddress(productionFeedURL))
        return failed(4);
    const std::string keyText = key->get<std::string>();
    if (!decodesToEd25519Key(keyText)) return failed(5);
    if (!isBoolean(member(*updates, Key::requireSignedFeed), true)) return failed(6);
    if (!isBoolean(member(*updates, Key::verifyBeforeExtraction), true)) return failed(7);
    // The type is tested first because get<double> throws on a string. Both 0 and 0.0 pass; a
    // missing entry doesn't.
    const Json* expiration = member(*updates, Key::signedFeedFailureExpiration);
    if (!expiration || !expiration->is_number() || expiration->get<double>() != 0) return failed(8);
    if (!isBoolean(member(*updates, Key::allowAutomaticUpdates), false)) return failed(9);
    if (!isBoolean(member(*updates, Key::automaticallyUpdate), false)) return failed(10);
    if (!isBoolean(member(*updates, Key::systemProfiling), false) || !isBoolean(member(*updates, Key::scripts), false))
        return failed(11);
    if (!loggingIsOff(member(*updates, Key::logPreferences))) return failed(12);
    // The one entry that may be left out. When present it must be the boolean false.
    if (const Json* launcher = member(*updates, Key::installerLauncherService); launcher && !isBoolean(launcher, false))
        return failed(13);
    return UpdateConfigurationReading{UpdateConfiguration{feedURL, keyText}, std::nullopt};
}

std::optional<UpdateConfiguration> UpdateConfiguration::read(const std::optional<std::string>& identifier,
                                                            const Json& dictionary, const std::string& productionFeedURL) {
    return check(identifier, dictionary, productionFeedURL).configuration;
}

// Writes the address percent-encoded, so the output may be spelled differently from the text that
// was read.
Json UpdateConfiguration::toJson() const {
    return Json{{"feedURL", feedURL.toString(QUrl::FullyEncoded).toStdString()}, {"publicKey", publicKey}};
}

}  // namespace tovrin
