// The tag controller and the files behind the tags, on real files in a
// scratch folder: which stored source a file is after its folder was
// checked (renamed, replaced, reached through links, vanished, cancelled),
// the store's facts of its sources, relinking a moved file with its undo,
// and the tags backup written and read back as one undoable change.
#include "Tovrin/backups/backup_envelope.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include "tests/Tovrin/tags/store/tag_store_fixture.h"
#include "tests/support/event_wait.h"
#include "tests/support/scripted_tag_file_choices.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <QSignalSpy>

#include <atomic>
#include <mutex>
#include <set>

namespace tovrin {
namespace {

using test::TagStoreTest;

// The volume table of the fixture, asking for a stop once it has been
// asked about a file under the trigger folder: cancels a check while it
// observes what it listed.
class StoppingVolumes final : public VolumeFactsProvider {
public:
    StoppingVolumes(std::shared_ptr<const VolumeFactsProvider> inner, std::string trigger)
        : m_inner(std::move(inner)), m_trigger(std::move(trigger)) {}
    std::optional<VolumeFacts> factsForPath(const std::filesystem::path& path) const override {
        // The stop is requested before the answer, yet the answer is still given as usual. The
        // provider itself throws nothing, so the caller has to look at its token to notice.
        if (pathLiesUnder(path.string())) stop.request_stop();
        return m_inner->factsForPath(path);
    }
    std::vector<VolumeFacts> mountedVolumes() const override { return m_inner->mountedVolumes(); }
    // Mutable because request_stop() changes it from a const member. Public so that a test can
    // hand its token to the very call that will trip it.
    mutable std::stop_source stop;

private:
    // The added slash keeps the match to what lies inside the folder. With the trigger "/a/Clips",
    // "/a/Clips/clip.mov" matches, while "/a/Clips" itself and "/a/Clips-old/clip.mov" do not.
    bool pathLiesUnder(const std::string& path) const { return path.starts_with(m_trigger + "/"); }
    std::shared_ptr<const VolumeFactsProvider> m_inner;
    std::string m_trigger;
};

// The volume table of the fixture, keeping every path it was asked about.
class RecordingVolumes final : public VolumeFactsProvider {
public:
    explicit RecordingVolumes(std::shared_ptr<const VolumeFactsProvider> inner) : m_inner(std::move(inner)) {}
    std::optional<VolumeFacts> factsForPath(const std::filesystem::path& path) const override {
        // The store may ask from a worker thread while the test thread reads or clears the set, so
        // every access to m_asked takes this lock.
        std::lock_guard lock(m_mutex);
        // A set keeps which paths were asked about, not how often or in what order. Asking twice
        // about one file looks the same as asking once.
        m_asked.insert(path.string());
        return m_inner->factsForPath(path);
    }
    std::vector<VolumeFacts> mountedVolumes() const override { return m_inner->mountedVolumes(); }
    // Returns a copy made under the lock, so the caller can compare it without holding anything.
    std::set<std::string> asked() const {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }
    // Call it after the files are set up and before the check under test, otherwise paths asked
    // about during the setup would count as part of the check.
    void forget() {
        std::lock_guard lock(m_mutex);
        m_asked.clear();
    }

private:
    std::shared_ptr<const VolumeFactsProvider> m_inner;
    mutable std::mutex m_mutex;
    mutable std::set<std::string> m_asked;
};

// Gives each test a controller over the fixture's store and turns its asynchronous answers into
// plain return values by running the event loop until the callback or signal arrives.
class UserTagControllerSourcesTest : public TagStoreTest {
protected:
    // Declared before m_controller, so it is destroyed after it: the controller holds on to this
    // launcher for its whole life.
    TaskLauncher m_launcher{4};
    // Stands in for the file dialogs. A test fills originals, destinations or backups just before
    // the call that would open the matching dialog.
    std::shared_ptr<test::ScriptedTagFileChoices> m_choices = std::make_shared<test::ScriptedTagFileChoices>();
    std::unique_ptr<UserTagController> m_controller;
    // A member initializer, so it runs while the fixture is constructed, before SetUp() and before
    // there is a controller.
    UserTag m_beach = seeded("Beach");

