// The composition model: construction from inputs, the queries, removal
// rules, treatments, containers and the destination record's fit.
#include "Tovrin/composition/composition_destination.h"
#include "Tovrin/composition/media_composition.h"

#include "composition_fixtures.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using namespace tovrin::test;
using Role = Composition::Role;
using Kind = Composition::Content::Kind;

// With no timed input there is no sound to accompany, so the stills form the sequence themselves
// and each needs a display time.
TEST(MediaCompositionTest, StillsAloneTakeTheirTurnForFiveSeconds) {
    const auto c = compose({still("/m/a.jpg"), still("/m/b.png")});
    EXPECT_EQ(c.behavior, Composition::Behavior::inOrder);
    ASSERT_EQ(c.occurrences.size(), 2u);
    for (const auto& o : c.occurrences) {
        EXPECT_EQ(o.role, Role::sequence);
        EXPECT_EQ(o.displayDuration, 5.0);
        EXPECT_EQ(o.content, Composition::Content::still());
    }
    EXPECT_EQ(c.sources[0].kind, MediaKind::image);
}

TEST(MediaCompositionTest, AStillWithATimedInputIsShownOverTheSound) {
    // The fourth argument marks a whole file: talk.mov is the range 1 to 4, song.m4a all of its 30
    // seconds.
    const auto c = compose({timed("/m/talk.mov", 1, 4), still("/m/p.heic"), timed("/m/song.m4a", 0, 30, true)});
    EXPECT_EQ(c.behavior, Composition::Behavior::imagesOverSound);
    EXPECT_EQ(c.occurrences[1].role, Role::soundtrackImage);
    // An image over the sound has no duration of its own, unlike a still in the sequence.
    EXPECT_FALSE(c.occurrences[1].displayDuration);
    EXPECT_EQ(c.occurrences[0].content, Composition::Content::interval({1, 4}));
    EXPECT_EQ(c.occurrences[2].content, Composition::Content::wholeFile({0, 30}));
    // The opening list starts out equal to the current one, before any edit.
    EXPECT_EQ(c.openingOccurrences, c.occurrences);
    for (std::size_t i = 0; i < 3; ++i) {
        // The ordinals number all inputs in one series, so the image between the two timed files
        // takes 1.
        EXPECT_EQ(c.occurrences[i].openingOrdinal, static_cast<std::int64_t>(i));
        EXPECT_EQ(c.occurrences[i].copyOrdinal, 0);
    }
    const std::vector<MediaKind> kinds = {c.sources[0].kind, c.sources[1].kind, c.sources[2].kind};
    EXPECT_EQ(kinds, (std::vector<MediaKind>{MediaKind::video, MediaKind::image, MediaKind::audio}));
    EXPECT_EQ(c.outputMedia, Composition::OutputMedia::automatic);
    EXPECT_TRUE(c.copyCounters.empty());
    EXPECT_FALSE(c.destination);
}

TEST(MediaCompositionTest, SpellingsOfOnePathShareTheFirstSource) {
    // The first three become /m/clips/talk.mov once dots, doubled slashes, the step through x and
    // the trailing slash are resolved. The fourth differs only in the case of one letter and stays
    // a separate file.
    const auto c = compose({timed("/m/./clips//talk.mov", 1, 2), timed("/m/clips/talk.mov", 5, 6),
                            timed("/m/x/../clips/talk.mov/", 8, 9), timed("/m/clips/Talk.mov", 0, 1)});
    ASSERT_EQ(c.sources.size(), 2u);  // no case folding
    // The source keeps the spelling that came first; the standardised path serves only to match
    // the later ones.
    EXPECT_EQ(c.sources[0].url, "/m/./clips//talk.mov");
    EXPECT_EQ(c.occurrences[0].sourceID, c.occurrences[2].sourceID);
    EXPECT_EQ(c.occurrences[1].sourceID, c.sources[0].id);
    EXPECT_NE(c.occurrences[3].sourceID, c.sources[0].id);
    // Here the URLs are standardised, with one entry for each use, so the shared file appears
    // three times.
    EXPECT_EQ(c.orderedSourceURLs(), (std::vector<std::string>{"/m/clips/talk.mov", "/m/clips/talk.mov",
                                                               "/m/clips/talk.mov", "/m/clips/Talk.mov"}));
    // Windows keep the spelling as stored.
    EXPECT_EQ(c.supercutWindows()[2].mediaURL, "/m/./clips//talk.mov");
}

