// The start-up recovery view of each failure kind, for ui shot.
#include "command_registry.h"

#include "Tovrin/design/design.h"
#include "Tovrin/shell/shell.h"
#include "Tovrin/shell/shell_ui/shell_ui.h"
#include "Tovrin/uikit/uikit.h"

#include <memory>

using namespace tovrin;

namespace {

// Builds one recovery view for a shot. The three callbacks do nothing, so using the view's
// controls calls no real work. The support path is a fixed text, so the picture doesn't vary with
// the user's own home folder.
std::unique_ptr<QWidget> recoveryView(AppStartupFailureKind kind, bool knowsSupportFolder) {
    // The first arm is spelled as an optional because a path and std::nullopt have no common type
    // for the conditional.
    const std::optional<std::filesystem::path> support =
        knowsSupportFolder ? std::optional<std::filesystem::path>("/home/user/.local/share/Tovrin") : std::nullopt;
    auto failure = AppStartupFailure::make(kind, AppStartupStage::primaryLibrary, support, "SQLite", 26);
    auto view = std::make_unique<AppStartupRecoveryView>(failure, [] {}, [](const std::filesystem::path&) {}, [] {});
    tovrinBackground(view.get(), TovrinColorRole::window);
    return view;
}

// The lambda copies kind, since it runs after this function has returned.
ViewGalleryEntry kindEntry(AppStartupFailureKind kind) {
    return {"startup.recovery." + std::string(rawValue(kind)),
            "The start-up recovery view after a failure of kind " + std::string(rawValue(kind)),
            QSize(AppStartupRecoveryView::kMinimumWidth, AppStartupRecoveryView::kMinimumHeight),
            [kind](ViewFixture&) { return recoveryView(kind, true); }};
}

// These constants are set up during static initialisation, when no QApplication can be counted on.
// A QWidget needs one, so it is made only when the lambda is called.
const ViewGalleryEntry kCorrupt = kindEntry(AppStartupFailureKind::corruptLibrary);
const ViewGalleryEntry kStorage = kindEntry(AppStartupFailureKind::unavailableStorage);
const ViewGalleryEntry kIncompatible = kindEntry(AppStartupFailureKind::incompatibleLibrary);
const ViewGalleryEntry kOwnership = kindEntry(AppStartupFailureKind::ownershipUnavailable);
const ViewGalleryEntry kConfiguration = kindEntry(AppStartupFailureKind::invalidConfiguration);
const ViewGalleryEntry kUnknown = kindEntry(AppStartupFailureKind::unknown);
// Same kind as kConfiguration, but with an empty support path.
const ViewGalleryEntry kNoSupportFolder(
    "startup.recovery.noSupportFolder", "The start-up recovery view when the support folder is not known",
    QSize(AppStartupRecoveryView::kMinimumWidth, AppStartupRecoveryView::kMinimumHeight),
    [](ViewFixture&) { return recoveryView(AppStartupFailureKind::invalidConfiguration, false); });

}  // namespace
