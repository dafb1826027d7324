#pragma once
// Which one safe view the document viewer's content area shows for the
// selection, with the texts of the notices: the cloud retrieval overlay, a
// blank area while the file's facts are gathered, the failure view, the
// isolated web view, the native text view, the cloud notice, the
// unsupported notice (in its address form for files that hold an address)
// or nothing. The first rule that matches decides:
//
//   1. a retrieval record names the selected file       -> retrievalOverlay
//   2. a file (not a folder) without facts of its own    -> blank
//   3. a document: no renderer -> failure; isolatedWeb -> web (failure when
//      it is a cloud placeholder: it could never be shown); else -> text
//   4. a cloud placeholder                                -> cloudNotice
//   5. anything else selected -> addressNotice (link files) or unsupportedNotice
//   6. no selection                                       -> nothing
//
//   auto choice = DocumentContentChoice::choose({item, retrieval, facts, typeFacts, std::nullopt});
//   if (choice.kind == DocumentContentChoice::Kind::text) showText(*choice.renderer);
//
// Never downloads, opens or runs anything. Pure; any thread.

#include "Tovrin/documentviewer/document_viewer_values.h"
#include "Tovrin/externalopen/viewer_retrieval_state.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/files/file_type_facts.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

struct DocumentContentChoice {
    enum class Kind {
        nothing = 1,
        retrievalOverlay,
        blank,
        failure,
        web,
        text,
        cloudNotice,
        addressNotice,
        unsupportedNotice,
    };
    // The buttons under a notice.
    enum class Actions { none = 1, cloud, address, unsupported };

    static constexpr const char* kNoSafeRenderer = "Tovrin could not determine a safe renderer for this Document.";
    static constexpr const char* kCloudTitle = "This file is in the cloud, not on this computer";
    static constexpr const char* kCloudLine =
        "Tovrin doesn’t download files. Show it in the file manager to download it, then open it here.";
    static constexpr const char* kAddressLine =
        "This file holds an address. Tovrin shows the address and never opens it.";
    static constexpr const char* kUnsupportedLine =
        "Preview it with Quick Preview or open it in another app. Tovrin never runs or changes it.";
    static constexpr const char* kCloudSymbol = "icloud.and.arrow.down";
    static constexpr const char* kUnsupportedSymbol = "doc.questionmark";

    struct Inputs {
        std::optional<FileItem> selectedItem;
        std::optional<ViewerRetrievalState> retrieval;
        // The viewer's stored facts, of whichever file they were read for.
        std::optional<SelectedFileFacts> facts;
        // The type facts of the selected file's URL.
        std::optional<FileTypeFacts> typeFacts;
        // The file's type description and size, when someone formed them.
        std::optional<std::string> fileSummary;
    };

    Kind kind = Kind::nothing;
    std::filesystem::path url;  // the selected file (each blank area is its own)
    std::optional<ViewerRetrievalState::Status> retrievalStatus;  // retrievalOverlay
    std::string fileName;                                         // retrievalOverlay: the item's display name
    std::optional<DocumentRenderer> renderer;                     // text and web
    std::string message;                                          // failure
    // The notices.
    std::string symbol;
    std::string title;
    std::vector<std::string> lines;           // absent lines left out
    std::optional<std::string> linkAddress;   // addressNotice, once read
    std::string identifier;                   // the notice's accessibility identifier
    std::optional<std::string> addressIdentifier;  // present with linkAddress
    Actions actions = Actions::none;

    friend bool operator==(const DocumentContentChoice&, const DocumentContentChoice&) = default;

    static DocumentContentChoice choose(const Inputs& inputs);

    // The stored facts when they are the selected item's; none otherwise.
    static std::optional<SelectedFileFacts> currentFacts(const std::optional<FileItem>& item,
                                                         const std::optional<SelectedFileFacts>& facts);
};

// "nothing", "retrievalOverlay", "blank", "failure", "web", "text",
// "cloudNotice", "addressNotice", "unsupportedNotice".
const char* rawValue(DocumentContentChoice::Kind kind);
// "none", "cloud", "address", "unsupported".
const char* rawValue(DocumentContentChoice::Actions actions);

}  // namespace tovrin
