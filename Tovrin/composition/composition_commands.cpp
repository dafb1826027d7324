/*
 * Carries out one command on a composition as an all-or-nothing step. apply copies the composition
 * and hands the copy to the run overload for the payload; the copy replaces the original only when
 * run returns true and the result differs, so a run may return false with its copy half changed.
 * Block moves take one role's sub-list out, rearrange it and write it back into the same slots.
 * Hand reordering and duplicating mark the order as custom; sorting and resetting clear that mark.
 */
#include "Tovrin/composition/composition_commands.h"

#include "Tovrin/composition/composition_schedule.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tovrin {

namespace {

using Composition = MediaComposition;
using Occurrence = Composition::Occurrence;
using Command = Composition::Command;
using Role = Composition::Role;

// Sound positions are counted in 48 kHz samples of a signed 64-bit integer.
constexpr double kSampleLimit = 9.223372036854776e18;

// Checks the counts only: two names swapped in the table still compile, so their order has to be
// kept by hand.
static_assert(std::size(kCompositionCommandNames) == std::variant_size_v<decltype(Command::value)>);

// The positions in `occurrences` of the role's occurrences, in order.
std::vector<std::size_t> slotsOf(const std::vector<Occurrence>& occurrences, Role role) {
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < occurrences.size(); ++i)
        if (occurrences[i].role == role) places.push_back(i);
    return places;
}

std::vector<Occurrence> subList(const std::vector<Occurrence>& occurrences, const std::vector<std::size_t>& places) {
    std::vector<Occurrence> list;
    list.reserve(places.size());
    for (const auto slot : places) list.push_back(occurrences[slot]);
    return list;
}

// Needs one list item per place. Slots outside `places` are not touched, which is what keeps the
// other role still.
void writeBack(std::vector<Occurrence>& occurrences, const std::vector<std::size_t>& places,
               std::vector<Occurrence> list) {
    for (std::size_t i = 0; i < places.size(); ++i) occurrences[places[i]] = std::move(list[i]);
}

