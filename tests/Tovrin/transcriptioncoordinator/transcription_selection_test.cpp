// The pre-check of a selection and the batch it becomes, over real files,
// links and sidecars in a temporary folder.
#include "Tovrin/transcriptioncoordinator/transcription_selection.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

// Each test runs in a folder of its own. Paths handed out by the helpers start at the resolved
// root, so they can be compared as plain strings with the resolved paths the pre-check returns.
class SelectionFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/tovrin-selection-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // Resolved once: /tmp may itself be a link.
        m_root = fs::canonical(pattern);
    }
    // remove_all deletes a symbolic link itself and does not follow it, so linked folders and
    // dangling links are cleared without touching their targets twice.
    void TearDown() override { fs::remove_all(m_root); }

    // Creates missing parent folders, so a name such as "M/a.mov" works without preparation. The
    // temporary stream is closed at the end of its statement, so the byte is on disk before the
    // path is returned.
    std::string file(const std::string& name) {
        const auto path = m_root / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path.string();
    }
    // The target is not checked, which lets a test make a dangling link. Unlike file(), this
    // creates no parent folders.
    std::string link(const std::string& name, const std::string& target) {
        const auto path = m_root / name;
        fs::create_symlink(target, path);
        return path.string();
    }
    // Composes the name under the root and creates nothing, so it also serves for items that must
    // be missing.
    std::string path(const std::string& name) const { return (m_root / name).string(); }
    static QUrl url(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }
    // Keeps order and duplicates, so a comparison of the result checks both.
    static std::vector<std::string> paths(const std::vector<QUrl>& urls) {
        std::vector<std::string> out;
        for (const auto& u : urls) out.push_back(u.toLocalFile().toStdString());
        return out;
    }

    fs::path m_root;
};

// Answers that no estimate exists, for tests that look at lists and counts but not at the
// processing range.
const SelectionEstimate kNoEstimator = [](double) -> std::optional<TranscriptionETAEstimate> { return std::nullopt; };

