/*
 * Runs the tool's mutate commands on a scratch folder and checks the files, the journal and the
 * JSON printed. The crash tests fill a saved tree; crashAtEveryStep then copies it and runs the
 * operation with the crash point one call later each time, until a run finishes, and recovers all
 * the records at once. The tests look at every returned tree and accept two states: nothing done
 * or everything done.
 */
#include "fileops_test_support.h"

#include "tests/support/tool_runner.h"

#include "Tovrin/tags/store/user_tag_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tovrin {
namespace {

using test::present;
using test::readText;
using test::records;
using test::runTovrinDev;
using test::writeText;
namespace fs = std::filesystem;

class MutateCommand : public ::testing::Test {
protected:
    // Declared first because the journal path and the environment below are built from it.
    test::TempFolder m_dir;
    fs::path m_journal = m_dir / "journal";
    std::map<std::string, std::string> m_env = {{"XDG_DATA_HOME", (m_dir / "data").string()},
                                                {"XDG_CONFIG_HOME", (m_dir / "config").string()},
                                                {"XDG_RUNTIME_DIR", (m_dir / "run").string()}};

    // Puts the journal option right after the two command words, so args must hold at least two:
    // mutate move a a2 becomes mutate move --journal PATH a a2.
    test::ToolResult run(std::vector<std::string> args) const {
        args.insert(args.begin() + 2, {"--journal", m_journal.string()});
        return runTovrinDev(args, m_env, m_dir.path());
    }
    std::string p(const std::string& name) const { return (m_dir / name).string(); }
    // Recovery exits with 0 even when it leaves issues behind, so callers have to read the issues
    // in the JSON.
    Json recover() const {
        const auto result = run({"mutate", "recover"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return Json::parse(result.out);
    }
    // prepare runs on each step's tree before its run; options go to every
    // run and to the recovery.
    std::vector<fs::path> crashAtEveryStep(const std::vector<std::string>& operation,
                                           const std::function<void(const fs::path&)>& prepare = {},
                                           const std::vector<std::string>& options = {});
};

TEST_F(MutateCommand, MovesAndCopiesAndRefusesToOverwrite) {
    writeText(m_dir / "a", "A");
    writeText(m_dir / "tree/x", "X");
    writeText(m_dir / "taken", "precious");
    auto result = run({"mutate", "move", p("a"), p("a2"), p("tree"), p("tree2")});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(readText(m_dir / "tree2/x"), "X");
    EXPECT_TRUE(records(m_journal).empty());

    result = run({"mutate", "move", p("a2"), p("taken")});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(Json::parse(result.out)["error"].is_string()) << result.out;
    EXPECT_EQ(readText(m_dir / "taken"), "precious");

    // Progress comes as one JSON object per line. The first is for tree2, whose single file x
    // holds one byte, hence the 1 below.
    result = run({"mutate", "copy", "--progress", p("tree2"), p("tree3"), p("a2"), p("a3")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::istringstream lines(result.out);
    std::string line;
    std::getline(lines, line);
    const Json first = Json::parse(line);
    EXPECT_EQ(first["item"]["destinationPath"], p("tree3"));
    EXPECT_EQ(first["bytes"], 1);
    EXPECT_EQ(readText(m_dir / "a3"), "A");

    result = run({"mutate", "copy", p("a2"), p("a2")});
    EXPECT_EQ(Json::parse(result.out)["error"], "The file operation contains an invalid or overlapping path.");
}

TEST_F(MutateCommand, ARecordIsPrivateSortedAndReadableByJq) {
    writeText(m_dir / "a", "A");
    writeText(m_dir / "b", "B");
    // createDirectory, then the first write: the process ends with the record on disk.
    const auto result = run({"mutate", "move", "--crash-after", "2", p("a"), p("a2"), p("b"), p("b2")});
    // 70 is the exit code of a run stopped by the crash option, which sets it apart from an
    // ordinary error.
    ASSERT_EQ(result.exitCode, 70) << result.out << result.err;
    const auto kept = records(m_journal);
    ASSERT_EQ(kept.size(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(kept[0].c_str(), &info), 0);
    // The mask keeps the set-id and sticky bits too, so the modes must match exactly: 0600 for the
    // record, 0700 for its folder.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(m_journal.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    const std::string text = readText(kept[0]);
    EXPECT_TRUE(text.starts_with("{\"committed\":false,")) << text;
    EXPECT_NE(text.find("\\/"), std::string::npos);
    const std::string stem = kept[0].stem().string();
    // The file name has the id in lower case, while the id inside the record has the form string()
    // gives; both stand for the same Uuid.
    EXPECT_EQ(stem, Uuid::parse(stem)->lowercase());
    const std::string command = "jq -r '.id + \" \" + .moves[0].sourcePath + \" \" + (.schemaVersion|tostring)' " +
                                test::shellQuote(kept[0].string());
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(std::string(buffer, n), Uuid::parse(stem)->string() + " " + p("a") + " 4\n");
}

// A crash after every call in turn: recovery then leaves every file as before
// or every file moved, and no record.
//
// Each step starts from a copy of the tree prepared once, with a journal of
// its own; the records the crashed runs leave are then gathered into one
// journal and settled by one recovery, which settles every record on its own
// as it would alone. Returns each step's tree, the last one the run that
// finished.
std::vector<fs::path> MutateCommand::crashAtEveryStep(const std::vector<std::string>& operation,
                                                       const std::function<void(const fs::path&)>& prepare,
                                                       const std::vector<std::string>& options) {
    std::vector<fs::path> steps;
    // Keyed by the record's file stem, so that an issue from the joint recovery can be traced to
    // the crash step that left it.
    std::map<std::string, int> stepOfRecord;
    for (int crash = 1;; ++crash) {
        const fs::path tree = m_dir / ("step-" + std::to_string(crash));
        const fs::path journal = m_dir / ("journal-" + std::to_string(crash));
        // The test must have filled the saved folder. A fresh copy keeps one step's leftovers out
        // of the next.
        fs::copy(m_dir / "saved", tree, fs::copy_options::recursive);
        steps.push_back(tree);
        // Runs on the copy, since tags have to name this step's files and not those in the saved
        // folder.
        if (prepare) prepare(tree);
        // run() would add the shared journal, so the arguments are built here with the step's own,
        // which can then be checked for being empty after a finished run.
        std::vector<std::string> args = {"mutate", operation.front(), "--journal", journal.string(), "--crash-after",
                                         std::to_string(crash)};
        args.insert(args.end(), options.begin(), options.end());
        // Words that start with two dashes pass unchanged and the rest become paths in this tree:
        // at step 3, --progress stays and a2 becomes step-3/a2.
        for (auto it = operation.begin() + 1; it != operation.end(); ++it)
            args.push_back(it->starts_with("--") ? *it : (tree / *it).string());
        const auto result = runTovrinDev(args, m_env, m_dir.path());
        // Exit code 0 means the crash number lies beyond the last counted call: an operation of 5
        // calls would crash at 1 to 5 and finish at 6.
        if (result.exitCode == 0) {
            EXPECT_TRUE(records(journal).empty()) << "a finished run keeps no record";
        }
        fs::create_directories(m_journal);
        // records() returns a complete list, so moving files out of the folder doesn't disturb the
        // loop. The names come from Uuids, which keeps records of different steps from colliding
        // in the shared journal.
        for (const auto& record : records(journal)) {
            stepOfRecord[record.stem().string()] = crash;
            fs::rename(record, m_journal / record.filename());
        }
        if (result.exitCode == 0) break;
        EXPECT_EQ(result.exitCode, 70) << crash << result.out;
        // Any other exit code, or a fiftieth crash, ends the search; the loop has no bound of its
        // own.
        if (result.exitCode != 70 || crash >= 50) {
            ADD_FAILURE() << "no run finished after " << crash << " steps";
            break;
        }
    }
    std::vector<std::string> recoverArgs = {"mutate", "recover"};
    recoverArgs.insert(recoverArgs.end(), options.begin(), options.end());
    const auto recovery = run(recoverArgs);
    EXPECT_EQ(recovery.exitCode, 0) << recovery.err;
    const Json recovered = Json::parse(recovery.out);
    for (const auto& issue : recovered["issues"]) {
        const std::string id = issue["intentID"].is_string() ? issue["intentID"].get<std::string>() : "";
        // The id is brought to lower case to match the file stems. One that matches none is
        // reported as step 0, since real steps start at 1.
        const auto step = stepOfRecord.find(Uuid::parse(id) ? Uuid::parse(id)->lowercase() : id);
        ADD_FAILURE() << "step " << (step == stepOfRecord.end() ? 0 : step->second) << ": " << issue.dump();
    }
    EXPECT_TRUE(records(m_journal).empty());
    return steps;
}

TEST_F(MutateCommand, RecoveryAfterACrashAtAnyStepOfAMove) {
    writeText(m_dir / "saved/a", "A");
    writeText(m_dir / "saved/b/inner", "B");
    const auto steps = crashAtEveryStep({"move", "a", "a2", "b", "b2"});
    for (std::size_t crash = 1; crash <= steps.size(); ++crash) {
        const fs::path& w = steps[crash - 1];
        // a2 alone decides which state is expected, and the other paths must agree with it. A
        // half-done move, with a2 and b present, fails both checks on b.
        const bool moved = present(w / "a2");
        EXPECT_EQ(readText(w / (moved ? "a2" : "a")), "A") << crash;
        EXPECT_EQ(readText(w / (moved ? "b2/inner" : "b/inner")), "B") << crash;
        EXPECT_FALSE(present(w / (moved ? "a" : "a2"))) << crash;
        EXPECT_FALSE(present(w / (moved ? "b" : "b2"))) << crash;
    }
}

// The same with tagged files in the tag database: after recovery every tag
// source names the place its file is in, and its Moment is still there.
TEST_F(MutateCommand, RecoveryAfterACrashAtAnyStepOfATaggedMove) {
    writeText(m_dir / "saved/a", "A");
    writeText(m_dir / "saved/b/inner", "B");
    // "b 2" begins with the same letter as b but is not inside it, so its tag must stay put when b
    // moves; matching on the bare text prefix would catch it too.
    writeText(m_dir / "saved/b 2/sibling", "C");
    const fs::path database = m_dir / "user-tags.sqlite";
    const auto volumes = test::volumeAt(m_dir.path());
    // Gives the tool the volume facts this test's own store uses, keyed by mount point, so that
    // both see the files on the same volume.
    writeText(m_dir / "volumes.json", Json{{volumes->mountedVolumes().at(0).mountPoint,
                                            {{"uuid", test::kVolumeUUID}, {"supportsPersistentIDs", nullptr},
                                             {"removable", false}}}}
                                          .dump());
    std::map<fs::path, std::map<std::string, Uuid>> tagged;  // tree -> name -> source id
    const auto tagTree = [&](const fs::path& tree) {
        UserTagStore store(UserTagStore::openWriter(database), volumes);
        for (const std::string name : {"a", "b/inner", "b 2/sibling"}) {
            // The id to remember is the one the store returns, which need not be the random one
            // offered here. Paths are canonical because the checks at the end compare against
            // canonical ones.
            const auto source =
                store.resolveSources({UserTagSource::observe(fs::canonical(tree / name), Uuid::random(), true, *volumes)});
            store.assignTags({"Tagged"}, {{source.at(0).id, UserTagExtent::range(MomentInterval(1, 2))}}, {});
            tagged[tree][name] = source.at(0).id;
        }
    };
    const auto steps = crashAtEveryStep({"move", "a", "a2", "b", "b2"}, tagTree,
                                        {"--tags", database.string(), "--volume-facts", (m_dir / "volumes.json").string()});
    UserTagStore store(UserTagStore::openWriter(database), volumes);
    const UserTagArchive archive = store.archive();
    std::map<Uuid, std::string> paths;
    for (const auto& source : archive.sources) paths[source.id] = source.path;
    // Three tags per tree, the finished run's included: 10 trees must leave 30 assignments, with
    // none lost or doubled.
    EXPECT_EQ(archive.assignments.size(), 3 * steps.size());
    for (std::size_t crash = 1; crash <= steps.size(); ++crash) {
        const fs::path w = fs::canonical(steps[crash - 1]);
        const bool moved = present(w / "a2");
        // The map is keyed by the path as crashAtEveryStep returned it, not by the canonical w.
        auto& ids = tagged[steps[crash - 1]];
        EXPECT_EQ(paths[ids["a"]], (w / (moved ? "a2" : "a")).string()) << crash;
        EXPECT_EQ(paths[ids["b/inner"]], (w / (moved ? "b2/inner" : "b/inner")).string()) << crash;
        EXPECT_EQ(paths[ids["b 2/sibling"]], (w / "b 2/sibling").string()) << crash;
    }
}

TEST_F(MutateCommand, RecoveryAfterACrashAtAnyStepOfACopy) {
    writeText(m_dir / "saved/a", std::string(3'000'000, 'a'));
    writeText(m_dir / "saved/b", "B");
    const auto steps = crashAtEveryStep({"copy", "--progress", "a", "a2", "b", "b2"});
    for (std::size_t crash = 1; crash <= steps.size(); ++crash) {
        const fs::path& w = steps[crash - 1];
        // b2 is the last destination, yet a2 must be there exactly when it is: a crash between the
        // two copies has to end with both or neither.
        const bool copied = present(w / "b2");
        EXPECT_EQ(present(w / "a2"), copied) << crash;
        if (copied) {
            EXPECT_EQ(readText(w / "a2"), readText(w / "a")) << crash;
        }
        EXPECT_EQ(readText(w / "b"), "B");
    }
}

TEST_F(MutateCommand, CancelledCopyLeavesNoTrace) {
    writeText(m_dir / "a", std::string(3'000'000, 'a'));
    // One byte is far below the 3,000,000 in the file, so the limit is reached. A cancel ends with
    // exit code 1, not the 70 of a crash, and has to clean up without a later recovery.
    const auto result = run({"mutate", "copy", "--cancel-after-bytes", "1", p("a"), p("a2")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(Json::parse(result.out)["kind"], "cancelled");
    EXPECT_FALSE(present(m_dir / "a2"));
    EXPECT_TRUE(records(m_journal).empty());
}

TEST_F(MutateCommand, RecoverReportsPreservedRecordsAgainOnASecondRun) {
    writeText(m_journal / "broken.json", "{");
    writeText(m_dir / "s", "S");
    // The contents equal those of the source, and recovery still may not take either file for a
    // spare copy and remove it.
    writeText(m_dir / "d", "S");
    FileMutationIntent intent;
    intent.id = Uuid::random();
    intent.moves = {FileMutationMove::make(p("s"), p("d"))};
    writeText(m_journal / fileMutationRecordName(intent.id), encodeFileMutationIntent(intent));
    const Json first = recover();
    EXPECT_EQ(first["settled"], 0);
    ASSERT_EQ(first["issues"].size(), 2u);
    for (const auto& issue : first["issues"]) {
        // A record that can't be parsed has no id to report, so a null intentID picks out
        // broken.json; the other issue belongs to the intent written above.
        if (issue["intentID"].is_null())
            EXPECT_EQ(issue["message"], "A file-mutation recovery record is invalid and was preserved.");
        else
            EXPECT_EQ(issue["message"], "Both source and destination exist; both copies were preserved.");
    }
    // Equal output, settled count included, shows that the first run kept both records and that
    // reporting an issue doesn't use it up.
    EXPECT_EQ(recover(), first);
    EXPECT_EQ(readText(m_journal / "broken.json"), "{");
}

}  // namespace
}  // namespace tovrin
