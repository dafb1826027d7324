/*
 * Turns a load state into its fixed text, reading any value outside the enum as "placeholder".
 */
#include "Tovrin/files/metadata_load_state.h"

namespace tovrin {

const char* metadataLoadStateName(MetadataLoadState state) {
    switch (state) {
    case MetadataLoadState::placeholder: return "placeholder";
    case MetadataLoadState::enriching: return "enriching";
    case MetadataLoadState::enriched: return "enriched";
    }
    return "placeholder";
}

}  // namespace tovrin
