// Free output names, partial names and the move of a partial file to its
// name, over a real folder: nothing already there is ever replaced.
#include "Tovrin/outputs/destination/output_naming.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <regex>
#include <sstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so the text is flushed and the file closed by the end of the
// statement and can be read or moved at once.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(OutputNaming, TakesTheFirstNameWhoseMediaAndSidecarAreBothFree) {
    struct Case {
        const char* name;
        // A trailing slash asks for a folder of that name instead of a file.
        std::vector<std::string> present;
        std::string extension;
        std::string expected;
    };
    // A sidecar is the whole media name plus .transcript.json. With Talk.mov present and a sidecar
    // for Talk 1.mov, both the base and suffix 1 are ruled out, giving Talk 2.mov. Without an
    // extension the suffix comes last and no dot is added.
    const Case cases[] = {
        {"empty folder", {}, "mov", "Talk.mov"},
        {"base taken", {"Talk.mov"}, "mov", "Talk 1.mov"},
        {"orphan sidecar at the base", {"Talk.mov.transcript.json"}, "mov", "Talk 1.mov"},
        {"sidecar of the first suffix", {"Talk.mov", "Talk 1.mov.transcript.json"}, "mov", "Talk 2.mov"},
        {"other extension does not count", {"Talk.mp4"}, "mov", "Talk.mov"},
        {"no extension", {"Talk"}, "", "Talk 1"},
        {"folder at the name", {"Talk.m4a/"}, "m4a", "Talk 1.m4a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder tmp;
        for (const auto& name : c.present) {
            if (name.back() == '/')
                fs::create_directory(tmp / name.substr(0, name.size() - 1));
            else
                writeText(tmp / name, "x");
        }
        EXPECT_EQ(availableOutputURL(tmp.path(), "Talk", c.extension), tmp / c.expected);
    }
}

TEST(OutputNaming, ADanglingLinkTakesItsNameAndAllTakenNamesFail) {
    test::TempFolder tmp;
    // An existence check that follows links would call this name free, so the link's own entry has
    // to count.
    fs::create_symlink(tmp / "gone", tmp / "Talk.mov");
    EXPECT_EQ(availableOutputURL(tmp.path(), "Talk", "mov"), tmp / "Talk 1.mov");

    writeText(tmp / "A.mp4", "x");
    // Together with A.mp4 this fills the base name and every suffix up to the limit, leaving
    // nothing to return.
    for (int i = 1; i <= kMaximumOutputNameSuffix; ++i) writeText(tmp / ("A " + std::to_string(i) + ".mp4"), "x");
    try {
        availableOutputURL(tmp.path(), "A", "mp4");
        FAIL() << "expected no free name";
    } catch (const OutputNamingError& error) {
        EXPECT_EQ(error.kind(), OutputNamingError::Case::noAvailableFilename);
    }
}

TEST(OutputNaming, APartialNameIsHiddenBesideThePlannedOutputWithItsExtension) {
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    const auto partial = partialOutputURL("/Exports/Talk 2.m4v");
    EXPECT_EQ(partial.parent_path(), "/Exports");
    const auto name = partial.filename().string();
    // Searching backwards from position 0 can match only at the start, so this is a starts-with
    // check.
    ASSERT_EQ(name.rfind(kPartialOutputPrefix, 0), 0u);
    EXPECT_EQ(partial.extension(), ".m4v");
    // What remains of the stem after the prefix is exactly one upper-case UUID, without any part
    // of the planned name.
    EXPECT_TRUE(std::regex_match(partial.stem().string().substr(std::string(kPartialOutputPrefix).size()), uuid));
    // A second call for the same output gives another name, so two exports to one target do not
    // share a partial file.
    EXPECT_NE(partialOutputURL("/Exports/Talk 2.m4v"), partial);
    EXPECT_TRUE(partialOutputURL("/Exports/Talk").extension().empty());
}

