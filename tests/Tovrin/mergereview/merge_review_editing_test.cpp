// The review model's editing values without a window: treatment lines by
// class, policy and probed tracks; pickers; row texts; the enabled states of
// the selection commands over selection shapes; row menu targets; sorts with
// and without dates; reset; the tail notice; commands that change nothing;
// and the per-revision values against a fresh computation.
#include "Tovrin/mergereview/merge_review_model.h"

#include "Tovrin/composition/composition_commands.h"

#include "tests/support/event_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace tovrin {
namespace editing_test {
namespace {

using Review = MergeReviewModel;
using Command = MediaComposition::Command;
using Input = MediaComposition::Input;
using Key = MediaComposition::SortKey;

// Fixture files sit in one folder, so tests that need a second folder spell the path out, as the
// sort test does with /other/a.mp4.
std::string media(const std::string& name) { return "/home/editor/Media/" + name; }

// A display size is given only together with a picture track; a sound-only summary keeps the
// default DisplaySize, so no test sees a size on a source without a picture.
MergeSourceSummary tracks(bool video, bool audio) { return {video, audio, video ? DisplaySize{1920, 1080} : DisplaySize{}}; }

// Probed by kind unless a test says otherwise: videos with sound, audio
// without a picture, images as pictures.
MergeSourceSummary byKind(MediaKind kind) {
    // Only audio and image are singled out, so a video, like any other kind, falls through to both
    // tracks. A test that needs a silent video or a video file without a picture overrides the
    // capabilities in its edit function.
    if (kind == MediaKind::audio) return tracks(false, true);
    if (kind == MediaKind::image) return tracks(true, false);
    return tracks(true, true);
}

// Every image back in the sequence, as the Behavior picker's first option does.
void playInOrder(MediaComposition& c) {
    // This writes the composition's fields directly instead of sending a command, so it has to
    // change the behavior and the role of each image together. Changing one alone would leave
    // images marked as lying over the sound in a composition that plays in order.
    c.behavior = MediaComposition::Behavior::inOrder;
    for (auto& o : c.occurrences)
        if (o.content.kind == MediaComposition::Content::Kind::still) {
            o.role = MediaComposition::Role::sequence;
            // An image that already has a duration keeps it; only an unset one gets 5.
            if (!o.displayDuration) o.displayDuration = 5;
        }
}

// Builds a review whose services answer from memory, so no media file is opened. The edit function
// runs on the pending composition before the model exists. The shape it makes is therefore the
// review's starting point and not an undo step, which lets tests compare the undo stack with zero
// or with a count taken later.
class Harness {
public:
    // probed false leaves every source unexamined.
    explicit Harness(std::vector<Input> inputs, bool probed = true,
                     std::function<void(MediaComposition&)> edit = nullptr) {
        // The composition and the intent are made from the same inputs, so neither can describe a
        // different list than the other.
        PendingMergeReview pending(inputs, ClipExportOptions{}, std::nullopt, false, classifySupercutIntent(inputs));
        if (probed)
            for (auto& source : pending.composition.sources) source.capabilities = byKind(source.kind);
        // The edit comes after the capabilities are filled in, so a case can replace or reset what
        // byKind wrote. Run before the loop, its changes to the capabilities would be overwritten.
        if (edit) edit(pending.composition);
        Review::Services services;
        services.launcher = &m_launcher;
        // What the composition holds is what the check finds.
        services.prepareSources = [](const MediaComposition& c, std::stop_token) { return c; };
        // Anything that does not end in exactly .png reads MPEG-4, sound files included. The row
        // tests rely on these two labels in the kind line.
        services.formatLabel = [](const std::string& url) {
            return std::filesystem::path(url).extension() == ".png" ? std::string("PNG") : std::string("MPEG-4");
        };
        // The service hands out the address of the harness's own list, so a test can fill folder
        // after the review is built and the next question about sort keys sees it. The lambda
        // holds this, so the harness has to stay where it was constructed.
        services.folderItems = [this] { return &folder; };
        m_review = std::make_unique<Review>(std::move(pending), std::move(services), Review::Callbacks{});
    }
    Review& operator*() { return *m_review; }
    Review* operator->() { return m_review.get(); }
    // The source check finished, so the review has no blocking status.
    void check() {
        // The assert returns from check() alone. After a timeout the calling test still runs on,
        // with the failure recorded, so later failures in that test may only follow from this one.
        m_review->appear();
        ASSERT_TRUE(test::runEventsUntil([&] { return !m_review->isCheckingSources(); }));
    }
    const MediaComposition& composition() { return m_review->editor().composition; }
    // The id is looked up in the order as it is now, so the same place names another occurrence
    // after a move, sort or removal. Tests that follow one entry through such steps keep its id
    // beforehand. A place outside the list throws.
    Uuid id(std::size_t place) { return composition().occurrences.at(place).id; }
    // Turns the occurrences into short names that can be compared as a list. A piece of walk.mp4
    // starting at 2 seconds with copy ordinal 1 reads "walk.mp4@2#1".
    std::vector<std::string> order() {
        std::vector<std::string> names;
        for (const auto& o : composition().occurrences) {
            // The folder is dropped, so two files of the same name in different folders look alike
            // here. Where that matters a test has to compare the source's url as well.
            std::string name = std::filesystem::path(composition().source(o)->url).filename().string();
            // The cast cuts off the fraction, so starts of 30 and 30.5 would read the same. Images
            // have no range start to show and get no @ part.
            if (o.content.kind != MediaComposition::Content::Kind::still)
                name += "@" + std::to_string(static_cast<int>(o.content.range.start));
            // Ordinal 0 marks an entry that is not a copy and adds nothing, so "#" appears on
            // duplicates only.
            if (o.copyOrdinal) name += "#" + std::to_string(o.copyOrdinal);
            names.push_back(name);
        }
        return names;
    }

