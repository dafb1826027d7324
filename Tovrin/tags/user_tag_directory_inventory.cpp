/*
 * Walks the given folders in order and gathers tag sources and regular file paths through the
 * caller's list and observe functions. It goes one level deep: a subfolder is listed only if it is
 * in the set itself. A failed listing or observation is swallowed and the walk goes on, while the
 * cancellation checks sit outside the try blocks so that nothing they throw is lost.
 */
#include "Tovrin/tags/user_tag_source.h"

#include "Tovrin/files/standardized_path.h"

#include "TovrinIntelligenceCore/foundation/real_path.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

namespace tovrin {

UserTagSource::DirectoryInventory UserTagSource::DirectoryInventory::build(
    const std::set<std::string>& directories, const List& list, bool includeSources, const Observe& observe,
    bool includeRegularPaths, const std::stop_token& stop) {
    DirectoryInventory inventory;
    inventory.directories = directories;
    for (const std::string& folder : directories) {  // a std::set walks in ascending order
        checkCancellation(stop);
        std::vector<Entry> entries;
        try {
            entries = list(folder);
        } catch (const std::exception&) {
            // A folder that cannot be listed has nothing in it for tags.
        }
        checkCancellation(stop);
        for (const Entry& entry : entries) {
            checkCancellation(stop);
            std::optional<UserTagSource> source;
            if (includeSources && observe) {
                try {
                    source = observe(entry.path);
                } catch (const std::exception&) {
                }
                if (source) inventory.sources.push_back(*source);
            }
            checkCancellation(stop);
            // An entry counts when it was observed under its own path or was listed as a regular
            // file.
            if (includeRegularPaths && ((source && source->path == entry.path) || entry.isRegularFile)) {
                if (source) {
                    inventory.regularPaths.insert(source->path);
                } else {
                    // Without a source the path is resolved here, falling back to the standardized
                    // text when realPath yields nothing.
                    const std::string standardized = standardizedPath(entry.path);
                    inventory.regularPaths.insert(realPath(standardized).value_or(standardized));
                }
            }
            checkCancellation(stop);
        }
    }
    return inventory;
}

}  // namespace tovrin
