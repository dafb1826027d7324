// The output destination service over a real folder tree: where a
// composition's output goes, which rules were read, the folder checks and
// the answers' thread and lifetime.
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "tests/Tovrin/composition/composition_fixtures.h"
#include "tests/support/qt_test_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_deadline.h"
#include "TovrinIntelligenceCore/foundation/real_path.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <QVariant>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <stdexcept>

// The event loops and posted answers below need an application object to exist before the first
// test runs.
TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_outputdestination_tests")

namespace tovrin {
namespace {

using namespace tovrin::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

constexpr const char* kMultiple = OutputDestinationService::kMultipleSourcesNote;
constexpr const char* kUnavailable = OutputDestinationService::kFolderUnavailableNote;

// Rule rows per folder, recording every folder it is asked for.
class RecordingRuleStore final : public OutputRuleStoring {
public:
    // Looked up by the exact path string, so rows are found only when the service asks for the
    // folder under the same spelling.
    std::map<std::string, std::vector<OutputRuleRow>> rows;
    // Makes a read throw, standing in for a store that cannot be read. Set it before the call
    // whose read should fail.
    bool fails = false;

    // The tests put rows straight into the map, so the writing half of the interface does nothing.
    void saveOutputRule(const std::string&, const std::string&, const std::string&,
                        const std::optional<std::string>&) override {}
    void deleteOutputRule(const std::string&, const std::string&) override {}
    void deleteOutputRules(const std::string&) override {}
    std::vector<OutputRuleRow> outputRules(const std::string& directoryPath) const override {
        // The service reads on a launcher thread while a test may ask for the recorded reads on
        // its own.
        std::lock_guard lock(m_mutex);
        // Recorded before the failure is thrown, so a read that fails is still counted.
        m_reads.push_back(directoryPath);
        if (fails) throw std::runtime_error("database is locked");
        const auto it = rows.find(directoryPath);
        // A folder without rows is an ordinary empty answer, not an error.
        return it == rows.end() ? std::vector<OutputRuleRow>{} : it->second;
    }
    std::vector<std::string> reads() const {
        std::lock_guard lock(m_mutex);
        // Returns a copy made under the lock, so the caller can compare it without holding the
        // mutex.
        return m_reads;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::vector<std::string> m_reads;  // guarded by m_mutex
};

// Runs the event loop until the completion the call was handed has run,
// which must not happen inside the call.
template <typename T>
T await(const std::function<void(std::function<void(T)>)>& call) {
    // Empty means no answer yet, which keeps a missing answer apart from one that is merely a
    // default value.
    std::optional<T> result;
    QEventLoop loop;
    call([&](T value) {
        result = std::move(value);
        loop.quit();
    });
    // Checked straight after the call and before any event is processed, so a value here can only
    // mean that the completion did not wait for the event loop.
    EXPECT_FALSE(result.has_value()) << "answered inside the call";
    // A quit sent before exec() has no effect, so with an answer already in hand the loop must not
    // be started: it would only end at the timer.
    if (!result) {
        QTimer::singleShot(test::eventWaitMs(), &loop, &QEventLoop::quit);  // a hang becomes a failure
        loop.exec();
    }
    // The exception ends the test as failed; there is no value of T that could stand for a missing
    // answer.
    if (!result) throw std::runtime_error("no answer");
    return std::move(*result);
}

class OutputDestinationServiceTest : public ::testing::Test {
protected:
    // media and elsewhere hold the sources, out is the usual fixed folder, the two links lead to
    // media and out, and blocked is a plain file. The media files themselves are not created here;
    // they are only named in paths.
    OutputDestinationServiceTest() {
        fs::create_directories(m_root / "media");
        fs::create_directories(m_root / "elsewhere");
        fs::create_directories(m_root / "out");
        fs::create_directory_symlink(m_root / "media", m_root / "link");
        fs::create_directory_symlink(m_root / "out", m_root / "out-link");
        std::ofstream(m_root / "blocked") << "a file where a folder should be";
    }

