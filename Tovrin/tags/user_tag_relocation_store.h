#pragma once
// What a batch of file moves needs of the tag store: which tag sources the
// moves carry along, and pointing them at their new paths (or back) in one
// write. The tag database store (Tovrin/tags/store) is the production side;
// the file moves hold only this interface, so their tests can also use a fake.
//
//   auto relocations = store.planRelocations({{"/a", "/b"}});                      // before anything moves
//   relocations = UserTagRelocationStore::observeRelocationDestinations(relocations, store.volumes());
//   store.applyRelocations(relocations, true);                                     // forward; false reverts

#include "Tovrin/tags/user_tag_source.h"
#include "Tovrin/volumes/volume_facts.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

class UserTagRelocationStore {
public:
    // One relocated tag source. The JSON form is the tag values' own: dates
    // are plain numbers whatever the enclosing record does with its dates.
    struct Relocation {
        UserTagSource before;          // as stored when the batch was planned
        UserTagSource observedSource;  // the file at its old path then, under before's id and bookmark
        std::string destinationPath;   // where the batch puts it
        std::optional<UserTagSource> destinationObservation;  // set once the moves are done
        friend bool operator==(const Relocation&, const Relocation&) = default;
    };

    // One item of the batch: the two paths, absolute and standardised.
    struct MovedItem {
        std::string sourcePath;
        std::string destinationPath;
    };

    // Observes files on the given volumes (the running system's without any).
    explicit UserTagRelocationStore(std::shared_ptr<const VolumeFactsProvider> volumes = nullptr);
    virtual ~UserTagRelocationStore() = default;

    // The volumes every observation of this store reads its evidence from.
    const VolumeFactsProvider& volumes() const { return *m_volumes; }
    const std::shared_ptr<const VolumeFactsProvider>& sharedVolumes() const { return m_volumes; }

    // Where the item puts path: its destination when path is its source, the
    // destination followed by the rest when path lies below the source (the
    // source followed by "/" a prefix). Names are compared as bytes: two
    // spellings of one accented letter are two files on Linux.
    static std::optional<std::string> relocatedPath(std::string_view path, const MovedItem& item);

    // One relocation per stored source the items carry along (at or under an
    // item's source path, found there or through its identity or locator),
    // before anything moves. Reads the database only; throws its error.
    virtual std::vector<Relocation> planRelocations(const std::vector<MovedItem>& items) = 0;

    // Each relocation, in order, with the file observed at its destination
    // path (a new locator, before's id). Throws the observation's error
    // (UserTagError invalidSource, std::system_error), or staleChange when the
    // size or modification date differ from the observed source. No store,
    // no database; any thread.
    static std::vector<Relocation> observeRelocationDestinations(std::vector<Relocation> relocations,
                                                                 const VolumeFactsProvider& volumes);

    // Re-observes the files (at the destinations forward, at the old paths
    // when reverting), then in one write points each stored source at its
    // file. Reverting leaves alone, unobserved, a source still stored as
    // before. Throws the observation's error, UserTagError invalidSource or
    // staleChange, or a database error; nothing is written then.
    virtual void applyRelocations(const std::vector<Relocation>& relocations, bool forward) = 0;

private:
    std::shared_ptr<const VolumeFactsProvider> m_volumes;
};

// {"before", "observedSource", "destinationPath", "destinationObservation"},
// the last omitted when absent (null reads as absent); other keys ignored.
Json encodeUserTagRelocation(const UserTagRelocationStore::Relocation& relocation);
// Throws json::DecodingError.
UserTagRelocationStore::Relocation decodeUserTagRelocation(const Json& object);

}  // namespace tovrin