    std::vector<FileItem> folder;

private:
    TaskLauncher m_launcher{1};
    // Declared last so that it is destroyed first: the review was given pointers to the launcher
    // and to folder, and both must outlive it.
    std::unique_ptr<Review> m_review;
};

// Three timed entries of 8, 30.5 and 12 seconds. The first and third come from the same file, so
// the review has three entries but two sources, with a different entry standing between the two
// pieces of walk.mp4.
std::vector<Input> moments() {
    return {Input::timed({media("walk.mp4"), {2, 10}}), Input::timed({media("pier.mp4"), {0, 30.5}}),
            Input::timed({media("walk.mp4"), {40, 52}})};
}

// A whole sound (or video) with images over it.
std::vector<Input> soundtrack(const std::string& sound, int images, double length = 60) {
    // The true flag marks the input as the entire file, not a piece of it. It comes first, so the
    // sound is occurrence 0 and the images follow from 1.
    std::vector<Input> inputs = {Input::timed({media(sound), {0, length}}, true)};
    for (int i = 0; i < images; ++i) inputs.push_back(Input::still(media("cover" + std::to_string(i) + ".png")));
    return inputs;
}

// Each case builds its own review and compares one line per occurrence as a whole list, so a
// missing or extra line fails as well as a wrong one.
TEST(MergeReviewTreatment, ByProbedClassPolicyAndTracks) {
    struct Case {
        const char* what;
        std::vector<Input> inputs;
        std::function<void(MediaComposition&)> edit;
        std::vector<std::string> lines;  // per occurrence, in order
    };
    // m is captured by value because the returned function runs after this call has ended; a
    // reference would dangle.
    const auto outputs = [](MediaComposition::OutputMedia m) { return [m](MediaComposition& c) { c.outputMedia = m; }; };
    const auto inOrderVideo = [](MediaComposition& c) {
        playInOrder(c);
        c.outputMedia = MediaComposition::OutputMedia::video;
    };
    // A null edit leaves the composition as the inputs made it. The failing schedule comes from a
    // range of 5 to 5, which has no length; its row then shows the text that asks for another
    // output choice instead of a treatment.
    const std::vector<Case> cases = {
        {"in order, video: a picture with and without sound, a sound, a still",
         {Input::timed({media("walk.mp4"), {0, 5}}), Input::timed({media("mute.mp4"), {0, 5}}),
          Input::timed({media("tone.m4a"), {0, 5}}), Input::still(media("cover.png"))},
         [&](MediaComposition& c) {
             inOrderVideo(c);
             // byKind gave mute.mp4 both tracks because it is a video, so the sound is taken away
             // here. Source 1 is the second input, since the inputs of this case are all different
             // files.
             c.sources[1].capabilities = tracks(true, false);
         },
         {"Picture and sound", "Picture; no audio", "Sound on black", "Image; silence"}},
        {"a video file without a picture track counts as sound",
         {Input::timed({media("walk.mp4"), {0, 5}}), Input::timed({media("radio.mp4"), {0, 5}})},
         [&](MediaComposition& c) {
             inOrderVideo(c);
             // The source's kind stays video and only its tracks change. The expected "Sound on
             // black" shows that the line follows the probed tracks and not the kind of file.
             c.sources[1].capabilities = tracks(false, true);
         },
         {"Picture and sound", "Sound on black"}},
        {"audio output drops every picture",
         {Input::timed({media("walk.mp4"), {0, 5}}), Input::timed({media("tone.m4a"), {0, 5}})},
         outputs(MediaComposition::OutputMedia::audio),
         {"Sound only; picture omitted", "Sound only"}},
        {"images over a video and a sound",
         {Input::timed({media("walk.mp4"), {0, 5}}), Input::timed({media("tone.m4a"), {0, 5}}),
          Input::still(media("cover.png"))},
         nullptr,
         {"Sound only; picture omitted", "Sound only", "Image over soundtrack"}},
        {"images over sound with video output",
         soundtrack("tone.m4a", 1),
         outputs(MediaComposition::OutputMedia::video),
         {"Sound only", "Image over soundtrack"}},
        {"a source not yet examined",
         {Input::timed({media("walk.mp4"), {0, 5}}), Input::timed({media("tone.m4a"), {0, 5}})},
         [](MediaComposition& c) { c.sources[1].capabilities.reset(); },
         {"Picture and sound", "Checking media\u2026"}},
        {"a schedule that fails",
         {Input::timed({media("walk.mp4"), {5, 5}})},
         nullptr,
         {"Review output choice"}},
    };
    for (const auto& c : cases) {
        Harness h(c.inputs, true, c.edit);
        std::vector<std::string> lines;
        for (const auto& o : h.composition().occurrences) lines.push_back(h->treatmentText(o.id));
        EXPECT_EQ(lines, c.lines) << c.what;
    }
    Harness h(moments());
    // A random id matches no occurrence. The text is the same as for a failing schedule, so a row
    // drawn just after its entry went still gets a usable string.
    EXPECT_EQ(h->treatmentText(Uuid::random()), "Review output choice") << "an occurrence that is gone";
}

TEST(MergeReviewPickers, PresenceOptionsAndChoosingTheShownValue) {
    // Flattens a picker to its identifier and current index, followed by " !" and the title of
    // each disabled option. Comparing the list checks at once which pickers are present, their
    // order, their values and what is disabled.
    const auto shape = [](Harness& h) {
        std::vector<std::string> shown;
        for (const auto& p : h->pickers()) {
            std::string line = p.identifier + ":" + std::to_string(p.current);
            for (const auto& o : p.options)
                if (!o.enabled) line += " !" + o.title;
            shown.push_back(line);
        }
        return shown;
    };
    Harness plain(moments());
    EXPECT_EQ(shape(plain), (std::vector<std::string>{"merge.review.outputMedia:0", "merge.review.canvas:0"}))
        << "no images: no Behavior";
    // Option indexes follow the picker's list: 2 is Audio and 1 is Video here. With sound as the
    // only output there is no picture to size, so the Canvas picker leaves the list and comes back
    // when Video is chosen.
    plain->choose(Review::PickerKind::outputMedia, 2);
    EXPECT_EQ(shape(plain), (std::vector<std::string>{"merge.review.outputMedia:2"})) << "Audio: no Canvas";
    plain->choose(Review::PickerKind::outputMedia, 1);
    EXPECT_EQ(shape(plain).size(), 2u) << "Video: Canvas again";
    // Counted after the change to Video, so the next two calls each choose the value already
    // shown. Without that early exit each would leave an undo step that undoes nothing visible.
    const std::size_t steps = plain->editor().undoStack.size();
    plain->choose(Review::PickerKind::outputMedia, 1);
    plain->choose(Review::PickerKind::canvas, 0);
    EXPECT_EQ(plain->editor().undoStack.size(), steps) << "the value shown sends nothing";
    EXPECT_FALSE(plain->showsVideoAudioNote());

    // A whole video with images starts with the images over its sound, so Behavior stands at
    // option 1. Option 0 puts the images in the sequence, and the note about the video's sound
    // goes with the overlap it describes.
    Harness over(soundtrack("walk.mp4", 2));
    EXPECT_EQ(shape(over)[0], "merge.review.behavior:1");
    EXPECT_TRUE(over->showsVideoAudioNote()) << "images over a video's sound";
    over->choose(Review::PickerKind::behavior, 0);
    EXPECT_FALSE(over->showsVideoAudioNote());

    // With images alone there is no sound to lay them over, so option 1 is listed but disabled.
    // The call to choose below goes straight to the model, which shows that the model itself
    // refuses the option and does not leave that to the view.
    Harness onlyImages({Input::still(media("a.png")), Input::still(media("b.png"))});
    EXPECT_EQ(shape(onlyImages)[0], "merge.review.behavior:0 !Show images over sound");
    onlyImages->choose(Review::PickerKind::behavior, 1);
    EXPECT_EQ(onlyImages.composition().behavior, MediaComposition::Behavior::inOrder) << "a disabled option sends nothing";
    EXPECT_TRUE(onlyImages->editor().undoStack.empty());
}

TEST(MergeReviewRows, TextsNumbersAndIdentifiers) {
    Harness h({Input::timed({media("walk.mp4"), {0, 90.25}}), Input::timed({media("pier.mp4"), {0, 12}}, true),
               Input::still(media("cover.png"))},
              true, playInOrder);
    h->setSelection({h.id(0)});
    // Duplicating selects the new copy, so the second call copies the copy. Both land behind their
    // source, which makes the rows walk, copy 1, copy 2, pier, cover: five in all.
    h->duplicateSelection();
    h->duplicateSelection();  // the copy's copy
    const auto rows = h->listSections().at(0).rows;
    ASSERT_EQ(rows.size(), 5u);
    // The second argument is the place in the list, counted from 0. Identifiers use it as it is,
    // while the number and the remove label count from 1, so place 0 is "entry.0" but "Remove
    // entry 1".
    const auto first = h->rowPresentation(rows[0], 0);
    EXPECT_EQ(first.identifier, "merge.review.entry.0");
    EXPECT_EQ(first.treatmentIdentifier, "merge.review.treatment.0");
    EXPECT_EQ(first.number, 1);
    EXPECT_EQ(first.title, "walk.mp4");
    EXPECT_EQ(first.kindLine, "Moment \u00B7 MPEG-4 \u00B7 Original 1");
    // 90.25 seconds is one minute and 30.25 seconds, hence 01:30.25. The start has no fraction and
    // so shows none.
    EXPECT_EQ(first.rangeLine, "00:00\u201301:30.25");
    EXPECT_EQ(first.duration, "01:30.25");
    EXPECT_EQ(first.durationLabel, "Total duration 01:30.25");
    EXPECT_EQ(first.removeLabel, "Remove entry 1");
    const auto copy = h->rowPresentation(rows[2], 2);
    EXPECT_EQ(copy.title, "walk.mp4 \u00B7 Copy 2");
    // "Original" numbers the source and not the row: the copy in the third row is still Original
    // 1, pier in the fourth is 2 and the image in the fifth is 3.
    EXPECT_EQ(copy.kindLine, "Moment \u00B7 MPEG-4 \u00B7 Original 1");
    const auto whole = h->rowPresentation(rows[3], 3);
    EXPECT_EQ(whole.kindLine, "Entire File \u00B7 MPEG-4 \u00B7 Original 2");
    const auto image = h->rowPresentation(rows[4], 4);
    EXPECT_EQ(image.identifier, "merge.review.image.4");
    EXPECT_EQ(image.removeIdentifier, "merge.review.removeImage.4");
    EXPECT_EQ(image.kindLine, "Image \u00B7 PNG \u00B7 Original 3");
    EXPECT_EQ(image.removeLabel, "Remove image 5");
    EXPECT_FALSE(image.rangeLine);
    // The next line dereferences the duration, so a missing one has to end the test here.
    ASSERT_TRUE(image.duration) << "an image in the sequence has a placement";
    EXPECT_EQ(image.durationLabel, "Display duration " + *image.duration);

    // A schedule that fails: no display duration, timed rows keep their own.
    Harness broken({Input::timed({media("walk.mp4"), {4, 4}}), Input::still(media("cover.png"))}, true,
                   playInOrder);
    // The range of 4 to 4 makes the schedule fail. An image's duration is read from its placement
    // in the schedule and is therefore missing, while a timed row takes it from its own range, 4
    // minus 4, and shows 00:00.
    const auto brokenRows = broken->listSections().at(0).rows;
    EXPECT_FALSE(broken->rowPresentation(brokenRows[1], 1).duration);
    EXPECT_EQ(broken->rowPresentation(brokenRows[0], 0).duration, "00:00");
    EXPECT_EQ(broken->rowPresentation(brokenRows[1], 1).treatment, "Review output choice");
}

// The same steps run over a video and over a sound file. With a video underneath, the last image
// cannot be removed; over a sound file the images may all go, so the expected values turn on the
// video flag.
TEST(MergeReviewRows, TheLastSoundtrackImageOverAVideoStays) {
    for (const bool video : {true, false}) {
        Harness h(soundtrack(video ? "walk.mp4" : "tone.m4a", 2));
        const auto sections = h->listSections();
        ASSERT_EQ(sections.size(), 2u);
        const auto& images = sections[1].rows;
        std::set<Uuid> all{images[0].id, images[1].id};
        // A row outside the selection is judged alone: taking one of two images leaves one behind,
        // so its button is enabled even over a video.
        EXPECT_TRUE(h->rowPresentation(images[0], 0).removeEnabled) << "one of two";
        h->setSelection(all);
        const auto commands = h->selectionCommands();
        EXPECT_EQ(commands[int(Review::SelectionCommand::remove)].enabled, !video);
        // Remove is the last item of the menu. The row now belongs to the selection, so the item
        // speaks for both images and is disabled over a video although this row alone could go.
        EXPECT_EQ(h->entryMenu(images[0].id).back().enabled, !video);
        h->removeEntries();
        EXPECT_EQ(h.composition().stillOccurrences().size(), video ? 2u : 0u);
        // Over the sound file both images are gone by now, so the steps for a last remaining image
        // apply to the video run only.
        if (!video) continue;
        h->removeEntry(images[0].id);
        const auto last = h->listSections()[1].rows;
        ASSERT_EQ(last.size(), 1u);
        EXPECT_FALSE(h->rowPresentation(last[0], 0).removeEnabled);
        // The last image is then attacked by three ways in: the row's button, the row's menu and
        // the selection command. Each must refuse by itself, because the step count and the image
        // count are compared after all three.
        const std::size_t steps = h->editor().undoStack.size();
        h->removeEntry(last[0].id);
        h->chooseMenuItem(last[0].id, Review::RowMenuItem::remove);
        h->setSelection({last[0].id});
        h->removeEntries();
        EXPECT_EQ(h.composition().stillOccurrences().size(), 1u);
        EXPECT_EQ(h->editor().undoStack.size(), steps);
        EXPECT_EQ(h->editor().selection, (std::set<Uuid>{last[0].id})) << "a refused removal keeps the selection";
    }
}

TEST(MergeReviewSelectionCommands, EnabledStatesOverSelectionShapes) {
    struct Case {
        const char* what;
        std::vector<int> selected;  // occurrence places
        std::string edit;           // the edit button's title, "+" when enabled
        bool duplicate, remove, preview, join;
    };
    // Two Moments and a sound with an image over it would mix roles; in
    // order keeps one run: walk, pier, walk, cover.
    const std::vector<Input> inputs = {Input::timed({media("walk.mp4"), {2, 10}}), Input::timed({media("pier.mp4"), {0, 6}}),
                                       Input::timed({media("walk.mp4"), {40, 52}}), Input::still(media("cover.png"))};
    const std::vector<Case> cases = {
        {"nothing", {}, "Edit Timing\u2026", false, false, false, false},
        {"one entry", {0}, "Edit Range\u2026+", true, true, true, true},
        {"two entries", {0, 1}, "Edit Range\u2026", true, true, false, false},
        {"an entry and an image", {1, 3}, "Edit Duration\u2026+", true, true, false, false},
        {"the last entry", {3}, "Edit Duration\u2026+", true, true, true, false},
    };
    // One review serves the whole table, since the cases change nothing but the selection. Putting
    // the image in the sequence gives a single run, so places 0 to 3 are walk, pier, walk and
    // cover.
    Harness h(inputs, true, playInOrder);
    // Previews are disabled while the sources are being checked, so without this wait the preview
    // columns of the table would fail.
    h.check();
    for (const auto& c : cases) {
        std::set<Uuid> chosen;
        for (const int place : c.selected) chosen.insert(h.id(place));
        h->setSelection(chosen);
        const auto s = h->selectionCommands();
        // The commands are indexed by the enum's value, so their order has to match the order of
        // SelectionCommand.
        const auto& edit = s[int(Review::SelectionCommand::edit)];
        EXPECT_EQ(edit.title + (edit.enabled ? "+" : ""), c.edit) << c.what;
        EXPECT_EQ(edit.identifier, c.edit.starts_with("Edit Duration") ? "merge.review.editImageDuration" : "merge.review.editRange");
        EXPECT_EQ(s[int(Review::SelectionCommand::duplicate)].enabled, c.duplicate) << c.what;
        EXPECT_EQ(s[int(Review::SelectionCommand::remove)].enabled, c.remove) << c.what;
        EXPECT_EQ(s[int(Review::SelectionCommand::preview)].enabled, c.preview) << c.what;
        EXPECT_EQ(s[int(Review::SelectionCommand::playEntry)].enabled, c.preview) << c.what;
        // A join needs exactly one selected entry with another after it: place 0 has one, place 3
        // is the end of the list and does not, though it can still be previewed by itself.
        EXPECT_EQ(s[int(Review::SelectionCommand::previewJoin)].enabled, c.join) << c.what;
    }
    // The mixed selection edits the images only.
    h->setSelection({h.id(1), h.id(3)});
    h->editSelection();
    ASSERT_TRUE(h->detail());
    EXPECT_EQ(std::get<Review::Detail::ImageDuration>(h->detail()->value).ids, (std::set<Uuid>{h.id(3)}));
    // The panel is closed so that the next assertion on detail() cannot pass on the one left over
    // from the image.
    h->setDetail(std::nullopt);
    h->setSelection({h.id(1)});
    h->editSelection();
    ASSERT_TRUE(h->detail());
    EXPECT_EQ(std::get<Review::Detail::Range>(h->detail()->value).entry.id, h.id(1));
    h->openPreview(true);
    const auto* join = std::get_if<Review::Detail::Preview>(&h->detail()->value);
    ASSERT_NE(join, nullptr);
    // The id is copied out because the next opening replaces the detail that join points into.
    const Uuid first = join->preview.id;
    h->openPreview(true);
    EXPECT_NE(std::get<Review::Detail::Preview>(h->detail()->value).preview.id, first) << "every opening a new preview";

    // While the sources are checked, nothing previews.
    Harness checking(inputs);
    checking->setSelection({checking.id(0)});
    // The capabilities are filled in already, but the check has not run. What enables the preview
    // is the finished check and not the presence of probed tracks.
    EXPECT_FALSE(checking->selectionCommands()[int(Review::SelectionCommand::preview)].enabled);
    EXPECT_EQ(checking->sourceStatusMessage(), Review::kCheckingSources);
}

TEST(MergeReviewSelectionCommands, RowMenusActOnTheRowOrTheSelectionAndDuplicatesSelectTheCopies) {
    Harness h(moments());
    const Uuid a = h.id(0), b = h.id(1), c = h.id(2);
    h->setSelection({a, b});
    // A menu opened on a row outside the selection acts on that row alone; on a selected row it
    // acts on the whole selection.
    EXPECT_EQ(h->targetIDs(c), (std::set<Uuid>{c}));
    EXPECT_EQ(h->targetIDs(a), (std::set<Uuid>{a, b}));
    h->chooseMenuItem(c, Review::RowMenuItem::moveUp);
    EXPECT_EQ(h.order(), (std::vector<std::string>{"walk.mp4@2", "walk.mp4@40", "pier.mp4@0"}));
    EXPECT_EQ(h->editor().selection, (std::set<Uuid>{a, b})) << "the selection is not changed by the target";
    const std::size_t steps = h->editor().undoStack.size();
    // pier is selected together with the first walk and is already last. The selection moves as a
    // block or not at all, so walk stays put too although it has room below it.
    h->chooseMenuItem(b, Review::RowMenuItem::moveDown);
    EXPECT_EQ(h.order(), (std::vector<std::string>{"walk.mp4@2", "walk.mp4@40", "pier.mp4@0"}))
        << "the selection moves as one: its last row is at the end";
    EXPECT_EQ(h->editor().undoStack.size(), steps);
    EXPECT_EQ(h->arrangementTitle(), "Custom Order");
    h->duplicateSelection();
    EXPECT_EQ(h->editor().selection.size(), 2u);
    EXPECT_FALSE(h->editor().selection.contains(a)) << "the copies are selected";
    h->duplicateSelection();
    EXPECT_EQ(h.order(),
              (std::vector<std::string>{"walk.mp4@2", "walk.mp4@40", "pier.mp4@0", "walk.mp4@2#1", "pier.mp4@0#1",
                                        "walk.mp4@2#2", "pier.mp4@0#2"}))
        << "each copy after the last selected entry, both copies of one entry in order of creation";
    // This row is not among the selected copies, so one entry goes and not three: 7 become 6, and
    // a single undo brings it back.
    h->chooseMenuItem(c, Review::RowMenuItem::remove);
    EXPECT_EQ(h.composition().occurrences.size(), 6u);
    h->undo();
    EXPECT_EQ(h.composition().occurrences.size(), 7u);
}

TEST(MergeReviewArrangement, SortsKeepMomentsChronologicalAndUndatedLast) {
    using Clock = std::chrono::system_clock;
    // Whole days counted from the clock's epoch. The base of 18000 carries no meaning; the tests
    // use only which day comes before which.
    const auto day = [](int d) { return Clock::time_point(std::chrono::hours(24 * (18000 + d))); };
    // b.mp4 is added with its later piece first, so a sort that merely kept the added order within
    // a file would show 30 before 5. The two a.mp4 files differ only by folder.
    Harness h({Input::timed({media("b.mp4"), {30, 40}}), Input::timed({media("a.mp4"), {0, 50}}),
               Input::timed({media("b.mp4"), {5, 8}}), Input::timed({media("c.mp4"), {0, 2}}),
               Input::timed({"/other/a.mp4", {0, 1}})});
    EXPECT_EQ(h->availableSortKeys(), (std::vector<Key>{Key::name, Key::fileType, Key::duration})) << "none in the folder";
    EXPECT_EQ(h->arrangementTitle(), "Original Order");
    FileItem a, b, elsewhere;
    a.url = media("a.mp4");
    a.modifiedDate = day(1);
    b.url = media("b.mp4");
    b.modifiedDate = day(3);
    b.firstObservedAt = day(2);
    elsewhere.url = media("unrelated.mp4");
    elsewhere.firstObservedAt = day(9);
    // Neither c.mp4 nor /other/a.mp4 has an item here, so both are undated. The latter shares its
    // file name with a dated item, which shows that items are matched by path and not by name.
    h.folder = {a, b, elsewhere};
    EXPECT_EQ(h->availableSortKeys(), (std::vector<Key>{Key::name, Key::fileType, Key::modifiedDate, Key::dateAdded, Key::duration}));
    struct Case {
        Key key;
        bool reversed;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {Key::name, false, {"a.mp4@0", "a.mp4@0", "b.mp4@5", "b.mp4@30", "c.mp4@0"}},
        {Key::name, true, {"c.mp4@0", "b.mp4@5", "b.mp4@30", "a.mp4@0", "a.mp4@0"}},
        {Key::modifiedDate, false, {"b.mp4@5", "b.mp4@30", "a.mp4@0", "a.mp4@0", "c.mp4@0"}},
        // Undated last both ways, among themselves by name in the chosen direction.
        {Key::modifiedDate, true, {"a.mp4@0", "b.mp4@5", "b.mp4@30", "c.mp4@0", "a.mp4@0"}},
        {Key::duration, false, {"a.mp4@0", "b.mp4@5", "b.mp4@30", "c.mp4@0", "a.mp4@0"}},
        {Key::duration, true, {"a.mp4@0", "c.mp4@0", "b.mp4@5", "b.mp4@30", "a.mp4@0"}},
    };
    // Each sort starts from the order the last one left, so the expected lists also show that a
    // result does not depend on what came before. In Key::duration the pieces of b.mp4 stay
    // together with 5 first, although that piece lasts 3 seconds and the other 10.
    for (const auto& c : cases) {
        h->applySort(c.key, c.reversed);
        EXPECT_EQ(h.order(), c.order) << json::enumRaw(c.key, kCompositionSortKeyNames) << (c.reversed ? " reversed" : "");
        EXPECT_EQ(h->arrangementTitle(), Review::sortKeyTitle(c.key));
    }
    // The two a.mp4 sources tie on the name and fall to the path.
    h->applySort(Key::name, false);
    EXPECT_EQ(h.composition().source(h.composition().occurrences[0])->url, "/home/editor/Media/a.mp4");
    EXPECT_EQ(h.composition().source(h.composition().occurrences[1])->url, "/other/a.mp4");
    const std::size_t steps = h->editor().undoStack.size();
    h->applySort(Key::name, false);
    EXPECT_EQ(h->editor().undoStack.size(), steps) << "the same sort again is no step";
    // The pair holds the title for the plain direction first and the reversed one second. For
    // names plain is ascending, while for dates and durations plain means newest or longest first.
    EXPECT_EQ(Review::sortDirectionTitles(Key::name), (std::pair<std::string, std::string>{"A \u2192 Z", "Z \u2192 A"}));
    EXPECT_EQ(Review::sortDirectionTitles(Key::dateAdded).first, "Newest First");
    EXPECT_EQ(Review::sortDirectionTitles(Key::duration).second, "Shortest First");
}

TEST(MergeReviewArrangement, ResetKeepsCopiesRemovalsAndTimingEdits) {
    Harness h(moments());
    const Uuid first = h.id(0), second = h.id(1);
    h->setSelection({first, second});
    h->duplicateSelection();  // copies of both, after pier
    h->removeEntry(first);
    // This changes the range of pier itself and not of its copy, so after the reset the two can be
    // told apart as pier.mp4@1 and pier.mp4@0#1.
    h->perform({Command::SetRange{second, {1, 4}, 31}});
    h->applySort(Key::name, true);
    h->resetOrder();
    EXPECT_EQ(h->arrangementTitle(), "Original Order");
    EXPECT_EQ(h.order(), (std::vector<std::string>{"walk.mp4@2#1", "pier.mp4@1", "pier.mp4@0#1", "walk.mp4@40"}))
        << "a copy whose entry was removed takes its place";
    EXPECT_EQ(h.composition().occurrences[1].content.range, (ClipRange{1, 4}));
    // Counted after the first reset. The total of one more step below therefore covers two claims:
    // the second reset adds none, and the move adds one.
    const std::size_t steps = h->editor().undoStack.size();
    h->resetOrder();
    h->setSelection({h.id(2)});
    h->moveSelection(-1);  // pier's copy before pier
    EXPECT_EQ(h->editor().undoStack.size(), steps + 1);
    EXPECT_EQ(h->arrangementTitle(), "Custom Order");
    h->undo();
    // The title follows the history, so undoing the move brings back the title of the arrangement
    // before it.
    EXPECT_EQ(h->arrangementTitle(), "Original Order");
}

TEST(MergeReviewArrangement, TailNoticeFromTheLastPlacements) {
    struct Case {
        double image;  // the one image's display duration over 10 s of sound
        std::optional<Review::TailNotice> notice;
    };
    // The sound lasts 10 seconds. An image of 7.5 leaves 2.5 seconds of black, one of 71 runs 61
    // seconds past the sound, which reads 01:01, and one of 10 ends with it and gives no notice.
    const std::vector<Case> cases = {
        {7.5, Review::TailNotice{"merge.review.blackTail", "Black after images: 00:02.5; audio continues."}},
        {71, Review::TailNotice{"merge.review.silentTail", "Silence after soundtrack: 01:01; images continue."}},
        {10, std::nullopt},
    };
    for (const auto& c : cases) {
        Harness h(soundtrack("tone.m4a", 1, 10));
        h->perform({Command::SetImageDuration{{h.id(1)}, c.image}});
        EXPECT_EQ(h->tailNotice(), c.notice) << c.image;
        EXPECT_TRUE(h->showsEvenlyDistribute());
        // Distributing is offered in the 10 second case too, where the image already ends with the
        // sound. Calling it once uses it up: the second call below adds no step.
        EXPECT_TRUE(h->canEvenlyDistribute());
        h->evenlyDistributeImages();
        EXPECT_EQ(h->tailNotice(), std::nullopt) << "shared evenly, the image ends with the sound";
        const std::size_t steps = h->editor().undoStack.size();
        h->evenlyDistributeImages();
        EXPECT_EQ(h->editor().undoStack.size(), steps) << "nothing left to distribute";
        h->choose(Review::PickerKind::behavior, 0);
        EXPECT_FALSE(h->showsEvenlyDistribute());
        EXPECT_EQ(h->tailNotice(), std::nullopt) << "in order: no tail";
    }
    Harness plain(moments());
    EXPECT_FALSE(plain->showsEvenlyDistribute()) << "a review without images";
}

TEST(MergeReviewRows, DropsMoveOnlyTheirRoleAndRefuseRowsOutsideTheList) {
    Harness h({Input::timed({media("tone.m4a"), {0, 30}}, true), Input::timed({media("hum.m4a"), {0, 30}}, true),
               Input::still(media("a.png")), Input::still(media("b.png")), Input::still(media("c.png"))});
    ASSERT_EQ(h->listSections().size(), 2u);
    const auto before = h.composition().sequenceOccurrences();
    // The target is a gap counted before the row is taken out: from 0 to 3 in a list of three
    // means behind the last row, giving b, c, a.
    EXPECT_TRUE(h->moveRows(MediaComposition::Role::soundtrackImage, {0}, 3));
    std::vector<std::string> images;
    for (const auto& o : h.composition().stillOccurrences()) images.push_back(h.composition().source(o)->url);
    EXPECT_EQ(images, (std::vector<std::string>{media("b.png"), media("c.png"), media("a.png")}));
    EXPECT_EQ(h.composition().sequenceOccurrences(), before) << "the sound did not move";
    EXPECT_TRUE(h->moveRows(MediaComposition::Role::sequence, {1}, 0));
    EXPECT_EQ(h.composition().source(h.composition().sequenceOccurrences()[0])->url, media("hum.m4a"));
    const std::size_t steps = h->editor().undoStack.size();
    EXPECT_FALSE(h->moveRows(MediaComposition::Role::sequence, {2}, 0)) << "no third sound row";
    // With three images the gaps run from 0 to 3, so 4 lies outside the list. Refusals return
    // false and leave the history alone.
    EXPECT_FALSE(h->moveRows(MediaComposition::Role::soundtrackImage, {0}, 4));
    EXPECT_EQ(h->editor().undoStack.size(), steps);
    // A drop on the row's own place is accepted, unlike the two above, and returns true. The
    // return value tells whether the drop was valid, not whether anything moved.
    EXPECT_TRUE(h->moveRows(MediaComposition::Role::sequence, {0}, 0));
    EXPECT_EQ(h->editor().undoStack.size(), steps) << "a drop in place is no step";
}

TEST(MergeReviewRevision, CachedValuesEqualAFreshComputation) {
    Harness h(soundtrack("walk.mp4", 3));
    h.check();
    // Compares what the model hands out with the same values computed anew from the current
    // composition. A cached value that was not renewed after an edit shows up as a difference, and
    // the text names the step that left it stale.
    const auto same = [&](const char* after) {
        const MediaComposition& c = h.composition();
        EXPECT_EQ(h->schedule(), c.schedule()) << after;
        for (const bool join : {false, true}) {
            std::optional<CompositionPreview> fresh;
            // A preview belongs to exactly one selected entry. With none or several, or when the
            // build reports an error, fresh stays empty and the model must have none either.
            if (h->editor().selection.size() == 1)
                if (auto built = CompositionPreview::build(c, *h->editor().selection.begin(), join, 2);
                    std::holds_alternative<CompositionPreview>(built))
                    fresh = std::get<CompositionPreview>(built);
            auto cached = h->selectionPreview(join);
            if (cached && fresh) cached->id = fresh->id;  // every build has its own id
            EXPECT_EQ(cached, fresh) << after << (join ? " join" : "");
        }
        const auto schedule = c.schedule();
        for (const auto& o : c.stillOccurrences()) {
            std::optional<double> fresh;
            // std::get throws if the schedule failed, so the steps below have to keep the
            // composition one that can be scheduled. An image without a placement leaves fresh
            // empty, and the model must then report no duration.
            for (const auto& p : std::get<MediaComposition::Schedule>(schedule).imagePlacements)
                if (p.occurrenceID == o.id) fresh = p.duration;
            EXPECT_EQ(h->imageDisplayDuration(o.id), fresh) << after;
        }
    };
    h->setSelection({h.id(1)});
    same("opened");
    h->perform({Command::SetImageDuration{{h.id(1)}, 12}});
    same("a duration");
    h->setSelection({h.id(2)});
    same("another selection");
    h->moveSelection(-1);
    same("a move");
    // Undo and redo bring back an earlier composition, where a cache keyed too loosely could keep
    // the values of the later one. That is why the comparison follows each of them.
    h->undo();
    same("undo");
    h->redo();
    same("redo");
    h->duplicateSelection();
    same("a duplicate");
    h->removeEntries();
    same("a removal");
}

}  // namespace
}  // namespace editing_test
}  // namespace tovrin