// Each case selects a single item, so exactly one of the four results may be one and the others
// must be zero.
TEST_F(SelectionFolder, ClassifiesEachItemOfTheSelection) {
    struct Case {
        const char* name;
        const char* make;  // "file", "folder", "missing", "dangling", "sidecar" (file with a sidecar)
        const char* expected;  // "eligible", "existing", "unavailable", "unsupported"
    };
    const Case cases[] = {
        {"CLIP.MOV", "file", "eligible"},
        {"voice.AIFF", "file", "eligible"},
        {"talk.m4a", "sidecar", "existing"},
        {"photo.heic", "file", "unsupported"},
        {"notes.txt", "file", "unsupported"},
        {"no-extension", "file", "unsupported"},
        // Video and audio as the MIME database names them, beyond the named extensions.
        {"song.flac", "file", "eligible"},
        {"film.mkv", "file", "eligible"},
        {"clip.webm", "file", "eligible"},
        {"tone.ogg", "file", "eligible"},
        {"voice.opus", "file", "eligible"},
        {"list.m3u", "file", "unsupported"},
        // The sidecar written here is one byte, not a transcript: it still counts as
        // existing, so it is replaced only when the user chooses to replace.
        {"voice.webm", "sidecar", "existing"},
        {"Folder", "folder", "unsupported"},
        {"deleted.mov", "missing", "unavailable"},
        {"dangling.mov", "dangling", "unavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string make = c.make;
        std::string p = path(c.name);
        if (make == "file") file(c.name);
        // The sidecar's name is the media file's full name, extension included, plus a suffix:
        // talk.m4a gets talk.m4a.transcript.json.
        if (make == "sidecar") { file(c.name); file(std::string(c.name) + ".transcript.json"); }
        if (make == "folder") fs::create_directories(p);
        // nowhere.mov is not created by any case, so the link exists as a directory entry but
        // leads to no file.
        if (make == "dangling") link(c.name, path("nowhere.mov"));
        const auto check = preflightTranscriptionSelection({url(p)}, {}, kNoEstimator);
        const std::string expected = c.expected;
        // All four results are checked for each case, so an item that lands in two groups at once
        // fails as well.
        EXPECT_EQ(check.eligibleURLs.size(), expected == "eligible" ? 1u : 0u);
        EXPECT_EQ(check.existingTranscriptURLs.size(), expected == "existing" ? 1u : 0u);
        EXPECT_EQ(check.unavailableCount, expected == "unavailable" ? 1 : 0);
        EXPECT_EQ(check.unsupportedCount, expected == "unsupported" ? 1 : 0);
    }
}

TEST_F(SelectionFolder, ResolvesLinksAndKeepsSelectionOrderAndDuplicates) {
    const auto a = file("M/a.mov");
    const auto viaLink = link("alias.mov", a);
    const auto linkedFolder = link("L", path("M"));
    const auto b = file("M/b.mp3");
    // The last URL has an ordinary file name below a linked folder, so links must be resolved
    // along the whole path and not just in its final component.
    const auto check = preflightTranscriptionSelection({url(b), url(viaLink), url(a), url(linkedFolder + "/a.mov")}, {},
                                                       kNoEstimator);
    EXPECT_EQ(paths(check.eligibleURLs), (std::vector<std::string>{b, a, a, a}));
    // Unknown durations are counted per selected item, not per distinct file: a.mov is reached
    // three times and b.mp3 once, which gives 4.
    EXPECT_EQ(check.unknownDurationCount, 4);
    // The batch holds the resolved file once.
    EXPECT_EQ(oneTimeBatchPaths(check, false, {}), (std::vector<std::string>{a, b}));
}

TEST_F(SelectionFolder, CountsKnownDurationsAndEstimatesOnlyWhenAllAreKnown) {
    const auto a = file("a.mov");
    const auto b = file("b.mp3");
    const auto c = file("c.m4a");
    file("c.m4a.transcript.json");
    const auto d = file("d.wav");
    const auto selection = std::vector<QUrl>{url(a), url(b), url(c), url(d)};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        // The positions match files[] below. A negative number is a marker of this table and does
        // not reach the map, whereas zero, infinity and NaN are passed on.
        std::vector<double> durations;  // for a, b, c, d; negative means not given
        double knownSeconds;
        std::int64_t unknown;
        bool estimated;
    };
    const Case cases[] = {
        {"all known", {60, 120, 0.5, 30}, 210.5, 0, true},
        {"one zero", {60, 120, 0, 30}, 210, 1, false},
        {"one not finite", {60, inf, 0.5, 30}, 90.5, 1, false},
        {"one not a number", {nan, 120, 0.5, 30}, 150.5, 1, false},
        {"one missing", {60, 120, 0.5, -1}, 180.5, 1, false},
        {"none known", {-1, -1, -1, -1}, 0, 4, false},
    };
    const std::string files[] = {a, b, c, d};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        KnownMediaDurations known;
        // NaN needs its own test because NaN >= 0 is false, so the comparison alone would leave it
        // out and turn the case into a missing duration.
        for (int i = 0; i < 4; ++i)
            if (std::isnan(testCase.durations[i]) || testCase.durations[i] >= 0) known[files[i]] = testCase.durations[i];
        // Keeps -1 if the callback is not called, which shows that no estimate is requested while
        // a duration is unknown.
        double asked = -1;
        const auto check = preflightTranscriptionSelection(selection, known, [&](double seconds) {
            asked = seconds;
            return std::optional<TranscriptionETAEstimate>(TranscriptionETAEstimate{seconds / 60, seconds / 30,
                                                                                    TranscriptionETAConfidence::seeded});
        });
        // c.m4a has a sidecar and so is the existing one, yet its duration still counts: 60 + 120
        // + 0.5 + 30 = 210.5.
        EXPECT_EQ(check.eligibleURLs.size(), 3u);
        EXPECT_EQ(check.existingTranscriptURLs.size(), 1u);
        EXPECT_DOUBLE_EQ(check.knownMediaDurationSeconds, testCase.knownSeconds);
        // A zero, infinite or NaN duration counts as unknown and adds nothing to the sum. With b
        // at infinity, 60 + 0.5 + 30 = 90.5 stays known and one is unknown.
        EXPECT_EQ(check.unknownDurationCount, testCase.unknown);
        EXPECT_EQ(check.estimatedProcessingRange.has_value(), testCase.estimated);
        // Exact comparison of doubles works here because the sums consist of whole numbers and
        // halves, which binary floating point holds without rounding.
        EXPECT_EQ(asked, testCase.estimated ? testCase.knownSeconds : -1);
    }
}

