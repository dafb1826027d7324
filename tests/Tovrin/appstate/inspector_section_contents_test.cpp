// The inspector's section contents as plain values: file information with
// its type facts and the image viewer's, the transcription controls, the
// folder's capability rows, the selection totals (saturating) and summary,
// the current folder, the viewer rows, the outline, chapters and pages, and
// where each action goes.
#include "Tovrin/appstate/inspector_section_contents.h"
#include "Tovrin/appstate/inspector_sections.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/timecode/time_code.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovrin {
namespace {

// Fixed so that digit grouping and decimals do not follow the machine: 12345 words read "12,345".
// Tests pass it to each function that formats numbers by a locale.
const QLocale kContentsLocale(QStringLiteral("en_US"));

// Builds an item under /Library/Interviews, the folder that the expected paths below spell out. A
// size left out means unmeasured, which the totals treat differently from a measured size of 0.
FileItem contentsItem(const std::string& name, MediaKind kind, std::optional<std::int64_t> size = std::nullopt) {
    FileItem item = FileItem::placeholder("/Library/Interviews/" + name, name, kind == MediaKind::folder, kind, false,
                                          std::nullopt);
    item.fileSize = size;
    return item;
}

// Reduces rows to one string each, so a test can compare the whole order at once. A divider
// becomes a dash, and a row without a label is represented by its value.
std::vector<std::string> rowLabels(const std::vector<InspectorContentRow>& rows) {
    std::vector<std::string> out;
    for (const InspectorContentRow& row : rows)
        out.push_back(row.style == InspectorContentRow::Style::divider ? "—" : row.label.empty() ? row.value : row.label);
    return out;
}

// Returns the first row with this label. An absent row gives an empty optional, which differs from
// a row whose value is an empty string, so tests can check that a row is left out.
std::optional<std::string> rowValue(const InspectorContent& content, const std::string& label) {
    for (const InspectorContentRow& row : content.rows)
        if (row.label == label) return row.value;
    return std::nullopt;
}

std::vector<std::string> buttonTitles(const InspectorContent& content) {
    std::vector<std::string> out;
    for (const InspectorContentButton& button : content.buttons) out.push_back(button.title);
    return out;
}

// Starts from the facts inferred for a .mov and replaces the codec lists alone. The format part is
// therefore filled in even with both lists empty, which is why rows without codecs below still
// have "Format".
FileTypeFacts facts(std::vector<std::string> video, std::vector<std::string> audio) {
    FileTypeFacts facts = FileTypeFacts::inferred("/x/a.mov", MediaKind::video, std::nullopt, std::nullopt);
    facts.videoCodecs = std::move(video);
    facts.audioCodecs = std::move(audio);
    return facts;
}

TEST(InspectorSectionContentsTest, FolderInformationHasNoFileRowsAndOpensTheFolder) {
    // The folder is deliberately given a size, a date, pixel dimensions and, through the facts, a
    // codec. Size and date do appear, while the exact label list shows that Resolution, Format,
    // Codecs and Availability stay away from a folder.
    FileItem folder = contentsItem("Outtakes", MediaKind::folder, 4096);
    folder.modifiedDate = FileItem::Time{} + std::chrono::hours(24 * 365 * 50);
    folder.pixelSize = PixelSize{10, 10};
    const InspectorContent content = fileInfoContent(folder, FileAvailabilityState::local(), facts({"H.264"}, {}), {});
    EXPECT_EQ(rowLabels(content.rows), (std::vector<std::string>{"Name", "Kind", "Path", "Modified", "Size"}));
    EXPECT_EQ(rowValue(content, "Kind"), "Folder");
    EXPECT_EQ(content.rows[0].identifier, "pane.inspector.selected-item");
    EXPECT_EQ(content.rows[2].identifier, "pane.inspector.path");
    EXPECT_EQ(buttonTitles(content), (std::vector<std::string>{"Open in File Manager", "Copy Path"}));
    // A folder is opened itself, whereas a file is shown inside its parent folder. The different
    // button title has to go with a different action kind.
    EXPECT_EQ(content.buttons[0].action.kind, InspectorAction::Kind::openFolderInFileManager);
    EXPECT_EQ(content.buttons[0].identifier, "pane.inspector.finder-action");
    EXPECT_EQ(content.buttons[1].identifier, "pane.inspector.copy-path");
}

// Each case compares the complete list of labels, so a row that is missing, added or out of place
// fails. The values are checked for those rows where the wording matters.
TEST(InspectorSectionContentsTest, FileRows) {
    struct Case {
        const char* name;
        FileItem item;
        // What was observed wins over the item's own availability, even when it is the unknown
        // state, which then hides the row. The item's own value is used only when nothing was
        // observed.
        std::optional<FileAvailabilityState> observed;
        FileTypeFacts typeFacts;
        std::vector<std::string> labels;
        std::vector<std::pair<std::string, std::string>> values;
    };
    FileItem video = contentsItem("a.mov", MediaKind::video);
    video.pixelSize = PixelSize{1920, 1080};
    video.durationSeconds = 75;
    // Size and duration treat zero differently: 0 bytes is a real measurement and keeps its row,
    // while 0 seconds counts as no duration.
    FileItem silent = contentsItem("b.wav", MediaKind::audio, 0);
    silent.durationSeconds = 0;
    // An infinite duration cannot be split into hours, minutes and seconds, so the row is left out
    // instead of showing a meaningless number.
    FileItem endless = contentsItem("c.wav", MediaKind::audio);
    endless.durationSeconds = std::numeric_limits<double>::infinity();
    FileItem cloud = contentsItem("d.wav", MediaKind::audio);
    cloud.availability = FileAvailabilityState::local();
    const Case cases[] = {
        {"video with both codecs, resolution and duration", video, std::nullopt, facts({"H.264"}, {"AAC"}),
         {"Name", "Kind", "Format", "Codecs", "Path", "Resolution", "Duration"},
         {{"Codecs", "H.264, AAC"}, {"Resolution", "1920\u00d71080"}, {"Kind", "Video"}}},
        {"no codecs, no availability observed", contentsItem("e.mov", MediaKind::video), std::nullopt, facts({}, {}),
         {"Name", "Kind", "Format", "Path"}, {}},
        {"observed on this computer", contentsItem("e.mov", MediaKind::video), FileAvailabilityState::local(), facts({}, {}),
         {"Name", "Kind", "Format", "Availability", "Path"}, {{"Availability", "On this computer"}}},
        {"the item's own availability when none is observed", cloud, std::nullopt, facts({}, {}),
         {"Name", "Kind", "Format", "Availability", "Path"}, {{"Availability", "On this computer"}}},
        {"an observed unknown state hides the row", cloud, FileAvailabilityState::unknown(), facts({}, {}),
         {"Name", "Kind", "Format", "Path"}, {}},
        {"zero duration has no row, zero size still shows", silent, std::nullopt, facts({}, {}),
         {"Name", "Kind", "Format", "Path", "Size"}, {{"Kind", "Audio"}}},
        {"infinite duration has no row", endless, std::nullopt, facts({}, {}), {"Name", "Kind", "Format", "Path"}, {}},
    };
    for (const Case& c : cases) {
        const InspectorContent content = fileInfoContent(c.item, c.observed, c.typeFacts, {});
        EXPECT_EQ(rowLabels(content.rows), c.labels) << c.name;
        for (const auto& [label, expected] : c.values) EXPECT_EQ(rowValue(content, label), expected) << c.name << " " << label;
        EXPECT_EQ(buttonTitles(content), (std::vector<std::string>{"Show in File Manager", "Copy Path"})) << c.name;
    }
}

// One file's length reads the same whole seconds wherever it shows: the
// inspector's Duration row, the browser's detail line (grid cards, table
// rows and the gallery take it) and the viewer's time code, all with the
// fraction dropped.
TEST(InspectorSectionContentsTest, OneFilesLengthReadsTheSameInTheInspectorTheBrowserAndTheViewer) {
    struct Case {
        double seconds;
        const char* inspector;
        const char* viewer;
    };
    // The values lie where rounding would show. 12.96 must read 12 seconds and not 13, and 3599.6
    // must stay "59m 59s", since rounding up would carry it to a full hour and change the shape of
    // both texts.
    const Case cases[] = {
        {12.96, "0m 12s", "00:12"},      {13.5, "0m 13s", "00:13"},          {0.4, "0m 0s", "00:00"},
        {59.99, "0m 59s", "00:59"},      {3599.6, "59m 59s", "59:59"},       {3600.4, "1h 0m 0s", "01:00:00"},
        {3725.9, "1h 2m 5s", "01:02:05"},
    };
    // "1h 2m 5s" and "62m 5s" as seconds.
    const auto abbreviatedSeconds = [](const std::string& text) {
        // Digits collect into number; a unit letter adds them to the total and starts again, and
        // spaces are skipped. "1h 2m 5s" gives 3600 + 120 + 5 = 3725, the same as the time code
        // "01:02:05".
        double total = 0, number = 0;
        for (const char c : text) {
            if (c >= '0' && c <= '9') number = number * 10 + (c - '0');
            else if (c == 'h') total += number * 3600, number = 0;
            else if (c == 'm') total += number * 60, number = 0;
            else if (c == 's') total += number, number = 0;
        }
        return total;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        FileItem item = contentsItem("take.wav", MediaKind::audio, 1000);
        item.durationSeconds = c.seconds;
        const InspectorContent content = fileInfoContent(item, std::nullopt, {}, {});
        EXPECT_EQ(rowValue(content, "Duration"), c.inspector);
        // The detail line may go on after the length, so only as many characters as the expected
        // text has are compared. The length must therefore come first in that line.
        EXPECT_EQ(item.detailText().substr(0, std::string(c.inspector).size()), c.inspector) << item.detailText();
        const std::string viewer = MomentCitation::timestamp(c.seconds);
        EXPECT_EQ(viewer, c.viewer);
        // The fallbacks differ on purpose: an absent row counts as 0 seconds and an unreadable
        // time code as -1, so two failures cannot pass as equal.
        EXPECT_EQ(abbreviatedSeconds(rowValue(content, "Duration").value_or("")), parseTimeCode(viewer).value_or(-1));
    }
}

TEST(InspectorSectionContentsTest, ImageRowsReadTheViewerButFormatOnlyForTheLoadedImage) {
    FileItem image = contentsItem("Cover.png", MediaKind::image);
    image.pixelSize = PixelSize{10, 20};
    FileTypeFacts viewerFacts = facts({"PNG viewer"}, {});
    // The viewer first holds a different image from the inspected one. Its dimensions, colour
    // space and capture date are shown all the same, but its type facts are not used until the
    // loaded path is that of the item.
    InspectorImageViewerFacts viewer{"/Library/Other/Else.jpg", PixelSize{4000, 3000}, "RGB", "2024:05:01 10:00:00",
                                     viewerFacts};
    const FileTypeFacts stateFacts = facts({"from state"}, {});
    EXPECT_EQ(inspectedTypeFacts(image, viewer, stateFacts), stateFacts) << "another image is loaded";
    const InspectorContent other = fileInfoContent(image, std::nullopt, stateFacts, viewer);
    EXPECT_EQ(rowValue(other, "Dimensions"), "4000\u00d73000");
    EXPECT_EQ(rowValue(other, "Color Space"), "RGB");
    EXPECT_EQ(rowValue(other, "Capture Date"), "2024:05:01 10:00:00");

    // The path has a "/./" in it and still counts as the same image, so both sides are normalised
    // before the comparison. A plain string comparison would fall back to the state's facts here.
    viewer.loadedURL = "/Library/Interviews/./Cover.png";
    EXPECT_EQ(inspectedTypeFacts(image, viewer, stateFacts), viewerFacts) << "the loaded image, standardised";
    // A matching path is not enough: while the viewer has no facts of its own, the state's are
    // used, so the Format row does not vanish during loading.
    viewer.typeFacts.reset();
    EXPECT_EQ(inspectedTypeFacts(image, viewer, stateFacts), stateFacts) << "the viewer holds no facts yet";

    // Without any viewer facts the dimensions come from the item, 10 by 20, and rows that only the
    // viewer can fill, such as Color Space, are left out.
    const InspectorContent own = fileInfoContent(image, std::nullopt, stateFacts, {});
    EXPECT_EQ(rowValue(own, "Dimensions"), "10\u00d720") << "the item's size without the viewer's";
    EXPECT_FALSE(rowValue(own, "Color Space"));
}

// Builds a summary in en-US, the language that the status texts below repeat. The second argument
// matters for a partial transcript, whose status names how far it reaches.
TranscriptSummary summary(std::int64_t segments, double through = 0) {
    TranscriptSummary summary;
    summary.language = "en-US";
    summary.segmentCount = segments;
    summary.finalizedThroughSeconds = through;
    return summary;
}

TEST(InspectorSectionContentsTest, TranscriptionControls) {
    struct Case {
        const char* name;
        TranscriptStatus status;
        // Empty means that the look for a sidecar has not been answered yet. The controls then
        // behave as if there were none and offer "Transcribe Once", because "Re-transcribe" would
        // claim a transcript that may not exist.
        std::optional<bool> sidecar;
        bool automatic;
        bool excluded;
        const char* statusText;
        std::vector<std::string> buttons;
    };
    // The first button follows the sidecar and not the status: a status of none with a sidecar
    // present still reads "Re-transcribe", and a partial transcript without one reads "Transcribe
    // Once". The second button appears only in an automatic folder. The 3725.9 seconds of the
    // partial case drop their fraction and read "1:02:05".
    const Case cases[] = {
        {"a sidecar the index does not know yet", TranscriptStatus::none(), true, false, false, "Not transcribed",
         {"Re-transcribe"}},
        {"probe not answered yet", TranscriptStatus::none(), std::nullopt, false, false, "Not transcribed",
         {"Transcribe Once"}},
        {"one segment", TranscriptStatus::transcribed(summary(1)), true, false, false, "1 segment \u2022 en-US",
         {"Re-transcribe"}},
        {"three segments in an automatic folder", TranscriptStatus::transcribed(summary(3)), true, true, false,
         "3 segments \u2022 en-US", {"Re-transcribe", "Exclude from Automatic Transcription"}},
        {"partial, excluded", TranscriptStatus::partial(summary(2, 3725.9)), false, true, true,
         "Partial transcript through 1:02:05", {"Transcribe Once", "Allow Automatic Transcription"}},
        {"transcribing", TranscriptStatus::transcribing(), false, false, false, "Transcribing\u2026", {"Transcribe Once"}},
        // Not "Not transcribed": the file lies there and transcribing again replaces it.
        {"a sidecar that cannot be read", TranscriptStatus::unreadable("Permission denied."), true, true, false,
         "Transcript can\u2019t be read", {"Re-transcribe", "Exclude from Automatic Transcription"}},
    };
    const FileItem item = contentsItem("a.mov", MediaKind::video);
    for (const Case& c : cases) {
        const InspectorTranscriptionFacts facts{c.status, c.sidecar, c.automatic, c.excluded};
        const InspectorContent content = transcriptionControls(item, facts);
        EXPECT_EQ(rowValue(content, "Status"), c.statusText) << c.name;
        EXPECT_EQ(buttonTitles(content), c.buttons) << c.name;
        const bool unreadable = c.status.kind() == TranscriptStatus::Kind::unreadable;
        // An unreadable transcript puts its explanation before the standing note on one-time
        // transcription, which makes two footer rows. The standing note is last in both forms and
        // is therefore read with back() below.
        ASSERT_EQ(content.footer.size(), unreadable ? 2u : 1u) << c.name;
        if (unreadable) {
            EXPECT_EQ(content.footer[0].value, "This file\u2019s transcript can\u2019t be read: Permission denied.\n"
                                               "Transcribe the file again to replace it.\n\nCode: TVR-TRN-0006");
        }
        EXPECT_EQ(content.footer.back().value,
                  "One-time transcription does not change this folder\u2019s continuous setting.");
        if (unreadable) {
            EXPECT_EQ(content.buttons[0].help, "Transcribe this file again, replacing its transcript");
        }
        EXPECT_EQ(content.buttons[0].action.kind, InspectorAction::Kind::transcribeItem);
        // The second button exists only in an automatic folder, so indexing it outside this
        // condition would run past the list. Its action carries the state to set: an excluded file
        // gets false, any other true.
        if (c.automatic) {
            EXPECT_EQ(content.buttons[1].action.kind, InspectorAction::Kind::setAutomaticTranscriptionExcluded);
            EXPECT_EQ(content.buttons[1].action.excluded, !c.excluded) << c.name << ": the opposite of what it shows";
        }
    }
}

TEST(InspectorSectionContentsTest, TranscriptionFactsCompareResolvedPaths) {
    // Folder and file are looked up in two separate sets. The second call uses a folder that is
    // not in the enabled set and a file that is not in the excluded set, so both facts have to
    // come out false.
    const std::set<std::string> enabled{"/srv/media"};
    const std::set<std::string> excluded{"/srv/media/a.mov"};
    const auto inFolder = transcriptionFacts(TranscriptStatus::none(), false, "/srv/media/a.mov", "/srv/media", enabled, excluded);
    EXPECT_TRUE(inFolder.folderIsAutomatic);
    EXPECT_TRUE(inFolder.isExcluded);
    const auto elsewhere = transcriptionFacts(TranscriptStatus::none(), false, "/srv/other/a.mov", "/srv/other", enabled, excluded);
    EXPECT_FALSE(elsewhere.folderIsAutomatic);
    EXPECT_FALSE(elsewhere.isExcluded);
    // The suffix is appended to the whole file name and does not replace the extension. a.mov and
    // a.wav in one folder therefore have different sidecars.
    EXPECT_EQ(transcriptSidecarPath("/srv/media/a.mov"), std::filesystem::path("/srv/media/a.mov.transcript.json"));

    // Several selected items share one button with its own action kind, because the call has to
    // take the selection and not a single item.
    const InspectorContent several = transcribeSelectionControls();
    EXPECT_EQ(buttonTitles(several), (std::vector<std::string>{"Transcribe Selected Once"}));
    EXPECT_EQ(several.buttons[0].action.kind, InspectorAction::Kind::transcribeSelection);
    EXPECT_EQ(several.footer[0].value, "Uses selected video and audio without turning on folder automation.");
}

// The id is used for the second text as well. That is why the manage-only rows below expect their
// own id as the subtitle.
InspectorFolderIntelligenceCapability capability(std::string id, InspectorCapabilityAction action, bool enabled,
                                                 LibraryDirectoryAvailability availability, bool canToggle) {
    return {id, id, "sparkles", enabled, availability, action, canToggle};
}

TEST(InspectorSectionContentsTest, CapabilityRows) {
    using A = LibraryDirectoryAvailability;
    struct Case {
        const char* name;
        InspectorFolderIntelligenceCapability capability;
        std::optional<std::string> subtitle;
        bool showsSwitch;
        bool switchEnabled;
        const char* stateText;
    };
    // A folder that is offline, missing or denied gives the same subtitle, which takes the place
    // of the row's usual one. Transcription and Visual Search have a switch, enabled only when the
    // capability can be toggled; manage-only rows show "On" or "Off" as text instead. The last
    // case sets canToggle on a manage-only row to show that the action kind outweighs it.
    const Case cases[] = {
        {"transcription on", capability("transcription", InspectorCapabilityAction::transcription, true, A::available, true),
         std::nullopt, true, true, ""},
        {"offline", capability("transcription", InspectorCapabilityAction::transcription, false, A::offline, false),
         "Not currently available", true, false, ""},
        {"missing", capability("visual-search", InspectorCapabilityAction::visualSearch, false, A::missing, false),
         "Not currently available", true, false, ""},
        {"denied manage-only", capability("embeddings", InspectorCapabilityAction::manageOnly, true, A::denied, false),
         "Not currently available", false, false, "On"},
        {"visual search without the service", capability("visual-search", InspectorCapabilityAction::visualSearch, false,
                                                         A::available, false),
         std::nullopt, true, false, ""},
        {"manage-only off", capability("transcript-embedding", InspectorCapabilityAction::manageOnly, false, A::available,
                                       false),
         "transcript-embedding", false, false, "Off"},
        {"a switch the list marks toggleable stays off for manage-only",
         capability("other", InspectorCapabilityAction::manageOnly, false, A::available, true), "other", false, false, "Off"},
    };
    for (const Case& c : cases) {
        const InspectorCapabilityRow row = capabilityRow(c.capability, "/Library/Interviews");
        EXPECT_EQ(row.subtitle, c.subtitle) << c.name;
        EXPECT_EQ(row.showsSwitch, c.showsSwitch) << c.name;
        EXPECT_EQ(row.switchEnabled, c.switchEnabled) << c.name;
        EXPECT_EQ(row.stateText, c.stateText) << c.name;
        EXPECT_EQ(row.identifier, "pane.inspector.capability." + c.capability.id) << c.name;
        EXPECT_EQ(row.toggleIdentifier, "pane.inspector.capability." + c.capability.id + ".toggle") << c.name;
        // The row's action carries the folder and the whole capability, so whoever performs it
        // needs nothing from the list that the row came from.
        EXPECT_EQ(row.action.url, std::filesystem::path("/Library/Interviews"));
        EXPECT_EQ(row.action.capability, c.capability);
    }
    // With no capabilities the button to manage them still has to be there, as it is the way to
    // reach the settings from an empty section.
    const InspectorContent empty = folderIntelligenceControls({}, "/Library/Interviews");
    EXPECT_TRUE(empty.capabilities.empty());
    EXPECT_EQ(buttonTitles(empty), (std::vector<std::string>{"Manage Folder Intelligence\u2026"}));
}

TEST(InspectorSectionContentsTest, SelectionTotals) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    FileItem folderWithSize = contentsItem("F", MediaKind::folder, 999);
    struct Case {
        const char* name;
        std::vector<FileItem> items;
        // The numbers are, in order, the summed bytes, the measured files, all files and the
        // folders. The expected {350, 2, 3, 0} thus means 350 bytes from two of three files and no
        // folder.
        SelectionSizeTotals totals;
    };
    // Two sizes of nearly the largest 64-bit value would overflow, which is undefined for signed
    // integers, so the sum stops at the limit. kMax - 1 plus 1 reaches the limit exactly and is a
    // true sum. A negative size adds no bytes but still counts as measured: -5 and 7 give 7 bytes
    // from two files.
    const Case cases[] = {
        {"no items", {}, {0, 0, 0, 0}},
        {"only folders, a folder's size never read", {folderWithSize, contentsItem("G", MediaKind::folder)}, {0, 0, 0, 2}},
        {"three files, one unmeasured",
         {contentsItem("a", MediaKind::video, 100), contentsItem("b", MediaKind::audio), contentsItem("c", MediaKind::image, 250)},
         {350, 2, 3, 0}},
        {"a zero size is measured", {contentsItem("a", MediaKind::other, 0)}, {0, 1, 1, 0}},
        {"two sizes near the limit saturate",
         {contentsItem("a", MediaKind::video, kMax - 10), contentsItem("b", MediaKind::video, kMax - 20)}, {kMax, 2, 2, 0}},
        {"exactly the limit is no overflow",
         {contentsItem("a", MediaKind::video, kMax - 1), contentsItem("b", MediaKind::video, 1)}, {kMax, 2, 2, 0}},
        {"a negative size adds nothing", {contentsItem("a", MediaKind::video, -5), contentsItem("b", MediaKind::video, 7)},
         {7, 2, 2, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(selectionTotals(c.items), c.totals) << c.name;
}

TEST(InspectorSectionContentsTest, SelectionSummary) {
    struct Case {
        const char* name;
        std::vector<FileItem> items;
        const char* sizeLabel;
        const char* sizeValue;
    };
    // The label is "Total File Size" only if every selected item is a measured file. One
    // unmeasured file or one folder makes it "Known File Size", with the reason after the sum, and
    // with folders alone there is no sum to show.
    const Case cases[] = {
        {"two measured files", {contentsItem("a", MediaKind::video, 1000), contentsItem("b", MediaKind::image, 2000)},
         "Total File Size", "3.0 kB"},
        {"one of three unmeasured",
         {contentsItem("a", MediaKind::video, 1000), contentsItem("b", MediaKind::audio), contentsItem("c", MediaKind::image, 500)},
         "Known File Size", "1.5 kB \u00b7 2 of 3 files measured"},
        {"with a folder", {contentsItem("a", MediaKind::video, 1000), contentsItem("F", MediaKind::folder)}, "Known File Size",
         "1.0 kB \u00b7 folder contents not measured"},
        {"only folders", {contentsItem("F", MediaKind::folder), contentsItem("G", MediaKind::folder)}, "Known File Size",
         "Not available \u00b7 folder contents not measured"},
    };
    for (const Case& c : cases) {
        const SelectionSizeTotals totals = selectionTotals(c.items);
        const InspectorContent content =
            selectionSummary(static_cast<std::int64_t>(c.items.size()), totals.files, totals.folders,
                             viewableCount(c.items), totals, std::nullopt, kContentsLocale);
        // With no focused item the size row is the last one, so back() finds it under either
        // label. With a focused item the rows of that item would follow.
        EXPECT_EQ(content.rows.back().label, c.sizeLabel) << c.name;
        EXPECT_EQ(content.rows.back().value, c.sizeValue) << c.name;
        EXPECT_TRUE(content.buttons.empty()) << c.name << ": no focused item ends after the size row";
    }
    const std::vector<FileItem> items{contentsItem("a.mov", MediaKind::video, 10), contentsItem("x.bin", MediaKind::other, 5),
                                      contentsItem("F", MediaKind::folder)};
    const SelectionSizeTotals totals = selectionTotals(items);
    // The focused item is the folder, so the part after the divider describes a folder and its
    // button opens it. Of the three items only the video is viewable: neither the .bin file nor
    // the folder counts.
    const InspectorContent focused =
        selectionSummary(3, totals.files, totals.folders, viewableCount(items), totals, items[2], kContentsLocale);
    EXPECT_EQ(rowLabels(focused.rows), (std::vector<std::string>{"Selected", "Files", "Folders", "Viewable Files",
                                                              "Known File Size", "—", "Active Item", "Kind", "Path"}));
    EXPECT_EQ(rowValue(focused, "Selected"), "3 items");
    EXPECT_EQ(rowValue(focused, "Viewable Files"), "1");
    EXPECT_EQ(rowValue(focused, "Kind"), "Folder");
    EXPECT_EQ(buttonTitles(focused), (std::vector<std::string>{"Open in File Manager", "Copy Path"}));
}

TEST(InspectorSectionContentsTest, CurrentFolderInfo) {
    const InspectorContent empty = currentFolderInfo("/Library/Interviews", 0);
    EXPECT_EQ(rowLabels(empty.rows), (std::vector<std::string>{"Current Folder", "Name", "Items", "Path"}));
    EXPECT_EQ(empty.rows[0].identifier, "pane.inspector.current-folder");
    EXPECT_EQ(rowValue(empty, "Items"), "0");
    EXPECT_EQ(rowValue(empty, "Name"), "Interviews");
    // The root has no last path component to use as a name, so the path itself stands in and the
    // row is not left blank.
    EXPECT_EQ(rowValue(currentFolderInfo("/", 3), "Name"), "/");
    EXPECT_EQ(empty.buttons[0].action.kind, InspectorAction::Kind::openFolderInFileManager);
    // Stops the test if the number of sections is wrong, because the next line reads the third one
    // by index.
    ASSERT_EQ(currentFolderSections().size(), 3u);
    EXPECT_EQ(currentFolderSections()[2].title, "Output");
}

TEST(InspectorSectionContentsTest, ViewerRows) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        MediaKind kind;
        InspectorViewerFacts facts;
        std::vector<std::pair<std::string, std::string>> rows;  // label (or note text) and value
    };
    // The facts are given in order: mode, zoom, position, rate, volume, muted. Playback or zoom
    // rows appear only when the viewer's mode fits the item's kind; a video with the image viewer
    // open gets one State row naming the mode. NaN and infinity must be caught before they are
    // turned into whole numbers, a conversion that is undefined for them: position falls back to
    // "00:00", the others to a dash.
    const Case cases[] = {
        {"image zoom", MediaKind::image, {ViewerMode::image, 1.5}, {{"Zoom", "150%"}}},
        {"zoom truncates toward zero", MediaKind::image, {ViewerMode::image, 0.3333}, {{"Zoom", "33%"}}},
        {"non-finite zoom", MediaKind::image, {ViewerMode::image, kNaN}, {{"Zoom", "\u2014"}}},
        {"video", MediaKind::video, {ViewerMode::video, 1, 75, 0.5, 0.8, true},
         {{"Position", "01:15"}, {"Rate", "0.5x"}, {"Volume", "80%"}, {"Muted", "Yes"}}},
        {"video past an hour, not muted", MediaKind::video, {ViewerMode::video, 1, 3725, 2, 1, false},
         {{"Position", "01:02:05"}, {"Rate", "2.0x"}, {"Volume", "100%"}, {"Muted", "No"}}},
        {"non-finite playback values", MediaKind::video, {ViewerMode::video, 1, kNaN, kInf, kNaN, false},
         {{"Position", "00:00"}, {"Rate", "\u2014"}, {"Volume", "\u2014"}, {"Muted", "No"}}},
        {"audio has no Muted row", MediaKind::audio, {ViewerMode::audio, 1, 5, 1, 0.25, true},
         {{"Position", "00:05"}, {"Rate", "1.0x"}, {"Volume", "25%"}}},
        {"a video while the image viewer is open", MediaKind::video, {ViewerMode::image}, {{"State", "Image Viewer"}}},
        {"other file in the preview", MediaKind::other, {ViewerMode::filePreview}, {{"State", "File Preview"}}},
        {"folder", MediaKind::folder, {ViewerMode::document}, {{"State", "Document Viewer"}}},
        {"document without statistics", MediaKind::document, {ViewerMode::document}, {{"Read-only Document Viewer", ""}}},
    };
    for (const Case& c : cases) {
        const InspectorContent content = viewerRows(contentsItem("f", c.kind), c.facts, kContentsLocale);
        std::vector<std::pair<std::string, std::string>> rows;
        // A row without a label is a plain note, so its text moves to the first place and the
        // second stays empty, as in the expectation for a document without statistics.
        for (const InspectorContentRow& row : content.rows)
            rows.emplace_back(row.label.empty() ? row.value : row.label, row.label.empty() ? "" : row.value);
        EXPECT_EQ(rows, c.rows) << c.name;
        EXPECT_TRUE(content.footer.empty()) << c.name;
    }
}

TEST(InspectorSectionContentsTest, ReadingStatistics) {
    // The estimate divides by 238 words a minute and rounds up: 238 words are one minute, 239 are
    // already two, 500 give 2.1 and read 3. A million words give about 4201.7, hence 4202.
    // Rounding up also keeps a single word from reading as zero minutes.
    const std::pair<std::int64_t, const char*> cases[] = {
        {500, "About 3 min"}, {100, "About 1 min"}, {1, "About 1 min"}, {238, "About 1 min"}, {239, "About 2 min"},
        {1'000'000, "About 4202 min"}};
    for (const auto& [words, reading] : cases) {
        InspectorViewerFacts facts{ViewerMode::document};
        facts.words = words;
        const InspectorContent content = viewerRows(contentsItem("a.md", MediaKind::document), facts, kContentsLocale);
        // Both footer rows come or go together: the word count first, then the reading time. The
        // assertion guards the two indexed reads after it.
        ASSERT_EQ(content.footer.size(), 2u) << words;
        EXPECT_EQ(content.footer[1].value, reading) << words;
        EXPECT_EQ(content.footer[0].identifier, "inspector.document.reading-stats");
    }
    EXPECT_EQ(readingStatsRows(12345, kContentsLocale)[0].value, "12,345");
    InspectorViewerFacts none{ViewerMode::document};
    // Zero words are treated like no statistics at all, so an empty document shows no footer
    // instead of a reading time for nothing.
    none.words = 0;
    EXPECT_TRUE(viewerRows(contentsItem("a.md", MediaKind::document), none, kContentsLocale).footer.empty());
}

TEST(InspectorSectionContentsTest, OutlineIndentsAndMarksTheCurrentEntry) {
    const std::vector<DocumentOutline::Entry> entries =
        DocumentOutline({{"Intro", 2, DocumentOutline::Anchor{"intro"}, 0},
                         {"Detail", 3, DocumentOutline::Anchor{"detail"}, 0},
                         {"Appendix", 2, DocumentOutline::Page{4}, 0}},
                        std::nullopt)
            .entries;
    // Level 2 is the shallowest level here and gets no indent; level 3 lies one step deeper and
    // gets 12. The current row is found by comparing its target with the given one, not by
    // position or title.
    const auto rows = outlineList(entries, DocumentOutline::Target(DocumentOutline::Anchor{"detail"}));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].indent, 0);
    EXPECT_EQ(rows[1].indent, 12);
    EXPECT_FALSE(rows[0].isCurrent);
    EXPECT_TRUE(rows[1].isCurrent);
    EXPECT_EQ(rows[2].identifier, "inspector.document.outline.row.2");
    // Kind and value of a target must both match: the third entry leads to page 4, so page 3 does
    // not mark it, although both are pages.
    EXPECT_FALSE(outlineList(entries, DocumentOutline::Target(DocumentOutline::Page{3}))[2].isCurrent)
        << "another page is another target";
    EXPECT_TRUE(outlineList({}, std::nullopt).empty());
}

