// The output rules as they persist: the app-wide rules and the reveal switch
// in the user defaults' INI file, the per-folder rules in a real transcript
// database, each change raising the revision only when it was stored.
#include "Tovrin/outputs/destination/output_destination_service.h"

#include "Tovrin/transcripts/transcript_store.h"
#include "tests/support/event_wait.h"
#include "tests/support/qt_test_environment.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Field = OutputDestinationService::PreferenceField;

// Runs OutputDestinationService against an INI file and, for the folder rules, a transcript
// database in a temporary folder. The app-rule tests change the file or call a setter, then open
// another QSettings or another service on the same path to see what was kept. Folder rules are
// answered through callbacks, so the fixture's change and rules helpers run the event loop until
// the answer is in. The last test swaps the database for no store and for one whose writes throw,
// and checks that the revision then stays at zero.
QString key(OutputType type, Field field) {
    return QString::fromStdString(OutputDestinationService::preferenceKey(type, field));
}

// Services are made as locals of a test body, so they are destroyed before the launcher and the
// temporary folder that the fixture owns.
class OutputRulePersistenceTest : public ::testing::Test {
protected:
    OutputRulePersistenceTest() {
        fs::create_directories(m_root / "media");
        // Two different path texts now name one folder. The target has to exist by the time the
        // folder test asks for its canonical path.
        fs::create_directory_symlink(m_root / "media", m_root / "link");
    }

    // Returns a new object on the same file at each call. QSettings objects on one file within a
    // process see each other's changes, so a check can read through a new object while a service
    // still holds its own.
    std::shared_ptr<QSettings> defaults() const {
        return std::make_shared<QSettings>(QString::fromStdString((m_root / "prefs.conf").string()), QSettings::IniFormat);
    }
    // With no argument the store provider returns null, which is enough for the app rules because
    // they live in the INI file alone. The provider captures the shared pointer by value and so
    // keeps the store alive for as long as the service keeps the provider.
    std::unique_ptr<OutputDestinationService> service(std::shared_ptr<OutputRuleStoring> store = nullptr) {
        auto made = std::make_unique<OutputDestinationService>(m_launcher, defaults(),
                                                               [store] { return store; });
        return made;
    }
    // Turns one asynchronous change into a plain return value: empty means the change was stored,
    // otherwise it holds the failure. The callback writes to locals by reference, so the call has
    // to be answered before this method returns.
    std::optional<OutputDestinationFailure> change(const std::function<void(OutputDestinationService::Done)>& call) {
        bool answered = false;
        std::optional<OutputDestinationFailure> failure;
        call([&](std::optional<OutputDestinationFailure> f) {
            failure = std::move(f);
            answered = true;
        });
        // The wait is on a separate flag because a successful answer leaves the failure empty,
        // which looks the same as no answer yet.
        EXPECT_TRUE(test::runEventsUntil([&] { return answered; }));
        return failure;
    }
    // Reads a folder's rules and waits for them. The result is a variant, so a caller takes the
    // rules out with std::get, which throws if the read failed.
    OutputDestinationResult<OutputRules> rules(OutputDestinationService& s, const std::string& folder) {
        std::optional<OutputDestinationResult<OutputRules>> result;
        s.directoryRules(folder, [&](OutputDestinationResult<OutputRules> r) { result = std::move(r); });
        EXPECT_TRUE(test::runEventsUntil([&] { return result.has_value(); }));
        // When no answer came, the expectation above has already failed the test. The error value
        // only gives the caller something valid to hold.
        return result.value_or(OutputDestinationFailure{OutputDestinationError{}});
    }

    test::TempFolder m_root;
    TaskLauncher m_launcher{2};
};

