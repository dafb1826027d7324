// The transcript panel's Moment menu: which entries a host's inputs offer,
// what each entry hands to the tag controller or the host (the playhead
// read when it runs), which playhead entries are enabled, and the replay
// steps over it with their refusals.
#include "Tovrin/viewerchrome/transcript_moment_menu.h"
#include "Tovrin/viewerchrome/transcript_moment_menu_replay.h"

#include <gtest/gtest.h>

#include <map>

namespace tovrin {
namespace {

using Kind = TaggedMomentMenuEntry::Kind;

// As text kAlpha sorts before kBeta (0 before 7), while twoTagMoment lists kBeta first. Checks can
// therefore tell a sorted id list from one in the Moment's order; swapping the two values would
// make them the same.
const std::string kAlpha = "0C2F5D3E-8B1A-4C7D-9E6F-1A2B3C4D5E6F";
const std::string kBeta = "7A8B9C0D-1E2F-4A3B-8C4D-5E6F7A8B9C0D";

// Two tags in the Moment's order, which is not their ids' order.
ViewerTagRange twoTagMoment(double start = 10, double end = 20) {
    // Names and ids are parallel lists matched by position, names first: Beta goes with kBeta,
    // Alpha with kAlpha.
    return {MomentInterval(start, end), {"Beta", "Alpha"}, {kBeta, kAlpha}};
}

// A host whose every call lands in calls; the playhead is what `time` holds when read.
struct RecordingHost {
    double time = 15;
    // Shared with the host that make() returns, so a test can still read the recorded edits here
    // after the host has been handed over.
    std::shared_ptr<ScriptedTranscriptMomentTagEdits> tags = std::make_shared<ScriptedTranscriptMomentTagEdits>();
    Json calls = Json::array();
    std::optional<MomentEditRequest> edited;