// The items at `positions` (valid, ascending) as one block, inserted into
// the rest at `to` less the positions before it; 0 <= to <= list.size().
std::vector<Occurrence> blockMoved(std::vector<Occurrence> list, const std::set<int>& positions, int to) {
    std::vector<Occurrence> block, rest;
    for (std::size_t i = 0; i < list.size(); ++i)
        (positions.count(static_cast<int>(i)) ? block : rest).push_back(std::move(list[i]));
    // `to` is a gap in the full list, so positions taken out ahead of it are subtracted. With A B
    // C D, positions {0, 2} and `to` 4, rest is B D, before is 2 and the block goes in at 2: B D A
    // C. Unadjusted, 4 would lie past the end of rest.
    const auto before = std::distance(positions.begin(), positions.lower_bound(to));
    rest.insert(rest.begin() + (to - before), std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
    return rest;
}

void markCustomOrder(Composition& c) {
    c.usesCustomOrder = true;
    c.sortKey.reset();
}

// From here on each command works on a copy; false means "unchanged", and
// the copy is dropped.

bool run(Composition& c, const Command::Move& command) {
    const auto found = std::find_if(c.occurrences.begin(), c.occurrences.end(),
                                    [&](const Occurrence& o) { return o.id == command.id; });
    if (found == c.occurrences.end()) return false;
    const auto places = slotsOf(c.occurrences, found->role);
    const auto index = static_cast<std::size_t>(found - c.occurrences.begin());
    const auto p = static_cast<std::int64_t>(std::find(places.begin(), places.end(), index) - places.begin());
    std::int64_t target = 0;
    // `by` can be any 64-bit value, and signed overflow is undefined, so the sum is checked before
    // its range.
    if (__builtin_add_overflow(p, command.by, &target)) return false;
    if (target < 0 || target >= static_cast<std::int64_t>(places.size())) return false;
    // Both places are counted within the role: in sequence, image, sequence, moving the first by 1
    // exchanges slots 0 and 2 and steps over the image.
    std::swap(c.occurrences[places[p]], c.occurrences[places[target]]);
    markCustomOrder(c);
    return true;
}

bool run(Composition& c, const Command::MoveOffsets& command) {
    const auto places = slotsOf(c.occurrences, command.role);
    const auto list = subList(c.occurrences, places);
    if (command.to < 0 || static_cast<std::size_t>(command.to) > list.size()) return false;
    const std::vector<int> positions(command.positions.begin(), command.positions.end());
    if (!Composition::hasValidOffsets(positions, list)) return false;
    auto moved = blockMoved(list, command.positions, command.to);
    // Must come before markCustomOrder: a block dropped where it already stood would otherwise
    // lose the sort key and count as a change.
    if (moved == list) return false;
    writeBack(c.occurrences, places, std::move(moved));
    markCustomOrder(c);
    return true;
}

// Serves both removal commands. When canRemove refuses the set, no occurrence goes. The rest keep
// their relative order, so the sort key and custom mark stay.
bool removeAll(Composition& c, const std::set<Uuid>& ids) {
    if (!c.canRemove(ids)) return false;
    std::erase_if(c.occurrences, [&](const Occurrence& o) { return ids.count(o.id) > 0; });
    return true;
}

bool run(Composition& c, const Command::Remove& command) {
    return removeAll(c, {command.id});
}

bool run(Composition& c, const Command::SetForceAsk& command) {
    c.forceAsk = command.forceAsk;
    return true;
}

bool run(Composition& c, const Command::MoveSelection& command) {
    if (command.by != 1 && command.by != -1) return false;
    const auto before = c.occurrences;
    for (const Role role : {Role::sequence, Role::soundtrackImage}) {
        const auto places = slotsOf(c.occurrences, role);
        const auto list = subList(c.occurrences, places);
        std::set<int> positions;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (command.ids.count(list[i].id)) positions.insert(static_cast<int>(i));
        if (positions.empty()) continue;
        // A gap in the sub-list again: before the item ahead of the selection, or after the one
        // behind it. In A B C D E with B and D selected, +1 gives 3 + 2 = 5 and A C E B D, so a
        // scattered selection is gathered into one block.
        const int to = command.by < 0 ? *positions.begin() - 1 : *positions.rbegin() + 2;
        // A role whose selection already touches that end stays put, while the other role may
        // still move.
        if (to < 0 || static_cast<std::size_t>(to) > list.size()) continue;
        writeBack(c.occurrences, places, blockMoved(list, positions, to));
    }
    if (c.occurrences == before) return false;
    markCustomOrder(c);
    return true;
}

// Copies go in as one block after the last selected occurrence of their role: A B C with A and C
// selected becomes A B C A C.
bool run(Composition& c, const Command::Duplicate& command) {
    bool copied = false;
    for (const Role role : {Role::sequence, Role::soundtrackImage}) {
        std::vector<Occurrence> copies;
        std::size_t insertAt = 0;
        for (std::size_t i = 0; i < c.occurrences.size(); ++i) {
            const auto& original = c.occurrences[i];
            if (original.role != role || !command.ids.count(original.id)) continue;
            // A copy of a copy has the same opening ordinal and draws on the same counter. Removal
            // does not lower it, so a removed copy's ordinal is not handed out again.
            auto& counter = c.copyCounters[original.openingOrdinal];
            ++counter;
            auto copy = original;
            copy.id = Uuid::random();
            copy.copyOrdinal = counter;
            copies.push_back(std::move(copy));
            insertAt = i + 1;
        }
        if (copies.empty()) continue;
        // Done after the scan, since growing the vector during it would invalidate `original`.
        c.occurrences.insert(c.occurrences.begin() + static_cast<std::ptrdiff_t>(insertAt), copies.begin(), copies.end());
        copied = true;
    }
    if (!copied) return false;
    markCustomOrder(c);
    return true;
}

bool run(Composition& c, const Command::RemoveSelection& command) {
    return removeAll(c, command.ids);
}

// The display span of each image on the current timeline, by occurrence id;
// empty when the composition cannot be scheduled.
std::optional<std::map<Uuid, double>> imageSpans(const Composition& c) {
    const auto result = c.schedule();
    const auto* timed = std::get_if<Composition::Schedule>(&result);
    if (!timed) return std::nullopt;
    std::map<Uuid, double> spans;
    for (const auto& placement : timed->imagePlacements) spans.emplace(placement.occurrenceID, placement.duration);
    return spans;
}

std::optional<double> spanOf(const std::map<Uuid, double>& spans, const Uuid& id) {
    const auto it = spans.find(id);
    if (it == spans.end()) return std::nullopt;
    return it->second;
}

bool run(Composition& c, const Command::SetBehavior& command) {
    if (command.behavior == c.behavior) return false;
    // A composition that cannot be scheduled still switches, with fixed durations.
    const auto spans = imageSpans(c).value_or(std::map<Uuid, double>{});
    // The spans are read before this line, while the old behavior and roles still hold.
    c.behavior = command.behavior;
    const bool inOrder = command.behavior == Composition::Behavior::inOrder;
    for (auto& o : c.occurrences) {
        if (o.content.kind != Composition::Content::Kind::still) continue;
        o.role = inOrder ? Role::sequence : Role::soundtrackImage;
        // An image without its own duration takes the span it had, say 12 s over sound, or 5 s
        // when none is known. Switching back does not clear it.
        if (inOrder && !o.displayDuration) o.displayDuration = spanOf(spans, o.id).value_or(5.0);
    }
    return true;
}

bool run(Composition& c, const Command::SetOutputMedia& command) {
    c.outputMedia = command.outputMedia;
    return true;
}

bool run(Composition& c, const Command::SetCanvas& command) {
    c.canvas = command.canvas;
    return true;
}

bool run(Composition& c, const Command::SetImageDuration& command) {
    const double s = command.seconds;
    // Zero passes. The upper bound, about 1.92e14 seconds, keeps the sample count within 64 bits.
    if (!std::isfinite(s) || s < 0 || !(s * 48000 < kSampleLimit)) return false;
    const auto stills = c.stillOccurrences();
    if (std::none_of(stills.begin(), stills.end(), [&](const Occurrence& o) { return command.ids.count(o.id) > 0; }))
        return false;
    const auto spans = imageSpans(c);
    if (!spans) return false;
    for (auto& o : c.occurrences) {
        if (o.content.kind != Composition::Content::Kind::still) continue;
        // Unselected images are fixed at their present span: if three images take 10 s each and
        // one is set to 4, the other two stay at 10.
        if (command.ids.count(o.id))
            o.displayDuration = s;
        else if (!o.displayDuration)
            o.displayDuration = spanOf(*spans, o.id).value_or(0.0);
    }
    return std::holds_alternative<Composition::Schedule>(c.schedule());
}

bool run(Composition& c, const Command::SetRange& command) {
    const auto& r = command.range;
    const double d = command.sourceDuration;
    if (!std::isfinite(d) || !(d > 0) || !std::isfinite(r.start) || !std::isfinite(r.end)) return false;
    if (!(0 <= r.start && r.start < r.end && r.end <= d)) return false;
    const auto found = std::find_if(c.occurrences.begin(), c.occurrences.end(), [&](const Occurrence& o) {
        return o.id == command.id && o.content.kind != Composition::Content::Kind::still;
    });
    if (found == c.occurrences.end()) return false;
    if (found->content.range.start == r.start && found->content.range.end == r.end) return false;
    found->content = Composition::Content::interval(r);
    // A new range moves completeParents on to selectedSlices, even a range that spans the whole
    // source. Other policies stay.
    if (c.transcriptPolicy == Composition::TranscriptPolicy::completeParents)
        c.transcriptPolicy = Composition::TranscriptPolicy::selectedSlices;
    return true;
}

bool run(Composition& c, const Command::Sort& command) {
    c.occurrences = c.sortedOccurrences(command.key, command.reversed, command.metadata);
    c.sortKey = command.key;
    c.sortReversed = command.reversed;
    c.usesCustomOrder = false;
    return true;
}

bool run(Composition& c, const Command::ResetOrder&) {
    c.sortKey.reset();
    c.sortReversed = false;
    c.occurrences = c.openingOrder();
    c.usesCustomOrder = false;
    return true;
}

bool run(Composition& c, const Command::EvenlyDistributeImages&) {
    if (c.behavior != Composition::Behavior::imagesOverSound) return false;
    for (auto& o : c.occurrences)
        if (o.content.kind == Composition::Content::Kind::still) o.displayDuration.reset();
    return true;
}

}  // namespace

const char* MediaComposition::Command::caseName() const {
    return kCompositionCommandNames[value.index()];
}

bool MediaComposition::apply(const Command& command) {
    Composition next = *this;
    const bool carriedOut = std::visit([&](const auto& payload) { return run(next, payload); }, command.value);
    // The comparison catches commands that return true without effect, such as SetCanvas with the
    // canvas already in use. *this is untouched until the move, so an exception while copying or
    // editing leaves it as it was.
    if (!carriedOut || next == *this) return false;
    *this = std::move(next);
    return true;
}

}  // namespace tovrin
