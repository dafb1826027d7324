/*
 * Builds the description of each window from its kind and two start-up options, and gives kinds
 * and command groups their text names. table calls scene once per kind, and scene asks
 * primaryCommands for the library window's menus. No state is kept, so the same options give equal
 * tables every time.
 */
#include "Tovrin/shell/app_scenes.h"

namespace tovrin {

std::string_view rawValue(AppSceneKind kind) {
    switch (kind) {
    case AppSceneKind::library: return "library";
    case AppSceneKind::quickViewer: return "quickViewer";
    case AppSceneKind::settings: return "settings";
    case AppSceneKind::help: return "help";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast. With no default
    // case, a compiler that checks switches can point out a new kind that has no name here.
    return "library";
}

std::string_view rawValue(AppCommandGroup group) {
    switch (group) {
    case AppCommandGroup::file: return "FileCommands";
    case AppCommandGroup::search: return "SearchCommands";
    case AppCommandGroup::undo: return "UndoCommands";
    case AppCommandGroup::appInfo: return "AppInfoCommands";
    case AppCommandGroup::momentWatch: return "MomentWatchCommands";
    case AppCommandGroup::navigate: return "NavigateCommands";
    case AppCommandGroup::playback: return "PlaybackCommands";
    case AppCommandGroup::view: return "ViewCommands";
    case AppCommandGroup::help: return "HelpCommands";
    }
    return "FileCommands";
}

std::string AppScene::restorationKey() const {
    // Both conditions must hold, so a scene with an identifier but no restoring still gets an
    // empty key. The library window gives "SceneGeometry/tovrin-library"; changing the prefix or
    // the identifier orphans geometry saved under the old key.
    if (!restoresGeometry || identifier.empty()) return {};
    return AppScenes::kRestorationKeyPrefix + identifier;
}

namespace AppScenes {

std::vector<AppCommandGroup> primaryCommands(bool hasStartupFailure) {
    if (hasStartupFailure) return {};
    return {AppCommandGroup::file,        AppCommandGroup::search,   AppCommandGroup::undo,
            AppCommandGroup::appInfo,     AppCommandGroup::momentWatch, AppCommandGroup::navigate,
            AppCommandGroup::playback,    AppCommandGroup::view,     AppCommandGroup::help};
}

AppScene scene(AppSceneKind kind, const AppSceneOptions& options) {
    switch (kind) {
    case AppSceneKind::library:
        // One option changes two fields together: the automation window takes its own identifier
        // and also stops restoring, so its restorationKey is empty and it cannot pick up the
        // geometry saved for the ordinary library window.
        return {.kind = kind,
                .identifier = options.usesUITestWindowGeometry ? kAutomationLibrary : kLibrary,
                .title = std::nullopt,
                .defaultSize = kLibrarySize,
                .minimumContentSize = kContentMinimum,
                .presentedAtLaunch = true,
                .restoresGeometry = !options.usesUITestWindowGeometry,
                .onePerRequest = false,
                .commands = primaryCommands(options.hasStartupFailure)};
    case AppSceneKind::quickViewer:
        // The start-up failure option is not consulted here: this scene keeps its search group
        // even when the library window has lost all its commands.
        return {.kind = kind,
                .identifier = kQuickViewer,
                .title = std::string(kQuickViewerTitle),
                .defaultSize = kQuickViewerSize,
                .minimumContentSize = std::nullopt,
                .presentedAtLaunch = false,
                .restoresGeometry = false,
                .onePerRequest = true,
                .commands = {AppCommandGroup::search}};
    case AppSceneKind::settings:
        return {.kind = kind, .identifier = {}, .title = std::nullopt, .defaultSize = std::nullopt,
                .minimumContentSize = std::nullopt, .presentedAtLaunch = false, .restoresGeometry = false,
                .onePerRequest = false, .commands = {}};
    case AppSceneKind::help:
        return {.kind = kind,
                .identifier = kHelp,
                .title = std::string(kHelpTitle),
                .defaultSize = kHelpSize,
                .minimumContentSize = std::nullopt,
                .presentedAtLaunch = false,
                .restoresGeometry = false,
                .onePerRequest = false,
                .commands = {}};
    }
    // A value outside the enumerators yields the library scene, with kind set to library. The
    // recursion ends after one step because that case returns directly.
    return scene(AppSceneKind::library, options);
}

std::vector<AppScene> table(const AppSceneOptions& options) {
    // The order is part of the result: callers may take front() as the library window.
    return {scene(AppSceneKind::library, options), scene(AppSceneKind::quickViewer, options),
            scene(AppSceneKind::settings, options), scene(AppSceneKind::help, options)};
}

}  // namespace AppScenes

PrimarySceneRoot primarySceneRoot(bool hasStartupFailure) {
    return hasStartupFailure ? PrimarySceneRoot::recoveryView : PrimarySceneRoot::primaryContent;
}

}  // namespace tovrin