    // Each flag set to false leaves that member of the host unset, which is how a host says it
    // lacks the ability. A duration of 0 stands for an unknown length. The callbacks capture this,
    // so the RecordingHost must outlive the host and any menu content built from it.
    TranscriptMomentMenuHost make(bool rangeHandler = true, bool tagEdits = true, bool editor = true,
                                  double duration = 60) {
        TranscriptMomentMenuHost host;
        host.mediaURL = std::filesystem::path("/m/a.mov");
        host.mediaDuration = duration;
        // Reads time at each call, not when the host is made, so a test can move the playhead
        // after building a menu.
        host.playhead = [this] { return time; };
        host.onSeek = [this](double seconds) { calls.push_back({{"seek", seconds}}); };
        if (rangeHandler)
            host.onRangeAction = [this](const TaggedRangeAction& action, const std::filesystem::path& media,
                                        const std::vector<MomentInterval>& ranges, std::optional<double> d) {
                Json list = Json::array();
                for (const auto& r : ranges) list.push_back({r.startSeconds(), r.endSeconds()});
                // The kind is recorded as the enum's number, so the expected JSON below holds 1, 3
                // and 4; reordering the action kinds would change those rows. A missing tag or
                // duration becomes null, not an absent key.
                calls.push_back({{"rangeAction",
                                  {{"kind", int(action.kind)},
                                   {"tagID", action.tagID ? Json(action.tagID->string()) : Json(nullptr)},
                                   {"media", media.string()},
                                   {"ranges", list},
                                   {"duration", d ? Json(*d) : Json(nullptr)}}}});
            };
        if (tagEdits) host.tagEdits = tags;
        if (editor) host.onEdit = [this](const MomentEditRequest& request) { edited = request; };
        return host;
    }
    // Host calls come first and tag edits after them, whatever order they were made in. That is
    // enough for tests that run one entry at a time, but it can't prove an order between the two
    // sources.
    Json allCalls() {
        Json all = calls;
        for (const Json& call : tags->calls) all.push_back(call);
        return all;
    }
};

// Reduces a menu to its kinds in order: separators are dropped and neighbours of one kind are
// folded. Show Moments for Beta and then Alpha counts once, but a kind that came back after
// another kind would be listed twice and fail the comparison.
std::vector<Kind> offeredKinds(const TaggedMomentMenuContent& content) {
    std::vector<Kind> kinds;
    for (const auto& entry : taggedMomentMenuEntries(content))
        if (entry.kind != Kind::separator && (kinds.empty() || kinds.back() != entry.kind)) kinds.push_back(entry.kind);
    return kinds;
}

TEST(TranscriptMomentMenu, EntriesFollowTheFileTagsRangeHandlerTagControllerAndEditor) {
    // Also the menu's order: the vectors are compared element by element, so a moved entry fails
    // just as a missing one does.
    const std::vector<Kind> all{Kind::play, Kind::export_, Kind::merge, Kind::showMoments, Kind::edit,
                                Kind::trimStart, Kind::trimEnd, Kind::split, Kind::remove};
    const struct {
        const char* name;
        bool media, tags, rangeHandler, tagEdits, editor;
        std::vector<Kind> offered;
    } cases[] = {
        {"everything", true, true, true, true, true, all},
        {"no range handler: no export, merge or Moments", true, true, false, true, true,
         {Kind::play, Kind::edit, Kind::trimStart, Kind::trimEnd, Kind::split, Kind::remove}},
        {"no tag controller: edit by the editor, remove stays", true, true, true, false, true,
         {Kind::play, Kind::export_, Kind::merge, Kind::showMoments, Kind::edit, Kind::remove}},
        {"no tag controller and no editor", true, true, true, false, false,
         {Kind::play, Kind::export_, Kind::merge, Kind::showMoments, Kind::remove}},
        {"no tags: no edits", true, false, true, true, true, {Kind::play, Kind::export_, Kind::merge, Kind::remove}},
        {"no file: play and remove", false, true, true, true, true, {Kind::play, Kind::remove}},
    };
    for (const auto& c : cases) {
        RecordingHost recording;
        TranscriptMomentMenuHost host = recording.make(c.rangeHandler, c.tagEdits, c.editor);
        // make() always sets a file, so the row without one has to clear it before the content is
        // built.
        if (!c.media) host.mediaURL.reset();
        const ViewerTagRange range = c.tags ? twoTagMoment() : ViewerTagRange{MomentInterval(10, 20), {}, {}};
        const TaggedMomentMenuContent content = transcriptMomentMenuContent(range, host);
        EXPECT_EQ(offeredKinds(content), c.offered) << c.name;
        EXPECT_EQ(content.primaryRange, MomentInterval(10, 20)) << c.name;
        EXPECT_EQ(content.playhead, std::optional(15.0)) << c.name;
        EXPECT_EQ(content.mediaDuration, std::optional(60.0)) << c.name;
    }

    // A host that knows no playback time offers no playhead entries.
    RecordingHost recording;
    TranscriptMomentMenuHost host = recording.make();
    // With no playhead to read, the trims and split are left out altogether, not merely disabled.
    host.playhead = nullptr;
    const TaggedMomentMenuContent content = transcriptMomentMenuContent(twoTagMoment(), host);
    EXPECT_EQ(content.playhead, std::nullopt);
    // The parentheses around the vector keep the commas in its braces from splitting the macro's
    // arguments.
    EXPECT_EQ(offeredKinds(content), (std::vector<Kind>{Kind::play, Kind::export_, Kind::merge, Kind::showMoments,
                                                        Kind::edit, Kind::remove}));
}

TEST(TranscriptMomentMenu, EachEntryHandsItsArgumentsOnWithThePlayheadOfWhenItRuns) {
    RecordingHost recording;
    recording.time = 12;
    // The host is a temporary that is gone after this line, so the callbacks in content must hold
    // their own copies of what they need from it. The content is built at 12, yet the rows below
    // expect 15, which shows that the trims and split read the playhead again when they run.
    const TaggedMomentMenuContent content = transcriptMomentMenuContent(twoTagMoment(), recording.make());
    recording.time = 15;  // playback moved on while the menu was open
    // The trims and split hand over their tag ids sorted, kAlpha before kBeta. The dumped array is
    // spliced into the expected JSON of those three rows, while the remove row spells out the
    // Moment's own order.
    const std::string sortedIDs = Json::array({kAlpha, kBeta}).dump();
    const struct {
        Kind kind;
        std::string tag;
        Json calls;
    } cases[] = {
        {Kind::play, "", Json::parse(R"([{"seek":10.0}])")},
        {Kind::trimStart, "",
         Json::parse(R"([{"trimMomentStart":{"media":"/m/a.mov","tagIDs":)" + sortedIDs +
                     R"(,"range":[10.0,20.0],"playhead":15.0}}])")},
        {Kind::trimEnd, "",
         Json::parse(R"([{"trimMomentEnd":{"media":"/m/a.mov","tagIDs":)" + sortedIDs +
                     R"(,"range":[10.0,20.0],"playhead":15.0,"duration":60.0}}])")},
        {Kind::split, "",
         Json::parse(R"([{"splitMomentAtPlayhead":{"media":"/m/a.mov","tagIDs":)" + sortedIDs +
                     R"(,"range":[10.0,20.0],"playhead":15.0}}])")},
        // One entry per tag, in the Moment's own order.
        {Kind::remove, "",
         Json::parse(R"([{"removeMoments":{"media":"/m/a.mov","moments":[{"tagID":")" + kBeta +
                     R"(","range":[10.0,20.0]},{"tagID":")" + kAlpha + R"(","range":[10.0,20.0]}]}}])")},
        {Kind::export_, "",
         Json::parse(R"([{"rangeAction":{"kind":3,"tagID":null,"media":"/m/a.mov","ranges":[[10.0,20.0]],"duration":60.0}}])")},
        {Kind::merge, "",
         Json::parse(R"([{"rangeAction":{"kind":4,"tagID":null,"media":"/m/a.mov","ranges":[[10.0,20.0]],"duration":60.0}}])")},
        {Kind::showMoments, kAlpha,
         Json::parse(R"([{"rangeAction":{"kind":1,"tagID":")" + kAlpha +
                     R"(","media":"/m/a.mov","ranges":[[10.0,20.0]],"duration":60.0}}])")},
    };
    for (const auto& c : cases) {
        // Both logs are emptied before each entry so that a row is compared with its own calls
        // only. The tag log is reset inside the shared object, which the content's callbacks still
        // write to.
        recording.calls = Json::array();
        recording.tags->calls = Json::array();
        // The entry is made by hand from a kind and, for Show Moments, a tag id; running it needs
        // nothing else from the listed menu.
        EXPECT_TRUE(runTaggedMomentMenuEntry(content, {c.kind, {}, c.tag})) << taggedMomentMenuEntryKindName(c.kind);
        EXPECT_EQ(recording.allCalls(), c.calls) << taggedMomentMenuEntryKindName(c.kind);
    }
    EXPECT_EQ(recording.tags->errorMessage, std::nullopt);

    // Edit runs apart from the table because its request goes to the editor and lands in edited,
    // not in either call log. Its ids and names keep the Moment's order, unlike the sorted ids of
    // the trims.
    ASSERT_TRUE(runTaggedMomentMenuEntry(content, {Kind::edit, {}, {}}));
    ASSERT_TRUE(recording.edited);
    EXPECT_EQ(*recording.edited,
              (MomentEditRequest{"/m/a.mov", {kBeta, kAlpha}, {"Beta", "Alpha"}, MomentInterval(10, 20), 60.0}));
    // With two tags the title names neither; a Moment with a single tag puts that tag's name in
    // the title.
    EXPECT_EQ(recording.edited->title(), "Edit Moment");
}

