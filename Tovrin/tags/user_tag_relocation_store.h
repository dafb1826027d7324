#pragma once
// What a batch of file moves needs of the tag store: which tag sources the
// moves carry along, and pointing them at their new paths (or back) in one
// write. The tag database store (Tovrin/tags/store) is the production side;
// the file moves hold only this interface, so their tests use a fake.
//
//   auto relocations = store.relocations({{"/a", "/b"}});   // throws
//   relocations = store.observeDestinations(relocations);   // after the moves
//   store.applyRelocations(relocations, true);              // forward; false reverts

#include "Tovrin/tags/user_tag_source.h"
#include "Tovrin/volumes/volume_facts.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

class UserTagRelocationStore {
public:
    struct Relocation {
        UserTagSource before;          // as stored before the batch
        UserTagSource observedSource;  // the file at its old path when the batch was planned
        std::string destinationPath;
        std::optional<UserTagSource> destinationObservation;  // set once the moves are done
        friend bool operator==(const Relocation&, const Relocation&) = default;
    };

    struct MovedItem {
        std::string sourcePath;
        std::string destinationPath;
    };

    // Observes files on the running system's volumes, or on the given ones.
    UserTagRelocationStore();
    explicit UserTagRelocationStore(std::shared_ptr<const VolumeFactsProvider> volumes);
    virtual ~UserTagRelocationStore() = default;

    // The volumes every observation of this store reads its evidence from.
    const VolumeFactsProvider& volumes() const { return *m_volumes; }

    // One relocation per stored source at or under an item's source path (or
    // the same file by identity). Reads the database only; throws its error.
    virtual std::vector<Relocation> relocations(const std::vector<MovedItem>& items) = 0;

    // Each relocation with the file observed at its destination path. Throws
    // the observation's error (UserTagError invalidSource, std::system_error),
    // or staleChange when size or modification time differ from the observed
    // source. No database access.
    std::vector<Relocation> observeDestinations(std::vector<Relocation> relocations) const;

    // Re-observes every file (at its destination forward, at its old path when
    // reverting), then in one write replaces each stored source. Throws
    // UserTagError invalidSource / staleChange or a database error; nothing is
    // written then.
    virtual void applyRelocations(const std::vector<Relocation>& relocations, bool forward) = 0;

private:
    std::shared_ptr<const VolumeFactsProvider> m_volumes;
};

Json encodeUserTagRelocation(const UserTagRelocationStore::Relocation& relocation);
// Throws json::DecodingError.
UserTagRelocationStore::Relocation decodeUserTagRelocation(const Json& object);

// Opens the tag database at path (one connection, busy timeout 5 s) and the
// store on it. Throws UserTagError invalidSource while the database store
// does not relocate yet.
std::unique_ptr<UserTagRelocationStore> openUserTagStore(const std::filesystem::path& path);

}  // namespace tovrin
