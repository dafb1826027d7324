#pragma once
// Removes the main window's legacy autosaved frames from the application's
// preferences and logs how many went. The shell runs it once per process,
// off the UI thread.
//
//   int removed = cleanupLegacyWindowFrames(store, kAppPreferencesDomain);

#include "Tovrin/core/preferences_store.h"

#include <string_view>

namespace tovrin {

inline constexpr std::string_view kAppPreferencesDomain = "com.tovrin.mac";

// True for a key that starts "NSWindow Frame " and names both the content
// view and the module's private type.
bool isLegacyWindowFrameKey(std::string_view key);

// Returns the number of keys removed. With none to remove nothing is
// synchronised or logged. Never throws; any thread.
int cleanupLegacyWindowFrames(PreferencesStore& store, std::string_view domain);

}  // namespace tovrin