TEST(TranscriptMomentMenu, AnUnknownDurationIsAbsentAndAMomentWithoutLengthExportsTheSecondsAroundIt) {
    // A Moment without length is exported as one second to either side, held to the file: 30 gives
    // 29 to 31, and 0.5 gives 0 to 1.5 because the start can't go below 0. Without a known
    // duration there is no end to hold it to, so 30 to 30 is passed on unchanged.
    const struct {
        const char* name;
        MomentInterval range;
        double duration;
        Json exported;  // ranges, duration
    } cases[] = {
        {"unknown duration", MomentInterval(10, 20), 0, Json::parse("[[[10.0,20.0]],null]")},
        {"no length, 60 s file", MomentInterval(30, 30), 60, Json::parse("[[[29.0,31.0]],60.0]")},
        {"no length at the file's start", MomentInterval(0.5, 0.5), 60, Json::parse("[[[0.0,1.5]],60.0]")},
        {"no length, unknown duration", MomentInterval(30, 30), 0, Json::parse("[[[30.0,30.0]],null]")},
    };
    for (const auto& c : cases) {
        RecordingHost recording;
        const ViewerTagRange range{c.range, {"Alpha"}, {kAlpha}};
        const TaggedMomentMenuContent content = transcriptMomentMenuContent(range, recording.make(true, true, true, c.duration));
        // The callbacks are called directly, so it doesn't matter whether their entries would be
        // enabled: at the recording's playhead of 15, Set End of a Moment at 30 would not be.
        content.onExport();
        content.onTrimEnd();
        content.onEdit();
        // Index 0 is right in both logs: of the three calls above, only the export reaches the
        // host's log and only the trim reaches the tag log.
        const Json& call = recording.calls.at(0)["rangeAction"];
        EXPECT_EQ(Json::array({call["ranges"], call["duration"]}), c.exported) << c.name;
        EXPECT_EQ(recording.tags->calls.at(0)["trimMomentEnd"]["duration"], c.exported[1]) << c.name;
        EXPECT_EQ(recording.tags->calls.at(0)["trimMomentEnd"]["range"],
                  Json::array({c.range.startSeconds(), c.range.endSeconds()}))
            << c.name << ": the stored range is edited";
        ASSERT_TRUE(recording.edited);
        // A duration of 0 becomes an empty optional here, matching the null that the range action
        // and the trim record for it.
        EXPECT_EQ(recording.edited->duration, transcriptMomentMediaDuration(c.duration)) << c.name;
        EXPECT_EQ(content.mediaDuration, transcriptMomentMediaDuration(c.duration)) << c.name;
    }
}

