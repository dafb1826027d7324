#pragma once
// The application's windows as data: identifier, title, default and
// minimum size, whether it shows at launch, whether its geometry is
// restored (saveGeometry in the preferences, under restorationKey), one
// window per request identifier or one in all, and the menu command groups
// it carries. The scene manager reads this table and builds nothing else.
//
//   const auto scenes = AppScenes::table({.usesUITestWindowGeometry = false, .hasStartupFailure = false});
//   const AppScene& library = scenes.front();             // "tovrin-library", 1440 × 900, presented, restored
//   if (primarySceneRoot(root.startupFailure().has_value()) == PrimarySceneRoot::recoveryView) ...
//
// Pure; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

struct AppSceneSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const AppSceneSize&, const AppSceneSize&) = default;
};

enum class AppSceneKind {
    library,      // the primary library window, one admitted at a time
    quickViewer,  // one window per request identifier (a UUID)
    settings,
    help,         // a single window
};
std::string_view rawValue(AppSceneKind kind);

// The menu command groups, in the order a window carries them.
enum class AppCommandGroup {
    file,
    search,
    undo,
    appInfo,
    momentWatch,
    navigate,
    playback,
    view,
    help,
};
std::string_view rawValue(AppCommandGroup group);

struct AppScene {
    AppSceneKind kind;
    // Empty for the settings window, which has none of its own.
    std::string identifier;
    std::optional<std::string> title;
    std::optional<AppSceneSize> defaultSize;
    // The content's own minimum; none where the content decides.
    std::optional<AppSceneSize> minimumContentSize;
    bool presentedAtLaunch = false;
    bool restoresGeometry = false;
    bool onePerRequest = false;
    std::vector<AppCommandGroup> commands;
    // The preferences key of the saved geometry; empty when nothing is restored.
    std::string restorationKey() const;
    friend bool operator==(const AppScene&, const AppScene&) = default;
};

struct AppSceneOptions {
    // Automation and demo: the library window's own identifier, never restored.
    bool usesUITestWindowGeometry = false;
    // A failed start: the library window shows the recovery view and carries no commands.
    bool hasStartupFailure = false;
};

namespace AppScenes {

inline constexpr char kLibrary[] = "tovrin-library";
inline constexpr char kAutomationLibrary[] = "tovrin-automation-library";
inline constexpr char kQuickViewer[] = "quick-viewer";
inline constexpr char kHelp[] = "tovrin-help";
inline constexpr char kQuickViewerTitle[] = "Quick Viewer";
inline constexpr char kHelpTitle[] = "Tovrin Help";
inline constexpr AppSceneSize kLibrarySize{1440, 900};
inline constexpr AppSceneSize kQuickViewerSize{960, 640};
inline constexpr AppSceneSize kHelpSize{760, 600};
// The library window's content, and the recovery view, never go below this.
inline constexpr AppSceneSize kContentMinimum{720, 420};
inline constexpr char kRestorationKeyPrefix[] = "SceneGeometry/";

// The four scenes in the order they are declared: library, quick viewer, settings, help.
std::vector<AppScene> table(const AppSceneOptions& options);
// One of them by kind.
AppScene scene(AppSceneKind kind, const AppSceneOptions& options);
// The library window's groups: file, search, undo, app info, Moment
// Watch, navigate, playback, view, help; none after a failed start.
std::vector<AppCommandGroup> primaryCommands(bool hasStartupFailure);

}  // namespace AppScenes

// What the library window shows.
enum class PrimarySceneRoot {
    recoveryView,    // after a failed start
    primaryContent,  // the library content, built for the admitted window only
};
PrimarySceneRoot primarySceneRoot(bool hasStartupFailure);

}  // namespace tovrin
