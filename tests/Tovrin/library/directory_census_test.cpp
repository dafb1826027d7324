/*
 * Runs the folder census on real files in a temporary folder, with injected volume facts so that
 * identity evidence doesn't depend on the machine's own mounts. The reconciler tests build on it:
 * a first census, a wait replaced by a callback that changes files, then a second census whose
 * differences decide what is kept. The remaining tests need no files and pin down the text and
 * byte forms derived from an observation: revision values, older identifier texts and paths
 * relative to a volume. Those forms are compared exactly, because a changed spelling would make an
 * unchanged file look different.
 */
#include "census_test_support.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace tovrin::test {
namespace {

// The order is kept as delivered, so comparing the result with a vector also checks that the
// census sorts by path.
std::vector<std::string> paths(const std::vector<FilesystemAssetObservation>& observations) {
    std::vector<std::string> out;
    for (const auto& o : observations) out.push_back(o.canonicalPath);
    return out;
}

// The scratch folder stands for the volume and Clips for the monitored folder inside it, which is
// why relative paths in these tests begin with "Clips/". The scratch member must come before root,
// whose initialiser uses it.
class Census : public ::testing::Test {
protected:
    TempDir scratch;
    std::filesystem::path root = scratch / "Clips";
    void SetUp() override { std::filesystem::create_directory(root); }
    // Observations carry resolved paths, so expected values are built from the real path of root.
    // A temporary folder reached through a link would otherwise never match. Root must exist when
    // this is called.
    std::string at(const std::string& name) const { return realPathOf(root) + "/" + name; }
};

// Four of the entries created here are expected back. An unknown or absent extension, a leading
// dot, a subfolder with its contents, a folder named like a movie, a symbolic link and the
// sidecars themselves are all left out. The upper-case extension of b.JPG still counts.
TEST_F(Census, ObservesMediaAndDocumentsDirectlyInsideOnly) {
    writeFile(root / "clip.mov", "movie", 1700000000.5);
    writeFile(root / "b.JPG", "jpeg");
    writeFile(root / "song.mp3", "mp3");
    writeFile(root / "notes.pdf", "pdf");
    writeFile(root / "archive.xyz", "?");
    writeFile(root / "noext", "?");
    writeFile(root / ".hidden.mov", "hidden");
    std::filesystem::create_directory(root / "sub");
    writeFile(root / "sub" / "inner.mov", "inner");
    std::filesystem::create_directory(root / "Bundle.mov");
    std::filesystem::create_symlink(root / "clip.mov", root / "link.mov");
    writeSidecar(root / "clip.mov", "8E4D1E34-0C3B-4C77-9B4A-9A2F1C9B2E11");
    writeSidecar(root / "song.mp3", "not-a-uuid");
    std::ofstream(root / "b.JPG.transcript.json") << "{ broken";
    writeSidecar(root / "absent.mov", "11111111-2222-3333-4444-555555555555");  // no media file

    DirectoryCensusService service(volumeAt(scratch.path()));
    const DirectoryCensus census = service.census(root);
    EXPECT_EQ(census.rootPath, realPathOf(root));
    struct stat info {};
    ASSERT_EQ(::stat(root.c_str(), &info), 0);
    EXPECT_EQ(census.deviceID, static_cast<std::uint64_t>(info.st_dev));
    EXPECT_EQ(paths(census.observations),
              (std::vector<std::string>{at("b.JPG"), at("clip.mov"), at("notes.pdf"), at("song.mp3")}));

    const auto& clip = census.observations[1];
    // The size is the byte length of "movie". The half second is exactly representable in a
    // double, so the time survives the trip through the file system unchanged.
    EXPECT_EQ(clip.fileSize, 5);
    EXPECT_DOUBLE_EQ(clip.modifiedAt, 1700000000.5);
    ASSERT_TRUE(clip.changedAt);
    EXPECT_FALSE(clip.bookmark);
    EXPECT_EQ(clip.volumeIdentifier, bytes(kVolumeUUID));
    EXPECT_EQ(clip.volumeRelativePath, "Clips/clip.mov");
    ASSERT_TRUE(clip.fileResourceIdentifier);
    std::uint64_t inode = 0;
    // The first eight bytes of the identifier hold the inode number in the machine's own byte
    // order. Copying them with memcpy avoids reading an integer from a possibly unaligned address.
    std::memcpy(&inode, clip.fileResourceIdentifier->data(), 8);
    ASSERT_EQ(::lstat((root / "clip.mov").c_str(), &info), 0);
    EXPECT_EQ(inode, info.st_ino);
    ASSERT_TRUE(clip.transcriptAssetID);
    // The sidecar spells the UUID in upper case; comparing the lower-case form shows that it was
    // parsed as a UUID rather than carried along as text.
    EXPECT_EQ(clip.transcriptAssetID->lowercase(), "8e4d1e34-0c3b-4c77-9b4a-9a2f1c9b2e11");
    // Index 3 is song.mp3 and index 0 is b.JPG in the sorted result. A useless sidecar costs a
    // file its transcript link, not its place in the census.
    EXPECT_FALSE(census.observations[3].transcriptAssetID) << "a sidecar naming no UUID is ignored";
    EXPECT_FALSE(census.observations[0].transcriptAssetID) << "a broken sidecar is ignored";
}

// The sidecar is readable JSON with a proper UUID, and its one flaw is that the segment starting
// at 3 comes before the one starting at 1. The census must therefore validate the whole document
// before it takes the asset ID.
TEST_F(Census, SidecarThatFailsValidationIsIgnored) {
    writeFile(root / "a.mov", "x");
    TranscriptDocument d;
    d.engine = "e";
    d.sourceURL = (root / "a.mov").string();
    d.languageCode = "en";
    d.createdAt = SystemTime(std::chrono::seconds(1'740'837'909));
    d.durationSeconds = 5;
    d.segments = {{0, 3, 4, std::nullopt, "late"}, {1, 1, 2, std::nullopt, "early"}};  // out of order
    d.assetID = "8E4D1E34-0C3B-4C77-9B4A-9A2F1C9B2E11";
    std::ofstream(root / "a.mov.transcript.json") << encodeTranscriptJson(d);
    // This guards the premise: validate() returns something truthy when it finds a problem.
    // Without that problem the test would say nothing about rejected sidecars.
    ASSERT_TRUE(d.validate());
    const auto census = DirectoryCensusService(volumeAt(scratch.path())).census(root);
    ASSERT_EQ(census.observations.size(), 1u);
    EXPECT_FALSE(census.observations[0].transcriptAssetID);
}

TEST_F(Census, EvidenceFollowsTheVolumeFacts) {
    writeFile(root / "a.mov", "x");
    // Inode numbers made up at mount time: no file resource identifier.
    auto census = DirectoryCensusService(volumeAt(scratch.path(), false)).census(root);
    ASSERT_EQ(census.observations.size(), 1u);
    EXPECT_EQ(census.observations[0].volumeIdentifier, bytes(kVolumeUUID));
    // Without persistent inode numbers the file identifier is withheld, since a number that
    // changes at the next mount could match the wrong file. The volume's UUID and the relative
    // path don't depend on inodes and stay.
    EXPECT_FALSE(census.observations[0].fileResourceIdentifier);
    EXPECT_EQ(census.observations[0].volumeRelativePath, "Clips/a.mov");

    // No UUID for the volume: no evidence at all, the census still succeeds.
    census = DirectoryCensusService(std::make_shared<InjectedVolumeFacts>(std::vector<VolumeFacts>{})).census(root);
    ASSERT_EQ(census.observations.size(), 1u);
    // With no facts the three evidence fields are absent together, while the file itself is still
    // listed.
    EXPECT_FALSE(census.observations[0].volumeIdentifier);
    EXPECT_FALSE(census.observations[0].fileResourceIdentifier);
    EXPECT_FALSE(census.observations[0].volumeRelativePath);

    // The folder is the volume root.
    census = DirectoryCensusService(volumeAt(root)).census(root);
    EXPECT_EQ(census.observations[0].volumeRelativePath, "a.mov");
    const auto rootEvidence = FilesystemResourceIdentityEvidence::forURL(root, *volumeAt(root));
    ASSERT_TRUE(rootEvidence);
    // An empty relative path means the volume root itself and is a real value. It must not be
    // confused with absent evidence, which is what the missing path on the next line gives.
    EXPECT_EQ(rootEvidence->volumeRelativePath, "");
    EXPECT_EQ(FilesystemResourceIdentityEvidence::forURL(root / "missing", *volumeAt(root)), std::nullopt);
}

// A link to a folder is followed when it is the root, unlike links found inside it. A missing path
// and a regular file give the same kind of error, so callers needn't tell them apart.
TEST_F(Census, FolderGivenThroughALinkIsResolvedAndMissingFoldersAreUnavailable) {
    writeFile(root / "a.mov", "x");
    std::filesystem::create_directory_symlink(root, scratch / "alias");
    const DirectoryCensusService service(volumeAt(scratch.path()));
    EXPECT_EQ(service.census(scratch / "alias" / "." ).rootPath, realPathOf(root));

    writeFile(scratch / "file.mov", "x");
    for (const auto& bad : {scratch / "missing", scratch / "file.mov"}) {
        try {
            service.census(bad);
            // Reached only if the census returned instead of throwing; without it, a root wrongly
            // accepted would pass unnoticed.
            ADD_FAILURE() << bad;
        } catch (const DirectoryCensusError& error) {
            EXPECT_EQ(error.kind(), DirectoryCensusError::Kind::unavailableRoot);
            EXPECT_EQ(std::string(error.what()), "The monitored folder is unavailable: " + error.path());
        }
    }
    EXPECT_TRUE(service.census(scratch / "alias").observations.size() == 1);
    std::filesystem::create_directory(scratch / "empty");
    // A folder holding nothing the census wants gives an empty list. That is a success, distinct
    // from an unavailable folder, which throws.
    writeFile(scratch / "empty" / ".only-hidden.mov", "x");
    EXPECT_TRUE(service.census(scratch / "empty").observations.empty());
}

// The stop is requested before the census starts, so the outcome doesn't depend on timing.
// Cancellation must surface as an exception and not as a shortened list, which a caller could take
// for deleted files.
TEST_F(Census, StopsAtTheNextCheckWhenCancelled) {
    for (int i = 0; i < 300; ++i) writeFile(root / ("f" + std::to_string(i) + ".jpg"), "x");
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(DirectoryCensusService(volumeAt(scratch.path())).census(root, stop.get_token()), CancellationError);
}

// The texts stay the same whatever the reason, so code that needs the cause must ask reason()
// instead of reading the message.
TEST(CensusErrors, DescriptionsAreFixed) {
    EXPECT_STREQ(DirectoryCensusError::identityAmbiguous(MonitoredDirectoryIdentityReason::noCandidate).what(),
                 "The monitored folder identity could not be verified.");
    const auto conflict = DirectoryCensusError::identityConflict(MonitoredDirectoryIdentityReason::volumeMismatch);
    EXPECT_STREQ(conflict.what(), "Conflicting removable-volume identity evidence was found.");
    EXPECT_EQ(conflict.reason(), MonitoredDirectoryIdentityReason::volumeMismatch);
}

// A file is kept if it is in both censuses with the same size and modification time. "grows" goes
// from 1 to 2 bytes with its time held fixed, "touched" keeps its size but moves one second,
// "vanishes" and "appears" are each in one census only. All four count as unstable. The chmod
// alters nothing but the change time, so that file stays.
TEST_F(Census, ReconcilerKeepsOnlyWhatDidNotChangeDuringTheWait) {
    writeFile(root / "steady.mov", "same", 1700000000.25);
    writeFile(root / "grows.mov", "a", 1700000000);
    writeFile(root / "touched.mov", "a", 1700000000);
    writeFile(root / "chmod.mov", "a", 1700000000);
    writeFile(root / "vanishes.mov", "a", 1700000000);
    int waits = 0;
    // The callback takes the place of the real delay. It runs after the first census and before
    // the second, so the edits fall exactly in the gap and the test needs no sleeping.
    const DirectoryReconciler reconciler(std::make_shared<DirectoryCensusService>(volumeAt(scratch.path())),
                                         [&](const std::stop_token&) {
                                             ++waits;
                                             writeFile(root / "grows.mov", "ab", 1700000000);
                                             writeFile(root / "touched.mov", "a", 1700000001);
                                             ::chmod((root / "chmod.mov").c_str(), 0600);  // change time only
                                             std::filesystem::remove(root / "vanishes.mov");
                                             writeFile(root / "appears.mov", "new");
                                         });
    // This separate census records the change time of chmod.mov before the callback touches it,
    // for the comparison further down.
    const auto first = DirectoryCensusService(volumeAt(scratch.path())).census(root);
    const DirectoryReconciliation r = reconciler.reconcile(root);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(r.rootPath, realPathOf(root));
    EXPECT_EQ(paths(r.observations), (std::vector<std::string>{at("chmod.mov"), at("steady.mov")}));
    EXPECT_EQ(r.unstablePaths, (std::set<std::string>{at("appears.mov"), at("grows.mov"), at("touched.mov"),
                                                      at("vanishes.mov")}));
    // The kept observation carries the second census's change time.
    const auto before = std::find_if(first.observations.begin(), first.observations.end(),
                                     [&](const auto& o) { return o.canonicalPath == at("chmod.mov"); });
    ASSERT_NE(before, first.observations.end());
    // Equality is allowed because file systems stamp times with a coarse clock: the write and the
    // chmod can fall within the same tick.
    EXPECT_GE(*r.observations[0].changedAt, *before->changedAt);
    struct stat info {};
    ::lstat((root / "chmod.mov").c_str(), &info);
    // The nanoseconds are summed as 64-bit integers and turned into a double once, by the same
    // function the census values are compared against. A present-day time is about 1.7e18
    // nanoseconds, well below the limit of about 9.2e18. Index 0 is chmod.mov, which sorts before
    // steady.mov.
    EXPECT_DOUBLE_EQ(*r.observations[0].changedAt, FileStatus::secondsOf(info.st_ctim.tv_sec * 1'000'000'000LL + info.st_ctim.tv_nsec));
}

TEST_F(Census, ReconcilerStopsBeforeTheSecondCensus) {
    writeFile(root / "a.mov", "x");
    std::stop_source stop;
    // The callback asks for the stop and then returns normally, so the exception has to come from
    // a check of the token made after the wait.
    const DirectoryReconciler reconciler(std::make_shared<DirectoryCensusService>(volumeAt(scratch.path())),
                                         [&](const std::stop_token&) { stop.request_stop(); });
    EXPECT_THROW(reconciler.reconcile(root, stop.get_token()), CancellationError);

    // The default wait wakes at once on a stop request.
    std::stop_source early;
    early.request_stop();
    EXPECT_THROW(DirectoryReconciler::defaultStabilityWait(early.get_token()), CancellationError);
}

// Nothing to observe is a valid outcome: both result sets are empty and no exception is thrown.
TEST_F(Census, EmptyFolderReconcilesToNothing) {
    const DirectoryReconciler reconciler(std::make_shared<DirectoryCensusService>(volumeAt(scratch.path())),
                                         [](const std::stop_token&) {});
    const auto r = reconciler.reconcile(root);
    EXPECT_TRUE(r.observations.empty());
    EXPECT_TRUE(r.unstablePaths.empty());
}

TEST(RevisionValue, ShortestRoundTripTimes) {
    FilesystemAssetObservation o;
    o.fileSize = 1024;
    o.modifiedAt = 1700000000.5;
    // The value is size, modification time and change time joined by colons. While no change time
    // is known, the modification time fills the third place, so there are always three fields.
    EXPECT_EQ(o.revisionValue(), bytes("1024:1700000000.5:1700000000.5"));
    o.changedAt = 1700000001;
    EXPECT_EQ(o.revisionValue(), bytes("1024:1700000000.5:1700000001.0"));
    // Near 1.7e9 neighbouring doubles are about 2.4e-7 apart, so the last two of these nine
    // decimals can't be held. Seven decimals are the shortest text that reads back as the same
    // double.
    o.modifiedAt = 1700000000.123456789;
    EXPECT_EQ(o.revisionValue(), bytes("1024:1700000000.1234567:1700000001.0"));
    EXPECT_EQ(shortestDecimalText(0.1), "0.1");
}

// Round numbers and large or tiny values stay in positional form; every
// text reads back as the same double.
TEST(RevisionValue, TimesArePositionalWithPointZeroOnIntegralValues) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {1700000000, "1700000000.0"},            // integral: was "1.7e+09"
        {1e9, "1000000000.0"},
        {0, "0.0"},
        {1700000000.5, "1700000000.5"},          // fractional
        {1700000000.25, "1700000000.25"},
        {1700000000.123456789, "1700000000.1234567"},
        {4102444800, "4102444800.0"},            // year 2100
        {1e20, "100000000000000000000.0"},       // large
        {1e22, "10000000000000000000000.0"},
        {0.5, "0.5"},                            // sub-second
        {0.001, "0.001"},
        {1e-7, "0.0000001"},
        {-1.5, "-1.5"},                          // before 1970
        {-86400, "-86400.0"},
    };
    for (const auto& c : cases) {
        const std::string text = shortestDecimalText(c.seconds);
        EXPECT_EQ(text, c.text) << c.seconds;
        // Exact equality is intended. A text that read back as a neighbouring double would make an
        // untouched file seem modified.
        EXPECT_EQ(std::stod(text), c.seconds) << text;
    }
    // The largest double has 309 digits before the point, and ".0" adds two more. Any fixed buffer
    // used for this text must hold at least that many characters.
    EXPECT_EQ(shortestDecimalText(1.7976931348623157e308).size(), 311u) << "the largest double fits";

    FilesystemAssetObservation o;
    o.fileSize = 10;
    o.modifiedAt = 1700000000;
    o.changedAt = 1700000000;
    EXPECT_EQ(o.revisionValue(), bytes("10:1700000000.0:1700000000.0"));
    // The content form leaves out the change time, so it has two fields where the full value has
    // three.
    EXPECT_EQ(o.contentRevisionValue(), bytes("10:1700000000.0"));
    o.changedAt = 1700000123.75;  // a rename, chmod or xattr change moves only this
    EXPECT_EQ(o.contentRevisionValue(), bytes("10:1700000000.0"));
}

// The parser takes the size and the modification time and lets the third field be empty or absent.
// It refuses a size that is negative or not a number, and a time that is missing, followed by
// other characters or not finite as in "nan".
TEST(RevisionValue, StoredValuesAreReadInEitherNumberForm) {
    struct Case {
        const char* stored;
        // An empty size marks a stored text that must be refused; the time beside it is then not
        // looked at.
        std::optional<std::int64_t> size;
        double modifiedAt;
    };
    const Case cases[] = {
        {"10:1.7e+09:1.7e+09", 10, 1700000000},  // written before the positional form
        {"10:1700000000.0:1700000005.0", 10, 1700000000},
        {"1024:1700000000.5:1700000000.5", 1024, 1700000000.5},
        {"1024:1700000000.5", 1024, 1700000000.5},
        {"0:1e-07:1e-07", 0, 1e-7},
        {"10:1700000000.0:", 10, 1700000000},
        {"", std::nullopt, 0},
        {"\x01", std::nullopt, 0},
        {"ten:1700000000.0:1.0", std::nullopt, 0},
        {"-1:1700000000.0:1.0", std::nullopt, 0},
        {"10::1.0", std::nullopt, 0},
        {"10:17x:1.0", std::nullopt, 0},
        {"10:nan:1.0", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto facts = parseRevisionValue(bytes(c.stored));
        ASSERT_EQ(facts.has_value(), c.size.has_value()) << c.stored;
        if (!facts) continue;
        EXPECT_EQ(facts->fileSize, *c.size) << c.stored;
        // "1.7e+09" and "1700000000.0" must give the identical double, or every revision stored in
        // the older spelling would look outdated.
        EXPECT_EQ(facts->modifiedAt, c.modifiedAt) << c.stored;
    }
}

// Only the digits after "bytes = 0x" count. The first case has other hexadecimal numbers before
// that marker, which must not be picked up. Sixteen digits of either case become eight bytes, two
// digits each, so A0 gives 0xa0. Fifteen digits, other letters or a missing marker give no value.
TEST(LegacyFileResourceIdentifier, DecodesTheTextualForm) {
    struct Case {
        std::optional<std::string> stored;
        std::optional<LibraryBytes> expected;
    };
    const Case cases[] = {
        {"<OS_dispatch_data: data[0x1] = { leaf, size = 8, buf = 0x1 }> { length = 8, bytes = 0x0102030405060708 }",
         LibraryBytes{1, 2, 3, 4, 5, 6, 7, 8}},
        {"bytes = 0xA0b1C2d3E4f5A6B7", LibraryBytes{0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0xf5, 0xa6, 0xb7}},
        {"bytes = 0x010203040506070", std::nullopt},    // 15 digits
        {"bytes = 0x01020304050607zz", std::nullopt},   // not hexadecimal
        {"no marker here at all", std::nullopt},
        {"12345678", std::nullopt},                      // 8 raw bytes
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The column holds raw bytes, so each text is converted first. An absent value stays
        // absent and does not turn into an empty byte string.
        const std::optional<LibraryBytes> stored = c.stored ? std::optional<LibraryBytes>(bytes(*c.stored)) : std::nullopt;
        EXPECT_EQ(decodeLegacyFileResourceIdentifier(stored), c.expected) << c.stored.value_or("<absent>");
    }
    EXPECT_EQ(decodeLegacyFileResourceIdentifier(LibraryBytes{0xff, 0xfe, 'b', 'y', 't', 'e', 's', ' ', '=', ' ', '0', 'x'}),
              std::nullopt)
        << "not UTF-8";
}

TEST(RelativePathBelowVolumeRoot, Cases) {
    EXPECT_EQ(relativePathBelowVolumeRoot("/media/disk/a.mov", std::string("/media/disk")), "a.mov");
    EXPECT_EQ(relativePathBelowVolumeRoot("/media/disk", std::string("/media/disk")), "");
    // A match must end at a path separator: "/media/disk" is a textual prefix of "/media/diskette"
    // but not a parent folder of anything in it.
    EXPECT_EQ(relativePathBelowVolumeRoot("/media/diskette/a.mov", std::string("/media/disk")), std::nullopt);
    // The root "/" already ends in a separator, so simply stripping the root's length plus one
    // would cut off the "a" here.
    EXPECT_EQ(relativePathBelowVolumeRoot("/a/b", std::string("/")), "a/b");
    EXPECT_EQ(relativePathBelowVolumeRoot("/a/b", std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace tovrin::test
