/*
 * Works out the order of occurrences, either by a sort key or as they were opened, and returns it
 * as a new list without changing the composition. A sort ranks sources, not occurrences:
 * sortedOccurrences takes each role in turn, orders the sources used in it with sourcePrecedes,
 * then lays out each source's occurrences by where they start in it. Keys other than the name fall
 * back on the name when they do not decide. The duration key depends on the composition having a
 * valid schedule.
 */
#include "Tovrin/composition/composition_schedule.h"
#include "Tovrin/composition/media_composition.h"
#include "Tovrin/core/file_name_collator.h"
#include "Tovrin/files/document_kind.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace tovrin {

namespace {

using Composition = MediaComposition;

// Trailing slashes are dropped first, so "/a/b/" gives "b", while "/" alone stays "/". The result
// is a view into the caller's string.
std::string_view lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (const auto slash = path.rfind('/'); slash != std::string_view::npos && path.size() > 1)
        path.remove_prefix(slash + 1);
    return path;
}

// The collator's sign as "a goes first", turned round when reversed.
bool ordersFirst(int order, bool reversed) {
    return reversed ? order > 0 : order < 0;
}

// Files of the same name in different folders are told apart by their whole URL. Identical URLs
// precede each other in neither direction, which leaves their order to the stable sort.
bool namePrecedes(const Composition::Source& a, const Composition::Source& b, bool reversed,
                  const FileNameCollator& collator) {
    if (const int order = collator.collate(lastPathComponent(a.url), lastPathComponent(b.url)); order != 0)
        return ordersFirst(order, reversed);
    return ordersFirst(collator.collate(a.url, b.url), reversed);
}

// Later (greater) first unless reversed; a present value before an absent
// one in both directions; otherwise the name decides.
template <typename T>
bool valuePrecedes(const std::optional<T>& a, const std::optional<T>& b, bool reversed,
                   const Composition::Source& sa, const Composition::Source& sb, const FileNameCollator& collator) {
    // With 3 and 5, 5 goes first, or 3 when reversed. Equal values fall through to the names,
    // which `reversed` turns round too.
    if (a && b && *a != *b) return reversed ? *a < *b : *a > *b;
    if (a.has_value() != b.has_value()) return a.has_value();
    return namePrecedes(sa, sb, reversed, collator);
}

// A source without metadata counts as having no date, which puts it after the dated ones in both
// directions.
std::optional<SystemTime> dateOf(const Composition::Source& source, const std::map<Uuid, Composition::SortMetadata>& metadata,
                                 Composition::SortKey key) {
    const auto it = metadata.find(source.id);
    if (it == metadata.end()) return std::nullopt;
    return key == Composition::SortKey::modifiedDate ? it->second.modifiedDate : it->second.dateAdded;
}

std::optional<double> durationOf(const Composition::Source& source, const std::map<Uuid, double>& durations) {
    const auto it = durations.find(source.id);
    if (it == durations.end()) return std::nullopt;
    return it->second;
}

}  // namespace

// Whole-file content counts as starting at 0. A duplicate with the same start as its original
// shares its opening ordinal, so the copy ordinal decides; range ends are not compared.
bool MediaComposition::Occurrence::precedesInSource(const Occurrence& a, const Occurrence& b) {
    const double startA = a.content.timeRange() ? a.content.range.start : 0;
    const double startB = b.content.timeRange() ? b.content.range.start : 0;
    if (startA != startB) return startA < startB;
    if (a.openingOrdinal != b.openingOrdinal) return a.openingOrdinal < b.openingOrdinal;
    return a.copyOrdinal < b.copyOrdinal;
}

