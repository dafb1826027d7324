/*
 * Turns Moment matches into the texts, menu items, action targets and gallery items that are shown
 * for them. The media kind, judged from the path alone, steers much of this: it decides between a
 * time range and a kind name, whether a duration and an export item appear, and which selected
 * Moments give clip ranges. Selections arrive as unordered sets of identities, so the functions
 * that gather selected Moments walk the matches or groups and test membership, which keeps their
 * results in a stable order. Nothing is kept between calls.
 */
#include "Tovrin/momentwatch/results/moment_presentation.h"

#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/momentinterval/moment_interval.h"

#include "TovrinInteractionTypes/interaction_id.h"
#include "TovrinInteractionTypes/tovrin_action_titles.h"

#include <QLocale>

#include <algorithm>
#include <unordered_map>

namespace tovrin {

namespace {

const char* kindTitle(MediaKind kind) {
    switch (kind) {
    case MediaKind::folder: return "Folder";
    case MediaKind::image: return "Image";
    case MediaKind::video: return "Video";
    case MediaKind::audio: return "Audio";
    case MediaKind::document: return "Document";
    case MediaKind::other: return "Other";
    }
    return "Other";
}

// Drops the highlight markers, which are control characters, from text meant to be read out.
// Removing single bytes cannot damage UTF-8, whose multi-byte sequences hold no byte below 0x80.
std::string withoutMarkers(std::string text) {
    std::erase_if(text, [](char c) { return c == '\x01' || c == '\x02'; });
    return text;
}

}  // namespace

MediaKind momentMediaKind(const MomentMatch& match) {
    return classifyMediaKind(match.mediaPath, std::nullopt, false).kind;
}

bool isWholeFileMoment(const MomentMatch& match) { return match.taggedExtent && match.taggedExtent->isWholeFile(); }

std::string momentTimeSummary(const MomentMatch& match) {
    const MediaKind kind = momentMediaKind(match);
    // The kind is tested before the extent, so an image tagged as a whole file reads "Image", not
    // "Entire file".
    if (!isTimeBased(kind)) return kindTitle(kind);
    if (isWholeFileMoment(match)) return "Entire file";
    return MomentCitation::timestamp(match.interval.startSeconds()) + " \u2013 " +
           MomentCitation::timestamp(match.interval.endSeconds());
}

// Fixed notation with the locale's decimal sign: 65 to 72.5 seconds gives "7.5 sec", or "7,5 sec"
// where the locale uses a comma.
std::string momentDurationText(const MomentMatch& match) {
    const double length = match.interval.endSeconds() - match.interval.startSeconds();
    return QLocale::system().toString(length, 'f', 1).toStdString() + " sec";
}

std::string excerptText(const MomentMatch& match) {
    // A tag presentation wins over the evidence, whose summaries are then not read at all.
    if (match.tagPresentation) {
        if (!match.tagPresentation->hasTranscript) return std::string(MomentWatchPresentation::fileName(match.mediaPath));
        return match.tagPresentation->snippet;
    }
    std::string text;
    for (const MomentEvidence& evidence : match.evidence) {
        // Comparing addresses finds the first element, so the space goes between summaries and not
        // before the first. Without evidence the text stays empty.
        if (&evidence != &match.evidence.front()) text += ' ';
        text += evidence.summary;
    }
    return text;
}

std::string momentMatchNote(const MomentMatch& match) {
    // One piece of user tag evidence is enough, even among transcript evidence.
    const bool tagged = std::any_of(match.evidence.begin(), match.evidence.end(), [](const MomentEvidence& evidence) {
        return evidence.source == MomentEvidenceSource::userTag;
    });
    if (tagged) return "Matched your tags";
    // n counts evidence entries; only 1 takes the singular, so an empty list reads "0 segments".
    const std::size_t n = match.evidence.size();
    return "Matched transcript rule in " + std::to_string(n) + (n == 1 ? " segment" : " segments");
}

std::string momentAccessibilityLabel(const MomentMatch& match) {
    const std::string name(MomentWatchPresentation::fileName(match.mediaPath));
    // The extent alone decides here, without the media kind: an image tagged as a whole file is
    // "Entire file: " and its name, while momentTimeSummary calls it "Image".
    std::string label = isWholeFileMoment(match)
                            ? "Entire file: " + name
                            : "Moment in " + name + ", " + MomentCitation::timestamp(match.interval.startSeconds()) +
                                  " to " + MomentCitation::timestamp(match.interval.endSeconds());
    label += ", " + withoutMarkers(excerptText(match));
    if (match.tagPresentation && !match.tagPresentation->tags.empty()) {
        label += ", matched tags: ";
        for (std::size_t i = 0; i < match.tagPresentation->tags.size(); ++i)
            label += (i ? ", " : "") + match.tagPresentation->tags[i];
    }
    return label;
}

std::string momentAccessibilityIdentifier(const MomentMatch& match) {
    return InteractionID::MomentWatch::match(match.evidence.empty() ? -1 : match.evidence.front().segmentIndex);
}

MomentTexts momentTexts(const MomentMatch& match) {
    // The values follow the member order of MomentTexts. Most are plain strings, so two swapped
    // ones would still compile.
    MomentTexts texts{momentTimeSummary(match), std::nullopt, excerptText(match), momentMatchNote(match),
                      momentAccessibilityLabel(match), momentAccessibilityIdentifier(match)};
    if (isTimeBased(momentMediaKind(match)) && match.interval.endSeconds() > match.interval.startSeconds())
        texts.durationText = momentDurationText(match);
    return texts;
}

// Without a state nothing is known to be unreachable, so opening is not refused.
std::optional<std::string> openMomentRefusal(const MomentWatchLiveState* state, const MomentMatch& match) {
    if (state && state->unreachableMediaPaths.contains(match.mediaPath)) return kMomentOpenUnavailableMessage;
    return std::nullopt;
}

std::vector<SourceClipRanges> selectedWatchClipRanges(const std::vector<MomentMatch>& matches,
                                                      const std::unordered_set<MomentMatchID>& selected) {
    std::vector<SourceClipRanges> out;
    if (selected.empty()) return out;
    std::unordered_map<std::string, std::size_t> positions;
    for (const MomentMatch& match : matches) {
        if (!selected.contains(match.id())) continue;
        const MediaKind kind = momentMediaKind(match);
        // Images must be skipped before the next test: they are not time-based either and would
        // empty the whole result.
        if (kind == MediaKind::image) continue;
        // All or nothing: one unsuitable Moment also discards the ranges gathered so far. A
        // selected video and image give the video's range; add a document and the result is empty.
        if (!isTimeBased(kind) || match.interval.endSeconds() == match.interval.startSeconds()) return {};
        // Maps each path to its index in out, taken before the entry is pushed; for a known path
        // the offered index is ignored. Selected matches in files a, b, a get 0, 1 and 0 again, so
        // a ends with two ranges. Indices stay valid when out reallocates, which pointers to its
        // entries would not.
        const auto [entry, added] = positions.try_emplace(match.mediaPath, out.size());
        if (added) out.push_back({match.mediaPath, {}});
        out[entry->second].ranges.push_back({match.interval.startSeconds(), match.interval.endSeconds()});
    }
    return out;
}

std::vector<std::string> selectedWatchImagePaths(const std::vector<MomentWatchSourceGroup>& groups,
                                                 const std::unordered_set<MomentMatchID>& selected) {
    std::vector<std::string> out;
    for (const MomentWatchSourceGroup& group : groups) {
        if (classifyMediaKind(group.mediaPath, std::nullopt, false).kind != MediaKind::image) continue;
        // One selected match suffices, so a group adds its path once however many of its matches
        // are selected.
        const bool any = std::any_of(group.matches.begin(), group.matches.end(),
                                     [&](const MomentMatch& m) { return selected.contains(m.id()); });
        if (any) out.push_back(group.mediaPath);
    }
    return out;
}

std::size_t selectedTimeBasedCount(const MomentWatchLiveState* state,
                                   const std::unordered_set<MomentMatchID>& selected) {
    if (!state || selected.empty()) return 0;
    // Counting over the matches leaves out selected identities that the state no longer holds.
    return static_cast<std::size_t>(std::count_if(state->matches.begin(), state->matches.end(), [&](const MomentMatch& m) {
        return selected.contains(m.id()) && isTimeBased(momentMediaKind(m));
    }));
}

const char* momentMenuActionName(MomentMenuAction action) {
    switch (action) {
    case MomentMenuAction::divider: return "divider";
    case MomentMenuAction::tags: return "tags";
    case MomentMenuAction::open: return "open";
    case MomentMenuAction::merge: return "merge";
    case MomentMenuAction::exportMoments: return "export";
    case MomentMenuAction::showSource: return "showSource";
    case MomentMenuAction::findSimilar: return "findSimilar";
    }
    return "divider";
}

std::vector<MomentMenuItem> momentContextMenu(const MomentMatch& match, bool isSelected,
                                              std::size_t selectedTimeBasedCount, bool canFindVisuallySimilar) {
    using A = MomentMenuAction;
    std::vector<MomentMenuItem> items{{A::tags, TovrinActionTitles::tags, false}, {A::open, "Open at Moment", false}};
    if (isTimeBased(momentMediaKind(match))) {
        items.push_back({A::divider, {}, false});
        const std::size_t n = selectedTimeBasedCount;
        // The plural items need this Moment to be in the selection. With three selected, a
        // selected one offers "Merge 3 Moments…" and "Export 3 Moments"; an unselected one offers
        // "Export Moment" with actsOnSelection false, so the selection is left out of it.
        if (isSelected && n > 1) {
            items.push_back({A::merge, "Merge " + std::to_string(n) + " Moments\u2026", true});
            items.push_back({A::exportMoments, "Export " + std::to_string(n) + " Moments", true});
        } else {
            items.push_back({A::exportMoments, "Export Moment", isSelected});
        }
    }
    items.push_back({A::showSource, "Show Source in File Manager", false});
    if (canFindVisuallySimilar) items.push_back({A::findSimilar, TovrinActionTitles::findVisuallySimilar, false});
    return items;
}

std::vector<UserTagSelection> momentTagTargets(const MomentMatch& match, const MomentWatchLiveState* state,
                                               const std::unordered_set<MomentMatchID>& selected) {
    const auto selection = [](const MomentMatch& m) {
        // The tagged extent is preferred so that a whole-file tag stays one instead of becoming a
        // range.
        return UserTagSelection{m.mediaPath, m.taggedExtent ? *m.taggedExtent : UserTagExtent::range(m.interval)};
    };
    if (!selected.contains(match.id())) return {selection(match)};
    std::vector<UserTagSelection> out;
    // A selected Moment without a state gives no targets, not even itself, because the selection
    // can only be resolved through the state's matches.
    if (!state) return out;
    for (const MomentMatch& m : state->matches)
        if (selected.contains(m.id())) out.push_back(selection(m));
    return out;
}

// ---- The gallery strip

GalleryStripItemID GalleryStripItem::id() const {
    // The variant holds either a group or a match, so once get_if returns null the match must be
    // there.
    if (const auto* group = std::get_if<MomentWatchSourceGroup>(&content))
        return GalleryStripHeaderID{"header:" + group->mediaPath};
    return std::get<MomentMatch>(content).id();
}

std::vector<GalleryStripItem> galleryStripSectionItems(const MomentWatchPresentation::ResultSection& section) {
    std::vector<GalleryStripItem> items;
    items.reserve(section.matches.size() + 1);
    // A section without a header gives cells only, and a headed one without matches gives just its
    // header.
    if (section.header) items.push_back({*section.header});
    for (const MomentMatch& match : section.matches) items.push_back({match});
    return items;
}

std::vector<GalleryStripItem> galleryStripItems(const std::vector<MomentWatchPresentation::ResultSection>& sections) {
    std::vector<GalleryStripItem> items;
    for (const auto& section : sections) {
        auto more = galleryStripSectionItems(section);
        // The items are moved, not copied, since more is discarded after each section.
        items.insert(items.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return items;
}

GalleryStripHeaderContent galleryStripHeaderContent(const MomentWatchSourceGroup& group) {
    const char* symbol = "doc";
    switch (classifyMediaKind(group.mediaPath, std::nullopt, false).kind) {
    case MediaKind::image: symbol = "photo"; break;
    case MediaKind::video: symbol = "film.stack"; break;
    case MediaKind::audio: symbol = "waveform"; break;
    case MediaKind::document: symbol = "doc.text"; break;
    // Folders and other kinds keep the initial "doc".
    default: break;
    }
    return {symbol, std::string(MomentWatchPresentation::fileName(group.mediaPath)), std::to_string(group.matches.size())};
}

}  // namespace tovrin