    void SetUp() override {
        // The base goes first: the controller below is built on the store it leaves in m_store.
        TagStoreTest::SetUp();
        m_controller = std::make_unique<UserTagController>(m_launcher, m_store);
        m_controller->setFileChooser(m_choices);
    }

    // What a check handed to its callback, flattened so that a test can compare it. An empty
    // failure means the check succeeded, even when ids is empty too.
    struct Verified {
        std::set<Uuid> ids;
        std::string failure;  // "cancelled", the error's text, or empty
    };
    // Starts the check and blocks in the event loop until the callback has filled answer. The
    // controller is a parameter so that one without a store can be checked the same way.
    Verified verify(UserTagController& controller, const std::vector<std::filesystem::path>& urls,
                    std::stop_token stop = {}) {
        std::optional<Verified> answer;
        controller.verifySources(
            urls,
            [&](std::set<Uuid> ids, std::exception_ptr error) {
                // The ids are taken before the error is looked at. A check that failed but still
                // delivered some ids would therefore show them, which the cancellation test relies
                // on.
                Verified got{std::move(ids), {}};
                try {
                    // An exception_ptr can be examined only by throwing it again. The cancellation
                    // clause comes first so that the general one cannot take it and report its
                    // text instead.
                    if (error) std::rethrow_exception(error);
                } catch (const CancellationError&) {
                    got.failure = "cancelled";
                } catch (const std::exception& e) {
                    got.failure = e.what();
                }
                answer = std::move(got);
            },
            stop);
        // EXPECT rather than ASSERT, because an ASSERT returns without a value and this function
        // has one to return.
        EXPECT_TRUE(test::runEventsUntil([&] { return answer.has_value(); }));
        // After a timeout the text "no answer" stands as the failure, so a caller that expects an
        // empty failure fails as well instead of seeing an empty success.
        return answer.value_or(Verified{{}, "no answer"});
    }
    // For checks that should succeed: an error is reported here, and the caller compares just the
    // ids.
    std::set<Uuid> verified(const std::vector<std::filesystem::path>& urls) {
        const Verified answer = verify(*m_controller, urls);
        EXPECT_EQ(answer.failure, "");
        return answer.ids;
    }
    bool finish(const std::function<void()>& start) {
        // The spy is connected before start() runs, so a signal emitted during the call itself is
        // counted too.
        QSignalSpy finished(m_controller.get(), &UserTagController::changeFinished);
        start();
        // True means that the change ended, not that it succeeded: refused changes emit
        // changeFinished as well. The caller looks at errorMessage() to tell them apart.
        return test::runEventsUntil([&] { return finished.count() > 0; });
    }
    std::string bytesOf(const fs::path& path) const {
        std::string bytes;
        // readFile() reports trouble through its result, which converts to false when the read
        // went well.
        EXPECT_FALSE(readFile(path, bytes)) << path;
        return bytes;
    }
};

// All changes on disk are made first, then one table of lookups runs against that single state.
// The final move comes after the table because it would alter the "Other/kept.mov" case.
TEST_F(UserTagControllerSourcesTest, AFileIsItsStoredSourceByIdentityOrByItsResolvedPath) {
    const UserTagSource renamed = tagged(observe(file("Clips/before.mov", "renamed bytes")), {m_beach});
    const UserTagSource replaced = tagged(observe(file("Clips/replaced.mov", "first bytes")), {m_beach});
    const UserTagSource linkedTo = tagged(observe(file("Real/linked.mov", "linked bytes")), {m_beach});
    const UserTagSource elsewhere = tagged(observe(file("Other/kept.mov", "kept bytes")), {m_beach});

    // Renamed in its folder while the application was closed: the same file.
    fs::rename(renamed.path, m_dir / "Clips/after.mov");
    // Replaced by a copy of the same name, size and date: another file
    // resource, so only its path finds it. Rewritten with other bytes: not it.
    const auto modified = fs::last_write_time(replaced.path);
    // The date was read before this removal, since it cannot be read afterwards. It is put back on
    // the new file below, leaving the identity as the one difference.
    fs::remove(replaced.path);
    file("Clips/replaced.mov", "first bytes");
    fs::last_write_time(m_dir / "Clips/replaced.mov", modified);
    // Guards the premise: if the new file had the old one's identity, the case below would pass
    // without testing the lookup by path.
    ASSERT_FALSE(replaced.hasSameIdentity(observe(replaced.path)));
    // Same path but different content: 9 bytes are stored and 17 are on disk. The path alone must
    // not be enough to claim the tags.
    const UserTagSource rewritten = tagged(observe(file("Clips/rewritten.mov", "old bytes")), {m_beach});
    fs::remove(rewritten.path);
    file("Clips/rewritten.mov", "new bytes, longer");
    // A folder link, and a file link in another folder.
    fs::create_directory_symlink(m_dir / "Real", m_dir / "FolderLink");
    // The link lies in Clips while its target lies in Real, so a match has to come from resolving
    // the link and not from the folder the link is in.
    fs::create_symlink(linkedTo.path, m_dir / "Clips/file-link.mov");

    const struct {
        const char* what;
        std::vector<fs::path> urls;
        std::set<Uuid> ids;
    } cases[] = {
        {"renamed: found by identity", {m_dir / "Clips/after.mov"}, {renamed.id}},
        {"the old name of a renamed file", {m_dir / "Clips/before.mov"}, {}},
        {"rewritten in place by another file", {m_dir / "Clips/rewritten.mov"}, {}},
        {"replaced: found by its path", {m_dir / "Clips/replaced.mov"}, {replaced.id}},
        {"through a folder link", {m_dir / "FolderLink/linked.mov"}, {linkedTo.id}},
        {"a file link matches its target", {m_dir / "Clips/file-link.mov"}, {linkedTo.id}},
        {"an untagged file", {file("Clips/untagged.mov", "untagged")}, {}},
        {"a vanished untagged file is skipped", {m_dir / "Clips/gone.mov", m_dir / "Clips/after.mov"}, {renamed.id}},
        {"several files at once",
         {m_dir / "Clips/after.mov", m_dir / "Other/kept.mov", m_dir / "FolderLink/linked.mov"},
         {renamed.id, elsewhere.id, linkedTo.id}},
        {"none", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(verified(c.urls), c.ids) << c.what;

    // Moved away by another process: no stored source is that path now.
    fs::rename(elsewhere.path, m_dir / "Clips/kept.mov");
    // The store's row was written with this path, but nothing lies there now. A lookup that
    // trusted the row without looking at the disk would still return the id.
    EXPECT_EQ(verified({elsewhere.path}), std::set<Uuid>{});
    EXPECT_EQ(verified({m_dir / "Clips/kept.mov"}), std::set<Uuid>{elsewhere.id});
}

// Measures the work of a check by the paths it asks the volume table about, first without
// persistent file identities and then with them.
TEST_F(UserTagControllerSourcesTest, CheckingOneFileLooksAtThatFileAloneHoweverFullItsFolder) {
    // A volume without persistent file identities: tagged files are known
    // by where they lie, in this folder and in others.
    m_volumes = test::volumeAt(m_dir.path(), false);
    auto recording = std::make_shared<RecordingVolumes>(m_volumes);
    // The store has to be opened again to ask the recorder instead of the plain volume table.
    reopen(recording);
    const UserTagSource clip = tagged(observe(file("Clips/clip.mov", "the clip")), {m_beach});
    tagged(observe(file("Clips/neighbour.mov", "a neighbour")), {m_beach});
    for (int i = 0; i < 3; ++i)
        tagged(observe(file("Other/tagged-" + std::to_string(i) + ".mov", "other " + std::to_string(i))), {m_beach});
    // Forty untagged files beside the clip, so that a check that listed the folder would show up
    // clearly in the recorded paths.
    for (int i = 0; i < 40; ++i) file("Clips/untagged-" + std::to_string(i) + ".mov", "untagged " + std::to_string(i));
    // Confirms that the volume really gave no identity, so the match below can rest only on where
    // the file lies.
    ASSERT_FALSE(clip.fileResourceIdentifier.has_value());

    recording->forget();
    // The static function is called directly on the store, with no launcher or event loop between,
    // so the recorded paths belong to this one check.
    EXPECT_EQ(UserTagController::verifiedSourceIDs(*m_store, {clip.path}, {}), std::set<Uuid>{clip.id});
    // Exactly one path: not the tagged neighbour, not the forty untagged files and not the three
    // tagged ones in the other folder.
    EXPECT_EQ(recording->asked(), std::set<std::string>{clip.path});

    // A file moved into the folder is found by its identity all the same
    // when its volume keeps file identities.
    m_volumes = test::volumeAt(m_dir.path(), true);
    recording = std::make_shared<RecordingVolumes>(m_volumes);
    reopen(recording);
    const UserTagSource moved = tagged(observe(file("Other/moved.mov", "moved bytes")), {m_beach});
    // Moved after tagging, so the stored path still names the Other folder and cannot lead to the
    // file.
    fs::rename(moved.path, m_dir / "Clips/moved.mov");
    recording->forget();
    EXPECT_EQ(UserTagController::verifiedSourceIDs(*m_store, {m_dir / "Clips/moved.mov"}, {}),
              std::set<Uuid>{moved.id});
    // The new path alone was asked about. The identity leads to the stored source without a look
    // at its old place.
    EXPECT_EQ(recording->asked(), std::set<std::string>{m_root + "/Clips/moved.mov"});
}

TEST_F(UserTagControllerSourcesTest, ACancelledCheckGivesNoPartialResultAtEitherPoint) {
    const UserTagSource clip = tagged(observe(file("Clips/clip.mov")), {m_beach});
    // Fillers give the folder six files, so the stop comes while there are still others to
    // observe.
    for (int i = 0; i < 5; ++i) file("Clips/filler-" + std::to_string(i) + ".mov", "filler " + std::to_string(i));

    // Stopped before anything ran.
    std::stop_source before;
    before.request_stop();
    // A token that is stopped from the start still leads to a callback, with the cancellation as
    // its error. The caller is not left waiting.
    const Verified early = verify(*m_controller, {clip.path}, before.get_token());
    EXPECT_EQ(early.failure, "cancelled");
    EXPECT_TRUE(early.ids.empty());

    // Stopped while the folder's files are observed: the store's read stops
    // with the cancellation error after the listing, before its transaction.
    const auto stopping = std::make_shared<StoppingVolumes>(m_volumes, m_root + "/Clips");
    // A second store on the same writer, so that m_store keeps its ordinary volume table for the
    // uncancelled check below.
    UserTagStore store(m_writer, stopping);
    // The stop comes from inside this call: observing a file under Clips trips the source whose
    // token was passed in.
    EXPECT_THROW(store.archiveForFolders({m_root + "/Clips"}, std::nullopt, std::nullopt, std::nullopt,
                                         stopping->stop.get_token()),
                 CancellationError);
    // A stop source cannot be reset, so this call begins with a token that the call above has
    // already stopped.
    EXPECT_THROW(UserTagController::verifiedSourceIDs(store, {clip.path}, stopping->stop.get_token()),
                 CancellationError);

    // Uncancelled, the same check finds the file.
    EXPECT_EQ(verified({clip.path}), std::set<Uuid>{clip.id});
    // No store: the check fails and says so.
    UserTagController storeless(m_launcher);
    EXPECT_NE(verify(storeless, {clip.path}).failure, "");
}

TEST_F(UserTagControllerSourcesTest, SourceFactsReadSizeDateAndDurationAndNothingForNoIDs) {
    // The two files differ in length, 8 and 11 bytes, so facts handed to the wrong id would not
    // compare equal.
    const UserTagSource measured = tagged(observe(file("Clips/measured.mov", "measured")), {m_beach});
    const UserTagSource plain = tagged(observe(file("Clips/plain.mov", "plain bytes")), {m_beach});
    // The duration is written straight into the row. The other source keeps none, which must come
    // back as nullopt and not as zero.
    sql("UPDATE user_tag_sources SET duration_seconds = 42.5 WHERE id = '" + measured.id.string() + "'");

    // The random id has no row. It must be absent from the map, not present with empty facts.
    const auto facts = m_store->sourceFacts({measured.id, plain.id, Uuid::random()});
    EXPECT_EQ(facts, (std::map<Uuid, UserTagSourceFacts>{
                         {measured.id, {42.5, measured.byteCount, measured.modifiedAt}},
                         {plain.id, {std::nullopt, plain.byteCount, plain.modifiedAt}},
                     }));

    // Empty input touches no table: with the table gone it still answers.
    sql("ALTER TABLE user_tag_sources RENAME TO user_tag_sources_gone");
    EXPECT_TRUE(m_store->sourceFacts({}).empty());
    EXPECT_TRUE(m_store->folderPaths({}).empty());
    // The counter-check: with an id to look up, the same call does reach the missing table, so the
    // empty answers above came without reading it.
    EXPECT_THROW(m_store->sourceFacts({plain.id}), DatabaseError);
}

// Two refused choices come first, then one that is accepted, so the single undo step at the end
// also shows that the refusals left none behind.
TEST_F(UserTagControllerSourcesTest, ALocatedFileKeepsItsTagsGainsALocatorAndIsUndoneOnce) {
    const UserTagSource clip = tagged(observe(file("Clips/clip.mov")), {m_beach}, MomentInterval(1, 2));
    const fs::path moved = m_dir / "Moved" / "clip.mov";
    fs::create_directories(moved.parent_path());
    // A copy instead of a rename, so the file has a new identity. Size and date are carried over,
    // and the date has to be copied before the original is removed.
    fs::copy_file(clip.path, moved);
    fs::last_write_time(moved, fs::last_write_time(clip.path));
    fs::remove(clip.path);
    const UserTagArchive before = m_store->archive();

    // Another size: refused as stale, nothing changes.
    const fs::path grown = m_dir / "Moved" / "grown.mov";
    // The temporary stream is closed at the end of this statement, so all 14 bytes are on disk
    // before the controller looks at the file.
    std::ofstream(grown, std::ios::binary) << "12345 and more";
    m_choices->originals = {grown};
    ASSERT_TRUE(finish([&] { m_controller->locateSource(clip); }));
    EXPECT_EQ(m_controller->errorMessage(), std::string(UserTagController::kStaleChangeMessage));
    EXPECT_EQ(m_store->archive(), before);
    // A folder is no file.
    m_choices->originals = {moved.parent_path()};
    ASSERT_TRUE(finish([&] { m_controller->locateSource(clip); }));
    EXPECT_EQ(m_controller->errorMessage(), std::string(UserTagController::kChangeFailedMessage));
    EXPECT_FALSE(m_controller->canUndo());

    m_choices->originals = {moved};
    ASSERT_TRUE(finish([&] { m_controller->locateSource(clip); }));
    // Success also clears the message that the refused folder left behind.
    EXPECT_FALSE(m_controller->errorMessage());
    const auto located = m_store->archive();
    // Still one source with its old id: the row was pointed at the new place, not joined by a
    // second one. The size is asserted before the element is read.
    ASSERT_EQ(located.sources.size(), 1u);
    EXPECT_EQ(located.sources[0].id, clip.id);
    // The stored path is the resolved one, so the expected path is resolved too, in case the
    // scratch folder is itself reached through a link.
    EXPECT_EQ(located.sources[0].path, fs::canonical(moved).string());
    // The locator record lets the next move be followed too.
    EXPECT_TRUE(located.sources[0].bookmark.has_value());
    EXPECT_EQ(located.assignments, before.assignments);
    EXPECT_EQ(verified({moved}), std::set<Uuid>{clip.id});
    EXPECT_EQ(m_controller->undoStack().size(), 1u);
    EXPECT_EQ(m_controller->undoActionName(), "Locate Tagged File");

    ASSERT_TRUE(finish([&] { m_controller->undo(); }));
    // The comparison covers the whole archive, so undo must bring back the old path and the
    // earlier locator state, not just the tags.
    EXPECT_EQ(m_store->archive(), before);
    EXPECT_FALSE(m_controller->canUndo());
    EXPECT_EQ(m_controller->redoActionName(), "Locate Tagged File");
}

// Runs one controller through three exports to the same file: a first one, a later one that
// replaces it, and one whose read fails. A second controller then fails to open its store.
TEST_F(UserTagControllerSourcesTest, AnExportOpensTheStoreWhenNoneIsHeldAndReplacesTheFileWhole) {
    tagged(observe(file("Clips/clip.mov")), {m_beach}, MomentInterval(1, 2));
    const fs::path backup = m_dir / "Tovrin Tags.json";
    // Captured by reference in the clock below, so assigning to it later changes the date of the
    // next export.
    double clock = 800'000'000;

    // No store held yet, only a factory: the backup is still written.
    UserTagController lazy(m_launcher, nullptr, [this] { return m_store; });
    lazy.setFileChooser(m_choices);
    lazy.setClock([&] { return json::fromSecondsSince2001(clock); });
    QSignalSpy exported(&lazy, &UserTagController::exportFinished);
    // Counts runs of the continuation: one after the first export, unchanged by the second, which
    // passes none, and still one after the third, which fails.
    int continued = 0;
    m_choices->destinations = {backup};
    lazy.exportTagsBackup([&] { ++continued; });
    ASSERT_TRUE(test::runEventsUntil([&] { return exported.count() == 1; }));
    // The signal's first argument tells whether the export succeeded. It is emitted for failures
    // too, so waiting for it is enough in both cases.
    EXPECT_TRUE(exported.back().front().toBool());
    EXPECT_EQ(continued, 1);
    EXPECT_FALSE(lazy.errorMessage());
    EXPECT_FALSE(lazy.canUndo()) << "an export records no history";

    // Pretty-printed with sorted keys: the four envelope keys in order.
    const std::string first = bytesOf(backup);
    const Json envelope = json::parse(first);
    std::vector<std::string> keys;
    for (const auto& item : envelope.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"createdAt", "formatVersion", "kind", "payload"}));
    EXPECT_EQ(envelope["kind"], "com.tovrin.backup.tags");
    EXPECT_EQ(envelope["formatVersion"], 1);
    EXPECT_EQ(envelope["createdAt"], 800'000'000);
    // Parsing and encoding again must give the same bytes, which covers spacing and key order
    // throughout the file and not just the top level.
    EXPECT_EQ(first, json::encodePretty(envelope)) << "pretty-printed as the encoder writes it";
    // Decoding must return exactly what the store holds, so the backup loses nothing that the
    // archive compares.
    EXPECT_EQ(decodeTagsBackup(first).payload, m_store->archive());

    // A second export replaces it, dated anew.
    clock = 800'000'500;
    m_choices->destinations = {backup};
    lazy.exportTagsBackup();
    ASSERT_TRUE(test::runEventsUntil([&] { return exported.count() == 2; }));
    const std::string second = bytesOf(backup);
    EXPECT_EQ(json::parse(second)["createdAt"], 800'000'500);

    // A read that fails keeps the old file byte for byte.
    sql("ALTER TABLE user_tags RENAME TO user_tags_gone");
    // The destination is the good backup from before, so a failed export that had already opened
    // or emptied the file would show in the byte comparison.
    m_choices->destinations = {backup};
    lazy.exportTagsBackup([&] { ++continued; });
    ASSERT_TRUE(test::runEventsUntil([&] { return exported.count() == 3; }));
    EXPECT_FALSE(exported.back().front().toBool());
    EXPECT_EQ(lazy.errorMessage(), std::string(UserTagController::kBackupSaveFailedMessage));
    EXPECT_EQ(bytesOf(backup), second);
    EXPECT_EQ(continued, 1);

    // A store that cannot be opened says so, and writes nothing.
    UserTagController failing(m_launcher, nullptr, []() -> std::shared_ptr<UserTagStore> {
        // The failure comes from the factory, before there is a store to read. It must end in the
        // same message as a failed read, and not escape the controller.
        throw DatabaseError(14, 14, "unable to open database file");
    });
    failing.setFileChooser(m_choices);
    QSignalSpy failed(&failing, &UserTagController::exportFinished);
    m_choices->destinations = {m_dir / "never.json"};
    failing.exportTagsBackup();
    ASSERT_TRUE(test::runEventsUntil([&] { return failed.count() == 1; }));
    EXPECT_EQ(failing.errorMessage(), std::string(UserTagController::kBackupSaveFailedMessage));
    EXPECT_FALSE(fs::exists(m_dir / "never.json"));
}

// Each file goes through the same import. A refused one must leave the store as it was, and an
// accepted one must make it equal to the exported archive.
TEST_F(UserTagControllerSourcesTest, ABackupFileIsReadAsATableOfFormatsAndRestoredAsOneUndo) {
    const UserTagSource clip = tagged(observe(file("Clips/clip.mov")), {m_beach}, MomentInterval(1, 2));
    const UserTagArchive exported = m_store->archive();
    const std::string envelope = encodeTagsBackup(exported, json::fromSecondsSince2001(800'000'000));
    // Writes the bytes as they are and returns the path, so a table row can create its own file.
    // The stream is closed before the path is handed back.
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
        return m_dir / name;
    };
    // Changes the version alone and keeps kind, date and payload as exported, so a refusal can be
    // put down to the version. Without a value the key is removed altogether.
    const auto withVersion = [&](const std::optional<int>& version) {
        Json changed = json::parse(envelope);
        if (version) changed["formatVersion"] = *version;
        else changed.erase("formatVersion");
        return json::encodePretty(changed);
    };
    const auto error = [](TovrinBackupErrorCase kind) { return TovrinBackupError{kind, TovrinBackupKind::tags}.message(); };
    const std::string wrongKind = error(TovrinBackupErrorCase::wrongKind);
    const std::string unreadable = error(TovrinBackupErrorCase::unreadable);

