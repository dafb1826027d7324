/*
 * Pins the texts and the cloud-provider rules of the availability types. Tables of cases map
 * states to a display and an accessibility text, failure reasons to a title and a message, and
 * paths to a provider name. The types build on each other: a state can carry a provider or a
 * failure reason, and an observation joins a state with a time and an optional revision. Texts are
 * compared whole, so new wording has to be entered here too.
 */
#include "Tovrin/files/files.h"

#include <gtest/gtest.h>

using namespace tovrin;
using Reason = FileAvailabilityFailureReason;
using State = FileAvailabilityState;

TEST(FileAvailabilityTest, DisplayAndAccessibilityTexts) {
    struct Case {
        State state;
        std::string display;
        std::optional<std::string> accessibility;
    };
    const auto drive = CloudProviderIdentity::iCloudDrive();
    const auto dropbox = CloudProviderIdentity::named("Dropbox");
    // The local and unknown states have no accessibility text. The accessibility form of a cloud
    // state turns the brackets into a comma or drops the ellipsis. For an unavailable state both
    // texts equal the reason's title, such as "File not found".
    const Case cases[] = {
        {State::local(), "On this computer", std::nullopt},
        {State::unknown(), "Unknown", std::nullopt},
        {State::cloudOnly(std::nullopt), "In cloud storage (not downloaded)", "In cloud storage, not downloaded"},
        {State::cloudOnly(drive), "In iCloud Drive (not downloaded)", "In iCloud Drive, not downloaded"},
        {State::retrieving(std::nullopt), "Loading from cloud storage\u2026", "Loading from cloud storage"},
        {State::retrieving(dropbox), "Loading from Dropbox\u2026", "Loading from Dropbox"},
        {State::unavailable(Reason::of(Reason::Kind::missing)), "File not found", "File not found"},
        {State::unavailable(Reason::providerError("Quota exceeded")), "Quota exceeded", "Quota exceeded"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.state.displayText(), c.display);
        EXPECT_EQ(c.state.accessibilityText(), c.accessibility) << c.display;
    }
    EXPECT_NE(State::cloudOnly(std::nullopt), State::cloudOnly(drive));
    // Unequal values may share a hash in general; this pair, with and without a provider, must
    // not.
    EXPECT_NE(hashValue(State::cloudOnly(std::nullopt)), hashValue(State::cloudOnly(drive)));
    EXPECT_NE(State::cloudOnly(CloudProviderIdentity::named("A")), State::cloudOnly(CloudProviderIdentity::named("B")));
}

TEST(FileAvailabilityTest, ReasonTitlesAndMessages) {
    struct Case {
        Reason reason;
        std::string title, message;
    };
    // An empty provider message falls back to a general title and explanation, while a given one,
    // such as "Sync paused", serves unchanged as both.
    const Case cases[] = {
        {Reason::of(Reason::Kind::offline), "Offline (file unavailable)",
         "This file is stored in the cloud and isn\u2019t available offline. Reconnect to the internet or check your "
         "storage provider, then try again."},
        {Reason::of(Reason::Kind::permissionDenied), "Permission denied",
         "Tovrin doesn\u2019t have permission to read this file. Check your storage provider sign-in or Linux file "
         "permissions."},
        {Reason::providerError(""), "Cloud storage error",
         "The storage provider could not deliver this file right now. Check the provider or show the file in the "
         "file manager, then try again."},
        {Reason::providerError("Sync paused"), "Sync paused", "Sync paused"},
        {Reason::of(Reason::Kind::corrupt), "File appears damaged",
         "This file could not be read because its contents appear damaged or incomplete."},
        {Reason::of(Reason::Kind::missing), "File not found", "This file is no longer at its expected location."},
        {Reason::of(Reason::Kind::cancelled), "Download cancelled",
         "Loading was cancelled before the file finished arriving."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.reason.title(), c.title);
        EXPECT_EQ(c.reason.message(), c.message) << c.title;
    }
}

// Below Library/CloudStorage the folder name is cut at its first dash and trimmed: " OneDrive -
// Personal" becomes "OneDrive". Without a dash it stays as it is, so "GoogleDrive " keeps its
// space. Dot segments are resolved before the folder is looked at, and web addresses and relative
// paths have no provider.
TEST(FileAvailabilityTest, ProviderRule) {
    struct Case {
        std::string path;
        std::optional<std::string> provider;
    };
    const Case cases[] = {
        {"/home/me/Library/Mobile Documents/com~apple~CloudDocs/a.mov", "iCloud Drive"},
        {"/home/me/Library/CloudStorage/Dropbox-Work Account/a.mov", "Dropbox"},
        {"/home/me/Library/CloudStorage/GoogleDrive /a.mov", "GoogleDrive "},
        {"/home/me/Library/CloudStorage/ OneDrive - Personal/a.mov", "OneDrive"},
        {"/home/me/Library/CloudStorage/-Odd/a.mov", "-Odd"},
        {"/home/me/Library/CloudStorage/Box", "Box"},
        {"/home/me/Library/CloudStorage", std::nullopt},
        {"/home/me/Library/CloudStorage/", std::nullopt},
        {"/home/me/Library/CloudStorage/../Mobile Documents/x", "iCloud Drive"},
        {"/home/me/Videos/a.mov", std::nullopt},
        {"https://example.com/Library/Mobile Documents/a.mov", std::nullopt},
        {"relative/Library/Mobile Documents/a.mov", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto provider = CloudProviderIdentity::forURL(c.path);
        EXPECT_EQ(provider ? std::optional(provider->displayName()) : std::nullopt, c.provider) << c.path;
    }
    EXPECT_EQ(CloudProviderIdentity::providerName("Dropbox-Work"), "Dropbox");
    EXPECT_EQ(CloudProviderIdentity::providerName("Dropbox"), "Dropbox");
    // Only spaces stand before the dash, so trimming would leave nothing; the whole name comes
    // back, spaces included.
    EXPECT_EQ(CloudProviderIdentity::providerName("  -x"), "  -x");
}

TEST(FileAvailabilityTest, ObservationEquality) {
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(5));
    const FileAvailabilityObservation a{State::local(), now, std::nullopt};
    FileAvailabilityObservation b = a;
    EXPECT_EQ(a, b);
    // A revision that is present but default-made differs from having none.
    b.revision = FileRevision{};
    EXPECT_NE(a, b);
}