    // Joins without resolving links, so path("link") stays different from path("media") and the
    // tests can tell which one the service used.
    std::string path(const std::string& relative) const { return (m_root / relative).string(); }

    OutputDestinationResult<CompositionDestination> destination(OutputDestinationService& service,
                                                                const Composition& composition) {
        // The result type is spelled out because it cannot be deduced from a lambda passed as a
        // std::function.
        return await<OutputDestinationResult<CompositionDestination>>(
            [&](auto done) { service.compositionDestination(composition, done); });
    }

    // The second step takes only the computed destination and has no failure alternative: a folder
    // that cannot be used shows up as the fallback folder with a note.
    OutputDestination resolve(OutputDestinationService& service, const CompositionDestination& d) {
        return await<OutputDestination>([&](auto done) { service.resolveCompositionDestination(d, done); });
    }

    // Declared first so that it is destroyed last, after the launcher and the store.
    TempFolder m_root;
    TaskLauncher m_launcher{2};
    std::shared_ptr<RecordingRuleStore> m_store = std::make_shared<RecordingRuleStore>();
};

TEST_F(OutputDestinationServiceTest, ComputesAndResolvesOverARealFolderTree) {
    const OutputRule next{OutputRuleMode::nextToSource, std::nullopt};
    const OutputRule ask{OutputRuleMode::askEveryTime, std::nullopt};
    const auto fixed = [&](const std::string& relative) {
        return OutputRule{OutputRuleMode::fixedFolder, path(relative)};
    };
    // Each case is checked in two steps: rule, fallback and multiple are what the computation
    // gives, while folder and note are what resolving that result gives.
    struct Case {
        const char* name;
        std::vector<Input> inputs;
        // Picks the rule type: separate outputs follow the clip rules, a composed one the
        // merged-clip rules. With clip set to out and mergedClip set to ask, the same file
        // resolves to out or to ask depending on this flag alone.
        bool separate = false;
        // Outranks a fixed rule of the app and skips the folder read. Two files with a forced ask
        // also report multiple as false.
        bool forceAsk = false;
        OutputRules appRules;
        // These win over appRules when the composition has a single source file; with several
        // files they are not consulted.
        std::map<std::string, std::vector<OutputRuleRow>> folderRules;  // by folder under the root
        // The rule as chosen, before its folder is checked: a fixed rule pointing at blocked is
        // still reported as fixed here.
        OutputRule rule;
        std::string fallback;  // under the root
        // Counts files, not folders: a.mov and b.mov in media are multiple sources, while a.mov
        // and ./a.mov are one.
        bool multiple = false;
        std::optional<std::string> folder;  // under the root, or absent for ask
        // Says why the output did not go where a rule might have sent it. When a fixed folder is
        // unusable, that note is given even if there are several sources.
        std::optional<std::string> note;
        // The exact list in order, so an empty one asserts that the store was not asked at all.
        std::vector<std::string> reads;  // under the root
    };
    // In the first case three pieces name one file, so media is read once and its rule for out
    // beats the app's rule for elsewhere. In the second, two files leave that same folder rule
    // unread, and the output goes to media with the multiple-sources note. In the case with
    // unknown rows, someFutureMode and the differently capitalised MergedClip are dropped, and of
    // the two valid rows the later one, out, wins.
    const std::vector<Case> cases = {
        {"one file used three times: its folder's rule wins",
         {timed(path("media/a.mov"), 0, 1), timed(path("media/a.mov"), 2, 3), timed(path("media/./a.mov"), 5, 6)},
         false, false, {{OutputType::mergedClip, fixed("elsewhere")}},
         {{"media", {{"mergedClip", "fixedFolder", path("out")}}}},
         fixed("out"), "media", false, "out", std::nullopt, {"media"}},
        {"two files of one folder: folders unread, the multiple-sources note",
         {timed(path("media/a.mov"), 0, 1), timed(path("media/b.mov"), 0, 1)}, false, false, {},
         {{"media", {{"mergedClip", "fixedFolder", path("out")}}}},
         next, "media", true, "media", kMultiple, {}},
        {"a forced ask of several files reads nothing",
         {timed(path("media/a.mov"), 0, 1), timed(path("elsewhere/b.mov"), 0, 1)}, false, true,
         {{OutputType::mergedClip, fixed("out")}}, {}, ask, "media", false, std::nullopt, std::nullopt, {}},
        {"separate outputs use the clip rules", {timed(path("media/a.mov"), 0, 1)}, true, false,
         {{OutputType::clip, fixed("out")}, {OutputType::mergedClip, ask}}, {}, fixed("out"), "media", false, "out",
         std::nullopt, {"media"}},
        {"a composed output uses the merged-clip rules", {timed(path("media/a.mov"), 0, 1)}, false, false,
         {{OutputType::clip, fixed("out")}, {OutputType::mergedClip, ask}}, {}, ask, "media", false, std::nullopt,
         std::nullopt, {"media"}},
        {"no rule anywhere, one file", {timed(path("media/a.mov"), 0, 1)}, false, false,
         {{OutputType::snapshot, fixed("out")}}, {{"media", {{"clip", "fixedFolder", path("out")}}}}, next, "media",
         false, "media", std::nullopt, {"media"}},
        {"no rule anywhere, two files", {timed(path("media/a.mov"), 0, 1), timed(path("elsewhere/b.mov"), 0, 1)},
         false, false, {}, {}, next, "media", true, "media", kMultiple, {}},
        {"a fixed folder where a file is", {timed(path("media/a.mov"), 0, 1), timed(path("media/b.mov"), 0, 1)},
         false, false, {{OutputType::mergedClip, fixed("blocked")}}, {}, fixed("blocked"), "media", true, "media",
         kUnavailable, {}},
        {"a missing fixed folder is made with its parents", {timed(path("media/a.mov"), 0, 1)}, false, false,
         {{OutputType::mergedClip, fixed("new/deep/exports")}}, {}, fixed("new/deep/exports"), "media", false,
         "new/deep/exports", std::nullopt, {"media"}},
        {"a link to a folder is a folder", {timed(path("media/a.mov"), 0, 1)}, false, false,
         {{OutputType::mergedClip, fixed("out-link")}}, {}, fixed("out-link"), "media", false, "out-link",
         std::nullopt, {"media"}},
        {"a fixed folder without a path is next to the source",
         {timed(path("media/a.mov"), 0, 1), timed(path("elsewhere/b.mov"), 0, 1)}, false, false,
         {{OutputType::mergedClip, {OutputRuleMode::fixedFolder, std::nullopt}}}, {},
         {OutputRuleMode::fixedFolder, std::nullopt}, "media", true, "media", kMultiple, {}},
        {"the fallback is the first sequence piece's folder under images",
         {still(path("elsewhere/p.jpg")), timed(path("media/song.m4a"), 0, 10)}, false, false, {}, {}, next, "media",
         false, "media", std::nullopt, {"media"}},
        {"the folder is read with its links resolved", {timed(path("link/a.mov"), 0, 1)}, false, false, {},
         {{"media", {{"mergedClip", "askEveryTime", std::nullopt}}}}, ask, "link", false, std::nullopt, std::nullopt,
         {"media"}},
        {"rows of unknown types and modes are skipped, later rows win", {timed(path("media/a.mov"), 0, 1)}, false,
         false, {{OutputType::mergedClip, ask}},
         {{"media",
           {{"mergedClip", "fixedFolder", path("elsewhere")},
            {"mergedClip", "someFutureMode", path("blocked")},
            {"MergedClip", "askEveryTime", std::nullopt},
            {"mergedClip", "fixedFolder", path("out")}}}},
         fixed("out"), "media", false, "out", std::nullopt, {"media"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case, so the recorded reads start empty. The folder tree is shared,
        // and folders made by one case stay for the next.
        auto store = std::make_shared<RecordingRuleStore>();
        // Keys are full paths under the root. The case whose source lies in link has its rows
        // under media, so they are found only if the link is resolved before the read.
        for (const auto& [folder, rows] : c.folderRules) store->rows[path(folder)] = rows;
        // The service is given a function that returns the store, not the store itself; the lambda
        // keeps its own reference.
        OutputDestinationService service(m_launcher, [store] { return store; });
        service.setAppRules(c.appRules);
        auto composition = compose(c.inputs, c.separate ? Composition::Output::separate : Composition::Output::composed);
        composition.forceAsk = c.forceAsk;

        auto result = destination(service, composition);
        // The message is built only when the check fails, so reading the failure alternative there
        // cannot throw on a good result.
        ASSERT_TRUE(std::holds_alternative<CompositionDestination>(result))
            << std::get<OutputDestinationFailure>(result).message();
        const auto& d = std::get<CompositionDestination>(result);
        EXPECT_EQ(d.rule, c.rule);
        // The fallback keeps the path as the source gave it: for link/a.mov it is link, although
        // the rules were read from media.
        EXPECT_EQ(d.fallbackDirectory, path(c.fallback));
        EXPECT_EQ(d.isMultipleSources, c.multiple);
        EXPECT_EQ(d.sourceURLs, composition.orderedSourceURLs());
        EXPECT_EQ(d.output, composition.output);
        EXPECT_EQ(d.forceAsk, c.forceAsk);
        // A destination must be recognised as belonging to the composition it was computed from.
        EXPECT_TRUE(d.fits(composition));

        const auto where = resolve(service, d);
        if (c.folder) {
            // The comparison takes in the note, so a folder reached with an unexpected note, or
            // without an expected one, fails too.
            EXPECT_EQ(where, OutputDestination::folder(path(*c.folder), c.note));
            // For new/deep/exports this shows that resolving made the folder and its parents,
            // since nothing in the fixture does.
            EXPECT_TRUE(fs::is_directory(path(*c.folder)));
        } else {
            EXPECT_EQ(where, OutputDestination::ask());
        }
        std::vector<std::string> reads;
        for (const auto& folder : c.reads) reads.push_back(path(folder));
        // Compared after both steps, so it also shows that resolving does not go back to the
        // store.
        EXPECT_THAT(store->reads(), ElementsAreArray(reads));
    }
    EXPECT_TRUE(fs::is_regular_file(path("blocked")));  // left as it was
}

TEST_F(OutputDestinationServiceTest, FailuresOfTheCompositionAndTheStore) {
    OutputDestinationService unavailable(m_launcher, nullptr);
    // One source file means its folder's rules are needed, so without a store the computation
    // cannot finish.
    auto one = destination(unavailable, compose({timed(path("media/a.mov"), 0, 1)}));
    ASSERT_TRUE(std::holds_alternative<OutputDestinationFailure>(one));
    EXPECT_TRUE(std::holds_alternative<OutputDestinationError>(std::get<OutputDestinationFailure>(one).reason));
    EXPECT_EQ(std::get<OutputDestinationFailure>(one).message(), "Output destination settings are temporarily unavailable.");
    // Several files never touch the store, so its absence does not matter.
    auto several = destination(unavailable, compose({timed(path("media/a.mov"), 0, 1), timed(path("media/b.mov"), 0, 1)}));
    EXPECT_TRUE(std::holds_alternative<CompositionDestination>(several));

    // A provider that exists but hands back a null store gives the same kind of failure as no
    // provider.
    OutputDestinationService emptyProvider(m_launcher, [] { return std::shared_ptr<OutputRuleStoring>(); });
    auto none = await<OutputDestinationResult<OutputRules>>(
        [&](auto done) { emptyProvider.directoryRules(path("media"), done); });
    ASSERT_TRUE(std::holds_alternative<OutputDestinationFailure>(none));
    EXPECT_TRUE(std::holds_alternative<OutputDestinationError>(std::get<OutputDestinationFailure>(none).reason));

    OutputDestinationService service(m_launcher, [store = m_store] { return store; });
    // The text is the composition's own validation message, passed on unchanged.
    auto empty = destination(service, Composition{});
    ASSERT_TRUE(std::holds_alternative<OutputDestinationFailure>(empty));
    EXPECT_EQ(std::get<OutputDestinationFailure>(empty).message(), Composition::message(Composition::ValidationError::empty));
    // Stills over sound with no sound left: nothing in the sequence to place.
    auto imagesOnly = compose({timed(path("media/a.m4a"), 0, 1), still(path("media/p.jpg"))});
    // Removes the sound and leaves the still, a composition that is not empty but has no piece to
    // take a folder from.
    imagesOnly.occurrences.erase(imagesOnly.occurrences.begin());
    EXPECT_TRUE(std::holds_alternative<OutputDestinationFailure>(destination(service, imagesOnly)));
    // Both compositions were turned down before their folder was asked for.
    EXPECT_THAT(m_store->reads(), IsEmpty());

    m_store->fails = true;
    auto failed = destination(service, compose({timed(path("media/a.mov"), 0, 1)}));
    ASSERT_TRUE(std::holds_alternative<OutputDestinationFailure>(failed));
    // The exception thrown inside the store arrives as a failure value carrying its text, not as
    // an exception on the caller's side.
    EXPECT_EQ(std::get<OutputDestinationFailure>(failed).message(), "database is locked");
}

TEST_F(OutputDestinationServiceTest, AppRulesAreReadWhenTheFolderAnswers) {
    OutputDestinationService service(m_launcher, [store = m_store] { return store; });
    QSignalSpy changed(&service, &OutputDestinationService::appRulesChanged);
    service.setAppRules({{OutputType::mergedClip, {OutputRuleMode::askEveryTime, std::nullopt}}});
    service.setAppRules({{OutputType::mergedClip, {OutputRuleMode::askEveryTime, std::nullopt}}});
    // The second assignment holds equal rules, so it gives no signal.
    EXPECT_EQ(changed.count(), 1);

    const auto result = await<OutputDestinationResult<CompositionDestination>>([&](auto done) {
        // The composition is a temporary that is gone before the answer arrives, so the pending
        // work cannot depend on a reference to it.
        service.compositionDestination(compose({timed(path("media/a.mov"), 0, 1)}), done);
        // Changed while the folder's rules are being read: the answer has the new rule.
        service.setAppRules({{OutputType::mergedClip, {OutputRuleMode::fixedFolder, path("out")}}});
    });
    EXPECT_EQ(changed.count(), 2);
    // The first rule was to ask. Getting the fixed folder shows that the app's rules are looked at
    // when the answer is put together, not when the call is made.
    EXPECT_EQ(std::get<CompositionDestination>(result).rule, (OutputRule{OutputRuleMode::fixedFolder, path("out")}));

    // The same rules as a property of the object.
    EXPECT_EQ(service.property("appRules").value<OutputRules>(), service.appRules());
    const OutputRules clips{{OutputType::clip, {OutputRuleMode::askEveryTime, std::nullopt}}};
    // Qt answers true here only for a declared property that accepts the value; a name it does not
    // know would become a dynamic property and answer false.
    ASSERT_TRUE(service.setProperty("appRules", QVariant::fromValue(clips)));
    EXPECT_EQ(service.appRules(), clips);
    // Writing through the property system notifies like the setter does, which makes this the
    // third change.
    EXPECT_EQ(changed.count(), 3);

    QSignalSpy revisions(&service, &OutputDestinationService::directoryRulesChanged);
    const auto before = service.directoryRulesRevision();
    service.noteDirectoryRulesChanged();
    EXPECT_NE(service.directoryRulesRevision(), before);
    ASSERT_EQ(revisions.count(), 1);
    // The signal carries the new revision, so a listener need not ask for it.
    EXPECT_EQ(revisions.at(0).at(0).toULongLong(), service.directoryRulesRevision());
}

TEST_F(OutputDestinationServiceTest, NoAnswerReachesAServiceThatIsGone) {
    TaskLauncher serial(1);  // one thread, so a later task runs after every earlier one
    // Lives outside the service's scope, so a late answer would be counted here instead of writing
    // to a dead variable.
    int answers = 0;
    {
        OutputDestinationService service(serial, [store = m_store] { return store; });
        service.compositionDestination(compose({timed(path("media/a.mov"), 0, 1)}), [&](auto) { ++answers; });
        // Several files need no store read, so this covers the answer that takes the other path.
        service.compositionDestination(compose({timed(path("media/a.mov"), 0, 1), timed(path("media/b.mov"), 0, 1)}),
                                       [&](auto) { ++answers; });
        const CompositionDestination fixed{{OutputRuleMode::fixedFolder, path("out")}, path("media"), false, {}, CompositionOutput::composed, false};
        // Resolving a fixed folder has its own completion, which must be dropped in the same way.
        service.resolveCompositionDestination(fixed, [&](const OutputDestination&) { ++answers; });
    }
    // Waiting blocks this thread without running its event loop, so anything the tasks posted is
    // still queued when the wait ends.
    serial.launch("after the service's work", [](std::stop_token) {}).wait();
    QCoreApplication::processEvents();  // every call the tasks posted
    // The loop has now had its chance to deliver, so zero means the answers were dropped, not
    // merely late.
    EXPECT_EQ(answers, 0);
    // One entry: of the three calls only the one with a single source reads rules.
    EXPECT_THAT(m_store->reads(), ElementsAre(path("media")));  // the work itself did run
}

TEST(EnsureDirectoryAt, ExistingFoldersLinksFilesAndNewFolders) {
    TempFolder root;
    fs::create_directory(root / "dir");
    fs::create_directory_symlink(root / "dir", root / "dir-link");
    // The target does not exist, so the link has an entry in the folder but leads nowhere.
    fs::create_symlink(root / "nowhere", root / "dangling");
    std::ofstream(root / "file") << "x";
    // The byte e9 opens a longer UTF-8 sequence and the hyphen cannot continue it, so the name is
    // not valid UTF-8. A conversion through text would change it.
    const std::string notUtf8 = std::string("caf\xe9-") + "exports";
    struct Case {
        std::string relative;
        // The function's answer; directoryAfter is what the disk shows afterwards. They agree in
        // every row, so a true answer means the folder is really there.
        bool usable;
        bool directoryAfter;
    };
    const std::vector<Case> cases = {
        {"dir", true, true},
        {"dir-link", true, true},
        {"file", false, false},
        {"file/inside", false, false},
        {"dangling", false, false},
        {"new/deeper/still", true, true},
        {notUtf8 + "/sub", true, true},
    };
    for (const auto& c : cases) {
        const auto target = (root / c.relative).string();
        EXPECT_EQ(ensureDirectoryAt(target), c.usable) << c.relative;
        // For file/inside the parent is not a folder; the standard library treats that as not
        // found and answers false without throwing.
        EXPECT_EQ(fs::is_directory(target), c.directoryAfter) << c.relative;
    }
    EXPECT_TRUE(fs::is_directory(root.path() / notUtf8));  // the name's bytes exactly
    EXPECT_TRUE(fs::is_regular_file(root / "file"));
    // The link was neither replaced by a folder nor had its target made.
    EXPECT_TRUE(fs::is_symlink(root / "dangling"));
    // An empty path names no folder and is refused.
    EXPECT_FALSE(ensureDirectoryAt(""));
}

TEST_F(OutputDestinationServiceTest, ResolvesWhereOneClipOfASourceGoes) {
    // Leaving the folder out gives a fixedFolder row without a path, which the table uses to show
    // that such a rule means next to the source.
    const auto row = [](const std::string& type, const std::string& mode, std::optional<std::string> folder = std::nullopt) {
        return OutputRuleRow{type, mode, std::move(folder)};
    };
    struct Case {
        const char* name;
        std::vector<OutputRuleRow> folderRows;  // of the source's folder
        OutputRules appRules;
        OutputDestination expected;
    };
    // The folder's rule is tried first, then the app's, and with neither the clip goes beside its
    // source. A rule for mergedClip does not count for a clip. For blocked/clips the parent is a
    // file, so the folder cannot be made and the answer is media with the unavailable note.
    const std::vector<Case> cases{
        {"no rule", {}, {}, OutputDestination::folder(path("media"))},
        {"the app's rule", {}, {{OutputType::clip, {OutputRuleMode::fixedFolder, path("out")}}},
         OutputDestination::folder(path("out"))},
        {"the folder's rule first", {row("clip", "fixedFolder", path("elsewhere"))},
         {{OutputType::clip, {OutputRuleMode::askEveryTime, std::nullopt}}}, OutputDestination::folder(path("elsewhere"))},
        {"another type's rule is not the clip's", {row("mergedClip", "askEveryTime")}, {},
         OutputDestination::folder(path("media"))},
        {"fixed without a folder", {row("clip", "fixedFolder")}, {}, OutputDestination::folder(path("media"))},
        {"a fixed folder is made", {row("clip", "fixedFolder", path("out/new/clips"))}, {},
         OutputDestination::folder(path("out/new/clips"))},
        {"an unusable fixed folder", {row("clip", "fixedFolder", path("blocked/clips"))}, {},
         OutputDestination::folder(path("media"), std::string(kUnavailable))},
        {"asks", {row("clip", "askEveryTime")}, {}, OutputDestination::ask()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Keyed by the resolved path, because that is how the service asks for a folder. The
        // assignment replaces the whole map, so no rows remain from the case before.
        m_store->rows = {{realPath(path("media")).value_or(path("media")), c.folderRows}};
        // The return type is written out because the fixture holds the concrete store while the
        // provider must return the interface.
        OutputDestinationService service(m_launcher, [this]() -> std::shared_ptr<OutputRuleStoring> { return m_store; });
        service.setAppRules(c.appRules);
        const auto result = await<OutputDestinationResult<OutputDestination>>(
            [&](auto done) { service.resolveDestination(OutputType::clip, path("media/talk.mov"), done); });
        ASSERT_TRUE(std::holds_alternative<OutputDestination>(result));
        auto got = std::get<OutputDestination>(result);
        // Both sides are resolved before they are compared, since the temporary folder may itself
        // be reached through a link. An ask has no folder to resolve.
        if (got.kind == OutputDestination::Kind::folder)
            got.folderPath = realPath(got.folderPath).value_or(got.folderPath);
        auto expected = c.expected;
        if (expected.kind == OutputDestination::Kind::folder)
            expected.folderPath = realPath(expected.folderPath).value_or(expected.folderPath);
        EXPECT_EQ(got, expected);
    }
    // Made while the case with that fixed folder was resolved; the fixture creates only out.
    EXPECT_TRUE(fs::is_directory(path("out/new/clips")));

    // Rules that cannot be read fail the look-up.
    OutputDestinationService unavailable(m_launcher, [] { return nullptr; });
    // Choosing a default folder here would hide that a folder rule may exist, so the caller gets a
    // failure.
    const auto failed = await<OutputDestinationResult<OutputDestination>>(
        [&](auto done) { unavailable.resolveDestination(OutputType::clip, path("media/talk.mov"), done); });
    ASSERT_TRUE(std::holds_alternative<OutputDestinationFailure>(failed));
    EXPECT_TRUE(std::holds_alternative<OutputDestinationError>(std::get<OutputDestinationFailure>(failed).reason));
}

}  // namespace
}  // namespace tovrin
