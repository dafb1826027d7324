/*
 * Turns a snapshot of the selection and what is known about it into one view, filling in only the
 * fields that view needs. choose tests its cases in a fixed order and returns at the first that
 * fits, so later cases rely on what earlier ones ruled out. Stored facts count only if
 * currentFacts finds that they belong to the selected item. The rawValue functions give the enum
 * values their fixed names.
 */
#include "Tovrin/documentviewer/document_content_choice.h"

#include "Tovrin/documentrendering/document_preview_error.h"
#include "Tovrin/files/shown_file_name.h"
#include "TovrinInteractionTypes/interaction_id.h"

namespace tovrin {

namespace {

// A description drawn from the file's content beats the ready summary, and the summary beats type
// facts gained any other way. With neither at hand there is no line.
std::optional<std::string> description(const DocumentContentChoice::Inputs& inputs) {
    if (!inputs.typeFacts) return inputs.fileSummary;
    if (inputs.typeFacts->freshness == FileTypeFreshness::contentInspected) return inputs.typeFacts->formatDescription();
    if (inputs.fileSummary) return inputs.fileSummary;
    return inputs.typeFacts->formatDescription();
}

}  // namespace

std::optional<SelectedFileFacts> DocumentContentChoice::currentFacts(const std::optional<FileItem>& item,
                                                                     const std::optional<SelectedFileFacts>& facts) {
    // Facts may still be those of the previous selection, so a differing URL makes them count as
    // absent.
    if (!item || !facts || facts->url != item->url) return std::nullopt;
    return facts;
}

DocumentContentChoice DocumentContentChoice::choose(const Inputs& inputs) {
    DocumentContentChoice choice;
    const std::optional<FileItem>& item = inputs.selectedItem;
    if (!item) return choice;
    choice.url = item->url;

    // This comes before the facts test, so the overlay shows even while the file's facts are still
    // being gathered. Both URLs are standardized, so different spellings of one path still match.
    if (inputs.retrieval && standardizedFileURL(inputs.retrieval->url) == standardizedFileURL(item->url)) {
        choice.kind = Kind::retrievalOverlay;
        choice.retrievalStatus = inputs.retrieval->status;
        choice.fileName = item->displayName;
        return choice;
    }

    const std::optional<SelectedFileFacts> facts = currentFacts(item, inputs.facts);
    // Past this point only a folder can lack facts, which is why the tests below still check for
    // them.
    if (!item->isDirectory && !facts) {
        choice.kind = Kind::blank;
        return choice;
    }

    if (item->mediaKind == MediaKind::document) {
        choice.renderer = effectiveDocumentRenderer(item);
        if (!choice.renderer) {
            choice.kind = Kind::failure;
            choice.message = kNoSafeRenderer;
        } else if (*choice.renderer == DocumentRenderer::isolatedWeb) {
            // Nothing here would ever fetch a placeholder, so the web view
            // would wait for it for ever: say so instead.
            if (facts && facts->isCloudPlaceholder) {
                // renderer stays set to isolatedWeb in this case, so readers must go by kind and
                // not by whether a renderer is present.
                choice.kind = Kind::failure;
                choice.message = DocumentPreviewError::notDownloaded().errorDescription();
            } else {
                choice.kind = Kind::web;
            }
        } else {
            choice.kind = Kind::text;
        }
        return choice;
    }

    if (facts && facts->isCloudPlaceholder) {
        choice.kind = Kind::cloudNotice;
        choice.symbol = kCloudSymbol;
        choice.title = kCloudTitle;
        if (inputs.typeFacts) choice.lines.push_back(inputs.typeFacts->formatDescription());
        choice.lines.push_back(kCloudLine);
        choice.identifier = InteractionID::Document::notDownloaded;
        choice.actions = Actions::cloud;
        return choice;
    }

    // A folder without facts is no link and ends up with the unsupported notice.
    const bool isLink = facts && facts->launchKind == FileLaunchKind::link;
    choice.kind = isLink ? Kind::addressNotice : Kind::unsupportedNotice;
    choice.symbol = kUnsupportedSymbol;
    choice.title = "Tovrin can’t preview “" + shownFileName(item->url) + "”";
    if (const auto text = description(inputs)) choice.lines.push_back(*text);
    choice.lines.push_back(isLink ? kAddressLine : kUnsupportedLine);
    choice.identifier = InteractionID::Document::unsupported;
    choice.actions = isLink ? Actions::address : Actions::unsupported;
    // An address that hasn't been read yet leaves both fields empty, though the kind is already
    // addressNotice. Testing isLink first also guards the access to facts.
    if (isLink && facts->linkAddress) {
        choice.linkAddress = facts->linkAddress;
        choice.addressIdentifier = InteractionID::Document::linkAddress;
    }
    return choice;
}

const char* rawValue(DocumentContentChoice::Kind kind) {
    using Kind = DocumentContentChoice::Kind;
    switch (kind) {
    case Kind::nothing: return "nothing";
    case Kind::retrievalOverlay: return "retrievalOverlay";
    case Kind::blank: return "blank";
    case Kind::failure: return "failure";
    case Kind::web: return "web";
    case Kind::text: return "text";
    case Kind::cloudNotice: return "cloudNotice";
    case Kind::addressNotice: return "addressNotice";
    case Kind::unsupportedNotice: return "unsupportedNotice";
    }
    // Reached only by a value outside the enum, since each enumerator returns above.
    return "nothing";
}

const char* rawValue(DocumentContentChoice::Actions actions) {
    using Actions = DocumentContentChoice::Actions;
    switch (actions) {
    case Actions::none: return "none";
    case Actions::cloud: return "cloud";
    case Actions::address: return "address";
    case Actions::unsupported: return "unsupported";
    }
    return "none";
}

}  // namespace tovrin
