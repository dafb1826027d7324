// The whole-file merge checks of a listing's items: the mix or the refusal of
// a selection, the inputs of whole files and stills, the files still to be
// measured, the windows of timed inputs and the refusals' texts.
#include "Tovrin/composition/merge_item_inputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovrin {
namespace {

using ErrorKind = MergeSelectionError::Kind;

// Without a duration the item stands for a file not measured yet; the path is always directly
// under /m.
FileItem item(const std::string& name, MediaKind kind, std::optional<double> duration = std::nullopt,
              bool isDirectory = false) {
    FileItem made = FileItem::placeholder("/m/" + name, name, isDirectory, kind, false, std::nullopt);
    made.durationSeconds = duration;
    return made;
}

TEST(MergeSelectionMix, RefusalsComeInOrderAndAcceptedSelectionsNameTheirMix) {
    struct Case {
        const char* name;
        std::vector<FileItem> items;
        // Either the mix of an accepted selection or the refusal, compared as one value, so a
        // refusal where a mix is due also fails.
        std::variant<MergeSelectionMix, MergeSelectionError> expected;
    };
    // The order of the checks decides, not that of the items: the document comes first in its
    // list, yet the folder is reported. Lengths play no part here, so files without one are
    // accepted. Images alone are mixed; with an audio file they become images with sound.
    const std::vector<Case> cases = {
        {"nothing", {}, MergeSelectionError{ErrorKind::emptySelection}},
        {"a folder before the document's kind",
         {item("Doc.pdf", MediaKind::document), item("Clips", MediaKind::folder, std::nullopt, true)},
         MergeSelectionError{ErrorKind::containsFolders}},
        {"a document", {item("a.mov", MediaKind::video, 3), item("n.txt", MediaKind::document)},
         MergeSelectionError{ErrorKind::unsupportedKinds}},
        {"two videos", {item("a.mov", MediaKind::video), item("b.mp4", MediaKind::video)},
         MergeSelectionMix::videosOnly},
        {"audio", {item("a.m4a", MediaKind::audio)}, MergeSelectionMix::audioOnly},
        {"a video and an audio file", {item("a.mov", MediaKind::video), item("b.m4a", MediaKind::audio)},
         MergeSelectionMix::mixed},
        {"three images",
         {item("a.jpg", MediaKind::image), item("b.png", MediaKind::image), item("c.heic", MediaKind::image)},
         MergeSelectionMix::mixed},
        {"two images and an audio file",
         {item("a.jpg", MediaKind::image), item("b.m4a", MediaKind::audio), item("c.png", MediaKind::image)},
         MergeSelectionMix::imagesWithSound},
    };
    for (const Case& c : cases) EXPECT_EQ(mergeSelectionMix(c.items), c.expected) << c.name;
}

TEST(MergeInputsFromItems, StillsCarryTheirURLAndTimedFilesRunWholeInItemOrder) {
    // The image has a length of 0, which would refuse a timed file but does not matter for a
    // still.
    const auto planned = mergeInputsFromItems(
        {item("b.m4a", MediaKind::audio, 12.5), item("a.jpg", MediaKind::image, 0), item("c.mov", MediaKind::video, 3)});
    ASSERT_TRUE(std::holds_alternative<MergeItemInputs>(planned));
    const auto& got = std::get<MergeItemInputs>(planned);
    // The single image beside two timed files is enough for this mix.
    EXPECT_EQ(got.mix, MergeSelectionMix::imagesWithSound);
    // Each timed input runs from 0 to the measured length and is marked as a whole file, and the
    // still keeps its place between them.
    EXPECT_EQ(got.inputs, (std::vector<MediaComposition::Input>{
                              MediaComposition::Input::timed({"/m/b.m4a", {0, 12.5}}, true),
                              MediaComposition::Input::still("/m/a.jpg"),
                              MediaComposition::Input::timed({"/m/c.mov", {0, 3}}, true),
                          }));
    // The still has no window and is passed over; the timed files keep their order.
    EXPECT_EQ(timedSupercutWindows(got.inputs),
              (std::vector<SupercutWindow>{{"/m/b.m4a", {0, 12.5}}, {"/m/c.mov", {0, 3}}}));
}

TEST(MergeInputsFromItems, AnUnusableLengthRefusesTheSelectionNamingTheFirstSuchFile) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Five ways to be unusable: not measured, zero, negative, not a number and infinite. A check
    // for a missing or zero length alone would let the others through as the end of a window.
    for (const std::optional<double> bad : {std::optional<double>(), std::optional(0.0), std::optional(-2.0),
                                            std::optional(nan), std::optional(inf)}) {
        // The last file has no length either, but only the first one at fault is named.
        const auto planned = mergeInputsFromItems(
            {item("fine.mov", MediaKind::video, 4), item("Bad Take.mov", MediaKind::video, bad),
             item("later.m4a", MediaKind::audio)});
        ASSERT_TRUE(std::holds_alternative<MergeSelectionError>(planned));
        const auto& error = std::get<MergeSelectionError>(planned);
        // The refusal carries the name as displayed, not the path, and the message puts it into
        // its text.
        EXPECT_EQ(error, (MergeSelectionError{ErrorKind::unreadableDuration, "Bad Take.mov"}));
        EXPECT_EQ(error.message(),
                  "Tovrin could not read the length of Bad Take.mov. Check that it plays, then try again.");
    }
    // The mix's refusal comes first.
    EXPECT_EQ(std::get<MergeSelectionError>(mergeInputsFromItems({item("x.mov", MediaKind::video), item("d", MediaKind::folder, {}, true)})),
              MergeSelectionError{ErrorKind::containsFolders});
}

TEST(ItemsMissingDuration, ListsOnlyVideoAndAudioWithoutAUsableLength) {
    // Lengths of 0 and -1 count as missing, just like none at all. The image, the document and the
    // folder have no length either, but they are never listed, as there is nothing to measure.
    const std::vector<FileItem> items = {
        item("a.mov", MediaKind::video),       item("b.m4a", MediaKind::audio, 0), item("c.mov", MediaKind::video, 2),
        item("d.jpg", MediaKind::image),       item("e.txt", MediaKind::document), item("f", MediaKind::folder, {}, true),
        item("g.m4a", MediaKind::audio, -1),
    };
    std::vector<std::string> names;
    for (const FileItem& missing : itemsMissingDuration(items)) names.push_back(missing.displayName);
    // The files come back in the order of the items.
    EXPECT_EQ(names, (std::vector<std::string>{"a.mov", "b.m4a", "g.m4a"}));
}

// These four texts are fixed, while the one for an unreadable length includes a file name and is
// checked with its refusal above.
TEST(MergeSelectionError, EachRefusalHasItsText) {
    EXPECT_EQ(MergeSelectionError{ErrorKind::emptySelection}.message(),
              "Select at least one video, audio file, or image to arrange.");
    EXPECT_EQ(MergeSelectionError{ErrorKind::containsFolders}.message(), "Select files only; folders cannot be merged.");
    EXPECT_EQ(MergeSelectionError{ErrorKind::unsupportedKinds}.message(),
              "Select videos, audio files, or images; documents and other files cannot be merged.");
    // Built by hand here, since a selection of images alone is accepted as mixed and does not lead
    // to this refusal.
    EXPECT_EQ(MergeSelectionError{ErrorKind::imagesNeedSound}.message(),
              "Select at least one audio file or video with audio to accompany the images.");
}

}  // namespace
}  // namespace tovrin
