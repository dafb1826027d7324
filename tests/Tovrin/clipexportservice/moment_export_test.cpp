// Moment exports through the service with a worker that only writes a few
// bytes: the job's title and summary, refusals, and the separate clips'
// folders, names, progress, notes, transcripts and cancellation.
#include "tests/Tovrin/clipexportservice/moment_export_fixture.h"

#include "Tovrin/clipexport/worker/export_transcript_inheritance.h"
#include "Tovrin/clipexportservice/moment_export_texts.h"
#include "Tovrin/transcripts/transcript_sidecar.h"
#include "tests/support/qt_test_environment.h"

#include <gmock/gmock.h>

TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_momentexport_tests")

namespace tovrin {
namespace {

using namespace tovrin::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Composition = MediaComposition;

constexpr const char* kDot = " \u00B7 ";

// Turns a schedule failure into an exception with its message, so a test with a bad composition
// stops there instead of comparing an empty schedule.
Composition::Schedule scheduled(const Composition& composition) {
    auto result = composition.schedule();
    if (auto* failure = std::get_if<Composition::ScheduleFailure>(&result))
        throw std::runtime_error("unscheduled: " + failure->message());
    return std::get<Composition::Schedule>(result);
}

// Builds a merge, as opposed to separate clips, with no destination yet. That is why most
// summaries of it below end in "Configured output rules".
Composition composed(const std::vector<Composition::Input>& inputs, ClipExportMode mode = ClipExportMode::webPlayback) {
    return Composition(inputs, CompositionOutput::composed, {mode, 0, true, false}, false, std::nullopt,
                       Composition::TranscriptPolicy::selectedSlices, Composition::ChapterPolicy::none);
}

// Two still images and a video played one after another, in order.
Composition stillsInOrder(int images) {
    // One video range of 4 s comes first, followed by as many stills as asked for, each with its
    // own path so that it counts as a file of its own.
    std::vector<Composition::Input> inputs{Composition::Input::timed({"/m/talk.mov", {0, 4}})};
    for (int i = 0; i < images; ++i) inputs.push_back(Composition::Input::still("/m/p" + std::to_string(i) + ".jpg"));
    auto composition = composed(inputs);
    // A video range together with stills would otherwise be planned as images over sound, as the
    // nouns test checks at its end.
    composition.behavior = Composition::Behavior::inOrder;
    // The opening list and the current one get the same change, so the composition does not look
    // edited since it was opened.
    for (auto* list : {&composition.openingOccurrences, &composition.occurrences})
        for (auto& occurrence : *list)
            if (occurrence.content.kind == Composition::Content::Kind::still) {
                // In sequence a still needs a time of its own, since no sound runs beneath it to
                // set one; each gets 5 s.
                occurrence.role = Composition::Role::sequence;
                occurrence.displayDuration = 5;
            }
    return composition;
}

// The third selection spells the first file's path as "/m/./a.mov" and must be folded into the
// same source, giving two sources but four occurrences. The order of the occurrences stays that of
// the input and is not grouped by file.
TEST(MomentExportComposition, OneSourcePerFileAndOneOccurrencePerMomentInInputOrder) {
    const auto composition =
        momentExportComposition({{"/m/a.mov", {{1, 2}, {5, 6}}}, {"/m/b.m4a", {{0, 3}}}, {"/m/./a.mov", {{8, 9}}}},
                                CompositionOutput::separate, {ClipExportMode::original, 0.5, true, true}, true, "tag:x");
    ASSERT_EQ(composition.sources.size(), 2u);
    EXPECT_EQ(composition.sources[0].url, "/m/a.mov");
    EXPECT_EQ(composition.sources[0].kind, MediaKind::video);
    EXPECT_EQ(composition.sources[1].kind, MediaKind::audio);
    EXPECT_FALSE(composition.sources[0].capabilities);
    ASSERT_EQ(composition.occurrences.size(), 4u);
    // Index of the expected source for each occurrence: two from a.mov, one from b.m4a, then a.mov
    // again through its other spelling.
    const std::vector<int> sourceOf{0, 0, 1, 0};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& o = composition.occurrences[i];
        EXPECT_EQ(o.sourceID, composition.sources[sourceOf[i]].id);
        // The ordinal runs on across sources; it does not start again at 0 for each file.
        EXPECT_EQ(o.openingOrdinal, static_cast<std::int64_t>(i));
        EXPECT_EQ(o.copyOrdinal, 0);
        EXPECT_EQ(o.content.kind, Composition::Content::Kind::interval);
        EXPECT_EQ(o.role, Composition::Role::sequence);
        EXPECT_FALSE(o.displayDuration);
    }
    EXPECT_EQ(composition.occurrences[3].content.range, (ClipRange{8, 9}));
    EXPECT_EQ(composition.openingOccurrences, composition.occurrences);
    EXPECT_EQ(composition.output, CompositionOutput::separate);
    EXPECT_EQ(composition.behavior, Composition::Behavior::inOrder);
    EXPECT_TRUE(composition.forceAsk);
    EXPECT_EQ(composition.query, "tag:x");
    EXPECT_EQ(composition.transcriptPolicy, Composition::TranscriptPolicy::selectedSlices);
    EXPECT_EQ(composition.chapterPolicy, Composition::ChapterPolicy::none);
    EXPECT_FALSE(composition.outputBaseName);
    EXPECT_FALSE(composition.destination);
}

TEST(MomentExportTexts, TitleNounAndSummaryFollowTheComposition) {
    using I = Composition::Input;
    // The ranges last 30, 35 and 30 s, together 95 s, which the summary shows as 01:35.
    const auto separate = [](bool forceAsk, ClipExportMode mode) {
        return momentExportComposition({{"/m/a.mov", {{0, 30}, {40, 75}}}, {"/m/b.mov", {{0, 30}}}},
                                       CompositionOutput::separate, {mode, 0, true, false}, forceAsk, std::nullopt);
    };
    auto fitting = composed({I::timed({"/m/a.mov", {0, 5}}), I::timed({"/m/b.mov", {0, 5}})});
    // The destination records the sources it was chosen for. The summary uses it only while that
    // list matches the composition's own; otherwise it falls back to the general wording.
    CompositionDestination destination{{OutputRuleMode::nextToSource, std::nullopt}, "/m", true,
                                       fitting.orderedSourceURLs(), CompositionOutput::composed, false};
    auto nextTo = fitting;
    nextTo.destination = destination;
    auto fixed = fitting;
    fixed.destination = destination;
    fixed.destination->rule = {OutputRuleMode::fixedFolder, "/Exports"};
    // A fixed-folder rule without a path has no folder to show, so the summary must fall back to
    // the destination's own directory, "/m".
    auto fixedWithoutPath = fitting;
    fixedWithoutPath.destination = destination;
    fixedWithoutPath.destination->rule = {OutputRuleMode::fixedFolder, std::nullopt};
    auto asks = fitting;
    asks.destination = destination;
    asks.destination->rule = {OutputRuleMode::askEveryTime, std::nullopt};
    auto stale = fitting;
    stale.destination = destination;
    // One of the two sources is missing from the list, so this destination belongs to another
    // selection and its folder must not be shown.
    stale.destination->sourceURLs = {"/m/a.mov"};

    struct Case {
        const char* name;
        Composition composition;
        BackgroundActivityKind kind;
        std::string title;
        std::string magnitude;
    };
    // The flag after a timed range marks it as a whole file. Only when every input carries it does
    // the title say "Merge Audio" or "Merge Videos", and one video among them is enough for
    // "Videos". A single partial range turns the whole job into Moments: 10 s whole plus 2 s
    // partial gives "2 Moments" and 00:12. Hours appear only when reached, so 3600 s reads
    // 01:00:00.
    const std::vector<Case> cases{
        {"separate, two files", separate(false, ClipExportMode::webPlayback), BackgroundActivityKind::clipExport,
         "Export Moments",
         std::string("3 Moments from 2 files") + kDot + "01:35" + kDot + "Web Playback \u00B7 Re-encode" + kDot +
             "Per-source output rules"},
        {"separate, force-ask", separate(true, ClipExportMode::original), BackgroundActivityKind::clipExport,
         "Export Moments",
         std::string("3 Moments from 2 files") + kDot + "01:35" + kDot + "Original (lossless, for editing)" + kDot +
             "Choose destination"},
        {"one Moment",
         momentExportComposition({{"/m/a.mov", {{2, 5}}}}, CompositionOutput::separate, {}, false, std::nullopt),
         BackgroundActivityKind::clipExport, "Export Moments",
         std::string("1 Moment from 1 file") + kDot + "00:03" + kDot + "Web Playback \u00B7 Re-encode" + kDot +
             "Per-source output rules"},
        {"whole audio files", composed({I::timed({"/m/a.m4a", {0, 60}}, true), I::timed({"/m/b.mp3", {0, 30}}, true)}),
         BackgroundActivityKind::supercut, "Merge Audio",
         std::string("2 audio files from 2 files") + kDot + "01:30" + kDot + "Web Playback \u00B7 Re-encode" + kDot +
             "Configured output rules"},
        {"one whole audio file", composed({I::timed({"/m/a.m4a", {0, 60}}, true)}), BackgroundActivityKind::supercut,
         "Merge Audio",
         std::string("1 audio file from 1 file") + kDot + "01:00" + kDot + "Web Playback \u00B7 Re-encode" + kDot +
             "Configured output rules"},
        {"whole videos", composed({I::timed({"/m/a.mov", {0, 10}}, true), I::timed({"/m/b.m4a", {0, 10}}, true)}),
         BackgroundActivityKind::supercut, "Merge Videos",
         std::string("2 videos from 2 files") + kDot + "00:20" + kDot + "Web Playback \u00B7 Re-encode" + kDot +
             "Configured output rules"},
        {"a partial range among whole files",
         composed({I::timed({"/m/a.m4a", {0, 10}}, true), I::timed({"/m/b.m4a", {2, 4}})}),
         BackgroundActivityKind::supercut, "Merge Moments",
         std::string("2 Moments from 2 files") + kDot + "00:12" + kDot + "Web Playback \u00B7 Re-encode" + kDot +
             "Configured output rules"},
        {"an hour", composed({I::timed({"/m/a.mov", {0, 3600}})}, ClipExportMode::original),
         BackgroundActivityKind::supercut, "Merge Moments",
         std::string("1 Moment from 1 file") + kDot + "01:00:00" + kDot + "Original (lossless, for editing)" + kDot +
             "Configured output rules"},
        {"next to the source", nextTo, BackgroundActivityKind::supercut, "Merge Moments",
         std::string("2 Moments from 2 files") + kDot + "00:10" + kDot + "Web Playback \u00B7 Re-encode" + kDot + "/m"},
        {"a fixed folder", fixed, BackgroundActivityKind::supercut, "Merge Moments",
         std::string("2 Moments from 2 files") + kDot + "00:10" + kDot + "Web Playback \u00B7 Re-encode" + kDot +
             "/Exports"},
        {"a fixed folder without a path", fixedWithoutPath, BackgroundActivityKind::supercut, "Merge Moments",
         std::string("2 Moments from 2 files") + kDot + "00:10" + kDot + "Web Playback \u00B7 Re-encode" + kDot + "/m"},
        {"a rule that asks", asks, BackgroundActivityKind::supercut, "Merge Moments",
         std::string("2 Moments from 2 files") + kDot + "00:10" + kDot + "Web Playback \u00B7 Re-encode" + kDot +
             "Choose a folder before the merge starts"},
        {"a destination of other sources", stale, BackgroundActivityKind::supercut, "Merge Moments",
         std::string("2 Moments from 2 files") + kDot + "00:10" + kDot + "Web Playback \u00B7 Re-encode" + kDot +
             "Configured output rules"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The description takes the schedule as well as the composition, so each case must be one
        // that can be scheduled.
        const auto description = describeMomentExport(c.composition, scheduled(c.composition));
        EXPECT_EQ(description.kind, c.kind);
        EXPECT_EQ(description.title, c.title);
        EXPECT_EQ(description.magnitude, c.magnitude);
        EXPECT_EQ(description.failurePrefix,
                  c.kind == BackgroundActivityKind::supercut ? "Merge failed" : "Export failed");
    }
}

// A still is not a Moment, so a sequence that contains one is counted in entries, with the images
// counted again after it: one video and two stills give "3 entries" and "2 images". One still
// checks the singular "1 image".
TEST(MomentExportTexts, StillsPlayedInOrderAreEntriesAndCountTheirImages) {
    for (const auto& [images, expected] :
         std::vector<std::pair<int, std::string>>{{2, std::string("3 entries from 3 files") + kDot + "2 images"},
                                                  {1, std::string("2 entries from 2 files") + kDot + "1 image"}}) {
        const auto composition = stillsInOrder(images);
        EXPECT_EQ(momentExportNoun(composition), (MomentExportNoun{"entry", "entries"}));
        const auto description = describeMomentExport(composition, scheduled(composition));
        EXPECT_EQ(description.title, "Merge Moments");
        // The separator is part of the expected start, so "1 image" cannot pass by matching the
        // beginning of "1 images".
        EXPECT_EQ(description.magnitude.rfind(expected + kDot, 0), 0u) << description.magnitude;
    }
    // Over a soundtrack the stills are pictures of the Moments, which stay the entries.
    const auto over = composed({Composition::Input::timed({"/m/talk.mov", {0, 4}}), Composition::Input::still("/m/p.jpg")});
    EXPECT_EQ(over.behavior, Composition::Behavior::imagesOverSound);
    EXPECT_EQ(momentExportNoun(over), (MomentExportNoun{"Moment", "Moments"}));
}

// The transcript an output inherits.

TEST(ExportTranscriptInheritance, AClipSliceIsOneWindowFromTheStartOfTheClip) {
    // For the window 2.5 to 9.5 s, the segment at 1 to 2 s falls out, the one at 3 s moves to 0.5
    // s, and the one at 9 to 10 s moves to 6.5 s and is cut to the half second left before the
    // window ends.
    const auto source = transcriptOf("/m/talk.mov", {{1, 2}, {3, 4}, {9, 10}});
    const auto sliced = ExportTranscriptSidecars::clipTranscript(source, {2.5, 9.5}, "/m/talk.mov", "/out/talk.mov",
                                                                 ClipExportMode::webPlayback, 0.5, true, "q", 7);
    ASSERT_EQ(sliced.segments.size(), 2u);
    EXPECT_DOUBLE_EQ(sliced.segments[0].startSeconds, 0.5);
    EXPECT_DOUBLE_EQ(sliced.segments[1].startSeconds, 6.5);
    EXPECT_DOUBLE_EQ(sliced.segments[1].durationSeconds, 0.5);
    EXPECT_DOUBLE_EQ(sliced.durationSeconds, 7);
    ASSERT_TRUE(sliced.originContext);
    EXPECT_EQ(sliced.originContext->exportMode, "webPlayback");
    EXPECT_EQ(sliced.originContext->query, "q");
    // A plain clip carries an origin context but no composition origin; that one belongs to merged
    // outputs.
    EXPECT_FALSE(sliced.compositionOrigin);
}

TEST(ExportTranscriptInheritance, AMergedOutputGetsTheScheduleAndOriginOnlyWhenItCarriesSomething) {
    using I = Composition::Input;
    const auto talk = transcriptOf("/m/talk.mov", {{1, 2}});
    // Builds the list of windows from the schedule: source path, transcript if there is one,
    // source range, and the place and length in the output. Each placement's source must be among
    // the composition's sources.
    const auto windowsOf = [](const Composition& composition, const Composition::Schedule& schedule,
                              const std::map<std::string, TranscriptDocument>& transcripts) {
        std::vector<SupercutSidecarWindow> windows;
        for (const auto& placement : schedule.placements) {
            // Stills have no range in a source and so no words to bring; they are left out here
            // and reach the transcript through the composition alone.
            if (!placement.sourceRange) continue;
            const Composition::Source* source = nullptr;
            for (const auto& s : composition.sources)
                if (s.id == placement.sourceID) source = &s;
            const auto it = transcripts.find(source->url);
            // A source without a transcript still gets a window with nullopt, so the gap stays
            // visible to the policy that needs complete parents.
            windows.push_back({source->url, it == transcripts.end() ? std::nullopt : std::optional(it->second),
                               *placement.sourceRange, placement.offset, placement.duration});
        }
        return windows;
    };
    struct Case {
        const char* name;
        Composition composition;
        std::map<std::string, TranscriptDocument> transcripts;
        bool completeParents;
        bool hasOrigin;
        std::string engine;
        std::optional<std::string> reason;
    };
    // The second case takes 5 to 8 s of a source whose only word is at 1 to 2 s, so the result is
    // a document without a composition origin. Images alone do get an origin, under an engine name
    // of their own. With complete parents required, one source lacking its transcript makes the
    // whole transcript unavailable, and the reason counts it.
    const std::vector<Case> cases{
        {"slices with words", composed({I::timed({"/m/talk.mov", {0, 3}}), I::timed({"/m/b.mov", {0, 2}})}),
         {{"/m/talk.mov", talk}}, false, true, "pocketsphinx", std::nullopt},
        {"slices without words", composed({I::timed({"/m/talk.mov", {5, 8}})}), {{"/m/talk.mov", talk}}, false, false,
         "pocketsphinx", std::nullopt},
        {"images only", composed({I::still("/m/a.jpg"), I::still("/m/b.png")}), {}, false, true,
         kSilentImageCompositionEngine, std::nullopt},
        {"complete parents, one missing", composed({I::timed({"/m/talk.mov", {0, 2}}, true), I::timed({"/m/b.mov", {0, 2}}, true)}),
         {{"/m/talk.mov", talk}}, true, false, "", TranscriptClipSlicer::missingTranscriptsReason(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto composition = c.composition;
        // Set before scheduling and before the windows are built, so that all the steps work from
        // the same policy.
        if (c.completeParents) composition.transcriptPolicy = Composition::TranscriptPolicy::completeParents;
        const auto schedule = scheduled(composition);
        const auto result =
            ExportTranscriptSidecars::compositionTranscript(schedule, windowsOf(composition, schedule, c.transcripts),
                                                            "/out/m.mp4", schedule.mode, true, false, composition,
                                                            c.transcripts, 0.5);
        // An unavailable transcript has a reason in place of a document, so the checks on the
        // document are skipped for that case.
        if (c.reason) {
            ASSERT_TRUE(result.unavailableReason());
            EXPECT_EQ(*result.unavailableReason(), *c.reason);
            continue;
        }
        const auto* document = result.inheritedDocument();
        ASSERT_TRUE(document);
        EXPECT_EQ(document->compositionOrigin.has_value(), c.hasOrigin);
        EXPECT_EQ(document->engine, c.engine);
        if (c.hasOrigin) {
            EXPECT_DOUBLE_EQ(document->durationSeconds, schedule.duration);
            // One entry per occurrence, including those that brought no words: the second source
            // of the first case has no transcript and is still listed.
            EXPECT_EQ(document->compositionOrigin->entries.size(), composition.occurrences.size());
        }
    }
}

// Refusals.

TEST_F(MomentExportTest, AnEmptySelectionIsRefusedWithTheScheduleReasonAndStartsNothing) {
    // The refusal comes back at once as an empty result, without a job in the list; the reason is
    // found only in the service's note.
    EXPECT_FALSE(service->exportSelections({}, options, false, std::nullopt));
    EXPECT_EQ(service->lastNote(), Composition::message(Composition::ValidationError::empty));
    EXPECT_FALSE(service->isExporting());
    EXPECT_THAT(jobs->records(), IsEmpty());
    // An unusable range is refused the same way.
    EXPECT_FALSE(service->exportRequest({sourceA.string(), {{4, 4}}, true, options, false, std::nullopt}));
    EXPECT_EQ(service->lastNote(), Composition::message(Composition::ValidationError::invalidRange));
    EXPECT_THAT(jobs->records(), IsEmpty());
}

TEST_F(MomentExportTest, ASecondExportIsRefusedWithTheNoteWhileOneRunsAndTheFirstFinishes) {
    folderRule(folderA, OutputRuleMode::nextToSource);
    // Must be set before the export starts, or the cut could run past the step before the test
    // gets to hold it.
    steps.hold("cut1");
    auto first = service->exportSelections({{sourceA.string(), {{1, 2}}}}, options, false, std::nullopt);
    ASSERT_TRUE(first);
    tasks.push_back(*first);
    // Read while the first export is held, to show later that the refused calls did not replace
    // the active operation.
    const Uuid id = *service->activeOperationID();
    ASSERT_TRUE(steps.waitFor("cut1"));

    int noteSignals = 0;
    // Connected after the first export has started, so only notes from the refusals are counted.
    QObject::connect(service.get(), &ClipExportService::lastNoteChanged, [&] { ++noteSignals; });
    EXPECT_FALSE(service->exportSelections({{sourceB.string(), {{0, 1}}}}, options, false, std::nullopt));
    EXPECT_EQ(service->lastNote(), ClipExportService::kAlreadyRunningNote);
    // All three ways of starting an export go through the same refusal. The second and third set
    // the note to the text it already has, so one signal covers the three calls.
    EXPECT_FALSE(service->exportRequest({sourceB.string(), {{0, 1}}, true, options, false, std::nullopt}));
    EXPECT_FALSE(service->runComposition(momentExportComposition({{sourceB.string(), {{0, 1}}}},
                                                                 CompositionOutput::separate, options, false,
                                                                 std::nullopt)));
    EXPECT_EQ(noteSignals, 1) << "an equal note notifies nobody";
    EXPECT_EQ(service->activeOperationID(), id);
    EXPECT_EQ(jobs->records().size(), 1u);

    steps.release("cut1");
    ASSERT_TRUE(waitForTask(*first));
    // The end of the task and the service becoming idle are waited for separately, and the job and
    // note are read only after both.
    ASSERT_TRUE(pumpUntil([&] { return !service->isExporting(); }));
    EXPECT_EQ(job(id).state, BackgroundActivityState::succeeded);
    EXPECT_EQ(job(id).title, "Export Moments");
    // Only the first export's cut is in the log, so the refused ones were not queued to run later.
    EXPECT_THAT(log->cutsSoFar(), ElementsAre("talk.mov 1-2 mov"));
    EXPECT_FALSE(service->lastNote()) << "the finished export leaves its own note: none";
}

// Separate clips.

TEST_F(MomentExportTest, ClipsLandNextToTheirSourcesNamedByTimesAndNumberedWhenTaken) {
    // The same range twice must give two files, the second numbered. The times in names are
    // rounded to whole seconds, so 61.5 and 62 both appear as 01.02.
    const auto id = exportSelections({{sourceA.string(), {{1, 3}, {1, 3}, {61.5, 62}}}, {sourceB.string(), {{0, 2}}}});
    ASSERT_TRUE(id);
    EXPECT_EQ(job(*id).state, BackgroundActivityState::succeeded);
    EXPECT_EQ(job(*id).kind, BackgroundActivityKind::clipExport);
    EXPECT_THAT(outputNames(), ElementsAre("talk [00.01-00.03].mov", "talk [00.01-00.03] 1.mov",
                                           "talk [01.02-01.02].mov", "song [00.00-00.02].m4a"));
    EXPECT_EQ(fs::path(service->lastOutputURLs()[3]).parent_path(), folderB);
    EXPECT_EQ(readText(folderA / "talk [00.01-00.03] 1.mov"), "talk.mov 1-3 mov");
    // Other progress texts may come in between, so the four lines are looked for among them and
    // their order is not checked here.
    EXPECT_THAT(progress, ::testing::IsSupersetOf({"Exporting Moment 1 of 4\u2026", "Exporting Moment 2 of 4\u2026",
                                                    "Exporting Moment 3 of 4\u2026", "Exporting Moment 4 of 4\u2026"}));
    // The fraction counts finished clips when a new one begins: 0 of 4, 1 of 4, 2 of 4, 3 of 4. No
    // 1.0 is reported at the end.
    EXPECT_THAT(fractions, ElementsAre(0.0, 0.25, 0.5, 0.75));
    EXPECT_FALSE(service->lastNote());
    EXPECT_THAT(chooser->messages, IsEmpty());
    for (const auto& folder : {folderA, folderB})
        for (const auto& name : namesIn(folder)) EXPECT_EQ(name.rfind(".tovrin-partial-", 0), std::string::npos) << name;
    // A finished job may hold either no list of partial files or an empty one; a path left in it
    // would mean cleanup is still owed.
    EXPECT_TRUE(!job(*id).partialOutputPaths || job(*id).partialOutputPaths->empty());
}

TEST_F(MomentExportTest, ForceAskAsksOnceForEveryClip) {
    const fs::path chosen = tmp / "Chosen";
    fs::create_directories(chosen);
    // There is one answer for three sources, so a second question would be dismissed and cancel
    // the job.
    chooser->answers = {chosen};
    // The folder's own rule asks too, with a different message per source; forcing the question
    // must replace it and not add to it.
    folderRule(folderA, OutputRuleMode::askEveryTime);
    const auto id = exportSelections({{sourceA.string(), {{1, 2}}}, {sourceA2.string(), {{0, 1}}}, {sourceB.string(), {{0, 1}}}},
                                     true);
    ASSERT_TRUE(id);
    EXPECT_EQ(job(*id).state, BackgroundActivityState::succeeded);
    EXPECT_THAT(chooser->messages, ElementsAre("Choose where to save the selected Moments."));
    EXPECT_EQ(namesIn(chosen), (std::set<std::string>{"talk [00.01-00.02].mov", "walk [00.00-00.01].mov",
                                                       "song [00.00-00.01].m4a"}));
}

TEST_F(MomentExportTest, RulesThatAskAskOncePerSourceAndADismissalKeepsTheFinishedClips) {
    outputs->setAppRules({{OutputType::clip, {OutputRuleMode::askEveryTime, std::nullopt}}});
    const fs::path chosen = tmp / "Chosen";
    fs::create_directories(chosen);
    // The first answer serves both clips of talk.mov; the second, for song.m4a, is a dismissal.
    // The export ends as cancelled at that point, but the two clips already written stay on disk
    // and in the job's outputs.
    chooser->answers = {chosen, std::nullopt};
    const auto id = exportSelections({{sourceA.string(), {{1, 2}, {3, 4}}}, {sourceB.string(), {{0, 1}}}});
    ASSERT_TRUE(id);
    EXPECT_EQ(job(*id).state, BackgroundActivityState::cancelled);
    EXPECT_THAT(chooser->messages, ElementsAre("Choose where to save Moments from talk.mov.",
                                               "Choose where to save Moments from song.m4a."));
    EXPECT_EQ(namesIn(chosen), (std::set<std::string>{"talk [00.01-00.02].mov", "talk [00.03-00.04].mov"}));
    std::vector<std::string> listed;
    for (const auto& output : job(*id).outputs) listed.push_back(output.url.fileName().toStdString());
    EXPECT_THAT(listed, ElementsAre("talk [00.01-00.02].mov", "talk [00.03-00.04].mov"));
}

TEST_F(MomentExportTest, FolderRulesBeatTheAppRuleAndAnUnusableFixedFolderFallsBackWithOneNote) {
    // Neither level of this folder exists yet, so the export has to create both.
    const fs::path exportsFolder = tmp / "Exports" / "Clips";
    // A plain file stands where the rule's parent folder would be, so the folder beneath it cannot
    // be created, whatever rights the test runs with.
    writeText(tmp / "blocker", "a file where a folder should be");
    // The app's rule asks, so if it were used in place of a folder's rule the chooser would record
    // a question.
    outputs->setAppRules({{OutputType::clip, {OutputRuleMode::askEveryTime, std::nullopt}}});
    folderRule(folderA, OutputRuleMode::fixedFolder, exportsFolder.string());
    folderRule(folderB, OutputRuleMode::fixedFolder, (tmp / "blocker" / "Clips").string());
    const auto id = exportSelections({{sourceA.string(), {{1, 2}}}, {sourceB.string(), {{0, 1}, {2, 3}}}});
    ASSERT_TRUE(id);
    EXPECT_EQ(job(*id).state, BackgroundActivityState::succeeded);
    EXPECT_THAT(chooser->messages, IsEmpty());
    EXPECT_EQ(namesIn(exportsFolder), (std::set<std::string>{"talk [00.01-00.02].mov"}));
    // With its fixed folder unusable, song.m4a gets its clips beside itself. Both clips meet the
    // same problem, yet the note's text appears once.
    EXPECT_TRUE(fs::exists(folderB / "song [00.00-00.01].m4a"));
    EXPECT_TRUE(fs::exists(folderB / "song [00.02-00.03].m4a"));
    EXPECT_EQ(service->lastNote(), OutputDestinationService::kFolderUnavailableNote);
}

TEST_F(MomentExportTest, UnreadableFolderRulesFailTheExportAsADestinationFailure) {
    // With the rules unreadable the service must not guess a folder, so the job fails before the
    // worker is asked for a single cut.
    storeAvailable = false;
    const auto id = exportSelections({{sourceA.string(), {{1, 2}}}});
    ASSERT_TRUE(id);
    EXPECT_EQ(job(*id).state, BackgroundActivityState::failed);
    ASSERT_TRUE(job(*id).failure);
    EXPECT_EQ(job(*id).failure->code, TovrinErrorCode::destinationUnavailable);
    EXPECT_THAT(log->cutsSoFar(), IsEmpty());
}

TEST_F(MomentExportTest, EachClipCarriesTheSliceOfItsSourcesTranscriptReadOncePerSource) {
    // Keyed by the full source path, the way the fake worker looks it up; the log of reads holds
    // file names only.
    log->transcripts[sourceA.string()] = transcriptOf(sourceA.string(), {{0, 1}, {1.5, 2.5}, {4, 5}, {8, 9}});
    query = "word1";
    options.paddingSeconds = 0.25;
    // The second range of talk has no words; walk has no transcript at all.
    const auto id = exportSelections({{sourceA.string(), {{1, 4.5}, {6, 7.5}}}, {sourceA2.string(), {{0, 1}}}});
    ASSERT_TRUE(id);
    EXPECT_EQ(job(*id).state, BackgroundActivityState::succeeded);
    // talk.mov has two ranges but is read once. walk.mov is read as well, since its lack of a
    // transcript is known only after asking.
    EXPECT_THAT(log->readsSoFar(), ElementsAre("talk.mov", "walk.mov"));
    ASSERT_EQ(service->lastOutputURLs().size(), 3u);
    const fs::path clip = service->lastOutputURLs()[0];
    EXPECT_EQ(clip.filename(), "talk [00.01-00.05].mov") << "4.5 s rounds away from zero";
    ASSERT_TRUE(fs::exists(TranscriptSidecar::url(clip)));
    const auto sidecar = readTranscriptSidecar(clip.string());
    // The segment that only touches the range stays out; the one across its end is clipped.
    ASSERT_EQ(sidecar.segments.size(), 2u);
    EXPECT_EQ(sidecar.segments[0].index, 0);
    EXPECT_EQ(sidecar.segments[0].text, "word1");
    // Times count from the start of the clip at 1 s: the word at 1.5 s lands at 0.5 s and the word
    // at 4 s lands at 3 s. The latter would end at 5 s but is cut at 4.5 s, which leaves 0.5 s.
    EXPECT_DOUBLE_EQ(sidecar.segments[0].startSeconds, 0.5);
    EXPECT_EQ(sidecar.segments[1].index, 1);
    EXPECT_DOUBLE_EQ(sidecar.segments[1].startSeconds, 3);
    EXPECT_DOUBLE_EQ(sidecar.segments[1].durationSeconds, 0.5);
    // The document's length is that of the range, 4.5 less 1, and not the end of its last word.
    EXPECT_DOUBLE_EQ(sidecar.durationSeconds, 3.5);
    ASSERT_TRUE(sidecar.origin);
    ASSERT_EQ(sidecar.origin->size(), 1u);
    ASSERT_TRUE(sidecar.originContext);
    // The raw name of the original mode is "fast", which is what ends up in the stored sidecar.
    EXPECT_EQ(sidecar.originContext->exportMode, "fast");
    EXPECT_DOUBLE_EQ(sidecar.originContext->paddingSeconds, 0.25);
    EXPECT_EQ(sidecar.originContext->query, "word1");
    // The slice points to the clip it lies beside; the source it came from is recorded in the
    // origin.
    EXPECT_EQ(sidecar.sourceURL, clip.string());
    EXPECT_FALSE(fs::exists(TranscriptSidecar::url(folderA / "talk [00.06-00.07].mov")));
    EXPECT_FALSE(fs::exists(TranscriptSidecar::url(folderA / "walk [00.00-00.01].mov")));
}

// A sidecar that cannot be written costs the clip nothing, but the note says so.
TEST_F(MomentExportTest, ATranscriptThatCannotBeSavedIsNamedInTheNoteAndTheClipsStay) {
    // The hook holds this set by reference, so each case below changes what is refused without
    // building a new service.
    std::set<std::string> refused;
    hooks.writeSidecar = [&refused](const TranscriptDocument& document, const std::string& output, std::stop_token) {
        // Refuses by file name, so one clip's sidecar can fail while the next one's is written in
        // the same export.
        if (refused.count(fs::path(output).filename().string())) throw std::runtime_error("no space left on device");
        ExportTranscriptSidecars::writeSidecar(document, output);
    };
    remake({});
    // One segment covers 0 to 9 s, so both ranges contain words and a sidecar is attempted for
    // each.
    log->transcripts[sourceA.string()] = transcriptOf(sourceA.string(), {{0, 9}});
    struct Case {
        std::set<std::string> refused;
        std::optional<std::string> note;
    };
    // One loss is named by file, two are only counted. The last case refuses nothing and must end
    // without a note, so the note of the case before does not linger.
    const std::vector<Case> cases{
        {{"talk [00.01-00.02].mov"}, "The transcript of \u201Ctalk [00.01-00.02].mov\u201D could not be saved beside it."},
        {{"talk [00.01-00.02].mov", "talk [00.03-00.04].mov"},
         "The transcripts of 2 exported files could not be saved beside them."},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused.size());
        // Clears clips and sidecars of the case before, since names still taken would make the new
        // clips numbered and the refused names would no longer match.
        for (const auto& name : namesIn(folderA))
            if (name.starts_with("talk [")) fs::remove(folderA / name);
        refused = c.refused;
        const auto id = exportSelections({{sourceA.string(), {{1, 2}, {3, 4}}}});
        ASSERT_TRUE(id);
        EXPECT_EQ(job(*id).state, BackgroundActivityState::succeeded);
        EXPECT_EQ(service->lastNote(), c.note);
        EXPECT_THAT(outputNames(), ElementsAre("talk [00.01-00.02].mov", "talk [00.03-00.04].mov"));
        // A sidecar is present exactly for the clips that were not refused, so one failed write
        // does not stop the others.
        for (const auto& output : service->lastOutputURLs())
            EXPECT_EQ(fs::exists(TranscriptSidecar::url(output)), !c.refused.count(fs::path(output).filename().string()))
                << output;
    }
}

TEST_F(MomentExportTest, WithoutSidecarsNoTranscriptIsRead) {
    log->transcripts[sourceA.string()] = transcriptOf(sourceA.string(), {{0, 5}});
    options.writesSidecar = false;
    const auto id = exportSelections({{sourceA.string(), {{1, 2}}}});
    ASSERT_TRUE(id);
    EXPECT_EQ(job(*id).state, BackgroundActivityState::succeeded);
    EXPECT_THAT(log->readsSoFar(), IsEmpty());
    // The listing has the clip but no sidecar, although a transcript with words in the range was
    // available.
    EXPECT_EQ(namesIn(folderA), (std::set<std::string>{"talk.mov", "walk.mov", "talk [00.01-00.02].mov"}));
}

TEST_F(MomentExportTest, TheContainerFollowsTheModeAndTheSourcesExtension) {
    struct Case {
        std::string file;
        ClipExportMode mode;
        std::string extension;
    };
    // In original mode mov, mp4 and m4v keep their container, with the extension in lower case
    // even for "Loud.MOV", while the audio files here become m4a. In web playback the video
    // becomes mp4 and the audio m4a.
    const std::vector<Case> cases{
        {"Loud.MOV", ClipExportMode::original, "mov"},   {"clip.mp4", ClipExportMode::original, "mp4"},
        {"clip.m4v", ClipExportMode::original, "m4v"},   {"voice.aac", ClipExportMode::original, "m4a"},
        {"voice.wav", ClipExportMode::original, "m4a"},  {"Song.AIFF", ClipExportMode::original, "m4a"},
        {"voice.mp3", ClipExportMode::webPlayback, "m4a"}, {"clip.mov", ClipExportMode::webPlayback, "mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = folderB / c.file;
        // The bytes are no real media, so the container can only come from the file's extension.
        writeText(file, "media");
        options.mode = c.mode;
        const auto id = exportSelections({{file.string(), {{0, 1}}}});
        ASSERT_TRUE(id);
        ASSERT_EQ(service->lastOutputURLs().size(), 1u);
        EXPECT_EQ(fs::path(service->lastOutputURLs()[0]).extension().string(), "." + c.extension);
    }
}

TEST_F(MomentExportTest, AnEmptyScheduleSucceedsWithNoOutputsAndAMissingSourceFailsKeepingTheFinishedClips) {
    const auto composition = momentExportComposition({{sourceA.string(), {{1, 2}}}}, CompositionOutput::separate,
                                                     options, false, std::nullopt);
    auto schedule = scheduled(composition);
    // Starts the body for separate clips directly, so it can be given schedules that the public
    // calls would not produce. The schedule is copied into the task, while the composition is only
    // referred to, which holds because this waits for the task to end.
    const auto runBody = [&](const Composition::Schedule& s) {
        tasks.push_back(service->startOperation(
            BackgroundActivityKind::clipExport, "Export Moments", std::nullopt, "Export failed", {sourceA.string()},
            [&, s](const Uuid& id, std::stop_token stop) { service->exportSeparateClips(composition, s, id, stop); }));
        // The id is read straight after starting, while the operation is still the active one.
        const Uuid id = *service->activeOperationID();
        EXPECT_TRUE(waitForTask(tasks.back()));
        EXPECT_TRUE(pumpUntil([&] { return !service->isExporting(); }));
        return id;
    };

    // A schedule without placements is no error at this level, unlike the empty selection that is
    // refused before a job exists.
    const Uuid empty = runBody(Composition::Schedule{});
    EXPECT_EQ(job(empty).state, BackgroundActivityState::succeeded);
    EXPECT_THAT(service->lastOutputURLs(), IsEmpty());
    EXPECT_FALSE(service->lastNote());

    auto lost = schedule.placements.front();
    // The placement is a copy of the valid one with an id that belongs to no source. It comes
    // second, so the first clip is finished before the lookup fails.
    lost.sourceID = Uuid::random();
    schedule.placements.push_back(lost);
    const Uuid missing = runBody(schedule);
    EXPECT_EQ(job(missing).state, BackgroundActivityState::failed);
    EXPECT_TRUE(fs::exists(folderA / "talk [00.01-00.02].mov"));
    // The failed job still lists the clip made before the failure, so it can be found from the
    // record.
    ASSERT_EQ(job(missing).outputs.size(), 1u);
}

TEST_F(MomentExportTest, ACancelDuringACutKeepsTheClipsBeforeItAndRemovesItsPartialFile) {
    // At this step the second cut has already written its partial file, so the cancel has
    // something to remove.
    steps.hold("cut2");
    auto task = service->exportSelections({{sourceA.string(), {{1, 2}, {3, 4}, {5, 6}}}}, options, false, std::nullopt);
    ASSERT_TRUE(task);
    tasks.push_back(*task);
    const Uuid id = *service->activeOperationID();
    ASSERT_TRUE(steps.waitFor("cut2"));
    // Requested before the release, so the worker sees the stop as soon as it leaves the step; the
    // other way round, the cut might finish first.
    service->cancel();
    steps.release("cut2");
    ASSERT_TRUE(waitForTask(*task));
    ASSERT_TRUE(pumpUntil([&] { return !service->isExporting(); }));
    EXPECT_EQ(job(id).state, BackgroundActivityState::cancelled);
    // The first clip stays, while the second leaves neither a clip nor a partial file. The log
    // shows two cuts, so the third was never begun.
    EXPECT_EQ(namesIn(folderA), (std::set<std::string>{"talk.mov", "walk.mov", "talk [00.01-00.02].mov"}));
    EXPECT_EQ(log->cutsSoFar().size(), 2u);
}

// A file system that refuses some characters in names (vfat, exFAT, NTFS) refuses the move.
class RefusingNames final : public FileOperations {
public:
    std::error_code rename(const fs::path& from, const fs::path& to, bool noReplace) const override {
        // Only the new name is checked and all other moves are passed on, so the cut can write its
        // partial file as usual and the refusal comes at the final move.
        if (to.filename().string().find_first_of("?\"*<>|:") != std::string::npos)
            return std::make_error_code(std::errc::invalid_argument);
        return FileOperations::rename(from, to, noReplace);
    }
};

TEST_F(MomentExportTest, ANameTheFileSystemRefusesFailsTheExportInsteadOfTakingAnother) {
    // The environment carries the replaced file operations, so a new service is needed to use
    // them.
    remake({.files = std::make_shared<RefusingNames>()});
    const fs::path odd = folderA / "what?.mov";
    // Written directly and not through the replaced operations, so the source can have the odd
    // name and only the clip named after it is refused.
    writeText(odd, "media");
    const auto id = exportSelections({{sourceA.string(), {{1, 2}}}, {odd.string(), {{0, 1}}}});
    ASSERT_TRUE(id);
    EXPECT_EQ(job(*id).state, BackgroundActivityState::failed);
    // Both cuts ran, which places the failure at the move. A refused name must not be treated like
    // a taken one: trying "what? [00.00-00.01] 1.mov" next would be refused for the same
    // character.
    EXPECT_THAT(log->cutsSoFar(), ElementsAre("talk.mov 1-2 mov", "what?.mov 0-1 mov"));
    // The clip before it stays; the refused one leaves nothing, under no other name.
    EXPECT_EQ(namesIn(folderA), (std::set<std::string>{"talk.mov", "walk.mov", "what?.mov", "talk [00.01-00.02].mov"}));
}

}  // namespace
}  // namespace tovrin