TEST(TranscriptMomentMenu, RemoveWithoutUsableTagsOrFileDoesNothing) {
    // In each row the Remove entry is still there, but running it must make no call at all, not
    // even one with an empty list of Moments. An id that is not a UUID counts as no tag.
    const struct {
        const char* name;
        ViewerTagRange range;
        bool media;
    } cases[] = {
        {"no tag ids", {MomentInterval(10, 20), {}, {}}, true},
        {"ids that are not tags", {MomentInterval(10, 20), {"A"}, {"not-a-uuid"}}, true},
        {"no file", twoTagMoment(), false},
    };
    for (const auto& c : cases) {
        RecordingHost recording;
        TranscriptMomentMenuHost host = recording.make();
        if (!c.media) host.mediaURL.reset();
        const TaggedMomentMenuContent content = transcriptMomentMenuContent(c.range, host);
        // Stops here if the callback is unset, before the next line would call it.
        ASSERT_TRUE(content.onRemove) << c.name;
        content.onRemove();
        EXPECT_EQ(recording.allCalls(), Json::array()) << c.name;
    }
}

TEST(TranscriptMomentMenu, PlayheadEntriesAreEnabledByTheTagControllersRules) {
    // The Moment runs from 10 to 20. At 8 the start can move back, but an end at 8 would come
    // before the start. At 10 the start is already there, and an end or split there would leave an
    // empty part. Past the media's end, 0.0005 s is still taken as the end itself, while 0.002 s
    // is too far.
    const struct {
        const char* name;
        double playhead, duration;
        bool start, end, split;
    } cases[] = {
        {"inside", 15, 60, true, true, true},
        {"before the start", 8, 60, true, false, false},
        {"within the tolerance of the end", 20.0004, 60, false, false, false},
        {"just past the media's end: onto it", 60.0005, 60, false, true, false},
        {"further past the media's end", 60.002, 60, false, false, false},
        {"unknown duration: no limit", 70, 0, false, true, false},
        {"at the start", 10, 60, false, false, false},
    };
    for (const auto& c : cases) {
        RecordingHost recording;
        // Must be set before the content is built, because content keeps the playhead as a plain
        // value and the enabled state is worked out from content.
        recording.time = c.playhead;
        const TaggedMomentMenuContent content =
            transcriptMomentMenuContent(twoTagMoment(), recording.make(true, true, true, c.duration));
        // One slot per kind, with later entries of the same kind overwriting earlier ones. Asking
        // for a kind that was not listed yields false, so a missing entry reads as disabled.
        std::map<Kind, bool> enabled;
        for (const auto& entry : taggedMomentMenuEntries(content)) enabled[entry.kind] = taggedMomentMenuEntryEnabled(content, entry);
        EXPECT_EQ(enabled[Kind::trimStart], c.start) << c.name;
        EXPECT_EQ(enabled[Kind::trimEnd], c.end) << c.name;
        EXPECT_EQ(enabled[Kind::split], c.split) << c.name;
        EXPECT_TRUE(enabled[Kind::play] && enabled[Kind::remove] && enabled[Kind::edit]) << c.name;
    }
}

