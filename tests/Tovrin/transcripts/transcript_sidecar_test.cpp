/*
 * Checks how transcript sidecars are located, read, written and classified, using real files in a
 * temporary folder that each fixture test gets for itself. Most tests put something at the sidecar
 * path, call the public functions with the media path, and compare the kind of failure that comes
 * back. Races are staged through hooks that change the file at a fixed point inside the reader, so
 * they need neither threads nor timing. Tests of refused writes compare a snapshot of the folder
 * before and after, which also reveals leftover temporary files.
 */
#include "Tovrin/transcripts/transcripts.h"

#include "Tovrin/transcripts/detail/sidecar_reading.h"
#include "tests/Tovrin/transcripts/transcripts_test_support.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

using namespace tovrin;
namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using K = TranscriptSidecarError::Kind;

namespace {

// A valid document that tests break in one place to provoke a particular failure. The segments
// touch at 1.5 seconds, so moving the second start to any earlier point inside the first makes
// them overlap.
TranscriptDocument sampleDocument() {
    TranscriptDocument d;
    d.engine = "whisper.cpp";
    d.sourceURL = "/Media/a/b.mov";
    d.languageCode = "en-US";
    d.createdAt = SystemTime(std::chrono::seconds(1'740'837'909));
    d.durationSeconds = 12;
    d.processingSeconds = 1.5;
    d.fullText = "one two";
    d.segments = {{0, 0, 1.5, 0.75f, "one"}, {1, 1.5, 2, std::nullopt, "two"}};
    return d;
}

using tovrin::test::writeText;
using tovrin::test::readText;

// Sets the length with ftruncate instead of writing data, so a file at the 64 MiB limit costs
// little time or disk space; its contents read as zeros. The function returns void because the
// fatal ASSERT macros need that, and a failed one leaves only this helper, not the calling test.
void makeSparse(const fs::path& path, off_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// Every entry of a folder with its bytes (links by their target text).
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        const auto name = e.path().filename().string();
        // The link check must come first: is_regular_file follows links and would record the
        // target's bytes as if they were the entry's own. Folders and FIFOs are only marked, since
        // opening a FIFO here could block.
        if (e.is_symlink()) out[name] = "link:" + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file()) out[name] = readText(e.path());
        else out[name] = "other";
    }
    return out;
}

std::optional<K> sidecarKind(const TranscriptSidecarFailure& f) {
    // Failures of other kinds give nullopt, which equals no K value, so a comparison in a test
    // fails normally instead of reaching for a sidecar error that does not apply.
    if (f.kind() != TranscriptSidecarFailure::Kind::sidecar) return std::nullopt;
    return f.sidecarError()->kind();
}

// The fixture only names the paths and creates neither file. Reading and writing sidecars works
// without the media file, so a test writes clip.mov only when it needs the media itself.
class TranscriptSidecarFiles : public ::testing::Test {
protected:
    test::TempFolder tmp;
    fs::path media() const { return tmp / "clip.mov"; }
    fs::path sidecar() const { return tmp / "clip.mov.transcript.json"; }
};

// The suffix goes after the whole name, extension included, so a.mp3 and a.mov in one folder get
// separate sidecars.
TEST(TranscriptSidecarLocation, AppendsTheSuffixToThePath) {
    EXPECT_EQ(TranscriptSidecar::url("/x/a.mp3"), fs::path("/x/a.mp3.transcript.json"));
    EXPECT_EQ(TranscriptSidecar::url("/x/a"), fs::path("/x/a.transcript.json"));
    EXPECT_EQ(TranscriptSidecar::url("/x/My Clip.v2.mov"), fs::path("/x/My Clip.v2.mov.transcript.json"));
}

TEST_F(TranscriptSidecarFiles, WrittenSidecarLoadsBackEqual) {
    const auto doc = sampleDocument();
    auto written = TranscriptSidecar::write(doc, media());
    ASSERT_TRUE(written) << written.failure().description();
    EXPECT_EQ(written.value(), sidecar());
    EXPECT_TRUE(TranscriptSidecar::exists(media()));
    EXPECT_TRUE(TranscriptSidecar::modificationDate(media()).has_value());
    // The file holds exactly the encoder's output, with nothing added before or after it.
    EXPECT_EQ(readText(sidecar()), encodeTranscriptJson(doc));

    auto loaded = TranscriptSidecar::load(media());
    ASSERT_TRUE(loaded) << loaded.failure().description();
    EXPECT_EQ(loaded.value(), doc);
    // Only the sidecar remains: the temporary file is gone.
    EXPECT_EQ(snapshot(tmp.path()).size(), 1u);
}

TEST_F(TranscriptSidecarFiles, MissingSidecarIsTheNoSuchFileError) {
    EXPECT_FALSE(TranscriptSidecar::exists(media()));
    EXPECT_FALSE(TranscriptSidecar::modificationDate(media()).has_value());
    auto loaded = TranscriptSidecar::load(media());
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.failure().isNoSuchFile());
}

