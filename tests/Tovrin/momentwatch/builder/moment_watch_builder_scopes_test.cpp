// The builder's folders: the eligible set, a new watch's first selection,
// the save over the controller's create and update with its last
// eligibility check, and the folder test behind the Offline badge.
#include "Tovrin/momentwatch/builder/moment_watch_builder_scopes.h"

#include "tests/Tovrin/momentwatch/builder/builder_fixtures.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Paths = std::set<std::string>;

// Eligible means the enabled folders joined with the current one, whether or not that one is
// enabled. Narrowing then picks a new watch's first selection out of that set.
TEST(MomentWatchBuilderScopes, TheEligibleSetAndANewWatchsFirstSelection) {
    EXPECT_EQ(momentWatchEligibleFolders({"/a", "/b"}, "/c"), (Paths{"/a", "/b", "/c"}));
    // The current folder is already enabled here, and the set keeps one entry for it.
    EXPECT_EQ(momentWatchEligibleFolders({"/a"}, "/a"), (Paths{"/a"}));

    struct Case {
        const char* name;
        Paths enabled;
        std::string current;
        Paths selected;
    };
    // The selection is the enabled set, and the current folder is a fallback for when that set is
    // empty. In the second case /current is eligible, so the user could still pick it, yet it
    // starts unselected.
    const std::vector<Case> cases = {
        {"no folder has transcription: the current one", {}, "/current", {"/current"}},
        {"others have it: those, not the current one", {"/a", "/b"}, "/current", {"/a", "/b"}},
        {"the current one has it too", {"/a", "/current"}, "/current", {"/a", "/current"}},
    };
    for (const Case& c : cases) {
        // Operations and model are rebuilt for each case, so narrowing starts from the full
        // eligible set and not from an earlier case's selection.
        test::BuilderOperations ops;
        auto model = ops.model(MomentWatchBuilderMode::create(), momentWatchEligibleFolders(c.enabled, c.current));
        narrowNewMomentWatchScopes(*model, MomentWatchBuilderMode::create(), c.enabled, c.current);
        EXPECT_EQ(model->draft().selectedScopePaths, c.selected) << c.name;
        // Narrowing touches the draft alone; the initial draft still holds the whole eligible set.
        EXPECT_EQ(model->initialDraft().selectedScopePaths, momentWatchEligibleFolders(c.enabled, c.current)) << c.name;
        // The draft counts as changed just when narrowing dropped a folder. With /a and /b
        // enabled, the initial set has three paths and the selection two, so the fields differ;
        // with nothing enabled both are /current and they don't.
        EXPECT_EQ(model->draftFieldsDiffer(), c.selected != model->initialDraft().selectedScopePaths) << c.name;
    }
    // A saved watch keeps its own folders.
    test::BuilderOperations ops;
    const auto edit = MomentWatchBuilderMode::edit(test::savedDefinition());
    auto model = ops.model(edit, {"/a", "/current"});
    // Neither saved folder is in the eligible set passed to the model, and both must survive,
    // because in edit mode the call leaves the selection alone.
    narrowNewMomentWatchScopes(*model, edit, {"/a"}, "/current");
    EXPECT_EQ(model->draft().selectedScopePaths, (Paths{"/media/a", "/media/b"}));
}

struct StoreCalls {
    std::vector<std::string> calls;
    // Null, the default, means success; a test sets it to make the store fail.
    std::exception_ptr answer;
    MomentWatchStoreCall call(const char* name) {
        // The callback holds a pointer to this object, so the StoreCalls must stay in place and
        // outlive any save built from it.
        return [this, name](const MomentWatchDefinition& definition, MomentWatchBuilderModel::SaveDone done) {
            calls.push_back(std::string(name) + " " + definition.name());
            // The answer comes before the call returns, which lets the tests read the result
            // straight after saving.
            done(answer);
        };
    }
};

// Builds a definition whose folders are the one thing a test varies. The random id matches no
// saved watch, so the mode, not the definition, must decide between create and update.
MomentWatchDefinition withScopes(std::vector<std::string> paths) {
    std::vector<MomentWatchScope> scopes;
    for (const auto& path : paths) scopes.emplace_back(path);
    return MomentWatchDefinition(Uuid::random(), "W", std::move(scopes), TranscriptMomentRule(2, 1, "x"),
                                 MomentResultPolicy(0, 0, 0), test::at(1), test::at(1));
}