TEST(MediaCompositionTest, UnsupportedFilesStillBecomeSources) {
    // The kind comes from the file name and not from how the input was made: the gif given as a
    // still is other, and so is the folder, which has no extension.
    const auto c = compose({still("/m/anim.gif"), timed("/m/notes.pdf", 0, 1), timed("/m/folder", 0, 1)});
    EXPECT_EQ(c.sources[0].kind, MediaKind::other);
    EXPECT_EQ(c.sources[1].kind, MediaKind::document);
    EXPECT_EQ(c.sources[2].kind, MediaKind::other);
}

TEST(MediaCompositionTest, QueriesSkipMissingSourcesAndFollowTheRoles) {
    auto c = compose({timed("/m/a.mov", 0, 2), still("/m/p.jpg"), timed("/m/b.mp3", 1, 3), still("/m/q.jpg")});
    // With images over sound, only the sequence is listed here; the stills have their own query.
    EXPECT_EQ(c.orderedSourceURLs(), (std::vector<std::string>{"/m/a.mov", "/m/b.mp3"}));
    EXPECT_EQ(c.stillImageURLs(), (std::vector<std::string>{"/m/p.jpg", "/m/q.jpg"}));
    EXPECT_EQ(c.sequenceOccurrences().size(), 2u);
    EXPECT_EQ(c.stillOccurrences().size(), 2u);

    // Only the field is set, so the occurrences keep the roles they were composed with, and the
    // list of URLs has to follow the behavior.
    c.behavior = Composition::Behavior::inOrder;  // under inOrder the stills are listed in place
    EXPECT_EQ(c.orderedSourceURLs(), (std::vector<std::string>{"/m/a.mov", "/m/p.jpg", "/m/b.mp3", "/m/q.jpg"}));

    // The occurrence stays and points at an id that no source has any more.
    c.sources.erase(c.sources.begin());  // a.mov is gone
    // A missing source is reported as null, so callers have to check before they use it.
    EXPECT_EQ(c.source(c.occurrences[0]), nullptr);
    EXPECT_EQ(c.referencedSources().size(), 3u);
    // Stills have no time window and a.mov no longer resolves, which leaves b.mp3 alone.
    EXPECT_EQ(c.supercutWindows(), (std::vector<SupercutWindow>{{"/m/b.mp3", {1, 3}}}));
    EXPECT_EQ(c.orderedSourceURLs().front(), "/m/p.jpg");
}

TEST(MediaCompositionTest, EffectiveKindFollowsTheProbedTracks) {
    // Not probed yet, so the kind from the file name stands.
    Composition::Source s{Uuid::random(), "/m/a.mov", MediaKind::video, std::nullopt};
    EXPECT_EQ(s.effectiveKind(), MediaKind::video);
    // No video track but an audio track: a .mov that holds only sound counts as audio.
    s.capabilities = probed(false, true);
    EXPECT_EQ(s.effectiveKind(), MediaKind::audio);
    s.kind = MediaKind::audio;
    // The tracks also correct the other way, from audio to video.
    s.capabilities = probed(true, true);
    EXPECT_EQ(s.effectiveKind(), MediaKind::video);
    // An image stays an image whatever the probe reported.
    s.kind = MediaKind::image;
    EXPECT_EQ(s.effectiveKind(), MediaKind::image);
}

