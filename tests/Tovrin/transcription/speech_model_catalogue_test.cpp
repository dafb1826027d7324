/*
 * Builds small trees of model folders on disk and checks which locale identifiers come out of
 * them. The catalogue tests ask SpeechModelCatalogue directly. The engine tests go through a
 * SpeechAnalyzerEngine::Configuration, whose functions supply the preferred and the current
 * locale, and compare resolveLocale, assetStatus and prepare on the same setup. The model files
 * hold only a placeholder byte, so the tests stop at choosing and checking a model and transcribe
 * nothing.
 */
#include "Tovrin/transcription/transcription.h"

#include "speech_test_support.h"

#include "Tovrin/core/preferences_store.h"
#include "Tovrin/core/window_frame_cleanup.h"

#include "tests/support/scoped_environment.h"

#include <QSettings>

using namespace tovrin;
using tovrin::test::SpeechTempFolder;

namespace {

// Case, underscores and an encoding suffix make no difference to a match. A bare language takes
// the first entry in sorted order, so "en" gives en-AU here although en-US is present too. A
// region without a model gets nothing: en-GB does not fall back to another English.
TEST(SpeechModelCatalogueTest, MatchesLanguageAndRegion) {
    SpeechTempFolder root;
    test::makeModelEntry(root.path, "en-us");
    test::makeModelEntry(root.path, "en-au");
    test::makeModelEntry(root.path, "fr-fr");
    // An entry that must not show up in the list below.
    std::filesystem::create_directories(root.path / "notalocale");
    const SpeechModelCatalogue catalogue(root.path);
    // The comparison depends on order: en-us was created before en-au, yet en-AU has to come
    // first, with the region in capitals.
    EXPECT_EQ(catalogue.supportedLocaleIdentifiers(), (std::vector<std::string>{"en-AU", "en-US", "fr-FR"}));

    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"en_US", "en-US"},   {"EN-us", "en-US"},     {"en-US.UTF-8", "en-US"}, {"en", "en-AU"},
        {"fr", "fr-FR"},      {"en-GB", std::nullopt}, {"de-DE", std::nullopt}, {"C", std::nullopt},
        {"POSIX", std::nullopt}, {"", std::nullopt},   {"e", std::nullopt},     {"en-US-x-long", std::nullopt},
        {"zh-Hans-CN", std::nullopt},
    };
    for (const auto& [candidate, expected] : cases) {
        EXPECT_EQ(catalogue.supportedLocale(candidate), expected) << candidate;
    }
}

// An incomplete entry is still found by model(), which the dereference below relies on, but it is
// missing from the installed list.
TEST(SpeechModelCatalogueTest, InstalledNeedsEveryFile) {
    SpeechTempFolder root;
    test::makeModelEntry(root.path, "en-us");
    test::makeModelEntry(root.path, "de-de", /*complete=*/false);
    const SpeechModelCatalogue catalogue(root.path);
    EXPECT_EQ(catalogue.installedLocaleIdentifiers(), std::vector<std::string>{"en-US"});
    EXPECT_FALSE(catalogue.model("de_DE")->isInstalled());
    // A root that does not exist gives an empty list, not an exception.
    EXPECT_EQ(SpeechModelCatalogue(root.path / "missing").supportedLocaleIdentifiers(), std::vector<std::string>{});
}

struct ResolutionCase {
    const char* name;
    std::optional<std::string> preference;
    std::string current;
    std::vector<std::string> models;
    std::optional<std::string> expected;  // nullopt: localeUnsupported naming expectedError
    // Read only when expected is nullopt; the rows that resolve leave it empty.
    std::string expectedError;
};

// A candidate without a model passes the choice on. With preference de_DE, current en_GB and only
// en-us on disk, the first two fail and en-US is used. If en-US has no model either, the error
// names the current locale, not the preference, in its normalized form: "de_DE" is reported as
// "de-DE".
TEST(SpeechAnalyzerEngineLocaleTest, ResolvesPreferenceThenCurrentThenEnglish) {
    const std::vector<ResolutionCase> cases = {
        {"preference wins", "fr_FR", "en_US", {"en-us", "fr-fr"}, "fr-FR", ""},
        {"auto is no preference", "auto", "fr_FR", {"en-us", "fr-fr"}, "fr-FR", ""},
        {"AUTO is a (bad) locale name", "AUTO", "fr_FR", {"en-us", "fr-fr"}, "fr-FR", ""},
        {"unsupported preference falls to current", "de_DE", "fr_FR", {"en-us", "fr-fr"}, "fr-FR", ""},
        {"then to en_US", "de_DE", "en_GB", {"en-us"}, "en-US", ""},
        {"C locale gets English", std::nullopt, "C", {"en-us"}, "en-US", ""},
        {"nothing matches names the current locale", "fr_FR", "de_DE", {"it-it"}, std::nullopt, "de-DE"},
        {"empty root", std::nullopt, "en_US", {}, std::nullopt, "en-US"},
    };
    for (const auto& c : cases) {
        // A new folder for each row keeps the models of one row from satisfying the next.
        SpeechTempFolder root;
        for (const auto& m : c.models) test::makeModelEntry(root.path, m);
        SpeechAnalyzerEngine::Configuration config;
        config.modelRoot = root.path;
        config.temporaryFolder = root.path;
        // Both functions refer to c and are used only by the engine of this iteration, so c
        // outlives them.
        config.localePreference = [&] { return c.preference; };
        config.currentLocale = [&] { return c.current; };
        config.recognizer = std::make_shared<ScriptedSpeechRecognizer>(ScriptedSpeechRecognizer::Script{});
        const SpeechAnalyzerEngine engine(config);
        if (c.expected) {
            EXPECT_EQ(engine.resolveLocale(), *c.expected) << c.name;
            EXPECT_EQ(engine.assetStatus(), (SpeechAnalyzerEngine::AssetStatus{*c.expected, true})) << c.name;
        } else {
            try {
                engine.resolveLocale();
                // Reached only if no exception came. It records the failure and lets the remaining
                // rows run.
                ADD_FAILURE() << c.name;
            } catch (const TranscriptionEngineError& e) {
                EXPECT_EQ(e, TranscriptionEngineError::localeUnsupported(c.expectedError)) << c.name;
                EXPECT_EQ(e.description(), "Transcription does not support the locale " + c.expectedError + ".");
            }
            // The same unresolved locale is an empty status here but an exception from
            // resolveLocale and prepare.
            EXPECT_EQ(engine.assetStatus(), std::nullopt) << c.name;
            EXPECT_THROW(engine.prepare(), TranscriptionEngineError) << c.name;
        }
    }
}