TEST_F(OutputRulePersistenceTest, LoadsOnlyExactModesWithTheirPathsAndWritesTheRevealBack) {
    EXPECT_EQ(OutputDestinationService::preferenceKey(OutputType::mergedClip, Field::mode),
              "preferences.output.mergedClip.mode");
    EXPECT_EQ(OutputDestinationService::preferenceKey(OutputType::transcriptExport, Field::path),
              "preferences.output.transcriptExport.path");
    // An empty mode or path means the key is not written at all, and an empty expected rule means
    // the type must be missing from the loaded map, not present with some default.
    struct Case {
        const char* name;
        std::optional<QString> mode;
        std::optional<QString> path;
        std::optional<OutputRule> expected;
    };
    const Case cases[] = {
        {"absent", std::nullopt, std::nullopt, std::nullopt},
        {"absent mode, a path alone", std::nullopt, QStringLiteral("/Exports"), std::nullopt},
        {"letter case", QStringLiteral("FixedFolder"), QStringLiteral("/Exports"), std::nullopt},
        {"spaces", QStringLiteral(" askEveryTime"), std::nullopt, std::nullopt},
        {"empty", QString(), std::nullopt, std::nullopt},
        {"bogus", QStringLiteral("someday"), std::nullopt, std::nullopt},
        {"fixed with a path", QStringLiteral("fixedFolder"), QStringLiteral("/Exports/Clips"),
         OutputRule{OutputRuleMode::fixedFolder, "/Exports/Clips"}},
        {"fixed without a path", QStringLiteral("fixedFolder"), std::nullopt, OutputRule{OutputRuleMode::fixedFolder, {}}},
        {"next to source keeping a path", QStringLiteral("nextToSource"), QStringLiteral("/Kept"),
         OutputRule{OutputRuleMode::nextToSource, "/Kept"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto prefs = defaults();
            // The cases share one file, so the previous case's keys have to go first. Otherwise
            // the path of "letter case" would still be there for "spaces".
            prefs->clear();
            // Only an absent optional skips the write. The "empty" case holds an empty text, so
            // its key exists and tests a different path from "absent".
            if (c.mode) prefs->setValue(key(OutputType::clip, Field::mode), *c.mode);
            if (c.path) prefs->setValue(key(OutputType::clip, Field::path), *c.path);
            prefs->sync();
        }
        auto loaded = service();
        const auto& rules = loaded->appRules();
        if (c.expected) {
            // Stops the test here when the type is missing, since at() in the next check would
            // throw.
            ASSERT_EQ(rules.count(OutputType::clip), 1u);
            EXPECT_EQ(rules.at(OutputType::clip), *c.expected);
        } else {
            EXPECT_EQ(rules.count(OutputType::clip), 0u);
        }
        EXPECT_EQ(rules.size(), c.expected ? 1u : 0u);  // the other types have nothing stored
        EXPECT_FALSE(loaded->revealAfterSaving());
        EXPECT_EQ(loaded->directoryRulesRevision(), 0u);
        // Nothing stored, nothing written: a fresh state leaves the preferences alone.
        EXPECT_FALSE(defaults()->contains(OutputDestinationService::kRevealAfterSavingKey));
    }
    // A stored reveal value is assigned back: one that is no boolean is stored as false.
    struct Reveal {
        QVariant stored;
        bool expected;
    };
    // QVariant turns the text "yes" into true, so expecting false shows that the service reads the
    // value more strictly than a plain toBool.
    for (const auto& r : {Reveal{QStringLiteral("true"), true}, Reveal{QStringLiteral("yes"), false}}) {
        {
            auto prefs = defaults();
            prefs->clear();
            prefs->setValue(OutputDestinationService::kRevealAfterSavingKey, r.stored);
            prefs->sync();
        }
        // The temporary service loads in its constructor and is gone at the end of this statement.
        // What the next two lines read is therefore what loading alone left behind.
        EXPECT_EQ(service()->revealAfterSaving(), r.expected);
        // For the "yes" case this can only hold if the file was rewritten: the old text would
        // still convert to true here.
        EXPECT_EQ(defaults()->value(OutputDestinationService::kRevealAfterSavingKey).toBool(), r.expected);
        // The text is compared as well, so that another value that merely converts to the right
        // boolean does not pass.
        EXPECT_EQ(defaults()->value(OutputDestinationService::kRevealAfterSavingKey).toString(),
                  r.expected ? "true" : "false");
    }
}

TEST_F(OutputRulePersistenceTest, SetAppRuleWritesModeAndPathRaisesTheRevisionAndSurvivesARelaunch) {
    auto first = service();
    // The spy is attached after construction, so it counts the signals of the calls below and none
    // from loading.
    QSignalSpy changed(first.get(), &OutputDestinationService::appRulesChanged);
    first->setAppRule(OutputRuleMode::fixedFolder, "/Exports/Shots", OutputType::snapshot);
    first->setAppRule(OutputRuleMode::nextToSource, "/Exports/Shots", OutputType::snapshot);  // the path is kept
    first->setAppRule(OutputRuleMode::nextToSource, "/Exports/Shots", OutputType::snapshot);  // equal: no signal
    first->setAppRule(OutputRuleMode::askEveryTime, std::nullopt, OutputType::clip);
    // The three signals are snapshot to fixed folder, snapshot to next to source, and clip to ask
    // every time. The second changes the mode alone, with the same path, and still counts as a
    // change.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(first->directoryRulesRevision(), 4u);  // every call, an equal one too
    EXPECT_EQ(defaults()->value(key(OutputType::snapshot, Field::mode)).toString(), "nextToSource");
    EXPECT_EQ(defaults()->value(key(OutputType::snapshot, Field::path)).toString(), "/Exports/Shots");
    EXPECT_EQ(defaults()->value(key(OutputType::clip, Field::mode)).toString(), "askEveryTime");
    // A rule without a path leaves no key behind, not even an empty one, so a later load finds an
    // absent path and not an empty text.
    EXPECT_FALSE(defaults()->contains(key(OutputType::clip, Field::path)));

    // Setting the same mode without a path drops the stored path: the key written by the earlier
    // calls has to be removed, while the mode key stays.
    first->setAppRule(OutputRuleMode::nextToSource, std::nullopt, OutputType::snapshot);
    EXPECT_FALSE(defaults()->contains(key(OutputType::snapshot, Field::path)));
    EXPECT_TRUE(defaults()->contains(key(OutputType::snapshot, Field::mode)));
    // Puts a path back so that the relaunch below compares one rule with a path (snapshot) and one
    // without (clip).
    first->setAppRule(OutputRuleMode::fixedFolder, "/Exports/Shots", OutputType::snapshot);

    QSignalSpy reveals(first.get(), &OutputDestinationService::revealAfterSavingChanged);
    first->setRevealAfterSaving(true);
    {
        auto prefs = defaults();
        // Takes the key away behind the service's back while the service still holds true. If the
        // key is there afterwards, the equal call below must have written it.
        prefs->remove(OutputDestinationService::kRevealAfterSavingKey);
        prefs->sync();
    }
    first->setRevealAfterSaving(true);  // equal: written again, no signal
    // The one signal is the first call's step from the default false to true.
    EXPECT_EQ(reveals.count(), 1);
    EXPECT_TRUE(defaults()->value(OutputDestinationService::kRevealAfterSavingKey).toBool());

    // The first service is still alive, so the new one can only agree with it through the values
    // stored in the file.
    auto relaunched = service();
    EXPECT_EQ(relaunched->appRules(), first->appRules());
    EXPECT_EQ(relaunched->appRules().at(OutputType::snapshot), (OutputRule{OutputRuleMode::fixedFolder, "/Exports/Shots"}));
    EXPECT_TRUE(relaunched->revealAfterSaving());
}

TEST_F(OutputRulePersistenceTest, UITestDefaultsAreWhatTheNextServiceLoads) {
    {
        auto prefs = defaults();
        // Stores true first, so that the false expected at the end proves the UI test defaults
        // replaced it and is not just the value of an empty file.
        prefs->setValue(OutputDestinationService::kRevealAfterSavingKey, true);
        OutputDestinationService::applyUITestDefaults(*prefs, "/R/Outputs");
    }
    auto loaded = service();
    // With the size equal to the number of types, the loop below can look up each type without
    // at() throwing on a missing one.
    ASSERT_EQ(loaded->appRules().size(), kAllOutputTypes.size());
    for (const OutputType type : kAllOutputTypes)
        EXPECT_EQ(loaded->appRules().at(type), (OutputRule{OutputRuleMode::fixedFolder, "/R/Outputs"}));
    EXPECT_FALSE(loaded->revealAfterSaving());
}

// Throws on every write, as a locked or read-only database does.
class FailingWrites final : public OutputRuleStoring {
public:
    void saveOutputRule(const std::string&, const std::string&, const std::string&,
                        const std::optional<std::string>&) override {
        // The same text is expected back as the failure's message, so the exception's what() has
        // to reach the caller unchanged.
        throw std::runtime_error("attempt to write a readonly database");
    }
    void deleteOutputRule(const std::string&, const std::string&) override {
        throw std::runtime_error("attempt to write a readonly database");
    }
    void deleteOutputRules(const std::string&) override { throw std::runtime_error("attempt to write a readonly database"); }
    // Reading succeeds with no rows, so a failure seen with this store comes from a write.
    std::vector<OutputRuleRow> outputRules(const std::string&) const override { return {}; }
};

TEST_F(OutputRulePersistenceTest, FolderRulesLiveUnderTheResolvedPathAndRaiseTheRevisionOnSuccessOnly) {
    auto store = std::make_shared<TranscriptStore>(m_root / "transcripts.sqlite");
    auto outputs = service(store);
    QSignalSpy revisions(outputs.get(), &OutputDestinationService::directoryRulesChanged);
    const std::string media = (m_root / "media").string();
    const std::string link = (m_root / "link").string();
    // The temporary folder's own path may also run through a symbolic link, so the expected key is
    // the canonical path and not simply the media path built above.
    const std::string resolved = fs::canonical(m_root / "media").string();

    // Set through the link, read through the target; set through the target, read through the link.
    EXPECT_FALSE(change([&](auto done) {
        // The rule is given the link's path, yet it has to be stored under the target's, which the
        // row counts further down confirm.
        outputs->setDirectoryRule(OutputRule{OutputRuleMode::askEveryTime, {}}, OutputType::clip, link, done);
    }));
    EXPECT_EQ(outputs->directoryRulesRevision(), 1u);
    EXPECT_FALSE(change([&](auto done) {
        outputs->setDirectoryRule(OutputRule{OutputRuleMode::fixedFolder, "/Out"}, OutputType::snapshot, media, done);
    }));
    EXPECT_EQ(outputs->directoryRulesRevision(), 2u);
    const auto viaTarget = rules(*outputs, media);
    ASSERT_TRUE(std::holds_alternative<OutputRules>(viaTarget));
    EXPECT_EQ(std::get<OutputRules>(viaTarget),
              (OutputRules{{OutputType::clip, {OutputRuleMode::askEveryTime, std::nullopt}},
                           {OutputType::snapshot, {OutputRuleMode::fixedFolder, "/Out"}}}));
    // Both path texts lead to the same rules, so a folder opened through a link keeps the settings
    // made through its real path.
    EXPECT_EQ(std::get<OutputRules>(rules(*outputs, link)), std::get<OutputRules>(viaTarget));
    // One row per folder and type, under the resolved path only.
    EXPECT_EQ(store->outputRules(resolved).size(), 2u);
    // A row under the link's text would give the folder a second set of rules that could drift
    // from the first.
    EXPECT_TRUE(store->outputRules(link).empty());

    // Replacing keeps one row; removing one type leaves the other.
    EXPECT_FALSE(change([&](auto done) {
        outputs->setDirectoryRule(OutputRule{OutputRuleMode::nextToSource, {}}, OutputType::clip, link, done);
    }));
    // Still two rows, clip and snapshot: the second clip rule took the place of the first instead
    // of being added beside it.
    EXPECT_EQ(store->outputRules(resolved).size(), 2u);
    // An absent rule means removal: the row for this type is deleted and no empty rule is stored
    // in its place.
    EXPECT_FALSE(change([&](auto done) { outputs->setDirectoryRule(std::nullopt, OutputType::snapshot, link, done); }));
    EXPECT_EQ(std::get<OutputRules>(rules(*outputs, media)),
              (OutputRules{{OutputType::clip, {OutputRuleMode::nextToSource, std::nullopt}}}));
    EXPECT_FALSE(change([&](auto done) { outputs->clearDirectoryRules(link, done); }));
    EXPECT_TRUE(std::get<OutputRules>(rules(*outputs, media)).empty());
    // Five changes succeeded: clip set, snapshot set, clip replaced, snapshot removed, folder
    // cleared. The reads in between do not count.
    EXPECT_EQ(outputs->directoryRulesRevision(), 5u);
    EXPECT_EQ(revisions.count(), 5);

    // Failures change nothing: no store, or a store that throws.
    struct Case {
        const char* name;
        std::shared_ptr<OutputRuleStoring> store;
        bool unavailable;
    };
    const Case failing[] = {{"no store", nullptr, true}, {"a failing store", std::make_shared<FailingWrites>(), false}};
    for (const auto& c : failing) {
        SCOPED_TRACE(c.name);
        auto broken = service(c.store);
        const auto set = change([&](auto done) {
            broken->setDirectoryRule(OutputRule{OutputRuleMode::askEveryTime, {}}, OutputType::clip, media, done);
        });
        // Clearing is tried as well as setting because it takes a different route into the store:
        // deleteOutputRules, not saveOutputRule.
        const auto cleared = change([&](auto done) { broken->clearDirectoryRules(media, done); });
        for (const auto& failure : {set, cleared}) {
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(std::holds_alternative<OutputDestinationError>(failure->reason), c.unavailable);
            EXPECT_EQ(failure->message(), c.unavailable ? "Output destination settings are temporarily unavailable."
                                                        : "attempt to write a readonly database");
        }
        // This service is new in each round, so zero means that neither the set nor the clear was
        // counted as a change.
        EXPECT_EQ(broken->directoryRulesRevision(), 0u);
    }
}

}  // namespace
}  // namespace tovrin