TEST(InspectorSectionContentsTest, CurrentChapterHasTheAllowance) {
    const std::vector<DocumentOutline::Entry> chapters = DocumentOutline({{"A", 1, DocumentOutline::MediaTime{0}, 0},
                                                                          {"B", 1, DocumentOutline::MediaTime{60}, 0},
                                                                          {"C", 1, DocumentOutline::MediaTime{120}, 0}},
                                                                         std::nullopt)
                                                             .entries;
    // A position just short of a chapter already counts as inside it, so a jump that lands a
    // fraction early does not mark the chapter before. 59.96 is 0.04 short of 60 and belongs to
    // the second chapter, while 59.9 is 0.1 short and still belongs to the first.
    EXPECT_EQ(currentChapterTarget(chapters, 59.96), DocumentOutline::Target(DocumentOutline::MediaTime{60}));
    EXPECT_EQ(currentChapterTarget(chapters, 59.9), DocumentOutline::Target(DocumentOutline::MediaTime{0}));
    // Before the first chapter there is no current one, and an empty target marks no row.
    EXPECT_EQ(currentChapterTarget(chapters, -1), std::nullopt);
    const auto rows = outlineList(chapters, currentChapterTarget(chapters, 59.96));
    EXPECT_TRUE(rows[1].isCurrent);
}