const Json kMomentRows = Json::parse(R"([
    {"index": 0, "startSeconds": 10, "durationSeconds": 5, "text": "First"},
    {"index": 1, "startSeconds": 15, "durationSeconds": 5, "text": "second"}
])");

Json replayMoments(const std::string& steps) {
    Json script = Json::parse(R"([{"open":"talk.mov"},{"complete":true}])");
    // Range 0 is the Moment from 10 to 20 with two tags, range 1 a point at 30. The second uses
    // kAlpha's id under another name, so a title that shows Interview must have come from the
    // range's own names.
    script.push_back({{"tagRanges", {{{"start", 10}, {"end", 20},
                                      {"tags", {{{"id", kBeta}, {"name", "Beta"}}, {{"id", kAlpha}, {"name", "Alpha"}}}}},
                                     {{"start", 30}, {"end", 30}, {"tags", {{{"id", kAlpha}, {"name", "Interview"}}}}}}}});
    for (const Json& step : Json::parse(steps)) script.push_back(step);
    TranscriptMomentMenuReplay moments;
    const Json records = runTranscriptPanelReplay(kMomentRows, {{"steps", script}}, &moments);
    Json out = Json::array();
    // Skips the records of the three fixed steps (open, complete, tagRanges), so out[0] belongs to
    // the first step the caller gave.
    for (std::size_t i = 3; i < records.size(); ++i) out.push_back(records[i]["moments"]);
    return out;
}

