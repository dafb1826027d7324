#pragma once
// The small value vocabulary that the browser, inspector, sidebar and viewers
// share: viewer and pane states, Visual Search sorting, the inspector's Folder
// Intelligence rows and a folder's remembered scroll position.
//
//   isTimeBased(MediaKind::audio)                                    -> true
//   directionTitles(VisualSearchResultSort::name)                    -> {"A → Z", "Z → A"}
//   paneVisibilityFromRaw<SidebarVisibility>("hidden")               -> SidebarVisibility::hidden

#include "Tovrin/files/media_kind.h"
#include "Tovrin/library/library_records.h"
#include "TovrinInteractionTypes/browser_mode.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tovrin {

// Video and audio: the only kinds the access coordinator fetches from a cloud.
bool isTimeBased(MediaKind kind);
// Image and document: the gallery asks for a still thumbnail only for these.
bool hasStillThumbnail(MediaKind kind);
// The raw value ("folder", "image", ...); exact and case-sensitive.
std::optional<MediaKind> mediaKindFromRaw(std::string_view raw);

// browser means no viewer is open.
enum class ViewerMode { browser = 1, image, video, audio, document, filePreview };

enum class SidebarVisibility { shown = 1, hidden };
enum class InspectorVisibility { shown = 1, hidden };
enum class TranscriptSidebarVisibility { shown = 1, hidden };

// Preference keys the three pane states are stored under, by raw value.
inline constexpr const char* kSidebarVisibilityKey = "preferences.sidebarVisibility";
inline constexpr const char* kInspectorVisibilityKey = "preferences.inspectorVisibility";
inline constexpr const char* kTranscriptSidebarVisibilityKey = "preferences.transcriptSidebarVisibility";

template <typename Visibility>
concept PaneVisibility = std::same_as<Visibility, SidebarVisibility> ||
                         std::same_as<Visibility, InspectorVisibility> ||
                         std::same_as<Visibility, TranscriptSidebarVisibility>;

template <PaneVisibility Visibility>
const char* rawValue(Visibility value) {
    return value == Visibility::shown ? "shown" : "hidden";
}

template <PaneVisibility Visibility>
std::optional<Visibility> paneVisibilityFromRaw(std::string_view raw) {
    if (raw == "shown") return Visibility::shown;
    if (raw == "hidden") return Visibility::hidden;
    return std::nullopt;
}

enum class VisualSearchResultSort { similarity = 1, name, modifiedDate, dateAdded, fileSize, mediaKind };

// Every case, in menu order.
const std::array<VisualSearchResultSort, 6>& allVisualSearchResultSorts();
const char* rawValue(VisualSearchResultSort sort);
std::optional<VisualSearchResultSort> visualSearchResultSortFromRaw(std::string_view raw);
// The natural order's title first, the reversed order's second.
std::pair<std::string, std::string> directionTitles(VisualSearchResultSort sort);

enum class InspectorCapabilityAction { transcription = 1, visualSearch, manageOnly };

// Where one folder's browser was scrolled to. Not hashable: the offset is a
// floating-point number.
struct BrowserViewportState {
    std::filesystem::path folderID;
    BrowserMode browserMode = BrowserMode::table;
    std::optional<std::filesystem::path> selectedItemID;
    std::optional<std::filesystem::path> leadingItemID;
    std::optional<double> contentOffset;

    friend bool operator==(const BrowserViewportState&, const BrowserViewportState&) = default;
};

// One row of the inspector's Folder Intelligence section.
struct InspectorFolderIntelligenceCapability {
    std::string id;  // "transcription", "visual-search" or another capability
    std::string title;
    std::string symbolName;
    bool enabled = false;
    LibraryDirectoryAvailability availability = LibraryDirectoryAvailability::available;
    InspectorCapabilityAction action = InspectorCapabilityAction::manageOnly;
    bool canToggle = false;

    friend bool operator==(const InspectorFolderIntelligenceCapability&,
                           const InspectorFolderIntelligenceCapability&) = default;
};

std::size_t hashValue(const InspectorFolderIntelligenceCapability& capability);

}  // namespace tovrin

template <>
struct std::hash<tovrin::InspectorFolderIntelligenceCapability> {
    std::size_t operator()(const tovrin::InspectorFolderIntelligenceCapability& value) const {
        return tovrin::hashValue(value);
    }
};
