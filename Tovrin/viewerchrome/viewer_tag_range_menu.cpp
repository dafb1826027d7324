/*
 * Decides which tagged ranges a viewer shows, builds the menu for one of them and carries out its
 * entries. The menu's callbacks call a ViewerTagRangeActions: the AppState one passes the work to
 * the tags model and the tag controller, and the recording one notes each call as a line of text
 * before forwarding it to an inner one, if set. Trims, split, remove and showing Moments go
 * through afterThisTurn, while export, merge and saving a range are called directly. Tag IDs
 * travel as strings and become UUIDs only when an action needs them.
 */
#include "Tovrin/viewerchrome/viewer_tag_range_menu.h"

#include "Tovrin/appstate/tags/tags_model.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/viewerchrome/detail/after_this_turn.h"

#include <cmath>
#include <set>
#include <sstream>

namespace tovrin {

std::vector<ViewerTagRange> viewerTagRangesShown(const TagsModel& tags, const ViewerTagRangeInputs& inputs) {
    // An explicit list wins even when it is empty, so the tags model is asked only when no list
    // was given.
    if (inputs.explicitRanges) return *inputs.explicitRanges;
    return tags.tagRangesForMedia(inputs.mediaURL);
}

std::optional<double> viewerPendingTagRangeStart(const TagsModel& tags, const ViewerTagRangeInputs& inputs) {
    return tags.pendingTagRangeStartSeconds(inputs.mediaURL);
}

bool showsViewerTagRangeLane(double duration, std::size_t rangeCount, std::optional<double> pendingStart) {
    // A duration of 0 or NaN fails the comparison and hides the lane. A pending start is enough to
    // show it before the first range exists.
    return duration > 0 && (rangeCount > 0 || pendingStart.has_value());
}

// IDs that do not parse are dropped and repeated ones collapse, so the set can be smaller than the
// list, or empty when the list is not.
std::set<Uuid> momentTagIDSet(const std::vector<std::string>& ids) {
    std::set<Uuid> set;
    for (const std::string& id : ids)
        if (const auto uuid = Uuid::parse(id)) set.insert(*uuid);
    return set;
}

// Gives a Moment without length one second on each side, held to the file: in a 60 second file,
// 12-12 becomes 11-13, 0-0 becomes 0-1 and 60-60 becomes 59-60. A range that has length, or a
// duration that is not finite and positive, leaves the range as it is.
MomentInterval viewerTagRangePrimaryRange(const MomentInterval& range, double duration) {
    if (range.startSeconds() != range.endSeconds() || !std::isfinite(duration) || !(duration > 0)) return range;
    const auto around = MomentInterval::ifValid(std::max(range.startSeconds() - 1, 0.0),
                                                std::min(range.endSeconds() + 1, duration));
    // When ifValid rejects the widened bounds, the caller gets the range without length back.
    return around ? *around : range;
}

void AppStateViewerTagRangeActions::exportRanges(const std::filesystem::path& media,
                                                 const std::vector<MomentInterval>& ranges) {
    m_userTags.setPresented(false);
    m_tags.exportTagRanges(media, ranges);
}

void AppStateViewerTagRangeActions::mergeRanges(const std::filesystem::path& media,
                                                const std::vector<MomentInterval>& ranges) {
    m_userTags.setPresented(false);
    m_tags.mergeTagRanges(media, ranges);
}

void AppStateViewerTagRangeActions::showMoments(const std::filesystem::path& media, const std::string& tagID) {
    // The sheet closes at once, even if the ID then fails to parse and nothing more happens.
    m_userTags.setPresented(false);
    const std::optional<Uuid> tag = Uuid::parse(tagID);
    if (!tag) return;
    detail::afterThisTurn(m_tags, [media, tag = *tag](TagsModel& tags) { tags.showMomentsForTag(tag, media); });
}

void AppStateViewerTagRangeActions::trimStart(const std::filesystem::path& media, const ViewerTagRange& range,
                                              double playhead) {
    // The range and playhead are copies, so the trim uses the position passed in even if playback
    // moves on before the lambda runs.
    detail::afterThisTurn(m_userTags, [media, range, playhead](UserTagController& userTags) {
        userTags.trimMomentStart(media, momentTagIDSet(range.tagIDs), range.interval, playhead, {});
    });
}

void AppStateViewerTagRangeActions::trimEnd(const std::filesystem::path& media, const ViewerTagRange& range,
                                            double playhead, double duration) {
    detail::afterThisTurn(m_userTags, [media, range, playhead, duration](UserTagController& userTags) {
        userTags.trimMomentEnd(media, momentTagIDSet(range.tagIDs), range.interval, playhead, duration, {});
    });
}

void AppStateViewerTagRangeActions::split(const std::filesystem::path& media, const ViewerTagRange& range,
                                          double playhead) {
    detail::afterThisTurn(m_userTags, [media, range, playhead](UserTagController& userTags) {
        userTags.splitMomentAtPlayhead(media, momentTagIDSet(range.tagIDs), range.interval, playhead, {});
    });
}

void AppStateViewerTagRangeActions::remove(const std::optional<std::filesystem::path>& media,
                                           const ViewerTagRange& range) {
    if (!media || range.tagIDs.empty()) return;
    std::vector<UserTagController::TagMoment> moments;
    // One entry per distinct tag, all with the same interval: a range with two tags gives two
    // moments to remove.
    for (const Uuid& tag : momentTagIDSet(range.tagIDs)) moments.push_back({tag, range.interval});
    // Needed besides the earlier test on tagIDs, since a list holding only IDs that do not parse
    // passes that one and leaves nothing here.
    if (moments.empty()) return;
    // The lambda is mutable so that it can move its list on to the controller, which makes it good
    // for a single run.
    detail::afterThisTurn(m_userTags, [media = *media, moments = std::move(moments)](UserTagController& userTags) mutable {
        userTags.removeMoments(media, std::move(moments), {});
    });
}

void AppStateViewerTagRangeActions::saveRange(const MomentEditRequest& request, const MomentInterval& newRange,
                                              std::function<void(bool saved)> done) {
    const std::set<Uuid> tags = momentTagIDSet(request.tagIDs);
    // Without a usable tag the answer comes as false before this function returns, so the caller
    // must be ready for done to run during the call.
    if (tags.empty()) {
        if (done) done(false);
        return;
    }
    m_userTags.replaceMomentRange(request.url, tags, request.range, newRange, UserTagController::kEditMomentActionName,
                                  std::move(done));
}

namespace {

std::string secondsText(double seconds) {
    std::ostringstream out;
    out << seconds;
    return out.str();
}

std::string intervalText(const MomentInterval& range) {
    return secondsText(range.startSeconds()) + "-" + secondsText(range.endSeconds());
}

std::string rangesText(const std::vector<MomentInterval>& ranges) {
    std::string text;
    // The space goes before each range, so an empty list adds nothing after the path and two
    // ranges read " 1-2 4-5".
    for (const MomentInterval& range : ranges) text += " " + intervalText(range);
    return text;
}

}  // namespace

void RecordingViewerTagRangeActions::exportRanges(const std::filesystem::path& media,
                                                  const std::vector<MomentInterval>& ranges) {
    // Recorded before forwarding, here and in the methods below, so the line precedes whatever the
    // inner object records or does.
    m_calls.push_back("export " + media.string() + rangesText(ranges));
    if (m_inner) m_inner->exportRanges(media, ranges);
}

void RecordingViewerTagRangeActions::mergeRanges(const std::filesystem::path& media,
                                                 const std::vector<MomentInterval>& ranges) {
    m_calls.push_back("merge " + media.string() + rangesText(ranges));
    if (m_inner) m_inner->mergeRanges(media, ranges);
}

void RecordingViewerTagRangeActions::showMoments(const std::filesystem::path& media, const std::string& tagID) {
    m_calls.push_back("showMoments " + media.string() + " " + tagID);
    if (m_inner) m_inner->showMoments(media, tagID);
}

void RecordingViewerTagRangeActions::trimStart(const std::filesystem::path& media, const ViewerTagRange& range,
                                               double playhead) {
    m_calls.push_back("trimStart " + media.string() + " " + intervalText(range.interval) + " " + secondsText(playhead));
    if (m_inner) m_inner->trimStart(media, range, playhead);
}

void RecordingViewerTagRangeActions::trimEnd(const std::filesystem::path& media, const ViewerTagRange& range,
                                             double playhead, double duration) {
    m_calls.push_back("trimEnd " + media.string() + " " + intervalText(range.interval) + " " + secondsText(playhead) +
                      " " + secondsText(duration));
    if (m_inner) m_inner->trimEnd(media, range, playhead, duration);
}

void RecordingViewerTagRangeActions::split(const std::filesystem::path& media, const ViewerTagRange& range,
                                           double playhead) {
    m_calls.push_back("split " + media.string() + " " + intervalText(range.interval) + " " + secondsText(playhead));
    if (m_inner) m_inner->split(media, range, playhead);
}

void RecordingViewerTagRangeActions::remove(const std::optional<std::filesystem::path>& media,
                                            const ViewerTagRange& range) {
    // A missing media path is written as "-", which keeps the interval in the third place of the
    // line.
    m_calls.push_back("remove " + (media ? media->string() : std::string("-")) + " " + intervalText(range.interval));
    if (m_inner) m_inner->remove(media, range);
}

void RecordingViewerTagRangeActions::saveRange(const MomentEditRequest& request, const MomentInterval& newRange,
                                               std::function<void(bool saved)> done) {
    m_calls.push_back("save " + request.url.string() + " " + intervalText(request.range) + " " +
                      intervalText(newRange));
    // The inner object takes over done and answers it. Without one, done gets false, so the caller
    // still hears back.
    if (m_inner) m_inner->saveRange(request, newRange, std::move(done));
    else if (done) done(false);
}

// Sets the callbacks in stages: play and remove for any range, export, merge and showing Moments
// only with a media path, and edit, trims and split only if there are tag IDs as well. The
// callbacks keep a plain pointer to actions, so actions must outlive the content and its copies.
TaggedMomentMenuContent viewerTagRangeMenuContent(const ViewerTagRange& range, const ViewerTagRangeInputs& inputs,
                                                  ViewerTagRangeActions& actions,
                                                  std::function<void(double seconds)> onSeek,
                                                  std::function<void(const MomentEditRequest& request)> onEdit) {
    TaggedMomentMenuContent content;
    // The Moment itself, as the trims and split see it (so the entries are
    // enabled by the range they change); export and merge take a Moment
    // without length as the seconds around it.
    content.primaryRange = range.interval;
    content.outputRangeCount = 1;
    // Stops at the shorter list: three IDs with two names give two menu tags, while the callbacks
    // that pass the range still carry all three IDs.
    for (std::size_t i = 0; i < range.tagIDs.size() && i < range.tags.size(); ++i)
        content.tags.push_back({range.tagIDs[i], range.tags[i]});
    content.playhead = inputs.currentTime;
    content.mediaDuration = inputs.duration;
    content.removeCount = 1;

    const double start = range.interval.startSeconds();
    content.onPlay = [onSeek, start] {
        if (onSeek) onSeek(start);
    };
    ViewerTagRangeActions* target = &actions;
    // The path is passed on as an optional, and the AppState action ignores the request when it is
    // missing.
    content.onRemove = [target, media = inputs.mediaURL, range] { target->remove(media, range); };
    if (!inputs.mediaURL) return content;

    const std::filesystem::path media = *inputs.mediaURL;
    const MomentInterval output = viewerTagRangePrimaryRange(range.interval, inputs.duration);
    content.onExport = [target, media, output] { target->exportRanges(media, {output}); };
    content.onMerge = [target, media, output] { target->mergeRanges(media, {output}); };
    content.onShowMoments = [target, media](const std::string& tagID) { target->showMoments(media, tagID); };
    if (range.tagIDs.empty()) return content;

    // Taken when the menu is built, the same values as content.playhead and content.mediaDuration,
    // so a chosen entry acts on the position the content was built with.
    const double playhead = inputs.currentTime, duration = inputs.duration;
    content.onEdit = [onEdit, media, range, duration] {
        if (!onEdit) return;
        MomentEditRequest request{media, range.tagIDs, range.tags, range.interval, duration};
        onEdit(request);
    };
    content.onTrimStart = [target, media, range, playhead] { target->trimStart(media, range, playhead); };
    content.onTrimEnd = [target, media, range, playhead, duration] {
        target->trimEnd(media, range, playhead, duration);
    };
    content.onSplit = [target, media, range, playhead] { target->split(media, range, playhead); };
    return content;
}

}  // namespace tovrin
