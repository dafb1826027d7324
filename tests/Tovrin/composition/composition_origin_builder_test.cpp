// The origin record built from a composition and its schedule: entries per
// treatment and content, copies and orders, transcripts' identities, the
// failures, the images a pictured schedule drops, the coding rules and one
// trip through a sidecar on disk.
#include "Tovrin/composition/composition_commands.h"
#include "Tovrin/composition/sidecarwindow/composition_origin_builder.h"
#include "Tovrin/transcripts/transcript_sidecar.h"
#include "tests/support/temp_folder.h"

#include "composition_fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <tuple>

namespace tovrin {
namespace {

using namespace tovrin::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Command = MediaComposition::Command;
using Entry = CompositionOrigin::Entry;
using Transcripts = std::map<std::string, TranscriptDocument>;

// Schedules the composition, builds the record and unwraps the variant. A refusal is reported as a
// non-fatal failure with the validation message, and an empty record comes back, so the
// entry-count checks in the callers stop them before they index into it.
CompositionOrigin origin(const Composition& c, const Transcripts& transcripts = {}) {
    auto built = buildCompositionOrigin(c, scheduled(c), transcripts);
    if (auto* error = std::get_if<Composition::ValidationError>(&built)) {
        ADD_FAILURE() << "refused: " << Composition::message(*error);
        return {};
    }
    return std::get<CompositionOrigin>(built);
}

// Just the URL and the asset identity vary between calls. The creation time is a constant rather
// than the clock, so two documents made with the same arguments hold the same values.
TranscriptDocument transcript(std::string sourceURL, std::optional<std::string> assetID) {
    TranscriptDocument d;
    d.engine = "pocketsphinx";
    d.sourceURL = std::move(sourceURL);
    d.languageCode = "en-US";
    d.createdAt = SystemTime(std::chrono::seconds(1'740'000'000));
    d.durationSeconds = 60;
    d.fullText = "hello";
    d.segments = {{0, 1, 2, 0.5f, "hello"}};
    d.assetID = std::move(assetID);
    return d;
}

// Separates the three numbers that describe position: where an entry plays now, where its original
// stood, and which copy it is. A copy is made and then moved behind an unrelated entry, so that
// current and original order disagree.
TEST(CompositionOriginBuild, CopiesAndMovesKeepBothOrders) {
    auto c = compose({timed("/m/talk.mov", 1, 3), timed("/m/talk.mov", 5, 6)});
    // Taken as a value, since the edits below change the occurrence list that the id is read from.
    const auto first = c.occurrences[0].id;
    ASSERT_TRUE(c.apply(Command{Command::Duplicate{{first}}}));
    const auto copy = c.occurrences[1].id;
    // The 1 is a step and not an index: the copy stands at index 1 after the duplication and ends
    // at index 2, behind the second moment.
    ASSERT_TRUE(c.apply(Command{Command::Move{copy, 1}}));
    ASSERT_EQ(c.occurrences[2].id, copy);

    const auto o = origin(c);
    ASSERT_EQ(o.entries.size(), 3u);
    std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t, double, double>> orders;
    for (const auto& e : o.entries)
        orders.emplace_back(e.currentOrder, e.originalOrder, e.copyOrdinal, e.outputOffset, e.outputDuration);
    // The first moment runs 1-3, so it fills output 0-2. The second runs 5-6 and fills 2-3. The
    // copy starts at 3 and lasts 2 s again. It keeps original order 1 from the moment it was
    // copied from, and copy ordinal 1 tells it from that moment, which has 0.
    EXPECT_THAT(orders, ElementsAre(std::tuple{1, 1, 0, 0.0, 2.0}, std::tuple{2, 2, 0, 2.0, 1.0},
                                    std::tuple{3, 1, 1, 3.0, 2.0}));
    EXPECT_EQ(o.entries[2].occurrenceID, copy);
    EXPECT_EQ(o.entries[2].sourceStart, 1.0);
    EXPECT_EQ(o.entries[2].sourceEnd, 3.0);
    for (const auto& e : o.entries) {
        EXPECT_EQ(e.content, "moment");
        EXPECT_EQ(e.role, "sequence");
        EXPECT_EQ(e.treatment, "pictureAndSound");
    }
    EXPECT_EQ(o.version, 1);
    EXPECT_EQ(o.behavior, "inOrder");
    EXPECT_EQ(o.outputMedia, "video");
    EXPECT_EQ(o.canvas, "automatic");
    EXPECT_FALSE(o.query.has_value());
    // An unset query leaves the key out of the JSON altogether, rather than writing it as null or
    // empty text.
    EXPECT_FALSE(o.toJson().contains("query"));
}

// Each case fixes a whole record, because an entry's treatment depends on its source, its role and
// the output medium together. The same video is pictureAndSound in a video output and soundOnly in
// an audio one.
TEST(CompositionOriginBuild, TreatmentAndContentFollowTheSourceAndThePolicy) {
    struct Expected {
        std::string mediaKind, content, role, treatment;
        // Absent for stills, which have no position within their source.
        std::optional<double> sourceStart, sourceEnd;
        double outputOffset, outputDuration;
    };
    struct Case {
        const char* name;
        // A function rather than a ready composition, so that a case can adjust the output medium
        // or a source's capabilities after composing.
        std::function<Composition()> make;
        const char* behavior;
        const char* outputMedia;
        std::vector<Expected> entries;
    };
    // Offsets are worked out from the lengths. Sound from 2 to 8 lasts 6 s and is shared by two
    // images, 3 s each, at 0 and 3. Stills with no sound take 5 s each, at 0 and 5. In the mixed
    // case the video fills 0-2 and the sound follows at 2 for 1 s. The trailing true given to
    // timed is what turns the content from moment into wholeFile, whatever the range is.
    const std::vector<Case> cases = {
        {"images over sound",
         [] { return compose({timed("/m/a.m4a", 2, 8), still("/m/p.jpg"), still("/m/q.jpg")}); },
         "imagesOverSound", "video",
         {{"audio", "moment", "sequence", "soundOnly", 2.0, 8.0, 0, 6},
          {"image", "still", "soundtrackImage", "soundtrackImage", std::nullopt, std::nullopt, 0, 3},
          {"image", "still", "soundtrackImage", "soundtrackImage", std::nullopt, std::nullopt, 3, 3}}},
        {"a still in the sequence",
         [] { return compose({still("/m/p.jpg"), still("/m/q.png")}); },
         "inOrder", "video",
         {{"image", "still", "sequence", "imageWithSilence", std::nullopt, std::nullopt, 0, 5},
          {"image", "still", "sequence", "imageWithSilence", std::nullopt, std::nullopt, 5, 5}}},
        {"sound on black beside a video",
         [] { return compose({timed("/m/a.mov", 0, 2), timed("/m/b.m4a", 1, 2, true)}); },
         "inOrder", "video",
         {{"video", "moment", "sequence", "pictureAndSound", 0.0, 2.0, 0, 2},
          {"audio", "wholeFile", "sequence", "soundOnBlack", 1.0, 2.0, 2, 1}}},
        {"a video in an audio output",
         [] {
             auto c = compose({timed("/m/a.mov", 0, 4, true)});
             c.outputMedia = Composition::OutputMedia::audio;
             return c;
         },
         "inOrder", "audio",
         {{"video", "wholeFile", "sequence", "soundOnly", 0.0, 4.0, 0, 4}}},
        {"an audio-only movie keeps its declared kind",
         [] {
             auto c = compose({timed("/m/a.mov", 0, 1), timed("/m/silent-picture.mov", 0, 1)});
             // The probe finds sound but no picture. That changes the treatment to soundOnBlack
             // while the media kind stays video, so the two fields must not be derived from one
             // another.
             c.sources[1].capabilities = probed(false, true);
             return c;
         },
         "inOrder", "video",
         {{"video", "moment", "sequence", "pictureAndSound", 0.0, 1.0, 0, 1},
          {"video", "moment", "sequence", "soundOnBlack", 0.0, 1.0, 1, 1}}},
    };
    for (const auto& c : cases) {
        const auto o = origin(c.make());
        EXPECT_EQ(o.behavior, c.behavior) << c.name;
        EXPECT_EQ(o.outputMedia, c.outputMedia) << c.name;
        // Must be fatal, because the loop below indexes both lists with the same i.
        ASSERT_EQ(o.entries.size(), c.entries.size()) << c.name;
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            const auto& e = o.entries[i];
            const auto& x = c.entries[i];
            EXPECT_EQ(e.mediaKind, x.mediaKind) << c.name << " #" << i;
            EXPECT_EQ(e.content, x.content) << c.name << " #" << i;
            EXPECT_EQ(e.role, x.role) << c.name << " #" << i;
            EXPECT_EQ(e.treatment, x.treatment) << c.name << " #" << i;
            // Comparing the optionals themselves also covers stills: two absent values are equal,
            // and an absent one never equals a number, not even 0.
            EXPECT_EQ(e.sourceStart, x.sourceStart) << c.name << " #" << i;
            EXPECT_EQ(e.sourceEnd, x.sourceEnd) << c.name << " #" << i;
            EXPECT_DOUBLE_EQ(e.outputOffset, x.outputOffset) << c.name << " #" << i;
            EXPECT_DOUBLE_EQ(e.outputDuration, x.outputDuration) << c.name << " #" << i;
            // Orders count from 1, so entry i carries i + 1.
            EXPECT_EQ(e.currentOrder, static_cast<std::int64_t>(i) + 1);
            // A still's entry has no range keys at all, not nulls.
            const Json j = CompositionOrigin{1, "", "", "", std::nullopt, {e}}.toJson().at("entries").at(0);
            EXPECT_EQ(j.contains("sourceStart"), x.sourceStart.has_value()) << c.name;
            EXPECT_EQ(j.contains("sourceEnd"), x.sourceEnd.has_value()) << c.name;
            EXPECT_THAT(j.dump(), Not(HasSubstr("null")));
        }
    }
}

TEST(CompositionOriginBuild, HeaderAndSourcesAreAsStored) {
    // The first two paths are two spellings of one file and share a single source, which keeps the
    // spelling met first. Four occurrences therefore rest on three sources.
    auto c = compose({timed("/m/./talk.mov", 1, 2), timed("/m/talk.mov", 3, 4), timed("/m/b.mov", 0, 1),
                      timed("/m/c.mov", 0, 1)});
    c.query = "budget \"review\"";
    c.canvas = Composition::Canvas::square;
    // The lookup goes by map key and not by the sourceURL inside the transcript, which differs
    // from the key in the first pair. The last pair matches no source in the composition and must
    // leave no trace.
    const Transcripts transcripts = {
        {"/m/./talk.mov", transcript("/m/talk.mov", "asset-7")},  // keyed as the composition stores it
        {"/m/b.mov", transcript("/m/b.mov", std::nullopt)},        // a transcript without identity
        {"/m/other.mov", transcript("/m/other.mov", "asset-9")},
    };
    const auto o = origin(c, transcripts);
    EXPECT_EQ(o.query, "budget \"review\"");
    EXPECT_EQ(o.canvas, "square");
    ASSERT_EQ(o.entries.size(), 4u);
    EXPECT_EQ(o.entries[0].sourcePath, "/m/./talk.mov");
    EXPECT_EQ(o.entries[1].sourcePath, "/m/./talk.mov");  // one source, its first spelling
    EXPECT_EQ(o.entries[0].sourceAssetID, "asset-7");
    EXPECT_EQ(o.entries[1].sourceAssetID, "asset-7");
    // Two different reasons give the same absence: this entry's transcript has no identity, and
    // the next entry has no transcript.
    EXPECT_FALSE(o.entries[2].sourceAssetID.has_value());
    EXPECT_FALSE(o.entries[3].sourceAssetID.has_value());

    // The standardised path is not how the map is keyed.
    const auto standardised = origin(c, {{"/m/talk.mov", transcript("/m/talk.mov", "asset-7")}});
    EXPECT_FALSE(standardised.entries[0].sourceAssetID.has_value());
}

// The builder checks the composition against the schedule it is handed. The two are made to
// disagree on purpose, and every mismatch here must come back as missingSource and not as a
// partial record.
TEST(CompositionOriginBuild, AnOccurrenceWithoutSourceOrPlacementFails) {
    const auto c = compose({timed("/m/a.mov", 0, 2), timed("/m/b.mov", 0, 2)});
    const auto schedule = scheduled(c);
    const auto missing = Composition::ValidationError::missingSource;

    auto orphan = c;
    // The schedule was made before this change, so the refusal comes from the builder and not from
    // scheduling.
    orphan.occurrences[1].sourceID = Uuid::random();
    EXPECT_EQ(std::get<Composition::ValidationError>(buildCompositionOrigin(orphan, schedule, {})), missing);

    auto unplaced = schedule;
    // Removes the last placement, which leaves the second occurrence with no output position to
    // record.
    unplaced.placements.pop_back();
    EXPECT_EQ(std::get<Composition::ValidationError>(buildCompositionOrigin(c, unplaced, {})), missing);

    // Outside a pictured merge, image placements are not where sequence pieces are found.
    const auto stills = compose({still("/m/p.jpg"), still("/m/q.jpg")});
    auto imagesOnly = scheduled(stills);
    ASSERT_EQ(imagesOnly.imagePlacements.size(), 2u);
    // The two image placements stay in the schedule, so a builder that fell back on them would
    // wrongly succeed.
    imagesOnly.placements.clear();
    EXPECT_EQ(std::get<Composition::ValidationError>(buildCompositionOrigin(stills, imagesOnly, {})), missing);

    // In a pictured merge only a still may go without a placement.
    const auto pictured = compose({timed("/m/a.m4a", 0, 6), still("/m/p.jpg")});
    // The composition has one sound and one still. With the placements cleared it is the sound
    // that has nowhere to go, and its absence is an error even though the still would be accepted.
    auto noSound = scheduled(pictured);
    ASSERT_EQ(noSound.strategy, Composition::Strategy::pictured);
    noSound.placements.clear();
    EXPECT_EQ(std::get<Composition::ValidationError>(buildCompositionOrigin(pictured, noSound, {})), missing);
}

// An image that gets no frame still has an entry, so the record accounts for every occurrence in
// the composition.
TEST(CompositionOriginBuild, ImagesAPicturedScheduleDropsAreRecordedAsNotShown) {
    // One second of sound gives 30 frames for 40 images, so the last ten get none.
    std::vector<Input> inputs = {timed("/m/song.m4a", 0, 1)};
    for (int i = 0; i < 40; ++i) inputs.push_back(still("/m/photo-" + std::to_string(i) + ".jpg"));
    const auto c = compose(inputs);
    const auto schedule = scheduled(c);
    ASSERT_EQ(schedule.strategy, Composition::Strategy::pictured);
    ASSERT_EQ(schedule.imagePlacements.size(), 30u);  // one frame each at 30 per second

    const auto o = origin(c);
    ASSERT_EQ(o.entries.size(), 41u);
    // Starts at 1 because entry 0 is the song.
    for (std::size_t i = 1; i < o.entries.size(); ++i) {
        const auto& e = o.entries[i];
        EXPECT_EQ(e.treatment, "soundtrackImage");
        EXPECT_FALSE(e.sourceStart || e.sourceEnd);
        // Entries 1 to 30 are the images with a frame. Entries 31 to 40 are marked by zero length
        // at the very end of the output, so a reader can tell a dropped image by its duration
        // alone.
        if (i <= 30) {
            EXPECT_GT(e.outputDuration, 0) << i;
        } else {
            EXPECT_EQ(e.outputDuration, 0) << i;
            EXPECT_DOUBLE_EQ(e.outputOffset, schedule.duration) << i;
        }
    }
}

TEST(CompositionOriginCoding, ReadingFollowsTheRecordsRules) {
    const Json entry = Json::parse(R"({"occurrenceID":"1b4e28ba-2fa1-4d2f-883f-0016d3cca427","sourcePath":"/a.mov",
        "mediaKind":"video","content":"moment","originalOrder":1,"currentOrder":1,"copyOrdinal":0,"role":"sequence",
        "outputOffset":0,"outputDuration":2,"treatment":"pictureAndSound"})");
    // Holds the required keys and none of the optional ones, which makes it the smallest record
    // that reads. Each case below departs from it.
    const Json record = {{"version", 1}, {"behavior", "inOrder"}, {"outputMedia", "video"}, {"canvas", "automatic"},
                         {"entries", Json::array({entry})}};
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        bool reads;
    };
    // Reading is lenient about content and strict about shape. Unfamiliar versions, words and keys
    // pass, and null in an optional counts as absent. A required key that is missing or null, or a
    // value of the wrong type, throws.
    const std::vector<Case> cases = {
        {"as written", [](Json&) {}, true},
        {"a later version and words outside the lists",
         [](Json& j) {
             j["version"] = 7;
             j["canvas"] = "cinemascope";
             j["entries"][0]["treatment"] = "hologram";
         },
         true},
        {"null optionals", [](Json& j) {
             j["query"] = nullptr;
             j["entries"][0]["sourceStart"] = nullptr;
             j["entries"][0]["sourceAssetID"] = nullptr;
         },
         true},
        {"unknown keys", [](Json& j) { j["entries"][0]["future"] = {1, 2}; }, true},
        {"no entries", [](Json& j) { j.erase("entries"); }, false},
        {"null version", [](Json& j) { j["version"] = nullptr; }, false},
        {"an entry without treatment", [](Json& j) { j["entries"][0].erase("treatment"); }, false},
        {"a fraction in an order", [](Json& j) { j["entries"][0]["currentOrder"] = 1.5; }, false},
        {"text for a number", [](Json& j) { j["entries"][0]["outputOffset"] = "0"; }, false},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that one change can't carry over into the next.
        Json j = record;
        c.change(j);
        if (c.reads) {
            EXPECT_NO_THROW(CompositionOrigin::fromJson(j)) << c.name;
        } else {
            EXPECT_THROW(CompositionOrigin::fromJson(j), json::DecodingError) << c.name;
        }
    }
    // Written back with the UUID in upper case and nothing else changed.
    Json rewritten = record;
    rewritten["entries"][0]["occurrenceID"] = "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427";
    EXPECT_EQ(CompositionOrigin::fromJson(record).toJson(), rewritten);
}

TEST(CompositionOriginCoding, TheRecordTravelsInTheMergedOutputsSidecar) {
    auto c = compose({timed("/m/a.m4a", 2, 8), still("/m/p.jpg"), still("/m/q.jpg")});
    c.query = "launch";
    // The merged document has no asset identity of its own, so the asset-a looked for in the file
    // can come only from the nested record.
    auto document = transcript("/out/Merged.mp4", std::nullopt);
    document.compositionOrigin = origin(c, {{"/m/a.m4a", transcript("/m/a.m4a", "asset-a")}});

    TempFolder folder;
    const auto media = folder / "Merged.mp4";
    const auto written = TranscriptSidecar::write(document, media);
    ASSERT_TRUE(written) << written.failure().description();
    const auto text = TranscriptSidecar::read(media);
    ASSERT_TRUE(text);
    EXPECT_THAT(text.value(), HasSubstr("\"compositionOrigin\""));
    EXPECT_THAT(text.value(), HasSubstr("\"sourceAssetID\": \"asset-a\""));
    // Covers both levels: the document's missing asset identity, and the ranges and identities
    // that the two stills lack.
    EXPECT_THAT(text.value(), Not(HasSubstr("null")));
    // Sorted keys inside the record too.
    EXPECT_LT(text.value().find("\"behavior\""), text.value().find("\"canvas\""));
    EXPECT_LT(text.value().find("\"outputDuration\""), text.value().find("\"outputOffset\""));

    const auto loaded = TranscriptSidecar::load(media);
    ASSERT_TRUE(loaded) << loaded.failure().description();
    // Whole-document equality takes in the nested record, so a field lost on the way to disk or
    // back would show here. Equal documents must also hash equally, which the next check covers.
    EXPECT_EQ(loaded.value(), document);
    EXPECT_EQ(std::hash<TranscriptDocument>{}(loaded.value()), std::hash<TranscriptDocument>{}(document));
}

}  // namespace
}  // namespace tovrin
