/*
 * Builds the context menu for a clicked browser item and carries out the entry the user picks.
 * contextMenu reads the item and the application state once and stores the item's key in the
 * entries; performMenuAction later sends the action and that key to a handler. The handler looks
 * the key up in the model again, so an item that has left the model in the meantime leads to no
 * action. Handlers also test m_appState again and, apart from Copy Path, act through m_calls.
 * Conditions that shaped the menu are read afresh where a handler depends on them.
 */
#include "Tovrin/browserhost/browser_item_menu.h"

#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/browserhost/browser_host_coordinator.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "TovrinInteractionTypes/interaction_id.h"
#include "TovrinInteractionTypes/tovrin_action_titles.h"
#include "Tovrin/appstate/app_state_services.h"

#include <system_error>

namespace tovrin {

// The names are fixed strings and do not all match the enumerators: showInFileManager gives
// "contextMenuShowInFinder". The switch has no default, which lets a compiler warn when a new
// action lacks a name.
const char* browserItemMenuActionName(BrowserItemMenuAction action) {
    switch (action) {
    case BrowserItemMenuAction::open: return "contextMenuOpen";
    case BrowserItemMenuAction::showInFileManager: return "contextMenuShowInFinder";
    case BrowserItemMenuAction::tags: return "contextMenuTags";
    case BrowserItemMenuAction::removeFileTags: return "contextMenuRemoveFileTags";
    case BrowserItemMenuAction::removeFileTagsAndMoments: return "contextMenuRemoveFileTagsAndMoments";
    case BrowserItemMenuAction::rename: return "contextMenuRename";
    case BrowserItemMenuAction::move: return "contextMenuMove";
    case BrowserItemMenuAction::transcribeOnce: return "contextMenuTranscribeOnce";
    case BrowserItemMenuAction::toggleAutomaticTranscription: return "contextMenuToggleAutomaticTranscription";
    case BrowserItemMenuAction::findSimilarImages: return "contextMenuFindSimilarImages";
    case BrowserItemMenuAction::moveToTrash: return "contextMenuMoveToTrash";
    case BrowserItemMenuAction::toggleFavorite: return "contextMenuToggleFavorite";
    case BrowserItemMenuAction::toggleTranscription: return "contextMenuToggleTranscription";
    case BrowserItemMenuAction::toggleVisualSearch: return "contextMenuToggleVisualSearch";
    case BrowserItemMenuAction::copyPath: return "contextMenuCopyPath";
    }
    // Reached just for a value outside the enumerators, for example 0, as they start at 1.
    return "contextMenuOpen";
}

namespace {

// Decides whether the Tags submenu is offered. makeStore() is asked only when store() is null,
// because the || stops at the first true side.
bool tagStoreCanOpen(const AppStateAreas& state) {
    const UserTagController& tags = state.services().userTags();
    return tags.store() != nullptr || static_cast<bool>(tags.makeStore());
}

// The suffix goes after the full file name, extension included: clip.mov is looked up as
// clip.mov.transcript.json. With the error_code overload a failed check does not throw but counts
// as no transcript.
bool hasTranscriptSidecar(const FileItem& item) {
    std::error_code error;
    return std::filesystem::exists(item.url.native() + ".transcript.json", error);
}

}  // namespace

// Turns an entry's key back into an item. A value that is not a QString, an empty key or a key
// without a row gives nullopt. The item is returned by value, so a handler can go on using it even
// if the model changes during its calls.
std::optional<FileItem> BrowserHostCoordinatorBase::menuItemFileItem(const QVariant& itemKey) const {
    if (!itemKey.isValid() || itemKey.typeId() != QMetaType::QString) return std::nullopt;
    const QString key = itemKey.toString();
    const int row = m_model->rowOf(key);
    if (key.isEmpty() || row < 0) return std::nullopt;
    return m_model->itemAt(row);
}

std::vector<FileItem> BrowserHostCoordinatorBase::tagTargetItems(const FileItem& clicked) const {
    std::vector<FileItem> targets;
    if (m_appState) {
        std::vector<FileItem> selected = m_appState->browserSelection().selectedFileItems();
        for (const FileItem& item : selected)
            if (item.id == clicked.id) {
                // The break must follow at once: the loop is walking the vector whose elements
                // have just been moved away.
                targets = std::move(selected);
                break;
            }
    }
    if (targets.empty()) targets.push_back(clicked);
    // Runs after the fallback above, so a clicked folder is removed as well.
    std::erase_if(targets, [](const FileItem& item) { return item.isDirectory; });
    return targets;
}

// Returns nullopt without an index or when the row has no item. The order of the push_back calls
// is the order of the menu. Without an application state the menu is still built, but entries that
// depend on it are left out, unchecked or disabled.
std::optional<BrowserItemMenu> BrowserHostCoordinatorBase::contextMenu(std::optional<int> index) const {
    if (!index) return std::nullopt;
    const auto clicked = item(*index);
    if (!clicked) return std::nullopt;
    AppStateAreas* state = m_appState.data();
    const QString key = browserItemKey(clicked->id);
    // Stamps the clicked item's key on the entry. Separators and the Tags parent are made without
    // this helper and so carry neither key nor action.
    auto entry = [&](std::string title, BrowserItemMenuAction action, std::string identifier = {}) {
        BrowserItemMenuEntry made;
        made.title = std::move(title);
        made.action = action;
        made.identifier = std::move(identifier);
        made.itemKey = key;
        return made;
    };
    // The sets of excluded files and enabled folders are searched with resolved paths, so the
    // lookups below need this form and not the item's own url.
    const std::string resolved = resolvedPath(clicked->url);

    BrowserItemMenu menu;
    auto& entries = menu.entries;
    entries.push_back(entry("Open", BrowserItemMenuAction::open));
    entries.push_back(entry("Show in File Manager", BrowserItemMenuAction::showInFileManager));
    if (!clicked->isDirectory) {
        if (state && tagStoreCanOpen(*state)) {
            // Counts over all target files and not just the clicked one, so the removal entries
            // appear if the selection as a whole has something to remove. With two whole-file tags
            // and no moments, the submenu holds Edit Tags and Remove File Tags.
            const auto eligibility = state->tags().tagRemovalEligibility(tagTargetItems(*clicked));
            BrowserItemMenuEntry tags;
            tags.title = "Tags";
            tags.submenuTitle = "Tags";
            tags.identifier = InteractionID::Tags::contextMenu;
            tags.submenu.push_back(entry("Edit Tags…", BrowserItemMenuAction::tags, InteractionID::Tags::context));
            if (eligibility.wholeFileTagCount >= 1)
                tags.submenu.push_back(entry("Remove File Tags", BrowserItemMenuAction::removeFileTags,
                                             InteractionID::Tags::contextRemoveFileTags));
            if (eligibility.momentCount >= 1)
                tags.submenu.push_back(entry("Remove File Tags and Moments…",
                                             BrowserItemMenuAction::removeFileTagsAndMoments,
                                             InteractionID::Tags::contextRemoveFileTagsAndMoments));
            entries.push_back(std::move(tags));
        }
        entries.push_back(entry(TovrinActionTitles::rename, BrowserItemMenuAction::rename));
        entries.push_back(entry("Move…", BrowserItemMenuAction::move));
        if (clicked->mediaKind == MediaKind::video || clicked->mediaKind == MediaKind::audio) {
            entries.push_back(BrowserItemMenuEntry::makeSeparator());
            // Only the title depends on the transcript file; the action is the same in both cases.
            entries.push_back(entry(hasTranscriptSidecar(*clicked) ? "Re-transcribe" : "Transcribe Once",
                                    BrowserItemMenuAction::transcribeOnce));
            if (state) {
                const TranscriptionCoordinator& transcription = state->services().transcription();
                const std::string parent = resolvedPath(clicked->url.parent_path());
                // Looks for the direct parent folder in the set. For /media/trips/a.mov the entry
                // needs /media/trips to be enabled; /media alone is not enough.
                if (transcription.enabledDirectories().count(parent) > 0)
                    entries.push_back(entry(transcription.automaticExclusionPaths().count(resolved) > 0
                                                ? "Allow Automatic Transcription"
                                                : "Exclude from Automatic Transcription",
                                            BrowserItemMenuAction::toggleAutomaticTranscription));
            }
        }
    }
    entries.push_back(entry("Move to Trash", BrowserItemMenuAction::moveToTrash));
    // state is tested before services() is reached, as it may be null here.
    if ((clicked->mediaKind == MediaKind::image || clicked->mediaKind == MediaKind::video) && state &&
        state->services().visualSearch())
        entries.push_back(entry(TovrinActionTitles::findVisuallySimilar, BrowserItemMenuAction::findSimilarImages));
    if (clicked->isDirectory) {
        entries.push_back(BrowserItemMenuEntry::makeSeparator());
        // A null state reads as false here and in the two flags below, which gives the titles for
        // adding or enabling.
        const bool favorite = state && state->locationsPlaces().isFavorite(clicked->url);
        entries.push_back(entry(favorite ? "Remove from Favorites" : "Add to Favorites", BrowserItemMenuAction::toggleFavorite));
        const bool transcribing = state && state->services().transcription().enabledDirectories().count(resolved) > 0;
        auto transcription = entry(transcribing ? "Stop Transcribing This Folder" : "Transcribe This Folder",
                                   BrowserItemMenuAction::toggleTranscription);
        // The check mark shows the present state while the title names what a click will do, so a
        // folder being transcribed is checked and reads "Stop Transcribing This Folder".
        transcription.checkable = true;
        transcription.checked = transcribing;
        entries.push_back(std::move(transcription));
        const bool visual = state && state->search().visualSearchEnabledDirectories().count(resolved) > 0;
        auto visualSearch = entry(visual ? "Turn Off Visual Search for This Folder" : "Enable Visual Search for This Folder",
                                  BrowserItemMenuAction::toggleVisualSearch);
        visualSearch.checkable = true;
        visualSearch.checked = visual;
        // Without image embeddings the entry stays visible but disabled, and it keeps its check
        // mark if the folder is already enabled.
        visualSearch.enabled = state && state->services().imageEmbeddings() != nullptr;
        entries.push_back(std::move(visualSearch));
    }
    entries.push_back(BrowserItemMenuEntry::makeSeparator());
    entries.push_back(entry("Copy Path", BrowserItemMenuAction::copyPath));
    return menu;
}

// Each action needs a case here as well as in browserItemMenuActionName. A value outside the
// enumerators matches no case and does nothing.
void BrowserHostCoordinatorBase::performMenuAction(BrowserItemMenuAction action, const QVariant& itemKey) {
    switch (action) {
    case BrowserItemMenuAction::open: return contextMenuOpen(itemKey);
    case BrowserItemMenuAction::showInFileManager: return contextMenuShowInFileManager(itemKey);
    case BrowserItemMenuAction::tags: return contextMenuTags(itemKey);
    case BrowserItemMenuAction::removeFileTags: return contextMenuRemoveFileTags(itemKey);
    case BrowserItemMenuAction::removeFileTagsAndMoments: return contextMenuRemoveFileTagsAndMoments(itemKey);
    case BrowserItemMenuAction::rename: return contextMenuRename(itemKey);
    case BrowserItemMenuAction::move: return contextMenuMove(itemKey);
    case BrowserItemMenuAction::transcribeOnce: return contextMenuTranscribeOnce(itemKey);
    case BrowserItemMenuAction::toggleAutomaticTranscription: return contextMenuToggleAutomaticTranscription(itemKey);
    case BrowserItemMenuAction::findSimilarImages: return contextMenuFindSimilarImages(itemKey);
    case BrowserItemMenuAction::moveToTrash: return contextMenuMoveToTrash(itemKey);
    case BrowserItemMenuAction::toggleFavorite: return contextMenuToggleFavorite(itemKey);
    case BrowserItemMenuAction::toggleTranscription: return contextMenuToggleTranscription(itemKey);
    case BrowserItemMenuAction::toggleVisualSearch: return contextMenuToggleVisualSearch(itemKey);
    case BrowserItemMenuAction::copyPath: return contextMenuCopyPath(itemKey);
    }
}

void BrowserHostCoordinatorBase::contextMenuOpen(const QVariant& itemKey) {
    const auto target = menuItemFileItem(itemKey);
    if (!target || !m_appState) return;
    // The viewport is saved before the open call, which may change what the browser shows.
    // m_appState is tested again after it because the earlier check no longer holds once other
    // code has run.
    saveViewport();
    if (!m_appState) return;
    m_calls->openBrowserItem(*m_appState, *target);
    // A folder takes a second step. activateSelectedItem is given no item and works from the state
    // that openBrowserItem leaves behind, so the two calls cannot be swapped.
    if (target->isDirectory && m_appState) m_calls->activateSelectedItem(*m_appState);
}

void BrowserHostCoordinatorBase::contextMenuShowInFileManager(const QVariant& itemKey) {
    const auto target = menuItemFileItem(itemKey);
    if (!target || !m_appState) return;
    // fromLocalFile treats the text as a file path, so characters such as # or % in a name are not
    // read as URL syntax.
    m_calls->revealInFileManager(*m_appState, {QUrl::fromLocalFile(QString::fromStdString(target->url.string()))});
}

void BrowserHostCoordinatorBase::contextMenuTags(const QVariant& itemKey) {
    const auto target = menuItemFileItem(itemKey);
    if (!target || !m_appState) return;
    std::vector<URL> files;
    // Uses the same target rule as the menu, applied to the selection as it is now. Folders are
    // filtered out, so the list can be empty.
    for (const FileItem& file : tagTargetItems(*target)) files.push_back(file.url);
    m_calls->presentTagSheet(*m_appState, files);
}

void BrowserHostCoordinatorBase::contextMenuRemoveFileTags(const QVariant& itemKey) {
    const auto target = menuItemFileItem(itemKey);
    if (!target || !m_appState) return;
    // The eligibility is worked out again instead of being kept from the menu, since tags and
    // selection can change while it is open. With a count of 0 nothing is sent.
    const auto eligibility = m_appState->tags().tagRemovalEligibility(tagTargetItems(*target));
    if (eligibility.wholeFileTagCount >= 1) m_calls->removeFileTags(*m_appState, eligibility);
}

void BrowserHostCoordinatorBase::contextMenuRemoveFileTagsAndMoments(const QVariant& itemKey) {
    const auto target = menuItemFileItem(itemKey);
    if (!target || !m_appState) return;
    const auto eligibility = m_appState->tags().tagRemovalEligibility(tagTargetItems(*target));
    // Tests momentCount, where contextMenuRemoveFileTags tests wholeFileTagCount; these are the
    // same conditions under which contextMenu adds the two entries.
    if (eligibility.momentCount >= 1) m_calls->requestTagAndMomentRemoval(*m_appState, eligibility);
}

void BrowserHostCoordinatorBase::contextMenuRename(const QVariant& itemKey) {
    const auto target = menuItemFileItem(itemKey);
    if (target && m_appState) m_calls->beginMediaRename(*m_appState, *target);
}

void BrowserHostCoordinatorBase::contextMenuMove(const QVariant& itemKey) {
    const auto target = menuItemFileItem(itemKey);
    if (target && m_appState) m_calls->moveClickedItem(*m_appState, *target);
}

void BrowserHostCoordinatorBase::contextMenuTranscribeOnce(const QVariant& itemKey) {
    const auto target = menuItemFileItem(itemKey);
    if (!target || !m_appState) return;
    // A click inside the selection transcribes all selected items, and a click outside it just the
    // clicked one. Unlike tagTargetItems, this does not filter the selected items here.
    if (m_appState->browserSelection().selectedItemIDs().count(target->id) > 0)
        m_calls->transcribeItems(*m_appState, m_appState->browserSelection().selectedItems());
    else
        m_calls->transcribeItems(*m_appState, {*target});
}

void BrowserHostCoordinatorBase::contextMenuToggleAutomaticTranscription(const QVariant& itemKey) {
    const auto target = menuItemFileItem(itemKey);
    if (!target || !m_appState) return;
    // Reads the present exclusion and sends its opposite: an excluded file is sent false, which
    // allows automatic transcription again.
    const bool excluded = m_appState->services().transcription().automaticExclusionPaths().count(resolvedPath(target->url)) > 0;
    m_calls->setAutomaticTranscriptionExcluded(*m_appState, target->url.string(), !excluded);
}

void BrowserHostCoordinatorBase::contextMenuFindSimilarImages(const QVariant& itemKey) {
    const auto target = menuItemFileItem(itemKey);
    if (target && m_appState) m_calls->findVisuallySimilar(*m_appState, target->url, target->mediaKind);
}

void BrowserHostCoordinatorBase::contextMenuMoveToTrash(const QVariant& itemKey) {
    const auto target = menuItemFileItem(itemKey);
    if (target && m_appState) m_calls->requestMoveToTrashForItem(*m_appState, *target);
}

void BrowserHostCoordinatorBase::contextMenuToggleFavorite(const QVariant& itemKey) {
    const auto target = menuItemFileItem(itemKey);
    // The menu offers this for folders alone, and the handler checks it again because
    // performMenuAction accepts any key.
    if (!target || !target->isDirectory || !m_appState) return;
    // Add or remove is chosen from the state at this moment, not from the title shown, so a folder
    // that became a favorite while the menu was open is removed.
    if (m_appState->locationsPlaces().isFavorite(target->url))
        m_calls->removeFavorite(*m_appState, target->url);
    else
        m_calls->addFavorite(*m_appState, target->url);
}

void BrowserHostCoordinatorBase::contextMenuToggleTranscription(const QVariant& itemKey) {
    const auto target = menuItemFileItem(itemKey);
    if (target && target->isDirectory && m_appState) m_calls->toggleFolderTranscription(*m_appState, target->url);
}

void BrowserHostCoordinatorBase::contextMenuToggleVisualSearch(const QVariant& itemKey) {
    const auto target = menuItemFileItem(itemKey);
    if (target && target->isDirectory && m_appState) m_calls->toggleFolderVisualSearch(*m_appState, target->url);
}

// Needs no application state, just the item and a clipboard callback that has been set. The path
// is copied as the item holds it, without resolving it.
void BrowserHostCoordinatorBase::contextMenuCopyPath(const QVariant& itemKey) {
    const auto target = menuItemFileItem(itemKey);
    if (target && m_clipboard) m_clipboard(target->url.string());
}

}  // namespace tovrin
