/*
 * Runs the Moment menu from scripted JSON steps, without a real menu or player. Setup steps store
 * the duration, the ranges and whether a tag controller and a range handler exist; a momentMenu
 * step builds a host from that state and the panel's values, then lists the entries or runs one.
 * Seeks and range actions are added to a call list, edits to the recorder's own, and describe
 * joins both into a record. Setup therefore has to come before the momentMenu step it is meant
 * for, and describe after it.
 */
#include "Tovrin/viewerchrome/transcript_moment_menu_replay.h"

#include <cmath>
#include <map>
#include <stdexcept>

namespace tovrin {
namespace {

[[noreturn]] void malformedMomentStep(std::size_t step, const std::string& why) {
    throw std::invalid_argument("step " + std::to_string(step) + ": " + why);
}

Json replayRangeJson(const MomentInterval& range) { return Json::array({range.startSeconds(), range.endSeconds()}); }

const char* rangeActionName(TaggedRangeAction::Kind kind) {
    switch (kind) {
    case TaggedRangeAction::Kind::showMoments: return "showMoments";
    case TaggedRangeAction::Kind::play: return "play";
    case TaggedRangeAction::Kind::export_: return "export";
    case TaggedRangeAction::Kind::merge: return "merge";
    }
    // Reached only by a value that matches none of the cases.
    return "play";
}

std::vector<ViewerTagRange> decodeTagRanges(const Json& value, std::size_t at) {
    if (!value.is_array()) malformedMomentStep(at, "tagRanges takes a list of {\"start\",\"end\",\"tags\"}");
    std::vector<ViewerTagRange> ranges;
    for (const Json& item : value) {
        // A missing key is read as null, so absent and wrongly typed values fail the same test.
        if (!item.is_object() || !item.value("start", Json()).is_number() || !item.value("end", Json()).is_number())
            malformedMomentStep(at, "a tagged range needs start and end seconds");
        const auto interval = MomentInterval::ifValid(item["start"].get<double>(), item["end"].get<double>());
        if (!interval) malformedMomentStep(at, "a tagged range's start must not be after its end");
        ViewerTagRange range{*interval, {}, {}};
        const Json tags = item.value("tags", Json::array());
        if (!tags.is_array()) malformedMomentStep(at, "a range's tags are a list of {\"id\",\"name\"}");
        for (const Json& tag : tags) {
            if (!tag.is_object() || !tag.value("id", Json()).is_string() || !tag.value("name", Json()).is_string())
                malformedMomentStep(at, "a tag has an id and a name");
            // Id and name are added together, which keeps both lists the same length and order;
            // the menu content pairs them by index.
            range.tagIDs.push_back(tag["id"].get<std::string>());
            range.tags.push_back(tag["name"].get<std::string>());
        }
        ranges.push_back(std::move(range));
    }
    return ranges;
}

// The names a script runs entries by.
const std::map<std::string, TaggedMomentMenuEntry::Kind>& runnableEntries() {
    using Kind = TaggedMomentMenuEntry::Kind;
    // Separators have no name here, so a script cannot ask to run one.
    static const std::map<std::string, Kind> names{
        {"play", Kind::play},         {"edit", Kind::edit},       {"setStart", Kind::trimStart},
        {"setEnd", Kind::trimEnd},    {"split", Kind::split},     {"remove", Kind::remove},
        {"export", Kind::export_},    {"merge", Kind::merge},     {"showMoments", Kind::showMoments},
    };
    return names;
}

}  // namespace

bool TranscriptMomentMenuReplay::apply(const Json& step, std::size_t at, const TranscriptPanelReplayContext& panel) {
    if (step.contains("mediaDuration") && step["mediaDuration"].is_number()) {
        m_duration = step["mediaDuration"].get<double>();
        // The duration is stored, yet the step is reported as not taken, so the caller can still
        // handle it too. A mediaDuration that is not a number goes on to the keys below.
        return false;
    }
    // A step sets one thing: if it has several of these keys, the first in this order counts and
    // the rest are not read.
    if (step.contains("tagRanges")) {
        // The whole list is decoded before the assignment, so a malformed one throws and leaves
        // the earlier ranges in place.
        m_ranges = decodeTagRanges(step["tagRanges"], at);
    } else if (step.contains("tagController")) {
        const Json& value = step["tagController"];
        if (value.is_null()) {
            // The recorder itself stays, with its calls and message; runMenu just stops handing it
            // to the menu.
            m_hasTagController = false;
        } else if (value.is_object() && value.value("busy", Json(false)).is_boolean()) {
            m_hasTagController = true;
            // An object without the key means not busy, so {} also ends a busy state set earlier.
            m_tags->busy = value.value("busy", false);
        } else {
            malformedMomentStep(at, "tagController takes {\"busy\":true or false} or null");
        }
    } else if (step.contains("rangeHandler")) {
        if (!step["rangeHandler"].is_boolean()) malformedMomentStep(at, "rangeHandler takes true or false");
        m_hasRangeHandler = step["rangeHandler"].get<bool>();
    } else if (step.contains("momentMenu")) {
        runMenu(step["momentMenu"], at, panel);
    } else {
        return false;
    }
    return true;
}

void TranscriptMomentMenuReplay::runMenu(const Json& value, std::size_t at, const TranscriptPanelReplayContext& panel) {
    if (!value.is_object() || !value.value("range", Json()).is_number_integer())
        malformedMomentStep(at, "momentMenu takes {\"range\":index}");
    const auto index = value["range"].get<std::int64_t>();
    if (index < 0 || index >= std::int64_t(m_ranges.size()))
        malformedMomentStep(at, "no tagged range " + std::to_string(index));
    std::optional<TaggedMomentMenuEntry> chosen;
    if (value.contains("run")) {
        const Json& run = value["run"];
        const auto& names = runnableEntries();
        const auto kind = run.is_string() ? names.find(run.get<std::string>()) : names.end();
        // An unknown name is a mistake in the script and throws. A known entry that the menu does
        // not offer, or has disabled, is a valid outcome and gives ran = false.
        if (kind == names.end()) malformedMomentStep(at, "unknown entry " + run.dump());
        chosen = TaggedMomentMenuEntry{kind->second, {}, {}};
        if (kind->second == TaggedMomentMenuEntry::Kind::showMoments) {
            if (!value.value("tag", Json()).is_string()) malformedMomentStep(at, "showMoments needs the tag's id");
            // The search below compares the tag id as well as the kind, so the id decides which
            // tag's entry runs.
            chosen->tagID = value["tag"].get<std::string>();
        }
    }

    TranscriptMomentMenuHost host;
    host.mediaURL = panel.mediaURL;
    host.mediaDuration = m_duration;
    // Copies the time as a number, so building the menu and running an entry see the same
    // playhead.
    host.playhead = [time = panel.currentTime] { return time; };
    // The content that holds these callbacks is local to this call, so the captured this is not
    // kept beyond it.
    host.onSeek = [this](double seconds) { m_calls.push_back({{"seek", seconds}}); };
    if (m_hasRangeHandler)
        host.onRangeAction = [this](const TaggedRangeAction& action, const std::filesystem::path& media,
                                    const std::vector<MomentInterval>& ranges, std::optional<double> duration) {
            Json ranged = Json::array();
            for (const MomentInterval& range : ranges) ranged.push_back(replayRangeJson(range));
            Json call{{"kind", rangeActionName(action.kind)},
                      {"media", media.string()},
                      {"ranges", std::move(ranged)},
                      {"duration", duration ? Json(*duration) : Json(nullptr)}};
            if (action.tagID) call["tagID"] = action.tagID->string();
            m_calls.push_back({{"rangeAction", std::move(call)}});
        };
    host.tagEdits = m_hasTagController ? m_tags : nullptr;
    host.onEdit = [this](const MomentEditRequest& request) { m_editing = request; };
    const TaggedMomentMenuContent content = transcriptMomentMenuContent(m_ranges[std::size_t(index)], host);

    const std::vector<TaggedMomentMenuEntry> entries = taggedMomentMenuEntries(content);
    if (!chosen) {
        // Listing replaces the entries of an earlier momentMenu step and leaves the run result as
        // it was.
        m_entries = Json::array();
        for (const TaggedMomentMenuEntry& entry : entries) {
            if (entry.kind == TaggedMomentMenuEntry::Kind::separator) continue;
            Json shown{{"kind", taggedMomentMenuEntryKindName(entry.kind)},
                       {"title", entry.title},
                       {"enabled", taggedMomentMenuEntryEnabled(content, entry)}};
            if (!entry.tagID.empty()) shown["tagID"] = entry.tagID;
            m_entries.push_back(std::move(shown));
        }
        return;
    }
    // As a menu does: only an offered, enabled entry runs.
    bool ran = false;
    for (const TaggedMomentMenuEntry& entry : entries)
        if (entry.kind == chosen->kind && entry.tagID == chosen->tagID) {
            // The enabled test comes first so that a disabled entry is not run. The first match
            // ends the search, whether it ran or not.
            ran = taggedMomentMenuEntryEnabled(content, entry) && runTaggedMomentMenuEntry(content, entry);
            break;
        }
    // describe sets this back to null, so false in a record means that an entry was asked for and
    // did not run.
    m_ran = ran;
}

void TranscriptMomentMenuReplay::describe(Json& record) {
    // Edits are added after the seeks and range actions already listed, so the order is not that
    // of the steps when several ran since the last record: a split followed by a play is listed as
    // seek, then split.
    for (Json& call : m_tags->calls) m_calls.push_back(std::move(call));
    m_tags->calls = Json::array();
    Json editing = nullptr;
    if (m_editing) {
        editing = {{"url", m_editing->url.string()},
                   {"tagIDs", m_editing->tagIDs},
                   {"tagNames", m_editing->tagNames},
                   {"range", replayRangeJson(m_editing->range)},
                   {"duration", m_editing->duration ? Json(*m_editing->duration) : Json(nullptr)},
                   {"title", m_editing->title()}};
    }
    record["moments"] = {{"entries", m_entries},
                         {"ran", m_ran},
                         {"calls", m_calls},
                         {"editing", editing},
                         {"errorMessage", m_tags->errorMessage ? Json(*m_tags->errorMessage) : Json(nullptr)}};
    // Entries, run result and calls start afresh for the next record. The edit request and the
    // error message are not reset here, so later records show them again until they are replaced.
    m_entries = nullptr;
    m_ran = nullptr;
    m_calls = Json::array();
}

}  // namespace tovrin
