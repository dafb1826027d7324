#pragma once
// What the menu of one tagged Moment offers, and what its range editor
// starts from: the menu as a plain value whose absent actions are not
// offered, the entries it shows in order and the edit request of a Moment.
// Its titles show precise time codes (Tovrin/timecode).
//
//   TaggedMomentMenuContent content;
//   content.primaryRange = range;  content.playhead = position;
//   content.onPlay = [&] { seek(range.startSeconds()); };
//   for (const auto& entry : taggedMomentMenuEntries(content))
//       menu.add(entry.title, taggedMomentMenuEntryEnabled(content, entry));
//
// Plain values and pure functions; any thread (the actions run where the
// caller calls them).

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/timecode/time_code.h"  // the menus' hosts write the same time codes

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

struct TaggedMomentMenuContent {
    struct TagEntry {
        std::string id;  // the tag's id text
        std::string name;
        friend bool operator==(const TagEntry&, const TagEntry&) = default;
    };
    // Select every Moment of one tag in this file.
    struct SelectAllOffer {
        std::string tagName;
        std::function<void()> perform;
    };
    // Merge the chosen Moments into one with the range `combined`.
    struct CombineOffer {
        MomentInterval combined{0, 0};
        std::function<void()> perform;
    };

    MomentInterval primaryRange{0, 0};
    std::int64_t outputRangeCount = 1;  // what Export and Merge act on
    std::vector<TagEntry> tags;
    std::optional<SelectAllOffer> selectAll;
    std::optional<CombineOffer> combine;
    // None when the menu does not act on one Moment at a known position:
    // then no playhead entries at all.
    std::optional<double> playhead;
    // Limits the end at the playhead only when finite and above 0.
    std::optional<double> mediaDuration;
    std::int64_t removeCount = 1;

    std::function<void()> onPlay;
    std::function<void()> onExport;  // offered only together with onMerge
    std::function<void()> onMerge;
    std::function<void(const std::string& tagID)> onShowMoments;
    std::function<void()> onEdit;
    std::function<void()> onTrimStart;
    std::function<void()> onTrimEnd;
    std::function<void()> onSplit;
    std::function<void()> onRemove;

    // The tag controller's own rules for primaryRange at the playhead
    // (false without one), so an enabled entry is never refused for the
    // playhead's place.
    bool canSetStartToPlayhead() const;
    bool canSetEndToPlayhead() const;
    bool canSplitAtPlayhead() const;
};

// One entry of the menu, in the order it is shown.
struct TaggedMomentMenuEntry {
    enum class Kind {
        play = 1,
        export_,
        merge,
        showMoments,  // one per tag, carrying its id
        selectAll,
        combine,
        edit,
        trimStart,
        trimEnd,
        split,
        remove,
        separator,
    };
    Kind kind = Kind::separator;
    std::string title;
    std::string tagID;  // showMoments only
    friend bool operator==(const TaggedMomentMenuEntry&, const TaggedMomentMenuEntry&) = default;
};

// Every entry the content offers, in order: play; export and merge (merge
// first for several ranges) when both actions are given; a separator with
// select all and the tags' Moments when there is one of them; a separator;
// combine, edit, the three playhead entries (with a playhead) and remove.
// Play and remove are always there (they run nothing without an action).
std::vector<TaggedMomentMenuEntry> taggedMomentMenuEntries(const TaggedMomentMenuContent& content);
// The one enablement rule every host's menu applies: the playhead entries
// by can...ToPlayhead, every other entry always; separators never.
bool taggedMomentMenuEntryEnabled(const TaggedMomentMenuContent& content, const TaggedMomentMenuEntry& entry);
// Runs the entry's action when the content has it; false otherwise.
bool runTaggedMomentMenuEntry(const TaggedMomentMenuContent& content, const TaggedMomentMenuEntry& entry);
// "play", "export", ... as the tools print the kinds.
const char* taggedMomentMenuEntryKindName(TaggedMomentMenuEntry::Kind kind);

// The Moment a range editor edits: the file, its tags and the range. A
// host shows one editor per id: a request with another id is another editor.
struct MomentEditRequest {
    std::filesystem::path url;
    std::vector<std::string> tagIDs;    // UUID texts; a set, whatever order the caller collected them in
    std::vector<std::string> tagNames;  // in the caller's order, for the title only
    MomentInterval range{0, 0};
    std::optional<double> duration;  // seconds; none when unknown

    // "Edit Moment", or with exactly one tag "Edit “name” Moment".
    std::string title() const;
    // The path, "|", start "-" end (secondsIdentityText), "|", and the tag
    // ids upper-cased, sorted and joined by ",":
    // "/m/a.mov|12.0-20.5|0A1B…,9F2E…".
    std::string id() const;
    // The tag ids as the id writes them: upper-case, sorted, each once.
    std::vector<std::string> tagIDSet() const;
    // Equal files, tag id sets, names in order, ranges and durations.
    friend bool operator==(const MomentEditRequest& a, const MomentEditRequest& b);
};

}  // namespace tovrin
