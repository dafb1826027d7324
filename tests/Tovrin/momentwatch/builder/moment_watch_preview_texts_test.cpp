// What the "Moment Boundaries" and "Live Preview" sections show: tag mode,
// the rows and lines, and the preview's texts in each state.
#include "Tovrin/momentwatch/builder/moment_watch_preview_texts.h"

#include "tests/Tovrin/momentwatch/builder/builder_fixtures.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::kEnglish;
using test::kGerman;

// Tag mode needs a query that compiles and uses a tag. It swaps the explanation and removes the
// merge gap row, together with the complaints about that field.
TEST(MomentWatchBoundarySection, RowsAndLinesByTagModeValuesAndFieldValidity) {
    const std::string tagText =
        "Tagged Moments keep their exact bounds; Moments found only by transcript terms get this context. Merge gaps "
        "are not applied, and a whole-file match appears once.";
    const std::string gapText = "Merge gap joins nearby hits after before/after context is applied.";
    const std::string invalid = "Enter a number from 0 to 30 seconds in each boundary field.";
    const std::string policy = "Moment context and merge-gap values must be finite and between 0 and 30 seconds.";
    struct Case {
        const char* query;
        double gap;
        // Fields are named by their row titles, the same strings that the rows carry.
        std::set<std::string> invalidFields;
        bool tagMode;
        std::optional<std::string> invalidLine, policyLine;
        std::string explanation;
    };
    // The second and third cases share a gap of 31, above the limit of 30. Without a tag both
    // lines appear; with one, neither does, because the faulty field is no longer on show. The
    // last two queries mention a tag but don't compile, so they fall back to the ordinary section.
    const std::vector<Case> cases = {
        {"budget", 0, {}, false, std::nullopt, std::nullopt, gapText},
        {"budget", 31, {"Context after"}, false, invalid, policy, gapText},
        {"budget tag:client", 31, {"Merge gap"}, true, std::nullopt, std::nullopt, tagText},
        {"NOT tag:client", 0, {}, false, std::nullopt, std::nullopt, gapText},  // does not compile
        {"tag:client AND", 0, {}, false, std::nullopt, std::nullopt, gapText},
    };
    for (const Case& c : cases) {
        // Only the query and the gap are set. In the second case the policy line therefore comes
        // from the gap of 31 in the draft, while the invalid-field line comes from the set passed
        // in; the two are worked out separately.
        MomentWatchBuilderDraft draft;
        draft.query = c.query;
        draft.mergeGapSeconds = c.gap;
        const MomentWatchBoundarySection section = MomentWatchBoundarySection::of(draft, c.invalidFields);
        EXPECT_EQ(section.tagMode, c.tagMode) << c.query;
        const std::vector<std::string> rows =
            c.tagMode ? std::vector<std::string>{"Context before", "Context after"}
                      : std::vector<std::string>{"Context before", "Context after", "Merge gap"};
        EXPECT_EQ(section.rows, rows) << c.query;
        EXPECT_EQ(section.invalidFieldsMessage, c.invalidLine) << c.query;
        EXPECT_EQ(section.policyErrorMessage, c.policyLine) << c.query;
        EXPECT_EQ(section.explanation, c.explanation) << c.query;
    }
}

// Makes a five-second moment with one piece of evidence per summary, in the order given. An empty
// list adds none, which later stands for a sample without text.
MomentMatch sampleMoment(const std::string& path, double start, std::vector<std::string> summaries) {
    MomentMatch match = test::moment(path, start, start + 5);
    for (const std::string& summary : summaries) {
        MomentEvidence evidence;
        evidence.mediaPath = path;
        evidence.summary = summary;
        match.evidence.push_back(evidence);
    }
    return match;
}

TEST(MomentWatchLivePreview, TheTextsOfEachState) {
    using State = MomentWatchBuilderPreviewState;
    using Kind = MomentWatchLivePreview::Kind;
    struct Case {
        const char* name;
        State state;
        // True when a boundary field holds bad input. It outranks the state, whatever that is.
        bool invalid;
        Kind kind;
        std::string message;
    };
    // The first case passes a finished preview of three and must still show just the correction
    // text, with no samples, so that results for older values don't sit beside a bad field. The
    // failure text goes through untouched, blank line and code included.
    const std::vector<Case> cases = {
        {"an invalid field hides any state", State::value(test::previewOf(3)), true, Kind::correction,
         "Correct the Moment Boundaries to preview this Watch."},
        {"failed", State::failed("The Moment Watch preview could not be refreshed.\n\nCode: TVR-WAT-0003"), false,
         Kind::failed, "The Moment Watch preview could not be refreshed.\n\nCode: TVR-WAT-0003"},
        {"unavailable", State::unavailable(), false, Kind::unavailable,
         "No selected scope is currently enabled. Saved unavailable scopes are retained but do not contribute "
         "preview results."},
        {"waiting", State::waiting(), false, Kind::waiting, "Complete the fields above to preview this Watch."},
        {"loading", State::loading(), false, Kind::loading, "Calculating exact matches\u2026"},
    };
    for (const Case& c : cases) {
        const MomentWatchLivePreview preview = MomentWatchLivePreview::of(c.state, c.invalid, kEnglish);
        EXPECT_EQ(preview.kind, c.kind) << c.name;
        EXPECT_EQ(preview.message, c.message) << c.name;
        EXPECT_TRUE(preview.samples.empty()) << c.name;
    }
}

