/*
 * Turns one tagged range and the panel's callbacks into the menu's content: values that decide
 * what is offered, and closures that run the choice. The closures hold copies, and share ownership
 * of the tag edits, so they do not need the range or the host to stay alive. Edits go through one
 * interface, behind which stands either the application's controller or a recorder that writes
 * each call as JSON. The content is filled in stages and returned early when the file or the tags
 * that later entries need are absent.
 */
#include "Tovrin/viewerchrome/transcript_moment_menu.h"

#include "Tovrin/viewerchrome/viewer_tag_range_menu.h"

#include <cmath>

namespace tovrin {

namespace {

Json momentRangeJson(const MomentInterval& range) { return Json::array({range.startSeconds(), range.endSeconds()}); }

// A set iterates in its own order, so the list is sorted by id rather than in the order the Moment
// names its tags.
Json momentTagIDsJson(const std::set<Uuid>& ids) {
    Json list = Json::array();
    for (const Uuid& id : ids) list.push_back(id.string());
    return list;
}

}  // namespace

void UserTagControllerMomentEdits::trimMomentStart(const std::filesystem::path& media, std::set<Uuid> tagIDs,
                                                   const MomentInterval& range, double playhead) {
    // The QPointer turns null when the controller is destroyed, so an entry run after that does
    // nothing. The three edits below rely on the same check.
    if (m_tags) m_tags->trimMomentStart(media, std::move(tagIDs), range, playhead, {});
}

void UserTagControllerMomentEdits::trimMomentEnd(const std::filesystem::path& media, std::set<Uuid> tagIDs,
                                                 const MomentInterval& range, double playhead,
                                                 std::optional<double> duration) {
    if (m_tags) m_tags->trimMomentEnd(media, std::move(tagIDs), range, playhead, duration, {});
}

void UserTagControllerMomentEdits::splitMomentAtPlayhead(const std::filesystem::path& media, std::set<Uuid> tagIDs,
                                                         const MomentInterval& range, double playhead) {
    if (m_tags) m_tags->splitMomentAtPlayhead(media, std::move(tagIDs), range, playhead, {});
}

void UserTagControllerMomentEdits::removeMoments(const std::filesystem::path& media,
                                                 std::vector<UserTagController::TagMoment> moments) {
    if (m_tags) m_tags->removeMoments(media, std::move(moments), {});
}

void ScriptedTranscriptMomentTagEdits::record(const char* name, Json arguments) {
    calls.push_back({{name, std::move(arguments)}});
    if (busy) errorMessage = UserTagController::kBusyChangeMessage;
}

void ScriptedTranscriptMomentTagEdits::trimMomentStart(const std::filesystem::path& media, std::set<Uuid> tagIDs,
                                                       const MomentInterval& range, double playhead) {
    record("trimMomentStart", {{"media", media.string()},
                               {"tagIDs", momentTagIDsJson(tagIDs)},
                               {"range", momentRangeJson(range)},
                               {"playhead", playhead}});
}

void ScriptedTranscriptMomentTagEdits::trimMomentEnd(const std::filesystem::path& media, std::set<Uuid> tagIDs,
                                                     const MomentInterval& range, double playhead,
                                                     std::optional<double> duration) {
    // An unknown duration is written as null, so the key is present in each record of this edit.
    record("trimMomentEnd", {{"media", media.string()},
                             {"tagIDs", momentTagIDsJson(tagIDs)},
                             {"range", momentRangeJson(range)},
                             {"playhead", playhead},
                             {"duration", duration ? Json(*duration) : Json(nullptr)}});
}

void ScriptedTranscriptMomentTagEdits::splitMomentAtPlayhead(const std::filesystem::path& media,
                                                             std::set<Uuid> tagIDs, const MomentInterval& range,
                                                             double playhead) {
    record("splitMomentAtPlayhead", {{"media", media.string()},
                                     {"tagIDs", momentTagIDsJson(tagIDs)},
                                     {"range", momentRangeJson(range)},
                                     {"playhead", playhead}});
}

void ScriptedTranscriptMomentTagEdits::removeMoments(const std::filesystem::path& media,
                                                     std::vector<UserTagController::TagMoment> moments) {
    Json entries = Json::array();
    for (const auto& moment : moments)
        entries.push_back({{"tagID", moment.tagID.string()}, {"range", momentRangeJson(moment.range)}});
    record("removeMoments", {{"media", media.string()}, {"moments", std::move(entries)}});
}

std::optional<double> transcriptMomentMediaDuration(double duration) {
    // Infinity would pass the second test alone, hence isfinite.
    if (std::isfinite(duration) && duration > 0) return duration;
    return std::nullopt;
}

TaggedMomentMenuContent transcriptMomentMenuContent(const ViewerTagRange& range,
                                                    const TranscriptMomentMenuHost& host) {
    const std::optional<double> duration = transcriptMomentMediaDuration(host.mediaDuration);
    // Play, the editor and the tag edits work with these bounds. Only the range handler gets
    // outputs, which can be wider than the Moment when it has no length.
    const MomentInterval stored = range.interval;
    // Export and merge take the range itself; a Moment without length the
    // two seconds around it.
    const std::vector<MomentInterval> outputs{viewerTagRangePrimaryRange(stored, duration.value_or(0))};
    // Calling an empty std::function throws, so a fallback lets the trim and split closures call
    // this without a check.
    const std::function<double()> playhead = host.playhead ? host.playhead : [] { return 0.0; };

    TaggedMomentMenuContent content;
    content.primaryRange = stored;
    content.outputRangeCount = 1;
    // The two lists are paired by index; an id without a name, or a name without an id, is left
    // out.
    for (std::size_t i = 0; i < range.tagIDs.size() && i < range.tags.size(); ++i)
        content.tags.push_back({range.tagIDs[i], range.tags[i]});
    if (host.playhead) content.playhead = host.playhead();
    content.mediaDuration = duration;
    content.removeCount = 1;

    content.onPlay = [onSeek = host.onSeek, start = stored.startSeconds()] {
        if (onSeek) onSeek(start);
    };
    const std::shared_ptr<TranscriptMomentTagEdits> edits = host.tagEdits;
    // One entry per tag, in the order the Moment lists them.
    content.onRemove = [edits, media = host.mediaURL, ids = range.tagIDs, stored] {
        if (!edits || !media) return;
        std::vector<UserTagController::TagMoment> moments;
        // Drops repeated ids as well as text that does not parse: A, B, A gives one entry for A
        // and one for B. When no id is left, the edits are not called at all.
        std::set<Uuid> seen;
        for (const std::string& text : ids)
            if (const auto id = Uuid::parse(text); id && seen.insert(*id).second) moments.push_back({*id, stored});
        if (!moments.empty()) edits->removeMoments(*media, std::move(moments));
    };
    // Everything below names the file in its call. Without one the content keeps play and remove,
    // and remove then returns at its own check.
    if (!host.mediaURL) return content;
    const std::filesystem::path media = *host.mediaURL;

    // hand is a reference, but capturing it by value copies the handler itself, so the closures do
    // not point back into the host.
    if (const auto& hand = host.onRangeAction) {
        content.onExport = [hand, media, outputs, duration] {
            hand({TaggedRangeAction::Kind::export_, std::nullopt}, media, outputs, duration);
        };
        content.onMerge = [hand, media, outputs, duration] {
            hand({TaggedRangeAction::Kind::merge, std::nullopt}, media, outputs, duration);
        };
        // The tag id arrives as text when the entry runs; text that does not parse as a UUID calls
        // nothing.
        content.onShowMoments = [hand, media, outputs, duration](const std::string& tagID) {
            if (const std::optional<Uuid> tag = Uuid::parse(tagID))
                hand(TaggedRangeAction::showMoments(*tag), media, outputs, duration);
        };
    }
    // The entries below act on the Moment's tags, so a Moment without tags stops here. Those above
    // need only the file and the range handler.
    if (range.tagIDs.empty()) return content;

    if (host.onEdit)
        content.onEdit = [onEdit = host.onEdit, request = MomentEditRequest{media, range.tagIDs, range.tags, stored,
                                                                            duration}] { onEdit(request); };
    if (edits) {
        const std::set<Uuid> ids = momentTagIDSet(range.tagIDs);
        // The playhead is called inside the closure, not captured as a number: a menu built at 12
        // seconds whose entry runs at 14 trims at 14. The ids and the range, in contrast, are
        // those from when the menu was built.
        content.onTrimStart = [edits, playhead, media, ids, stored] {
            edits->trimMomentStart(media, ids, stored, playhead());
        };
        content.onTrimEnd = [edits, playhead, media, ids, stored, duration] {
            edits->trimMomentEnd(media, ids, stored, playhead(), duration);
        };
        content.onSplit = [edits, playhead, media, ids, stored] {
            edits->splitMomentAtPlayhead(media, ids, stored, playhead());
        };
    }
    return content;
}

}  // namespace tovrin