TEST_F(SelectionFolder, DurationsAreLookedUpByResolvedPath) {
    const auto a = file("a.mov");
    const auto viaLink = link("alias.mov", a);
    // The key is the link's own path, so the lookup by the resolved path misses it and the
    // duration stays unknown.
    const auto check = preflightTranscriptionSelection({url(viaLink)}, {{viaLink, 30.0}}, kNoEstimator);
    EXPECT_EQ(check.unknownDurationCount, 1);
    const auto resolved = preflightTranscriptionSelection({url(viaLink)}, {{a, 30.0}}, kNoEstimator);
    EXPECT_EQ(resolved.unknownDurationCount, 0);
    EXPECT_DOUBLE_EQ(resolved.knownMediaDurationSeconds, 30);
}

TEST_F(SelectionFolder, AnEmptySelectionAsksForAnEstimateOfNothing) {
    TranscriptionETAEstimator estimator;
    const auto check = preflightTranscriptionSelection({}, {}, [&](double seconds) {
        return estimator.estimate(seconds, 0, TranscriptionETAEstimator::kReferenceSpeed);
    });
    // Even with the real estimator behind the callback, no items must give a result equal to a
    // default-constructed one.
    EXPECT_EQ(check, TranscriptionSelectionPreflight{});
}

TEST_F(SelectionFolder, BatchTakesExistingTranscriptsOnlyWhenReplacing) {
    const auto a = file("a.mov");
    file("a.mov.transcript.json");
    const auto b = file("b.mov");
    file("b.mov.transcript.json");
    // Selected as b then a, while the batch below comes out as a then b: the pre-check keeps
    // selection order and the batch sorts.
    const auto check = preflightTranscriptionSelection({url(b), url(a)}, {}, kNoEstimator);
    ASSERT_EQ(check.existingTranscriptURLs.size(), 2u);
    EXPECT_TRUE(oneTimeBatchPaths(check, false, {}).empty());
    EXPECT_EQ(oneTimeBatchPaths(check, true, {}), (std::vector<std::string>{a, b}));
}

TEST_F(SelectionFolder, BatchDropsWhatMayNotBeRequestedAgainAndSortsByBytes) {
    // Upper case before lower case, and UTF-8 after ASCII.
    const auto names = {"c.mov", "b.mov", "B.mov", "é.mov", "z.mov", "busy.mov"};
    std::vector<QUrl> selection;
    for (const auto* name : names) selection.push_back(url(file(std::string("M/") + name)));
    const auto check = preflightTranscriptionSelection(selection, {}, kNoEstimator);
    const auto busy = path("M/busy.mov");
    // The predicate decides per path, and false leaves the file out. In UTF-8 "é" starts with byte
    // 0xC3, above "z" at 0x7A, so it sorts last; "B" at 0x42 comes before "b" at 0x62.
    const auto batch = oneTimeBatchPaths(check, false, [&](const std::string& p) { return p != busy; });
    EXPECT_EQ(batch, (std::vector<std::string>{path("M/B.mov"), path("M/b.mov"), path("M/c.mov"), path("M/z.mov"),
                                               path("M/é.mov")}));
}

TEST_F(SelectionFolder, TheFirstOfTwoEqualPathsStaysAcrossBothLists) {
    const auto a = file("a.mov");
    // Built by hand so that one file sits in both lists, the second time under a link. The batch
    // must resolve that link itself to see that the paths are equal.
    TranscriptionSelectionPreflight check;
    check.eligibleURLs = {url(a)};
    check.existingTranscriptURLs = {url(link("again.mov", a))};
    int asked = 0;
    // The comma expression counts the call and then returns true. One call means the duplicate is
    // dropped before the predicate is asked again.
    EXPECT_EQ(oneTimeBatchPaths(check, true, [&](const std::string&) { return ++asked, true; }),
              std::vector<std::string>{a});
    EXPECT_EQ(asked, 1);
}

// A single file is named by its last path component, while several are given as a number. The
// phase text has the same form for one and for many.
TEST(OneTimeJobTexts, TitleAndFirstPhase) {
    EXPECT_EQ(oneTimeJobTitle({"/M/Interview.m4a"}), "Transcribe Interview.m4a");
    EXPECT_EQ(oneTimeJobTitle({"/M/a.mov", "/M/b.mov", "/M/c.mov"}), "Transcribe 3 Selected Files");
    EXPECT_EQ(oneTimeJobFirstPhase(3), "3 queued");
    EXPECT_EQ(oneTimeJobFirstPhase(1), "1 queued");
}

}  // namespace