TEST(MediaCompositionTest, RemovalKeepsASoundtrackImageWhileVideoIsInTheSequence) {
    // Three settings for the rule: video under two images, audio under one image, and stills that
    // are the sequence themselves.
    const auto withVideo = compose({timed("/m/a.mov", 0, 2), still("/m/p.jpg"), still("/m/q.jpg")});
    const auto withAudio = compose({timed("/m/a.m4a", 0, 2), still("/m/p.jpg")});
    const auto inOrder = compose({still("/m/p.jpg"), still("/m/q.jpg")});
    const auto id = [](const Composition& c, std::size_t i) { return c.occurrences[i].id; };
    struct Case {
        const char* name;
        // A reference, so the three compositions above have to outlive the table.
        const Composition& composition;
        std::set<Uuid> ids;
        bool allowed;
    };
    // The rule looks at what would be left. Taking one of two images leaves one over the video and
    // is allowed; taking both leaves the video without an image and is refused, unless the video
    // goes too. When audio is left, the last image may go. A set that matches no occurrence is
    // refused.
    const std::vector<Case> cases = {
        {"no id matches", withVideo, {Uuid::random()}, false},
        {"empty set", withVideo, {}, false},
        {"one of two images", withVideo, {id(withVideo, 1)}, true},
        {"the last images with video left", withVideo, {id(withVideo, 1), id(withVideo, 2)}, false},
        {"the video and the images", withVideo, {id(withVideo, 0), id(withVideo, 1), id(withVideo, 2)}, true},
        {"the video", withVideo, {id(withVideo, 0)}, true},
        {"the last image with audio left", withAudio, {id(withAudio, 1)}, true},
        {"every still in order", inOrder, {id(inOrder, 0), id(inOrder, 1)}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.composition.canRemove(c.ids), c.allowed) << c.name;

    auto sourceless = withVideo;  // a sequence occurrence without a source does not count as video
    // Sources stand in the order of the inputs, so the first one belongs to a.mov. Its occurrence
    // remains in the sequence, and removing both images is then allowed.
    sourceless.sources.erase(sourceless.sources.begin());
    EXPECT_TRUE(sourceless.canRemove({id(sourceless, 1), id(sourceless, 2)}));
}

TEST(MediaCompositionTest, OffsetsMustLieInsideTheList) {
    const auto c = compose({still("/m/p.jpg"), still("/m/q.jpg")});
    // No offsets at all is valid, as nothing lies outside the list.
    EXPECT_TRUE(Composition::hasValidOffsets({}, c.occurrences));
    EXPECT_TRUE(Composition::hasValidOffsets({0, 1}, c.occurrences));
    // Two entries have the offsets 0 and 1, so 2 is one past the end, and a single bad offset
    // fails the whole set.
    EXPECT_FALSE(Composition::hasValidOffsets({0, 2}, c.occurrences));
    EXPECT_FALSE(Composition::hasValidOffsets({-1}, c.occurrences));
    // An empty list has no valid offset, not even 0.
    EXPECT_FALSE(Composition::hasValidOffsets({0}, {}));
}

TEST(MediaCompositionTest, TreatmentsByKindAndPolicy) {
    using T = Composition::MediaPolicy::Treatment;
    using OM = Composition::OutputMedia;
    struct Case {
        MediaKind kind;
        OM output;
        // True when images supply the picture, which changes what audio and images contribute to a
        // video output.
        bool pictured;
        T treatment;
        const char* code;
    };
    // Under a video output, audio gets a black picture unless images supply one; then it gives
    // sound only, and the image becomes a soundtrack image instead of a silent clip. An unknown
    // kind is handled like audio.
    const std::vector<Case> cases = {
        {MediaKind::video, OM::video, false, T::pictureAndSound, "pictureAndSound"},
        {MediaKind::audio, OM::video, false, T::soundOnBlack, "soundOnBlack"},
        {MediaKind::image, OM::video, false, T::imageWithSilence, "imageWithSilence"},
        {MediaKind::video, OM::audio, false, T::soundOnly, "soundOnly"},
        {MediaKind::audio, OM::video, true, T::soundOnly, "soundOnly"},
        {MediaKind::image, OM::video, true, T::soundtrackImage, "soundtrackImage"},
        {MediaKind::other, OM::video, false, T::soundOnBlack, "soundOnBlack"},
    };
    for (const auto& c : cases) {
        Composition::MediaPolicy policy;
        policy.output = c.output;
        policy.pictured = c.pictured;
        const auto treatment = Composition::MediaPolicy::treatment(c.kind, policy);
        EXPECT_EQ(treatment, c.treatment) << mediaKindName(c.kind);
        // Ties each treatment to its text in the name table, so a renamed or reordered entry fails
        // here.
        EXPECT_STREQ(json::enumRaw(treatment, kCompositionTreatmentNames), c.code);
    }
}

TEST(MediaCompositionTest, ContainerByExtensionOrKind) {
    using C = Composition::Container;
    // In original mode mov, mp4 and m4v keep their container whatever the case of the extension,
    // audio goes to m4a and the rest to mov. For web playback audio is m4a and everything else
    // mp4. The m3u is a playlist, not audio, so it falls to mov.
    const std::vector<std::tuple<std::string, ClipExportMode, C>> cases = {
        {"/m/a.MOV", ClipExportMode::original, C::mov},     {"/m/a.mp4", ClipExportMode::original, C::mp4},
        {"/m/a.M4V", ClipExportMode::original, C::m4v},     {"/m/a.wav", ClipExportMode::original, C::m4a},
        {"/m/a.aiff", ClipExportMode::original, C::m4a},    {"/m/a.aac", ClipExportMode::original, C::m4a},
        {"/m/a.mkv", ClipExportMode::original, C::mov},     {"/m/noext", ClipExportMode::original, C::mov},
        {"/m/a.mp3", ClipExportMode::webPlayback, C::m4a},  {"/m/a.MOV", ClipExportMode::webPlayback, C::mp4},
        // Audio as the classifier names it, beyond the named extensions.
        {"/m/a.flac", ClipExportMode::webPlayback, C::m4a}, {"/m/a.flac", ClipExportMode::original, C::m4a},
        {"/m/a.ogg", ClipExportMode::original, C::m4a},     {"/m/a.opus", ClipExportMode::webPlayback, C::m4a},
        {"/m/a.webm", ClipExportMode::original, C::mov},    {"/m/a.webm", ClipExportMode::webPlayback, C::mp4},
        {"/m/a.m3u", ClipExportMode::original, C::mov},
    };
    for (const auto& [url, mode, container] : cases) EXPECT_EQ(Composition::container(url, mode), container) << url;
}

TEST(MediaCompositionTest, RawValuedEnumerationsAcceptOnlyTheirCaseNames) {
    EXPECT_EQ(json::enumFromRaw("imagesOverSound", kCompositionBehaviorNames), Composition::Behavior::imagesOverSound);
    EXPECT_EQ(json::enumFromRaw("m4a", kCompositionContainerNames), Composition::Container::m4a);
    EXPECT_EQ(json::enumFromRaw("fileType", kCompositionSortKeyNames), Composition::SortKey::fileType);
    // No trimming, no case folding and no default for an empty text: anything but the exact name
    // gives no value.
    for (const char* text : {"Square", "SQUARE", " square", ""}) EXPECT_FALSE(json::enumFromRaw(text, kCompositionCanvasNames));
    EXPECT_FALSE(json::enumFromRaw("MP4", kCompositionContainerNames));
    EXPECT_FALSE(json::enumFromRaw("Video", kCompositionOutputMediaNames));
}

// Builds the record from the composition as it stands; the flag for several sources counts
// distinct files, not uses.
CompositionDestination destinationFor(const Composition& c) {
    return {{OutputRuleMode::nextToSource, std::nullopt}, "/m", c.referencedSources().size() > 1, c.orderedSourceURLs(),
            c.output, c.forceAsk};
}

TEST(CompositionDestinationTest, FitsWhileSourcesOutputAndAskAreUnchanged) {
    // Three uses of two files: the first and the last input are one file in two spellings.
    auto c = compose({timed("/m/./a.mov", 0, 2), timed("/m/b.mov", 0, 2), timed("/m/a.mov", 3, 4)});
    const auto kept = destinationFor(c);
    EXPECT_EQ(kept.sourceURLs, (std::vector<std::string>{"/m/a.mov", "/m/b.mov", "/m/a.mov"}));
    EXPECT_TRUE(kept.fits(c));

    auto reordered = c;
    // The URLs now run b, a, a where the record holds a, b, a. The files are the same, but their
    // order is part of the fit.
    std::swap(reordered.occurrences[0], reordered.occurrences[1]);
    EXPECT_FALSE(kept.fits(reordered));
    EXPECT_NE(destinationFor(reordered), kept);

    auto fewer = c;
    fewer.occurrences.pop_back();  // same distinct files, one use fewer
    EXPECT_FALSE(kept.fits(fewer));

    auto separate = c;
    separate.output = Composition::Output::separate;
    EXPECT_FALSE(kept.fits(separate));

    auto asking = c;
    // Every URL is unchanged, so the flag alone breaks the fit.
    asking.forceAsk = true;
    EXPECT_FALSE(kept.fits(asking));

    auto recropped = c;  // a trim changes no URL: the record still fits
    recropped.occurrences[0].content = Composition::Content::interval({0.5, 1});
    EXPECT_TRUE(kept.fits(recropped));
}

TEST(CompositionDestinationTest, RecordsCompareTheRuleFolder) {
    const auto c = compose({timed("/m/a.mov", 0, 2)});
    auto a = destinationFor(c);
    auto b = a;
    // The mode stays the same, so only the folder can make the two records differ.
    b.rule = {OutputRuleMode::nextToSource, "/out"};
    EXPECT_NE(a, b);
    // Without the folder the records hold equal values again, so they compare equal.
    b.rule.folderPath.reset();
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace tovrin