TEST(InspectorSectionContentsTest, Pages) {
    EXPECT_EQ(pageListCount(3), 3);
    EXPECT_EQ(pageListCount(0), 0);
    // A negative count is treated as no pages, as is an unknown one, so a list built from the
    // result cannot get a negative length.
    EXPECT_EQ(pageListCount(-2), 0);
    EXPECT_EQ(pageListCount(std::nullopt), 0);
    // Pages are counted from 0 inside and from 1 in the title. For the largest int the title needs
    // one more than an int can hold, so the addition has to be done in a wider type.
    EXPECT_EQ(pageRowTitle(0), "Page 1");
    EXPECT_EQ(pageRowTitle(2), "Page 3");
    EXPECT_EQ(pageRowTitle(std::numeric_limits<int>::max()), "Page 2147483648") << "no int overflow";
    EXPECT_EQ(pageRowIdentifier(2), "inspector.document.pages.row.2");
    // Identifier and target keep the index from 0, although the same row is titled "Page 3".
    // Passing the number from the title on would jump one page too far.
    EXPECT_EQ(pageRowAction(2).target, DocumentOutline::Target(DocumentOutline::Page{2}));
}

// The one-Moment sections' remaining edges: a whole-file tag keeps its
// interval's Length, hours in a time code, an empty interval, no evidence.
TEST(InspectorSectionContentsTest, OneMomentEdges) {
    struct Case {
        const char* match;
        const char* title;
        const char* extent;
        // Null stands for a row that is not there, because the row lookup below returns null for
        // an unknown label. An interval of no length is expected to have no Length row.
        Json length;
        const char* why;
    };
    // A whole-file match reads "Entire file" for its extent but still gives its length of 90
    // seconds. In the second case 4000 seconds are 1 hour, 6 minutes and 40 seconds, and 4000 - 30
    // gives the grouped "3,970.0 sec". Several evidence summaries are joined with a space.
    const Case cases[] = {
        {R"({"mediaPath": "/m/a.mov", "wholeFile": true, "start": 0, "end": 90, "evidence": [{"summary": "x"}]})", "File",
         "Entire file", "90.0 sec", "x"},
        {R"({"mediaPath": "/m/a.mov", "start": 30, "end": 4000, "evidence": [{"summary": "a"}, {"summary": "b"}]})",
         "Moment", "00:30 \u2013 01:06:40", "3,970.0 sec", "a b"},
        {R"({"mediaPath": "/m/a.mov", "start": 0, "end": 0})", "Moment", "00:00 \u2013 00:00", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.match);
        // Json::array states outright that matches is a list with one element, which a bare pair
        // of braces around a single JSON value would leave open. The selection refers to that
        // element by its index, 0.
        const Json fixture = {{"destination", "watch"},
                              {"watch", {{"matches", Json::array({Json::parse(c.match)})}, {"selected", {0}}}}};
        const Json described = describeInspectorFixture(fixture, kContentsLocale);
        EXPECT_EQ(described.at("sections").at(0).at("title"), c.title);
        // An absent label gives null, not an exception, so the same comparison serves rows that
        // must exist and rows that must not.
        const auto rowOf = [](const Json& rows, const std::string& label) -> Json {
            for (const Json& entry : rows)
                if (entry.at("label") == label) return entry.at("value");
            return nullptr;
        };
        const Json& rows = described.at("rows");
        // The expected text is wrapped in quotes and parsed as a JSON string. This works as long
        // as the extents in the table contain no quote or backslash of their own.
        EXPECT_EQ(rowOf(rows.at("moment"), "Extent"), Json::parse(std::string("\"") + c.extent + "\""));
        EXPECT_EQ(rowOf(rows.at("moment"), "Length"), c.length);
        // Without evidence the row is still there with an empty string. Had it been left out, the
        // lookup would return null and the comparison with "" would fail.
        EXPECT_EQ(rowOf(rows.at("match"), "Why It Matched"), c.why);
    }
}