// The application's engine is made without a preference function: it reads
// the language the Engine settings stored, at each use.
TEST(SpeechAnalyzerEngineLocaleTest, ByDefaultFollowsTheStoredLanguageChoiceAtEachUse) {
    SpeechTempFolder root;
    test::makeModelEntry(root.path / "models", "en-us");
    test::makeModelEntry(root.path / "models", "fr-fr");
    // Has to be in place before the store works out its file path and to last through all the
    // steps. Being declared after root, it ends before the folder is deleted.
    const test::ScopedEnvironment config("XDG_CONFIG_HOME", (root.path / "config").string());
    const auto file = SettingsPreferencesStore().fileOfDomain(kAppPreferencesDomain);
    // An ASSERT, because with any other path the steps below would write to a settings file
    // outside the temporary folder.
    ASSERT_EQ(file, root.path / "config" / "Tovrin" / (std::string(kAppPreferencesDomain) + ".conf"));
    const auto store = [&](std::optional<std::string> value) {
        QSettings settings(QString::fromStdString(file.string()), QSettings::IniFormat);
        if (value)
            settings.setValue(QString::fromUtf8(kTranscriptionLocalePreferenceKey), QString::fromStdString(*value));
        else
            settings.remove(QString::fromUtf8(kTranscriptionLocalePreferenceKey));
        // Puts the change on disk before the engine is asked again.
        settings.sync();
    };
    // localePreference stays unset on purpose, as the default lookup is what this test exercises.
    SpeechAnalyzerEngine::Configuration configuration;
    configuration.modelRoot = root.path / "models";
    configuration.temporaryFolder = root.path;
    configuration.currentLocale = [] { return std::string("en_US"); };
    configuration.recognizer = std::make_shared<ScriptedSpeechRecognizer>(ScriptedSpeechRecognizer::Script{});
    // One engine serves all steps, so a language remembered from construction would fail at the
    // second step.
    const SpeechAnalyzerEngine engine(configuration);

    // The expected locale changes at each of the steps, which exposes a stale value. de-DE has no
    // model and falls to the current en_US.
    const std::vector<std::pair<std::optional<std::string>, std::string>> steps = {
        {std::nullopt, "en-US"}, {"fr-FR", "fr-FR"}, {"auto", "en-US"}, {"fr_FR", "fr-FR"}, {"de-DE", "en-US"},
    };
    for (const auto& [stored, expected] : steps) {
        store(stored);
        EXPECT_EQ(engine.resolveLocale(), expected) << stored.value_or("(none)");
        EXPECT_EQ(engine.assetStatus(), (SpeechAnalyzerEngine::AssetStatus{expected, true}));
    }
}

// An incomplete model still wins the locale choice. The status carries the locale with false, and
// the failure appears only in prepare, whose message names it.
TEST(SpeechAnalyzerEngineLocaleTest, IncompleteModelIsNotInstalledAndCannotBePrepared) {
    SpeechTempFolder root;
    test::makeModelEntry(root.path, "en-us", /*complete=*/false);
    SpeechAnalyzerEngine::Configuration config;
    config.modelRoot = root.path;
    config.temporaryFolder = root.path;
    config.currentLocale = [] { return std::string("en_US"); };
    const SpeechAnalyzerEngine engine(config);
    EXPECT_EQ(engine.assetStatus(), (SpeechAnalyzerEngine::AssetStatus{"en-US", false}));
    try {
        engine.prepare();
        ADD_FAILURE();
    } catch (const TranscriptionEngineError& e) {
        EXPECT_EQ(std::string(e.what()), "The on-device speech model for en-US could not be prepared.");
    }
}

}  // namespace