TEST_F(TranscriptSidecarFiles, SizeLimitIsInclusive) {
    // The test uses read, which returns the bytes without decoding them. A file of zeros is not
    // JSON, so load could not show that the size itself is accepted.
    makeSparse(sidecar(), TranscriptSidecarError::kMaximumBytes);
    auto atLimit = TranscriptSidecar::read(media());
    ASSERT_TRUE(atLimit) << atLimit.failure().description();
    EXPECT_EQ(atLimit.value().size(), static_cast<std::size_t>(TranscriptSidecarError::kMaximumBytes));

    makeSparse(sidecar(), TranscriptSidecarError::kMaximumBytes + 1);
    auto over = TranscriptSidecar::read(media());
    ASSERT_FALSE(over);
    EXPECT_EQ(over.failure().description(),
              "The transcript sidecar is too large to open safely (67108865 bytes; maximum 67108864 bytes).");
}

TEST_F(TranscriptSidecarFiles, LinksFoldersAndFifosAreRefusedWithoutReading) {
    // The link case points at a sidecar that would load without trouble, so its refusal can only
    // come from the link.
    ASSERT_TRUE(TranscriptSidecar::write(sampleDocument(), tmp / "real.mov"));
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        K expected;
        // What exists() should answer. It follows links, so a dangling link counts as absent while
        // a link to a real file, a folder or a FIFO counts as present; a true answer does not mean
        // that load will succeed.
        bool exists;
    };
    const Case cases[] = {
        {"link to a valid sidecar", [&](const fs::path& p) { fs::create_symlink(tmp / "real.mov.transcript.json", p); },
         K::symbolicLinkUnsupported, true},
        {"dangling link", [&](const fs::path& p) { fs::create_symlink(tmp / "gone", p); }, K::symbolicLinkUnsupported, false},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, K::notRegularFile, true},
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, K::notRegularFile, true},
    };
    for (const auto& c : cases) {
        // Takes away whatever kind of entry the previous case made. For a link it deletes the link
        // and leaves the target alone.
        fs::remove_all(sidecar());
        c.make(sidecar());
        auto result = TranscriptSidecar::load(media());
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(sidecarKind(result.failure()), c.expected) << c.name;
        EXPECT_EQ(TranscriptSidecar::exists(media()), c.exists) << c.name;
    }
}

