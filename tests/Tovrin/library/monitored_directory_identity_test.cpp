/*
 * Checks how a saved folder identity is matched against places where that folder might now be,
 * using a table of inputs and expected results. Each row passes the saved volume, inode and
 * relative path, a removable flag and an ordered candidate list to one resolver call, then
 * compares decision, reason and accepted position together. Nothing touches the disk, since
 * volumes and inodes are short made-up byte strings. A second test pins the reasons' text form,
 * and one reason's number.
 */
#include "library_test_support.h"

#include <gtest/gtest.h>

namespace tovrin::test {
namespace {

using Origin = MonitoredDirectoryCandidateOrigin;
using Decision = MonitoredDirectoryIdentityDecision;
using Reason = MonitoredDirectoryIdentityReason;

// Volume and inode vary separately, so a row can change one and keep the other: a cloned disk is
// kVolume with kOtherInode, and a like-numbered folder on another disk is kOtherVolume with
// kInode.
const LibraryBytes kVolume = bytes("vol-1");
const LibraryBytes kOtherVolume = bytes("vol-2");
const LibraryBytes kInode = bytes("inode-01");
const LibraryBytes kOtherInode = bytes("inode-02");

// A candidate whose evidence could be read. The inode has no default, so a weak row must spell out
// std::nullopt, while the relative path may be left off where it plays no part.
MonitoredDirectoryIdentityCandidate on(Origin origin, const LibraryBytes& volume, std::optional<LibraryBytes> inode,
                                       std::optional<std::string> relative = std::nullopt) {
    return {origin, FilesystemResourceIdentityEvidence{volume, std::move(inode), std::move(relative)}};
}
// No evidence at all, which differs from evidence without an inode: under weak matching a lone
// bare candidate gives missingCandidateIdentity, while one on another volume gives noCandidate.
MonitoredDirectoryIdentityCandidate bare(Origin origin) { return {origin, std::nullopt}; }

// The first three optionals are the saved identity and choose the kind of matching: volume with
// inode is persistent, volume with only a relative path is weak, and none of them is a legacy
// folder. Fields are filled by position, so reordering them shifts every row.
struct Case {
    const char* name;
    std::optional<LibraryBytes> volume;
    std::optional<LibraryBytes> inode;
    std::optional<std::string> relative;
    bool removable;
    std::vector<MonitoredDirectoryIdentityCandidate> candidates;
    MonitoredDirectoryIdentityResolution expected;
};

TEST(ResolveMonitoredDirectoryIdentity, TableOfCases) {
    // The last value of an expected result is the zero-based place in that row's candidate list,
    // or {} when nothing is accepted. Candidate order therefore matters. In the row where only the
    // first saved path is checked, place 0 has no evidence, place 1 is a saved path on vol-2 that
    // would otherwise be a volumeMismatch, and place 2 matches vol-1 and inode-01, so the answer
    // is 2.
    const Case cases[] = {
        {"no candidates", kVolume, kInode, "Clips", false, {}, {Decision::ambiguous, Reason::noCandidate, {}}},
        {"legacy internal folder takes the first candidate", std::nullopt, std::nullopt, std::nullopt, false,
         {bare(Origin::savedPath), on(Origin::bookmark, kVolume, kInode)}, {Decision::accepted, Reason::legacyInternalPath, 0}},
        {"legacy folder on a removable volume", std::nullopt, std::nullopt, std::nullopt, true,
         {on(Origin::savedPath, kVolume, kInode)}, {Decision::ambiguous, Reason::missingPersistedExternalIdentity, {}}},
        {"exact persistent identity", kVolume, kInode, "Clips", false,
         {on(Origin::bookmark, kOtherVolume, kInode), on(Origin::mountedVolume, kVolume, kInode)},
         {Decision::accepted, Reason::exactPersistentIdentity, 1}},
        {"two mounts of one volume", kVolume, kInode, std::nullopt, false,
         {on(Origin::savedPath, kVolume, kInode), on(Origin::mountedVolume, kVolume, kInode)},
         {Decision::conflicting, Reason::duplicatePersistentIdentity, {}}},
        {"cloned removable disk", kVolume, kInode, std::nullopt, true, {on(Origin::savedPath, kVolume, kOtherInode)},
         {Decision::conflicting, Reason::persistentObjectMismatch, {}}},
        {"internal disk ignores other places on the volume", kVolume, kInode, std::nullopt, false,
         {on(Origin::savedPath, kVolume, kOtherInode), on(Origin::bookmark, kVolume, kInode)},
         {Decision::accepted, Reason::exactPersistentIdentity, 1}},
        {"removable disk does not", kVolume, kInode, std::nullopt, true,
         {on(Origin::savedPath, kVolume, kOtherInode), on(Origin::bookmark, kVolume, kInode)},
         {Decision::conflicting, Reason::persistentObjectMismatch, {}}},
        {"saved path on another volume comes first", kVolume, kInode, std::nullopt, false,
         {on(Origin::bookmark, kVolume, kInode), on(Origin::savedPath, kOtherVolume, kInode)},
         {Decision::conflicting, Reason::volumeMismatch, {}}},
        {"only the first saved-path candidate is checked", kVolume, kInode, std::nullopt, false,
         {bare(Origin::savedPath), on(Origin::savedPath, kOtherVolume, kInode), on(Origin::bookmark, kVolume, kInode)},
         {Decision::accepted, Reason::exactPersistentIdentity, 2}},
        {"weak identity", kVolume, std::nullopt, "Clips", false, {on(Origin::savedPath, kVolume, std::nullopt, "Clips")},
         {Decision::acceptedWeakly, Reason::exactWeakIdentity, 0}},
        {"weak identity with another place on the volume", kVolume, std::nullopt, "Clips", false,
         {on(Origin::savedPath, kVolume, std::nullopt, "Clips"), on(Origin::mountedVolume, kVolume, std::nullopt, "Other")},
         {Decision::conflicting, Reason::duplicateWeakIdentity, {}}},
        {"two weak matches", kVolume, std::nullopt, "Clips", false,
         {on(Origin::savedPath, kVolume, std::nullopt, "Clips"), on(Origin::bookmark, kVolume, std::nullopt, "Clips")},
         {Decision::conflicting, Reason::duplicateWeakIdentity, {}}},
        {"weak matching with a place on the volume at another path", kVolume, std::nullopt, "Clips", false,
         {on(Origin::mountedVolume, kVolume, std::nullopt, "Other")}, {Decision::conflicting, Reason::relativePathMismatch, {}}},
        {"weak matching where the only candidate lacks evidence", kVolume, std::nullopt, "Clips", false,
         {bare(Origin::savedPath)}, {Decision::ambiguous, Reason::missingCandidateIdentity, {}}},
        {"weak matching with nothing on the volume", kVolume, std::nullopt, "Clips", false,
         {on(Origin::bookmark, kOtherVolume, std::nullopt, "Clips")}, {Decision::ambiguous, Reason::noCandidate, {}}},
        {"persistent matching never reports missing evidence", kVolume, kInode, "Clips", false,
         {bare(Origin::savedPath), on(Origin::bookmark, kOtherVolume, kInode)}, {Decision::ambiguous, Reason::noCandidate, {}}},
        {"persistent matching ignores the relative path", kVolume, kInode, "Clips", false,
         {on(Origin::savedPath, kVolume, kInode, "Elsewhere")}, {Decision::accepted, Reason::exactPersistentIdentity, 0}},
        {"volume saved but nothing else", kVolume, std::nullopt, std::nullopt, false, {on(Origin::savedPath, kVolume, kInode)},
         {Decision::ambiguous, Reason::missingPersistedExternalIdentity, {}}},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the streamed name
    // tells which row it was.
    for (const auto& c : cases)
        EXPECT_EQ(resolveMonitoredDirectoryIdentity(c.volume, c.inode, c.relative, c.removable, c.candidates), c.expected)
            << c.name;
}

TEST(MonitoredDirectoryIdentityReason, RawValuesAreCaseNames) {
    EXPECT_STREQ(rawValue(Reason::duplicateWeakIdentity), "duplicateWeakIdentity");
    EXPECT_EQ(monitoredDirectoryIdentityReasonFromRaw("volumeMismatch"), Reason::volumeMismatch);
    // Pins the number as well as the text, so inserting or reordering cases ahead of this one
    // fails here.
    EXPECT_EQ(static_cast<int>(Reason::volumeMismatch), 6);
    // Reading back is case-sensitive, and unknown text gives an empty optional instead of a
    // fallback reason.
    EXPECT_EQ(monitoredDirectoryIdentityReasonFromRaw("VolumeMismatch"), std::nullopt);
}

}  // namespace
}  // namespace tovrin::test
