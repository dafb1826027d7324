#pragma once
// How far a browsed item's metadata has been loaded, in this order.

namespace tovrin {

enum class MetadataLoadState {
    placeholder = 1,
    enriching,
    enriched,
};

// "placeholder", "enriching", "enriched".
const char* metadataLoadStateName(MetadataLoadState state);

}  // namespace tovrin