bool MediaComposition::sourcePrecedes(const Source& a, const Source& b, const std::map<Uuid, SortMetadata>& metadata,
                                      SortKey key, const std::map<Uuid, double>& sourceDurations, bool reversed,
                                      const FileNameCollator& collator) {
    // Cases that break go on to the name comparison at the end; the date and duration cases reach
    // it through valuePrecedes.
    switch (key) {
    case SortKey::name:
        break;
    case SortKey::fileType:
        if (const int order = collator.collate(pathExtension(a.url), pathExtension(b.url)); order != 0)
            return ordersFirst(order, reversed);
        break;
    case SortKey::modifiedDate:
    case SortKey::dateAdded:
        return valuePrecedes(dateOf(a, metadata, key), dateOf(b, metadata, key), reversed, a, b, collator);
    case SortKey::duration:
        return valuePrecedes(durationOf(a, sourceDurations), durationOf(b, sourceDurations), reversed, a, b, collator);
    }
    return namePrecedes(a, b, reversed, collator);
}

// Totals are time on the timeline, not file length: a source placed for 10 s and again for 15 s
// gets 25.
std::map<Uuid, double> MediaComposition::sourceDurations() const {
    std::map<Uuid, double> durations;
    const auto result = schedule();
    const auto* timed = std::get_if<Schedule>(&result);
    // Without a schedule no source has a duration, so a duration sort becomes a sort by name.
    if (!timed) return durations;
    for (const auto& placement : timed->placements) durations[placement.sourceID] += placement.duration;
    if (timed->strategy == Strategy::pictured)
        for (const auto& placement : timed->imagePlacements) durations[placement.sourceID] += placement.duration;
    return durations;
}

std::vector<MediaComposition::Occurrence> MediaComposition::sortedOccurrences(
    SortKey key, bool reversed, const std::map<Uuid, SortMetadata>& metadata) const {
    return sortedOccurrences(key, reversed, metadata, FileNameCollator());
}

std::vector<MediaComposition::Occurrence> MediaComposition::sortedOccurrences(
    SortKey key, bool reversed, const std::map<Uuid, SortMetadata>& metadata, const FileNameCollator& collator) const {
    // Computed once ahead of the sort, as it schedules the whole composition and the comparator
    // runs many times.
    const auto durations = key == SortKey::duration ? sourceDurations() : std::map<Uuid, double>{};
    std::vector<Occurrence> result;
    result.reserve(occurrences.size());
    // The result holds the whole sequence first and the soundtrack images after it, even where the
    // two were interleaved before.
    for (const Role role : {Role::sequence, Role::soundtrackImage}) {
        std::map<Uuid, std::vector<Occurrence>> bySource;
        for (const auto& occurrence : occurrences)
            if (occurrence.role == role) bySource[occurrence.sourceID].push_back(occurrence);
        std::vector<const Source*> used;
        std::set<Uuid> taken;
        // `taken` guards against a source id listed twice: its group is erased after the first
        // use, so a second visit would make bySource.at throw.
        for (const auto& source : sources)
            if (bySource.count(source.id) && taken.insert(source.id).second) used.push_back(&source);
        std::stable_sort(used.begin(), used.end(), [&](const Source* a, const Source* b) {
            return sourcePrecedes(*a, *b, metadata, key, durations, reversed, collator);
        });
        for (const Source* source : used) {
            auto& group = bySource.at(source->id);
            std::stable_sort(group.begin(), group.end(), &Occurrence::precedesInSource);
            result.insert(result.end(), group.begin(), group.end());
            // What remains in bySource after this loop is just the groups without a listed source,
            // which the next loop relies on.
            bySource.erase(source->id);
        }
        // Occurrences whose source is missing are kept, in their order, rather
        // than dropped by a sort.
        for (const auto& occurrence : occurrences)
            if (occurrence.role == role && bySource.count(occurrence.sourceID)) result.push_back(occurrence);
    }
    return result;
}

// Roles are not separated, unlike in a sort. Occurrences that were removed do not come back, and
// copies stay, ranked by copy ordinal within their opening ordinal.
std::vector<MediaComposition::Occurrence> MediaComposition::openingOrder() const {
    auto result = occurrences;
    std::stable_sort(result.begin(), result.end(), [](const Occurrence& a, const Occurrence& b) {
        if (a.openingOrdinal != b.openingOrdinal) return a.openingOrdinal < b.openingOrdinal;
        return a.copyOrdinal < b.copyOrdinal;
    });
    return result;
}

}  // namespace tovrin
