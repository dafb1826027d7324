/*
 * Builds the set of folders a Moment Watch may use and checks a definition's scopes against it
 * when the Watch is saved. Folders are held as path strings in ordered sets and matched as exact
 * text, so both sides must spell a path the same way. The save operation carries its own copies of
 * everything it needs from the mode, and asks for the eligible folders again on each call.
 */
#include "Tovrin/momentwatch/builder/moment_watch_builder_scopes.h"

#include <system_error>

namespace tovrin {

MomentWatchFolderSet momentWatchEligibleFolders(const MomentWatchFolderSet& enabledDirectories,
                                                const std::filesystem::path& currentFolder) {
    MomentWatchFolderSet eligible = enabledDirectories;
    eligible.insert(currentFolder.string());
    return eligible;
}

void narrowNewMomentWatchScopes(MomentWatchBuilderModel& model, const MomentWatchBuilderMode& mode,
                                const MomentWatchFolderSet& enabledDirectories,
                                const std::filesystem::path& currentFolder) {
    if (mode.kind() != MomentWatchBuilderMode::Kind::create) return;
    const std::string current = currentFolder.string();
    // With no enabled folder, the current one stays selected so that the draft keeps it as a
    // scope.
    if (enabledDirectories.empty() || enabledDirectories.contains(current)) return;
    MomentWatchBuilderDraft draft = model.draft();
    draft.selectedScopePaths.erase(current);
    model.setDraft(std::move(draft));
}

MomentWatchBuilderModel::SaveOperation momentWatchSaveOperation(const MomentWatchBuilderMode& mode,
                                                                std::function<MomentWatchFolderSet()> eligibleNow,
                                                                MomentWatchStoreCall create,
                                                                MomentWatchStoreCall update) {
    MomentWatchFolderSet saved;
    // Copied once, when the operation is built. It lets an edit keep a folder that has since
    // stopped being eligible.
    if (const MomentWatchDefinition* definition = mode.definition())
        for (const MomentWatchScope& scope : definition->scopes()) saved.insert(scope.canonicalDirectoryPath());
    const bool edits = mode.kind() == MomentWatchBuilderMode::Kind::edit;
    return [saved = std::move(saved), edits, eligibleNow = std::move(eligibleNow), create = std::move(create),
            update = std::move(update)](const MomentWatchDefinition& definition,
                                        MomentWatchBuilderModel::SaveDone done) {
        MomentWatchFolderSet allowed = eligibleNow ? eligibleNow() : MomentWatchFolderSet{};
        allowed.insert(saved.begin(), saved.end());
        // The scopes in code-point order, so the first refused is the one named.
        MomentWatchFolderSet refused;
        // All refusals are gathered first: scopes "/c" then "/b", both refused, name "/b".
        for (const MomentWatchScope& scope : definition.scopes())
            if (!allowed.contains(scope.canonicalDirectoryPath())) refused.insert(scope.canonicalDirectoryPath());
        if (!refused.empty()) {
            // The error goes through done, and neither store is called.
            done(std::make_exception_ptr(MomentWatchBuilderError::scopeNotEligible(*refused.begin())));
            return;
        }
        (edits ? update : create)(definition, std::move(done));
    };
}

bool momentWatchFolderReachable(const std::string& path) {
    std::error_code error;
    // With the error_code overload, a failed lookup yields false instead of an exception.
    return std::filesystem::is_directory(path, error);
}

}  // namespace tovrin