TEST(InspectorSectionContentsTest, ActionsReachTheirCalls) {
    // Stands in for the receiver of the actions and keeps one line for each call, so the test can
    // compare what was called, with which arguments and in what order.
    InspectorActionRecorder recorder;
    const FileItem movie = contentsItem("a.mov", MediaKind::video);
    for (const InspectorContentButton& button : fileInfoContent(movie, std::nullopt, facts({}, {}), {}).buttons)
        performInspectorAction(button.action, recorder);
    // An automatic folder with a file that is not excluded gives both buttons, so the second asks
    // for exclusion. The loop's reference to buttons keeps the whole temporary content alive until
    // the loop ends, because it binds to a member of that temporary.
    for (const InspectorContentButton& button :
         transcriptionControls(movie, {TranscriptStatus::none(), false, true, false}).buttons)
        performInspectorAction(button.action, recorder);
    const auto folder = folderIntelligenceControls(
        {capability("transcription", InspectorCapabilityAction::transcription, false, LibraryDirectoryAvailability::available,
                    true)},
        "/F");
    performInspectorAction(folder.capabilities[0].action, recorder);
    performInspectorAction(folder.buttons[0].action, recorder);
    performInspectorAction(pageRowAction(4), recorder);
    // Seven actions give eight lines, because the button that manages the folder's capabilities
    // makes two calls: it selects the settings panel first and asks for the settings to be
    // presented second. The page row passes its index on unchanged, so row 4 jumps to page 4
    // counted from 0.
    EXPECT_EQ(recorder.lines(),
              (std::vector<std::string>{"revealInFileManager /Library/Interviews/a.mov",
                                        "copyPath /Library/Interviews/a.mov", "transcribeItems 1",
                                        "setAutomaticTranscriptionExcluded /Library/Interviews/a.mov excluded",
                                        "performInspectorCapabilityAction transcription /F", "setSelectedSettingsPanel transcription",
                                        "incrementSettingsPresentationRequest", "jumpToDocumentLocation {\"page\":4}"}));
}

}  // namespace
}  // namespace tovrin