// What is at the path changes after the path checks: the reader refuses what it opened.
TEST_F(TranscriptSidecarFiles, SwapBetweenCheckAndReadIsRefused) {
    ASSERT_TRUE(TranscriptSidecar::write(sampleDocument(), media()));
    const std::string good = readText(sidecar());
    // Both sidecars come from the same document and hold the same bytes. When one is renamed over
    // the other, the contents cannot give the swap away, only the identity of the file can.
    ASSERT_TRUE(TranscriptSidecar::write(sampleDocument(), tmp / "other.mov"));
    struct Case {
        const char* name;
        std::function<void()> swap;
        K expected;
    };
    const Case cases[] = {
        {"symbolic link", [&] { fs::remove(sidecar()); fs::create_symlink(tmp / "other.mov.transcript.json", sidecar()); },
         K::symbolicLinkUnsupported},
        // A FIFO with no writer: a blocking open would hang here forever.
        {"FIFO", [&] { fs::remove(sidecar()); ASSERT_EQ(::mkfifo(sidecar().c_str(), 0644), 0); }, K::notRegularFile},
        {"another regular file", [&] { fs::rename(tmp / "other.mov.transcript.json", sidecar()); }, K::notRegularFile},
        {"grown past the limit", [&] { std::ofstream(sidecar(), std::ios::app) << std::string(64, ' '); }, K::tooLarge},
    };
    for (const auto& c : cases) {
        // The earlier entry has to go before the good text is written: writing through a leftover
        // link would change the other sidecar, and opening a leftover FIFO for writing would
        // block.
        fs::remove_all(sidecar());
        writeText(sidecar(), good);
        // The rename case uses up the other sidecar, so it is put back for the cases after it.
        if (!fs::exists(tmp / "other.mov.transcript.json")) writeText(tmp / "other.mov.transcript.json", good);
        detail::SidecarReadHooks hooks;
        hooks.afterPathChecks = c.swap;
        // The limit leaves 10 bytes of room, so the untouched file passes the path checks. The
        // growth case then appends 64 bytes and ends 54 over the limit.
        auto result = detail::readSidecarFile(sidecar(), hooks, static_cast<std::int64_t>(good.size() + 10));
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(sidecarKind(result.failure()), c.expected) << c.name;
    }
}

TEST_F(TranscriptSidecarFiles, GrowthDuringTheReadStopsOneBytePastTheLimit) {
    const std::int64_t limit = 1000;
    writeText(sidecar(), std::string(900, 'x'));
    detail::SidecarReadHooks hooks;
    // The hook runs when the size checks have already passed with 900 bytes, so only counting
    // during the read can catch the growth to 5900.
    hooks.afterDescriptorChecks = [&] { std::ofstream(sidecar(), std::ios::app) << std::string(5000, 'y'); };
    auto result = detail::readSidecarFile(sidecar(), hooks, limit);
    ASSERT_FALSE(result);
    ASSERT_EQ(sidecarKind(result.failure()), K::tooLarge);
    EXPECT_EQ(result.failure().sidecarError()->maximumBytes(), limit);
    // The reported size is only required to exceed the limit, because a reader that stops early
    // does not learn the full 5900 bytes.
    EXPECT_GT(result.failure().sidecarError()->actualBytes(), limit);

    // Growth that stays within the limit is simply read.
    writeText(sidecar(), std::string(900, 'x'));
    // 900 + 100 is exactly the limit of 1000, which is still allowed.
    hooks.afterDescriptorChecks = [&] { std::ofstream(sidecar(), std::ios::app) << std::string(100, 'y'); };
    auto within = detail::readSidecarFile(sidecar(), hooks, limit);
    ASSERT_TRUE(within) << within.failure().description();
    EXPECT_EQ(within.value().size(), 1000u);
}

TEST_F(TranscriptSidecarFiles, DecodingAndValidationFailuresComeBackAsTheyAre) {
    // The object is never closed, so parsing fails before there is a document to validate.
    writeText(sidecar(), "{\"schemaVersion\": 4");
    auto malformed = TranscriptSidecar::load(media());
    ASSERT_FALSE(malformed);
    EXPECT_EQ(malformed.failure().kind(), TranscriptSidecarFailure::Kind::decoding);

    // This text is well-formed JSON, so the refusal comes from validation and is reported as a
    // sidecar error, not as a decoding one.
    Json j = sampleDocument().toJson();
    j["schemaVersion"] = 5;
    j["durationSeconds"] = -1;
    writeText(sidecar(), j.dump());
    auto invalid = TranscriptSidecar::load(media());
    ASSERT_FALSE(invalid);
    EXPECT_EQ(sidecarKind(invalid.failure()), K::invalidCompletion);
}