TEST(OutputNaming, MovingAPartialNeverReplacesAFileOrAnOrphanSidecar) {
    struct Case {
        const char* name;
        std::vector<std::string> appearedMeanwhile;
        std::string expected;
    };
    const Case cases[] = {
        {"planned name free", {}, "Talk.mov"},
        {"someone took the planned name", {"Talk.mov"}, "Talk 1.mov"},
        {"an orphan sidecar appeared at the planned name", {"Talk.mov.transcript.json"}, "Talk 1.mov"},
        {"planned and first suffix taken", {"Talk.mov", "Talk 1.mov"}, "Talk 2.mov"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder tmp;
        const auto planned = tmp / "Talk.mov";
        const auto partial = partialOutputURL(planned);
        // The two texts tell the files apart: "render" must end up at the saved name and "theirs"
        // must stay where it was.
        writeText(partial, "render");
        // Written after the name was planned, as if another program had taken it during the
        // export.
        for (const auto& name : c.appearedMeanwhile) writeText(tmp / name, "theirs");

        // The returned path is the one to use from here on, since it may differ from the planned
        // name.
        const auto saved = movePartialOutput(partial, planned, "Talk");
        EXPECT_EQ(saved, tmp / c.expected);
        EXPECT_EQ(readText(saved), "render");
        EXPECT_FALSE(fs::exists(partial));
        for (const auto& name : c.appearedMeanwhile) EXPECT_EQ(readText(tmp / name), "theirs");
    }
}

// Reports every target as taken, as a folder filling up under the export would.
class AlwaysTakenFiles final : public FileOperations {
public:
    // Mutable because rename is const in the interface.
    mutable int moves = 0;
    std::error_code rename(const fs::path&, const fs::path&, bool) const override {
        ++moves;
        return std::make_error_code(std::errc::file_exists);
    }
};

class FailingFiles final : public FileOperations {
public:
    // An error that says nothing about the name being taken, so trying another name would not
    // help.
    std::error_code rename(const fs::path&, const fs::path&, bool) const override {
        return std::make_error_code(std::errc::permission_denied);
    }
};

TEST(OutputNaming, MovingGivesUpAfterThreeTakenNamesAndPassesOtherErrorsOn) {
    test::TempFolder tmp;
    const auto planned = tmp / "Talk.mov";
    const auto partial = partialOutputURL(planned);
    writeText(partial, "render");

    auto taken = std::make_shared<AlwaysTakenFiles>();
    EXPECT_THROW(movePartialOutput(partial, planned, "Talk", taken), OutputNamingError);
    // Every attempt is told that the target exists, although the folder holds only the partial.
    // The third refusal ends the search with a naming error.
    EXPECT_EQ(taken->moves, 3);

    try {
        movePartialOutput(partial, planned, "Talk", std::make_shared<FailingFiles>());
        FAIL() << "expected the move error";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::permission_denied);
    }
    // The partial outlives both failures, so the finished render is not lost.
    EXPECT_EQ(readText(partial), "render");
}

// A file system without RENAME_NOREPLACE (NFS, SMB, FUSE), and one that also
// refuses hard links (vfat, exFAT).
class NoRenameFlagFiles final : public FileOperations {
public:
    // A negative answer makes a real hard link; any other number is returned as the result of the
    // link call without touching the disk.
    explicit NoRenameFlagFiles(int linkAnswer = -1) : m_linkAnswer(linkAnswer) {}
    mutable int links = 0;

protected:
    // EINVAL is how Linux reports that a file system does not support the flag, which sends the
    // commit to the hard-link way.
    int renameNoReplaceCall(const fs::path&, const fs::path&) const override { return EINVAL; }
    int linkCall(const fs::path& from, const fs::path& to) const override {
        ++links;
        return m_linkAnswer < 0 ? FileOperations::linkCall(from, to) : m_linkAnswer;
    }

private:
    int m_linkAnswer;
};

TEST(OutputNaming, WithoutTheNoReplaceFlagACommitStillNeverReplacesATakenName) {
    struct Case {
        const char* name;
        std::shared_ptr<NoRenameFlagFiles> files;
    };
    // Each row has its own object, so the link counts start at zero. The null row stands for the
    // ready-made fallback, which has no counter to check.
    const Case cases[] = {
        {"hard links", std::make_shared<NoRenameFlagFiles>()},
        {"the production fallback", nullptr},
        {"hard links refused (EPERM)", std::make_shared<NoRenameFlagFiles>(EPERM)},
        {"hard links unsupported (EOPNOTSUPP)", std::make_shared<NoRenameFlagFiles>(EOPNOTSUPP)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder tmp;
        const auto planned = tmp / "Talk.mov";
        const auto partial = partialOutputURL(planned);
        writeText(partial, "render");
        writeText(planned, "theirs");  // took the name while the export finished

        // The cast gives both branches the same pointer type, which the conditional needs.
        const std::shared_ptr<FileOperations> files =
            c.files ? std::shared_ptr<FileOperations>(c.files) : fileOperationsWithoutRenameFlag();
        const auto saved = movePartialOutput(partial, planned, "Talk", files);
        // Holds for the refused links as well, where both link calls fail and the move must be
        // finished in another way without overwriting Talk.mov.
        EXPECT_EQ(saved, tmp / "Talk 1.mov");
        EXPECT_EQ(readText(planned), "theirs");
        EXPECT_EQ(readText(saved), "render");
        EXPECT_FALSE(fs::exists(partial));
        if (c.files) { EXPECT_EQ(c.files->links, 2); }  // the taken name, then the free one
    }
}

TEST(OutputNaming, TheFallbackPassesOtherLinkErrorsOnAndKeepsThePartial) {
    test::TempFolder tmp;
    const auto planned = tmp / "Talk.mov";
    const auto partial = partialOutputURL(planned);
    writeText(partial, "render");
    try {
        // Unlike EPERM and EOPNOTSUPP, EXDEV does not lead to another way of moving; it reaches
        // the caller as a system error.
        movePartialOutput(partial, planned, "Talk", std::make_shared<NoRenameFlagFiles>(EXDEV));
        FAIL() << "expected the link error";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::cross_device_link);
    }
    EXPECT_EQ(readText(partial), "render");
    // Nothing is left at the planned name, so a failed move cannot be taken for a finished output.
    EXPECT_FALSE(fs::exists(planned));
}

}  // namespace
}  // namespace tovrin
