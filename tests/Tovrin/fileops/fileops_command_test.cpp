#include "fileops_test_support.h"

#include "tests/support/tool_runner.h"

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
    test::TempFolder m_dir;
    fs::path m_journal = m_dir / "journal";
    std::map<std::string, std::string> m_env = {{"XDG_DATA_HOME", (m_dir / "data").string()},
                                                {"XDG_CONFIG_HOME", (m_dir / "config").string()},
                                                {"XDG_RUNTIME_DIR", (m_dir / "run").string()}};

    test::ToolResult run(std::vector<std::string> args) const {
        args.insert(args.begin() + 2, {"--journal", m_journal.string()});
        return runTovrinDev(args, m_env, m_dir.path());
    }
    std::string p(const std::string& name) const { return (m_dir / name).string(); }
    Json recover() const {
        const auto result = run({"mutate", "recover"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return Json::parse(result.out);
    }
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
    ASSERT_EQ(result.exitCode, 70) << result.out << result.err;
    const auto kept = records(m_journal);
    ASSERT_EQ(kept.size(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(kept[0].c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(m_journal.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    const std::string text = readText(kept[0]);
    EXPECT_TRUE(text.starts_with("{\"committed\":false,")) << text;
    EXPECT_NE(text.find("\\/"), std::string::npos);
    const std::string stem = kept[0].stem().string();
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
TEST_F(MutateCommand, RecoveryAfterACrashAtAnyStepOfAMove) {
    for (int crash = 1;; ++crash) {
        fs::remove_all(m_dir / "w");
        fs::remove_all(m_journal);
        writeText(m_dir / "w/a", "A");
        writeText(m_dir / "w/b/inner", "B");
        const auto result =
            run({"mutate", "move", "--crash-after", std::to_string(crash), p("w/a"), p("w/a2"), p("w/b"), p("w/b2")});
        const Json recovered = recover();
        EXPECT_TRUE(recovered["issues"].empty()) << crash << recovered.dump();
        EXPECT_TRUE(records(m_journal).empty()) << crash;
        const bool moved = present(m_dir / "w/a2");
        EXPECT_EQ(readText(m_dir / (moved ? "w/a2" : "w/a")), "A") << crash;
        EXPECT_EQ(readText(m_dir / (moved ? "w/b2/inner" : "w/b/inner")), "B") << crash;
        EXPECT_FALSE(present(m_dir / (moved ? "w/a" : "w/a2"))) << crash;
        EXPECT_FALSE(present(m_dir / (moved ? "w/b" : "w/b2"))) << crash;
        if (result.exitCode == 0) break;
        ASSERT_EQ(result.exitCode, 70) << result.out;
        ASSERT_LT(crash, 50);
    }
}

TEST_F(MutateCommand, RecoveryAfterACrashAtAnyStepOfACopy) {
    for (int crash = 1;; ++crash) {
        fs::remove_all(m_dir / "w");
        fs::remove_all(m_journal);
        writeText(m_dir / "w/a", std::string(3'000'000, 'a'));
        writeText(m_dir / "w/b", "B");
        const auto result = run({"mutate", "copy", "--progress", "--crash-after", std::to_string(crash), p("w/a"),
                                 p("w/a2"), p("w/b"), p("w/b2")});
        const Json recovered = recover();
        EXPECT_TRUE(recovered["issues"].empty()) << crash << recovered.dump();
        EXPECT_TRUE(records(m_journal).empty()) << crash;
        const bool copied = present(m_dir / "w/b2");
        EXPECT_EQ(present(m_dir / "w/a2"), copied) << crash;
        if (copied) {
            EXPECT_EQ(readText(m_dir / "w/a2"), readText(m_dir / "w/a")) << crash;
        }
        EXPECT_EQ(readText(m_dir / "w/b"), "B");
        if (result.exitCode == 0) break;
        ASSERT_EQ(result.exitCode, 70) << result.out;
        ASSERT_LT(crash, 50);
    }
}

TEST_F(MutateCommand, CancelledCopyLeavesNoTrace) {
    writeText(m_dir / "a", std::string(3'000'000, 'a'));
    const auto result = run({"mutate", "copy", "--cancel-after-bytes", "1", p("a"), p("a2")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(Json::parse(result.out)["kind"], "cancelled");
    EXPECT_FALSE(present(m_dir / "a2"));
    EXPECT_TRUE(records(m_journal).empty());
}

TEST_F(MutateCommand, RecoverReportsPreservedRecordsAgainOnASecondRun) {
    writeText(m_journal / "broken.json", "{");
    writeText(m_dir / "s", "S");
    writeText(m_dir / "d", "S");
    FileMutationIntent intent;
    intent.id = Uuid::random();
    intent.moves = {FileMutationMove::make(p("s"), p("d"))};
    writeText(m_journal / fileMutationRecordName(intent.id), encodeFileMutationIntent(intent));
    const Json first = recover();
    EXPECT_EQ(first["settled"], 0);
    ASSERT_EQ(first["issues"].size(), 2u);
    for (const auto& issue : first["issues"]) {
        if (issue["intentID"].is_null())
            EXPECT_EQ(issue["message"], "A file-mutation recovery record is invalid and was preserved.");
        else
            EXPECT_EQ(issue["message"], "Both source and destination exist; both copies were preserved.");
    }
    EXPECT_EQ(recover(), first);
    EXPECT_EQ(readText(m_journal / "broken.json"), "{");
}

}  // namespace
}  // namespace tovrin