TEST(MomentWatchLivePreview, AResultsCountsCoverageAndSamples) {
    // The accented letter is U+00E9 plus a combining U+0301, two bytes each. A cut at 300 bytes
    // would split the letter, and a cut at 300 code points would lose the accent; counting whole
    // characters keeps both and drops "tail".
    const std::string longSummary = std::string(299, 'x') + "\u00e9\u0301" + "tail";  // one character of two code points at 300
    // Four moments go in and three come out, so the last one checks the limit. The first has two
    // summaries, of which the first is shown.
    const std::vector<MomentMatch> sample = {
        sampleMoment("/media/talks/a.mov", 75, {longSummary, "second"}),
        sampleMoment("/media/talks/b b.mp4", 1234.56, {}),
        sampleMoment("/media/c.wav", 0, {"short"}),
        sampleMoment("/media/d.wav", 3, {"fourth"}),
    };
    // The summary's numbers are matches, moments and files, in that order, while the line puts
    // moments first. They are totals of their own: 1,200 moments are reported though the sample
    // holds four.
    MomentWatchPreview value{MomentWatchExactSummary{12345, 1200, 7}, sample, MomentWatchCoverage::partial(1, 3)};
    const MomentWatchLivePreview english =
        MomentWatchLivePreview::of(MomentWatchBuilderPreviewState::value(value), false, kEnglish);
    EXPECT_EQ(english.kind, MomentWatchLivePreview::Kind::result);
    EXPECT_EQ(english.noMatchLine, std::nullopt);
    EXPECT_EQ(english.countLine, "1,200 Moments from 12,345 matches in 7 files");
    EXPECT_EQ(english.coverageLine, "Preview covers 1 of 3 saved scopes; unavailable scopes are excluded.");
    using Sample = MomentWatchLivePreview::Sample;
    // A title is the file name without its folders, then the start in seconds to one decimal, so
    // 1234.56 becomes 1,234.6. A moment without evidence has no summary at all, which differs from
    // an empty one.
    EXPECT_EQ(english.samples, (std::vector<Sample>{
                                   {"a.mov \u00b7 75.0s", std::string(299, 'x') + "\u00e9\u0301"},
                                   {"b b.mp4 \u00b7 1,234.6s", std::nullopt},
                                   {"c.wav \u00b7 0.0s", "short"},
                               }));

    const MomentWatchLivePreview german =
        MomentWatchLivePreview::of(MomentWatchBuilderPreviewState::value(value), false, kGerman);
    // The locale changes the number separators and nothing else; the words stay English.
    EXPECT_EQ(german.countLine, "1.200 Moments from 12.345 matches in 7 files");
    EXPECT_EQ(german.coverageLine, english.coverageLine);  // never localised
    EXPECT_EQ(german.samples[1].title, "b b.mp4 \u00b7 1.234,6s");

    // With no matches the extra line is added and the count line stays, showing zeros. Full
    // coverage needs no remark, so that line is absent.
    value = test::previewOf(0, MomentWatchCoverage::available());
    const MomentWatchLivePreview none = MomentWatchLivePreview::of(MomentWatchBuilderPreviewState::value(value), false, kEnglish);
    EXPECT_EQ(none.noMatchLine, "No transcript Moments match this rule in the selected available folders.");
    EXPECT_EQ(none.countLine, "0 Moments from 0 matches in 0 files");
    EXPECT_EQ(none.coverageLine, std::nullopt);
}

// The limit counts characters as a reader sees them, and text within the limit comes back whole.
TEST(MomentWatchLivePreview, APrefixNeverSplitsACharacter) {
    EXPECT_EQ(momentWatchTextPrefix("abc", 300), "abc");
    EXPECT_EQ(momentWatchTextPrefix("", 3), "");
    // The third character is an emoji joined from three code points, 11 bytes in UTF-8. A limit of
    // 3 keeps "ab" and the whole emoji and drops "cd".
    EXPECT_EQ(momentWatchTextPrefix("ab\U0001F469\u200D\U0001F4BBcd", 3), "ab\U0001F469\u200D\U0001F4BB");
    EXPECT_EQ(momentWatchTextPrefix(std::string(400, 'y'), 300), std::string(300, 'y'));
}

}  // namespace
}  // namespace tovrin
