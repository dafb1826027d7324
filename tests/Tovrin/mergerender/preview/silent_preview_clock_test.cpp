/*
 * Checks the silent wave file that gives a preview without media something to play: its bytes, the
 * durations it accepts, and the folder that holds it. Creating a clock validates the duration,
 * makes a folder of its own under the parent and writes the file there; releasing the clock
 * removes that folder. The tests parse the header byte by byte, so they do not depend on a media
 * library.
 */
#include "Tovrin/mergerender/preview/silent_preview_clock.h"

#include "Tovrin/core/private_runtime_folder.h"
#include "Tovrin/mergerender/merge_render_errors.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <sys/stat.h>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty string, which the size check in the test then
// catches.
std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Starts at the highest byte and shifts down to the lowest: 40 9C 00 00 reads as 0x9C40, 40000.
// The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended. The caller
// must make sure four bytes exist.
std::uint32_t le32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}
std::uint16_t le16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::size_t entriesIn(const fs::path& folder) {
    return std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(SilentPreviewClockTest, WritesTheSilentWaveOfTheDuration) {
    test::TempFolder parent;
    struct Case {
        double duration;
        std::uint32_t dataBytes;
    };
    // At 8000 samples a second and two bytes each, 2.5 s gives 20000 samples and 40000 bytes.
    // 0.0001 s is 0.8 of a sample and 1/16000 s is exactly half, and both round up to one sample.
    for (const Case c : {Case{2.5, 40000}, Case{0.0001, 2}, Case{1.0 / 16000, 2}, Case{6, 96000}}) {
        SCOPED_TRACE(c.duration);
        auto clock = SilentPreviewClock::create(c.duration, parent.path());
        EXPECT_EQ(clock->url(), clock->directory() / "clock.wav");
        const auto b = bytesOf(clock->url());
        // This has to stop the test on a mismatch, since the reads below index the header without
        // bounds checks.
        ASSERT_EQ(b.size(), 44u + c.dataBytes);
        EXPECT_EQ(b.substr(0, 4), "RIFF");
        // The RIFF size leaves out its own first 8 bytes: 44 + data − 8.
        EXPECT_EQ(le32(b, 4), c.dataBytes + 36);
        EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(le32(b, 16), 16u);
        EXPECT_EQ(le16(b, 20), 1);
        EXPECT_EQ(le16(b, 22), 1);
        EXPECT_EQ(le32(b, 24), 8000u);
        EXPECT_EQ(le32(b, 28), 16000u);
        EXPECT_EQ(le16(b, 32), 2);
        EXPECT_EQ(le16(b, 34), 16);
        EXPECT_EQ(b.substr(36, 4), "data");
        EXPECT_EQ(le32(b, 40), c.dataBytes);
        EXPECT_EQ(b.find_first_not_of('\0', 44), std::string::npos);  // silence
    }
}

TEST(SilentPreviewClockTest, RefusesUnusableDurationsBeforeMakingAFolder) {
    test::TempFolder parent;
    // The last accepted sample count is 2,147,483,629 (half a sample short rounds up to it).
    EXPECT_EQ(SilentPreviewClock::sampleBytes(2'147'483'628.5 / 8000), std::optional<std::uint32_t>(4'294'967'258u));
    for (double duration : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(), 2'147'483'630.0 / 8000, 1e12}) {
        SCOPED_TRACE(duration);
        EXPECT_FALSE(SilentPreviewClock::sampleBytes(duration));
        try {
            SilentPreviewClock::create(duration, parent.path());
            ADD_FAILURE() << "accepted";
        } catch (const CompositionValidationFailure& e) {
            EXPECT_EQ(e.error(), MediaComposition::ValidationError::invalidRange);
        }
        EXPECT_EQ(entriesIn(parent.path()), 0u);
    }
}

TEST(SilentPreviewClockTest, EachClockHasAPrivateFolderOfItsOwn) {
    test::TempFolder parent;
    auto first = SilentPreviewClock::create(1, parent.path());
    auto second = SilentPreviewClock::create(1, parent.path());
    EXPECT_NE(first->directory(), second->directory());
    for (const auto* clock : {first.get(), second.get()}) {
        const auto name = clock->directory().filename().string();
        ASSERT_TRUE(name.starts_with("Tovrin-merge-preview-"));
        // The prefix is 21 characters long, so the rest of the name is the identifier. Comparing
        // it with its parsed form also fixes the spelling.
        const auto id = Uuid::parse(name.substr(21));
        ASSERT_TRUE(id);
        EXPECT_EQ(id->string(), name.substr(21));  // upper case with hyphens
        EXPECT_EQ(clock->directory().parent_path(), parent.path());
        struct stat info {};
        // lstat describes the entry itself, so a symbolic link would not pass for the folder it
        // points to.
        ASSERT_EQ(::lstat(clock->directory().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
    }
    // The path is copied first because the clock is gone after the reset.
    const auto firstFolder = first->directory();
    first.reset();
    EXPECT_FALSE(fs::exists(firstFolder));
    EXPECT_TRUE(fs::exists(second->url()));

    // Someone else removed the folder: releasing reports nothing.
    fs::remove_all(second->directory());
    EXPECT_NO_THROW(second.reset());
}

TEST(SilentPreviewClockTest, LivesInThePrivateRuntimeFolderAndMissingParentsAreNotMade) {
    test::TempFolder runtime;
    fs::permissions(runtime.path(), fs::perms::owner_all);
    // The variable must be set before the clock is created, as the default parent is looked up
    // from it.
    test::ScopedEnvironment environment("XDG_RUNTIME_DIR", runtime.path().string());
    auto clock = SilentPreviewClock::create(0.5);
    EXPECT_EQ(clock->directory().parent_path(), PrivateRuntimeFolder::privateFolder());
    EXPECT_EQ(clock->directory().parent_path(), runtime.path() / "tovrin");

    try {
        // Only the clock's own folder may be created; a missing parent is reported as a system
        // error and stays missing.
        SilentPreviewClock::create(1, runtime.path() / "missing");
        ADD_FAILURE() << "made a folder in a missing one";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    }
    EXPECT_FALSE(fs::exists(runtime.path() / "missing"));
}

}  // namespace
}  // namespace tovrin