    // The stored tags differ from the backup's from here on.
    sql("DELETE FROM user_tag_assignments");
    const UserTagArchive emptied = m_store->archive();
    // The order matters. The refused files come first, while the store is still emptied; the bare
    // archive then restores it, and the envelope last finds the tags already equal.
    const struct {
        const char* what;
        fs::path file;
        std::optional<std::string> message;  // none: restored
    } cases[] = {
        {"another kind", write("watches.json", encodeMomentWatchBackup({}, json::fromSecondsSince2001(0))), wrongKind},
        {"bare JSON that is no archive", write("other.json", R"({"hello": "world"})"), wrongKind},
        {"format version 0", write("v0.json", withVersion(0)), unreadable},
        {"no format version", write("vnone.json", withVersion(std::nullopt)), unreadable},
        {"format version 2", write("v2.json", withVersion(2)), error(TovrinBackupErrorCase::newerFormat)},
        {"truncated bytes", write("cut.json", envelope.substr(0, envelope.size() / 2)), unreadable},
        {"a file that is gone", m_dir / "gone.json", UserTagController::kBackupUnreadableMessage},
        {"a bare archive from before the envelope", write("bare.json", json::encodePretty(encodeUserTagArchive(exported))),
         std::nullopt},
        {"the envelope", write("envelope.json", envelope), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so a message left by the case before cannot pass for this one's.
        m_controller->setErrorMessage(std::nullopt);
        // Fresh spies for each case, so both counts start at zero.
        QSignalSpy read(m_controller.get(), &UserTagController::restoreFileRead);
        QSignalSpy finished(m_controller.get(), &UserTagController::changeFinished);
        m_choices->backups = {c.file};
        m_controller->importTagsBackup();
        ASSERT_TRUE(test::runEventsUntil([&] { return read.count() == 1; }));
        EXPECT_EQ(read.front().front().toBool(), !c.message);
        // A change is awaited only for files that are accepted. The envelope finishes too,
        // although its tags already equal the stored ones.
        if (!c.message) { ASSERT_TRUE(test::runEventsUntil([&] { return finished.count() == 1; })); }
        EXPECT_EQ(m_controller->errorMessage(), c.message);
        EXPECT_EQ(m_store->archive(), c.message ? emptied : exported);
    }
    // The bare archive restored it; the envelope, equal to the stored tags, recorded nothing.
    EXPECT_EQ(m_controller->undoStack().size(), 1u);
    EXPECT_EQ(m_controller->undoActionName(), std::string(UserTagController::kRestoreActionName));
    // The step holds the state from just before the bare archive was restored, which is what undo
    // has to return to.
    EXPECT_EQ(m_controller->undoStack().back()->before, emptied);

    ASSERT_TRUE(finish([&] { m_controller->undo(); }));
    EXPECT_EQ(m_store->archive(), emptied);
    // The backup's moment from 1 to 2 is gone again, because the assignments had been deleted
    // before the restore.
    EXPECT_EQ(momentsOf(m_beach.id, clip.id), std::vector<MomentInterval>{});
}

}  // namespace
}  // namespace tovrin