TEST_F(TranscriptSidecarFiles, StateTellsAMissingSidecarFromOneThatCannotBeRead) {
    using Kind = TranscriptSidecarState::Kind;
    const std::string whole = encodeTranscriptJson(sampleDocument());
    Json noSegments = sampleDocument().toJson();
    // Leaves well-formed JSON that lacks a required key, which separates a schema failure from a
    // syntax failure.
    noSegments.erase("segments");
    const struct {
        const char* name;
        std::optional<std::string> bytes;
        Kind kind;
        ::testing::Matcher<std::string> reason;  // of unreadableTranscriptReason, for unreadable
    } cases[] = {
        {"missing", std::nullopt, Kind::missing, ::testing::_},
        {"readable", whole, Kind::readable, ::testing::_},
        // The JSON library's own text without its "[json.exception…]" tag, as a sentence.
        {"truncated", whole.substr(0, whole.size() / 2), Kind::unreadable,
         AllOf(StartsWith("parse error at line "), HasSubstr("unexpected end of input"), EndsWith("."))},
        {"not JSON", "these are plain words", Kind::unreadable,
         AllOf(StartsWith("parse error at line 1, column "), HasSubstr("invalid literal"), EndsWith("."))},
        {"wrong schema", noSegments.dump(), Kind::unreadable, AllOf(HasSubstr("segments"), EndsWith("."))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(sidecar());
        if (c.bytes) writeText(sidecar(), *c.bytes);
        const TranscriptSidecarState state = TranscriptSidecar::state(media());
        EXPECT_EQ(state.kind, c.kind);
        EXPECT_EQ(state.failure.has_value(), c.kind == Kind::unreadable);
        // Only unreadable rows carry a failure, so the reason matchers of the missing and readable
        // rows are placeholders that are not consulted.
        if (!state.failure) continue;
        // The state must agree with what load reports for the same file, so the two cannot give a
        // user different reasons.
        EXPECT_EQ(state, TranscriptSidecarState::of(TranscriptSidecar::load(media())));
        EXPECT_THAT(unreadableTranscriptReason(*state.failure), c.reason);
    }
    // The reasons of the other refusals are their own sentences.
    EXPECT_EQ(unreadableTranscriptReason(TranscriptSidecarFailure::fileSystem(EACCES)), "Permission denied.");
    EXPECT_EQ(unreadableTranscriptReason(TranscriptSidecarFailure::sidecar(TranscriptSidecarError::symbolicLinkUnsupported())),
              "A transcript sidecar cannot be a symbolic link.");
    EXPECT_EQ(unreadableTranscriptText("Permission denied."),
              "This file\u2019s transcript can\u2019t be read: Permission denied.\n"
              "Transcribe the file again to replace it.\n\nCode: TVR-TRN-0006");
}

TEST_F(TranscriptSidecarFiles, RefusedWritesLeaveTheFolderUnchanged) {
    // The old contents are not a valid transcript, which does not matter to write; they serve as a
    // marker that would vanish if a refused write touched the file.
    writeText(sidecar(), "previous bytes");
    writeText(tmp / "neighbour.txt", "n");
    const auto before = snapshot(tmp.path());

    auto invalid = sampleDocument();
    // The first segment lasts until 1.5, so a start at 0.5 overlaps it and validation refuses the
    // document.
    invalid.segments[1].startSeconds = 0.5;
    auto refused = TranscriptSidecar::write(invalid, media());
    ASSERT_FALSE(refused);
    EXPECT_EQ(sidecarKind(refused.failure()), K::invalidSegmentTimeline);
    EXPECT_EQ(snapshot(tmp.path()), before);

    auto unencodable = sampleDocument();
    // JSON has no way to write NaN. This document gets as far as the encoder and fails there,
    // hence the different kind of failure.
    unencodable.segments[0].confidence = std::numeric_limits<float>::quiet_NaN();
    auto encodeFailed = TranscriptSidecar::write(unencodable, media());
    ASSERT_FALSE(encodeFailed);
    EXPECT_EQ(encodeFailed.failure().kind(), TranscriptSidecarFailure::Kind::encoding);
    EXPECT_EQ(snapshot(tmp.path()), before);

    {
        // While this object lives, only the sidecar path is reported as a placeholder. Both
        // writing and reading must then refuse, and the braces end the override before the checks
        // below.
        CloudPlaceholder::ScopedOverride placeholder([&](const fs::path& p) { return p == sidecar(); });
        auto cloud = TranscriptSidecar::write(sampleDocument(), media());
        ASSERT_FALSE(cloud);
        EXPECT_EQ(cloud.failure().kind(), TranscriptSidecarFailure::Kind::cloudPlaceholder);
        EXPECT_EQ(cloud.failure().description(), CloudPlaceholder::UnavailableError{}.description());
        auto read = TranscriptSidecar::read(media());
        ASSERT_FALSE(read);
        EXPECT_EQ(read.failure().kind(), TranscriptSidecarFailure::Kind::cloudPlaceholder);
    }
    EXPECT_EQ(snapshot(tmp.path()), before);
    EXPECT_FALSE(CloudPlaceholder::isPlaceholder(sidecar()));  // the override ended with its scope

    // An I/O failure: the sidecar path is a folder, so the final rename fails.
    fs::create_directory(tmp / "dir.mov.transcript.json");
    // The new folder changes the listing, so the comparison needs a fresh snapshot. A temporary
    // file left behind by the failed rename would appear as an extra entry.
    const auto withFolder = snapshot(tmp.path());
    auto ioFailed = TranscriptSidecar::write(sampleDocument(), tmp / "dir.mov");
    ASSERT_FALSE(ioFailed);
    EXPECT_EQ(ioFailed.failure().kind(), TranscriptSidecarFailure::Kind::fileSystem);
    EXPECT_EQ(snapshot(tmp.path()), withFolder);

    // A missing folder: nothing is created.
    auto noFolder = TranscriptSidecar::write(sampleDocument(), tmp / "missing" / "a.mov");
    ASSERT_FALSE(noFolder);
    // A missing parent folder is reported in the same way as a missing sidecar, so callers of
    // write can meet this error too.
    EXPECT_TRUE(noFolder.failure().isNoSuchFile());
    EXPECT_FALSE(fs::exists(tmp / "missing"));
}

// Reading refuses a link, but writing puts a regular file in its place. Opening the path for
// writing would instead follow the link and overwrite target.json.
TEST_F(TranscriptSidecarFiles, WriteReplacesALinkNotItsTarget) {
    writeText(tmp / "target.json", "target");
    fs::create_symlink(tmp / "target.json", sidecar());
    ASSERT_TRUE(TranscriptSidecar::write(sampleDocument(), media()));
    EXPECT_FALSE(fs::is_symlink(sidecar()));
    EXPECT_EQ(readText(tmp / "target.json"), "target");
    EXPECT_TRUE(TranscriptSidecar::load(media()));
}

TEST_F(TranscriptSidecarFiles, SourceRevisionTakesTheFileItselfWithNanoseconds) {
    writeText(media(), "12345");
    // The first entry is the access time and the second the modification time. They differ in both
    // seconds and nanoseconds, so taking the wrong one or dropping the fraction would fail the
    // comparison.
    struct timespec times[2] = {{1'700'000'000, 123'456'789}, {1'700'000'100, 987'654'321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, media().c_str(), times, 0), 0);
    auto revision = TranscriptSourceRevision::forFile(media());
    ASSERT_TRUE(revision);
    EXPECT_EQ(revision.value().fileSize, 5);
    EXPECT_EQ(revision.value().modifiedAt.time_since_epoch(),
              std::chrono::seconds(1'700'000'100) + std::chrono::nanoseconds(987'654'321));
    // utimensat cannot set the change time, which the system stamps from its own clock, so the
    // test can only give it a lower bound.
    EXPECT_GE(revision.value().changedAt, revision.value().modifiedAt);

    fs::create_symlink(media(), tmp / "link.mov");
    fs::create_directory(tmp / "folder.mov");
    // The link leads to an existing regular file and is still refused, which shows that links are
    // not followed. All three paths report the no-such-file error, even the folder that does
    // exist.
    for (const fs::path& p : {tmp / "link.mov", tmp / "folder.mov", tmp / "absent.mov"}) {
        auto refused = TranscriptSourceRevision::forFile(p);
        ASSERT_FALSE(refused) << p;
        EXPECT_TRUE(refused.failure().isNoSuchFile()) << p;
    }
}

}  // namespace
