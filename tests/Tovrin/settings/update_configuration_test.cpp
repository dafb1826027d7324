// The update configuration reader over a table of build-info objects: a
// passing base, and beside it each check's failing variants (wrong values and
// wrong types), with the check that must name them.
#include "Tovrin/settings/update_configuration.h"

#include <gtest/gtest.h>

#include <functional>

namespace tovrin {
namespace {

constexpr const char* kFeed = "https://updates.tovrin.test/appcast.xml";
// 32 bytes of Base64.
constexpr const char* kKey = "KYhLZGgflrpdAYfel03VJVqRkJ4OiceLlc2VCuOAqKE=";

Json hardened() {
    return Json{{"version", "1.0"},
                {"build", "7"},
                {"updates",
                 {{"feedURL", kFeed},
                  {"publicKey", kKey},
                  {"requireSignedFeed", true},
                  {"verifyBeforeExtraction", true},
                  {"signedFeedFailureExpiration", 0},
                  {"allowAutomaticUpdates", false},
                  {"automaticallyUpdate", false},
                  {"systemProfiling", false},
                  {"scripts", false},
                  {"OSLogPreferences",
                   {{"com.tovrin.mac.updates",
                     {{"DEFAULT-OPTIONS", {{"Level", {{"Enable", "Off"}, {"Persist", "Off"}}}}}}}}}}}};
}

TEST(UpdateConfiguration, TheHardenedSetupOfTheApplicationReads) {
    const auto reading = UpdateConfiguration::check(std::string("com.tovrin.mac"), hardened(), kFeed);
    ASSERT_TRUE(reading.configuration);
    EXPECT_FALSE(reading.failedCheck);
    EXPECT_EQ(reading.configuration->feedURL, QUrl(kFeed));
    EXPECT_EQ(reading.configuration->publicKey, kKey) << "the text as found, not the bytes";
    Json withLauncherOff = hardened();
    withLauncherOff["updates"]["installerLauncherService"] = false;
    Json withZeroAsDecimal = hardened();
    withZeroAsDecimal["updates"]["signedFeedFailureExpiration"] = 0.0;
    for (const Json& dictionary : {withLauncherOff, withZeroAsDecimal})
        EXPECT_EQ(UpdateConfiguration::read(std::string("com.tovrin.mac"), dictionary, kFeed), reading.configuration);
}

TEST(UpdateConfiguration, EachDeviationFailsAtItsCheck) {
    using Edit = std::function<void(Json& updates)>;
    const auto set = [](const char* key, Json value) -> Edit { return [=](Json& u) { u[key] = value; }; };
    const auto drop = [](const char* key) -> Edit { return [=](Json& u) { u.erase(key); }; };
    const auto level = [](const char* key, Json value) -> Edit {
        return [=](Json& u) {
            Json& l = u["OSLogPreferences"]["com.tovrin.mac.updates"]["DEFAULT-OPTIONS"]["Level"];
            if (value.is_null()) l.erase(key);
            else l[key] = value;
        };
    };
    struct Row {
        const char* name;
        Edit edit;
        int check;
    };
    const std::vector<Row> rows{
        {"no feed address", drop("feedURL"), 2},
        {"the feed address as a URL object", set("feedURL", Json{{"url", kFeed}}), 2},
        {"no key", drop("publicKey"), 3},
        {"the key as bytes", set("publicKey", Json::array({1, 2, 3})), 3},
        {"a trailing slash", set("feedURL", std::string(kFeed) + "/"), 4},
        {"another scheme", set("feedURL", "http://updates.tovrin.test/appcast.xml"), 4},
        {"another host", set("feedURL", "https://mirror.tovrin.test/appcast.xml"), 4},
        {"not a URL", set("feedURL", "https://exa mple/"), 4},
        {"31 bytes", set("publicKey", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=="), 5},
        {"33 bytes", set("publicKey", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), 5},
        {"a line break", set("publicKey", "KYhLZGgflrpdAYfel03VJVqR\nkJ4OiceLlc2VCuOAqKE="), 5},
        {"a trailing line break", set("publicKey", std::string(kKey) + "\n"), 5},
        {"no padding", set("publicKey", "KYhLZGgflrpdAYfel03VJVqRkJ4OiceLlc2VCuOAqKE"), 5},
        {"not Base64", set("publicKey", "KYhLZGgflrpdAYfel03VJVqRkJ4OiceLlc2VCuOAqK*="), 5},
        {"an unsigned feed", set("requireSignedFeed", false), 6},
        {"a signed feed as text", set("requireSignedFeed", "true"), 6},
        {"a signed feed as 1", set("requireSignedFeed", 1), 6},
        {"no verification entry", drop("verifyBeforeExtraction"), 7},
        {"verification off", set("verifyBeforeExtraction", false), 7},
        {"an interval of 0.5", set("signedFeedFailureExpiration", 0.5), 8},
        {"an interval as text", set("signedFeedFailureExpiration", "0"), 8},
        {"an interval as false", set("signedFeedFailureExpiration", false), 8},
        {"no interval", drop("signedFeedFailureExpiration"), 8},
        {"automatic updates allowed", set("allowAutomaticUpdates", true), 9},
        {"automatic updates as 0", set("allowAutomaticUpdates", 0), 9},
        {"automatic install", set("automaticallyUpdate", true), 10},
        {"no automatic-install entry", drop("automaticallyUpdate"), 10},
        {"system profiling", set("systemProfiling", true), 11},
        {"scripts on", set("scripts", true), 11},
        {"no scripts entry", drop("scripts"), 11},
        {"no log preferences", drop("OSLogPreferences"), 12},
        {"log preferences as text", set("OSLogPreferences", "Off"), 12},
        {"another subsystem only", set("OSLogPreferences", Json{{"com.tovrin.mac", Json::object()}}), 12},
        {"an extra key beside the options",
         [](Json& u) { u["OSLogPreferences"]["com.tovrin.mac.updates"]["Extra"] = Json::object(); }, 12},
        {"no Persist", level("Persist", nullptr), 12},
        {"Persist on", level("Persist", "On"), 12},
        {"Enable as false", level("Enable", false), 12},
        {"the installer launcher on", set("installerLauncherService", true), 13},
        {"the installer launcher as text", set("installerLauncherService", "false"), 13},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Json dictionary = hardened();
        row.edit(dictionary["updates"]);
        const auto reading = UpdateConfiguration::check(std::string("com.tovrin.mac"), dictionary, kFeed);
        EXPECT_FALSE(reading.configuration);
        EXPECT_EQ(reading.failedCheck, row.check);
    }
}

TEST(UpdateConfiguration, TheIdentifierAndTheBuildComeFirst) {
    struct Row {
        const char* name;
        std::optional<std::string> identifier;
        Json dictionary;
        std::string feed;
        int check;
    };
    const std::vector<Row> rows{
        {"a development build, perfect dictionary", std::string("com.tovrin.mac.dev"), hardened(), kFeed, 1},
        {"no identifier", std::nullopt, hardened(), kFeed, 1},
        {"no build-info file", std::string("com.tovrin.mac"), Json::object(), kFeed, 2},
        {"a build without update keys", std::string("com.tovrin.mac"), Json{{"version", "1.0"}, {"build", "7"}}, kFeed, 2},
        {"updates that are no object", std::string("com.tovrin.mac"), Json{{"updates", kFeed}}, kFeed, 2},
        // The default build compiles no production address in: nothing matches.
        {"no production feed", std::string("com.tovrin.mac"), hardened(), "", 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto reading = UpdateConfiguration::check(row.identifier, row.dictionary, row.feed);
        EXPECT_FALSE(reading.configuration);
        EXPECT_EQ(reading.failedCheck, row.check);
    }
    Json emptyFeed = hardened();
    emptyFeed["updates"]["feedURL"] = "";
    EXPECT_EQ(UpdateConfiguration::check(std::string("com.tovrin.mac"), emptyFeed, "").failedCheck, 4)
        << "an empty feed never equals an empty production address";
}

TEST(UpdateConfiguration, AFeedThatIsNotHttpsWithAHostAndANormalPathIsNeverTheProductionFeed) {
    // Each address as the build's production feed and as its build-info entry.
    const struct {
        const char* feed;
        bool accepted;
    } rows[] = {
        {kFeed, true},
        {"https://updates.tovrin.test", true},
        {"https://updates.tovrin.test/", true},
        {"https://updates.tovrin.test:8443/stable/appcast.xml?channel=beta", true},
        {"http://updates.tovrin.test/appcast.xml", false},
        {"file:///srv/updates/appcast.xml", false},
        {"ftp://updates.tovrin.test/appcast.xml", false},
        {"https:///appcast.xml", false},
        {"https://updates.tovrin.test/stable/../appcast.xml", false},
        {"https://updates.tovrin.test/stable/%2E%2e/appcast.xml", false},
        {"https://updates.tovrin.test/./appcast.xml", false},
        {"https://updates.tovrin.test//appcast.xml", false},
        {"https://updates.tovrin.test/stable/", false},  // an empty last segment
        {"https://user:secret@updates.tovrin.test/appcast.xml", false},
        {"https://updates.tovrin.test/appcast.xml#latest", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.feed);
        Json dictionary = hardened();
        dictionary["updates"]["feedURL"] = row.feed;
        const auto reading = UpdateConfiguration::check(std::string("com.tovrin.mac"), dictionary, row.feed);
        EXPECT_EQ(reading.configuration.has_value(), row.accepted);
        EXPECT_EQ(reading.failedCheck, row.accepted ? std::nullopt : std::optional(4));
    }
}

}  // namespace
}  // namespace tovrin