TEST(MomentWatchBuilderScopes, TheSaveChecksEligibilityAtThatMomentThenCreatesOrUpdates) {
    const MomentWatchDefinition saved = test::savedDefinition();  // /media/a and /media/b
    struct Case {
        const char* name;
        MomentWatchBuilderMode mode;
        Paths eligibleNow;
        std::vector<std::string> scopes;
        std::string expected;  // the call made, or the error's message
    };
    // A folder passes if it is eligible now or belongs to the watch being edited or duplicated.
    // The duplicate passes with an empty eligible set, and the edit keeps /media/a while adding
    // the eligible /x. In the last case /media/a passes as saved; of the other three /B is named
    // although /z is listed first, since 'B' (0x42) sorts before 'a' (0x61) and 'z' (0x7A).
    const std::vector<Case> cases = {
        {"create", MomentWatchBuilderMode::create(), {"/x"}, {"/x"}, "create W"},
        {"a duplicate over folders no longer enabled", MomentWatchBuilderMode::duplicate(saved), {},
         {"/media/a", "/media/b"}, "create W"},
        {"an edit", MomentWatchBuilderMode::edit(saved), {"/x"}, {"/media/a", "/x"}, "update W"},
        {"a folder lost between opening and saving", MomentWatchBuilderMode::create(), {"/x"}, {"/x", "/y"},
         "This folder is no longer eligible for this Moment Watch: /y"},
        {"the first of several in code-point order", MomentWatchBuilderMode::edit(saved), {},
         {"/media/a", "/z", "/B", "/a"}, "This folder is no longer eligible for this Moment Watch: /B"},
    };
    for (const Case& c : cases) {
        StoreCalls store;
        int eligibleReads = 0;
        // Eligibility is handed over as a function, not as a set, so the save can ask for the
        // current folders; the counter shows it asks once.
        const auto save = momentWatchSaveOperation(
            c.mode, [&] { ++eligibleReads; return c.eligibleNow; }, store.call("create"), store.call("update"));
        std::exception_ptr error;
        bool answered = false;
        save(withScopes(c.scopes), [&](std::exception_ptr e) {
            answered = true;
            error = e;
        });
        // A null error means success, so a callback that never ran would look like a good save.
        // The assertion stops the test before that reading is possible.
        ASSERT_TRUE(answered) << c.name;
        EXPECT_EQ(eligibleReads, 1) << c.name;
        // The branch follows what happened, not what the case wanted. A wrong outcome still fails,
        // because a store call never equals an error message.
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const MomentWatchBuilderError& e) {
                EXPECT_EQ(e.kind(), MomentWatchBuilderError::Kind::scopeNotEligible) << c.name;
                EXPECT_EQ(e.what(), c.expected) << c.name;
            }
            // A refused save must leave the store untouched, so the check has to come before
            // create or update.
            EXPECT_TRUE(store.calls.empty()) << c.name;
        } else {
            EXPECT_EQ(store.calls, std::vector<std::string>{c.expected}) << c.name;
        }
    }
    // The store's own error reaches the model unchanged.
    StoreCalls store;
    store.answer = std::make_exception_ptr(std::runtime_error("disk full"));
    std::exception_ptr error;
    momentWatchSaveOperation(MomentWatchBuilderMode::create(), [] { return Paths{"/x"}; }, store.call("create"),
                             store.call("update"))(withScopes({"/x"}), [&](std::exception_ptr e) { error = e; });
    // Two exception pointers are equal when they refer to the same exception object, so wrapping
    // or copying the error would fail here even with the same message.
    EXPECT_EQ(error, store.answer);
}

// Links are judged by their target: one to a folder counts, one to a file or to nothing doesn't.
TEST(MomentWatchBuilderScopes, OnlyAnExistingDirectoryIsReachable) {
    test::TempFolder dir;
    fs::create_directory(dir / "folder");
    // The temporary stream closes at the end of this statement, so the file is complete before any
    // check.
    std::ofstream(dir / "file") << "x";
    fs::create_directory_symlink(dir / "folder", dir / "link-to-folder");
    fs::create_symlink(dir / "file", dir / "link-to-file");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    // The byte 0xE9 opens a three-byte UTF-8 sequence and nothing follows it. The folder must be
    // found by its raw bytes, with no conversion that would reject or replace them.
    const fs::path latin1 = dir / std::string("caf\xe9");  // not UTF-8
    fs::create_directory(latin1);
    struct Case {
        fs::path path;
        bool reachable;
    };
    // The empty path and the path below a plain file must answer false and not throw, as an
    // exception would end the test with later cases unchecked.
    const std::vector<Case> cases = {
        {dir / "folder", true},          {dir / "link-to-folder", true}, {latin1, true},
        {dir / "file", false},           {dir / "link-to-file", false},  {dir / "dangling", false},
        {dir / "missing", false},        {fs::path(), false},            {dir / "file" / "below", false},
    };
    for (const Case& c : cases) EXPECT_EQ(momentWatchFolderReachable(c.path.string()), c.reachable) << c.path;
}

}  // namespace
}  // namespace tovrin