TEST(TranscriptMomentMenuReplay, ListsRunsAndRecordsTheMenusOfTheFilesMoments) {
    // m is indexed by step from 0, counting the steps that only set state: m[2] is the first
    // listing, m[3] and m[4] the first two runs, m[8] Set End at playhead 8, m[10] the busy
    // controller and m[14] the last run. Inserting a step shifts every index after it.
    const Json m = replayMoments(R"([
        {"mediaDuration": 60}, {"playhead": 15}, {"momentMenu": {"range": 0}},
        {"momentMenu": {"range": 0, "run": "setEnd"}}, {"momentMenu": {"range": 0, "run": "remove"}},
        {"momentMenu": {"range": 1, "run": "export"}}, {"momentMenu": {"range": 1, "run": "edit"}},
        {"playhead": 8}, {"momentMenu": {"range": 0, "run": "setEnd"}},
        {"tagController": {"busy": true}}, {"momentMenu": {"range": 0, "run": "setStart"}},
        {"tagController": null}, {"rangeHandler": false}, {"momentMenu": {"range": 0}},
        {"momentMenu": {"range": 0, "run": "showMoments", "tag": ")" + kAlpha + R"("}}
    ])");
    const Json listed = m[2]["entries"];
    // Play, export, merge, two Show Moments, edit, two trims, split and remove make ten;
    // separators are not listed. Beta's Show Moments is therefore at 3 and Set End at 7.
    ASSERT_EQ(listed.size(), 10u);
    EXPECT_EQ(listed[0], Json::parse(R"({"kind":"play","title":"Play from 00:10","enabled":true})"));
    EXPECT_EQ(listed[3], Json::parse(R"({"kind":"showMoments","title":"Show \u201cBeta\u201d Moments","enabled":true,"tagID":")" + kBeta + R"("})"));
    EXPECT_EQ(listed[7], Json::parse(R"({"kind":"trimEnd","title":"Set Moment End to Playhead","enabled":true})"));

    EXPECT_TRUE(m[3]["ran"].get<bool>());
    const Json trimmed = m[3]["calls"][0]["trimMomentEnd"];
    EXPECT_EQ(trimmed["media"], "/replay/talk.mov");
    EXPECT_EQ(trimmed["tagIDs"], Json::array({kAlpha, kBeta}));
    EXPECT_EQ(trimmed["range"], Json::parse("[10.0,20.0]"));
    EXPECT_EQ(trimmed["playhead"], 15.0);
    EXPECT_EQ(trimmed["duration"], 60.0);
    const Json removed = m[4]["calls"][0]["removeMoments"]["moments"];
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0]["tagID"], kBeta);
    EXPECT_EQ(removed[1]["tagID"], kAlpha);
    // The replay writes the action kind as a word and leaves out the tag id when there is none,
    // unlike RecordingHost above. The point at 30 is widened to 29 to 31 for export, while its
    // edit below keeps 30 to 30.
    EXPECT_EQ(m[5]["calls"], Json::parse(R"([{"rangeAction":{"kind":"export","media":"/replay/talk.mov","ranges":[[29.0,31.0]],"duration":60.0}}])"));
    EXPECT_EQ(m[6]["editing"]["title"], "Edit \u201cInterview\u201d Moment");
    EXPECT_EQ(m[6]["editing"]["range"], Json::parse("[30.0,30.0]"));

    // Before the start the entry is disabled: nothing runs.
    EXPECT_FALSE(m[8]["ran"].get<bool>());
    EXPECT_EQ(m[8]["calls"], Json::array());
    EXPECT_EQ(m[8]["errorMessage"], nullptr);
    // A busy controller takes nothing and says so.
    EXPECT_TRUE(m[10]["ran"].get<bool>());
    // The playhead is still at 8, where Set Start is enabled, so the entry ran and was handed to
    // the controller. The refusal shows only in errorMessage.
    EXPECT_EQ(m[10]["errorMessage"], UserTagController::kBusyChangeMessage);

    // No tag controller and no range handler: play, edit and remove are left.
    std::vector<std::string> kinds;
    for (const Json& entry : m[13]["entries"]) kinds.push_back(entry["kind"]);
    EXPECT_EQ(kinds, (std::vector<std::string>{"play", "edit", "remove"}));
    // A known entry that the menu doesn't offer is reported as not run. Unknown names are treated
    // differently: they throw, as the next test shows.
    EXPECT_FALSE(m[14]["ran"].get<bool>());
    EXPECT_EQ(m[14]["calls"], Json::array());
}

TEST(TranscriptMomentMenuReplay, MalformedMomentStepsAreRefused) {
    // Each step is valid JSON with one thing wrong: a wrong type, an end before its start, a tag
    // without id, a missing or too large range index (only 0 and 1 exist), an unknown entry, or
    // Show Moments without its tag. For tagController, null and an object are accepted but true is
    // not.
    for (const char* step :
         {R"({"tagRanges": 3})", R"({"tagRanges": [{"start": 20, "end": 10}]})",
          R"({"tagRanges": [{"start": 1, "end": 2, "tags": [{"name": "No id"}]}]})",
          R"({"tagRanges": [{"start": "now", "end": 2}]})", R"({"tagController": {"busy": "yes"}})",
          R"({"tagController": true})", R"({"rangeHandler": 1})", R"({"momentMenu": {}})",
          R"({"momentMenu": {"range": 5}})", R"({"momentMenu": {"range": 0, "run": "dance"}})",
          R"({"momentMenu": {"range": 0, "run": "showMoments"}})", R"({"playhead": "soon"})"}) {
        SCOPED_TRACE(step);
        EXPECT_THROW(replayMoments(std::string("[") + step + "]"), std::invalid_argument);
    }
}

}  // namespace
}  // namespace tovrin
