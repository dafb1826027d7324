/*
 * Builds the plain texts and flags a browser card shows for one file item. make takes the word and
 * symbol from kind and the rest from the item itself; nothing is stored between calls.
 */
#include "Tovrin/browserhost/browser_card_content.h"

#include "Tovrin/browsercontent/gallery_preview.h"
#include "TovrinInteractionTypes/interaction_id.h"

namespace tovrin {

BrowserCardContent::Kind BrowserCardContent::kind(MediaKind mediaKind) {
    const char* symbol = galleryKindSymbol(mediaKind).symbol;
    switch (mediaKind) {
    case MediaKind::folder: return {"Folder", symbol};
    case MediaKind::image: return {"Image", symbol};
    case MediaKind::video: return {"Video", symbol};
    case MediaKind::audio: return {"Audio", symbol};
    case MediaKind::document: return {"Document", symbol};
    // Leaves the switch instead of returning, so a value outside the listed kinds also ends at the
    // "Other" answer below.
    case MediaKind::other: break;
    }
    return {"Other", symbol};
}

BrowserCardContent BrowserCardContent::make(const FileItem& item) {
    BrowserCardContent card;
    const Kind k = kind(item.mediaKind);
    const QString name = QString::fromStdString(item.displayName);
    card.mediaKind = item.mediaKind;
    card.identifier = QString::fromStdString(InteractionID::Browser::item(item.displayName));
    card.title = name;
    card.subtitle = QString::fromStdString(item.detailText());
    card.roleDescription = QString::fromUtf8(k.word) + QStringLiteral(" item");
    card.help = QStringLiteral("Select this item, or activate it to open ") + name;
    // Copies the pointer alone, so the symbol text has to outlive the card; the defaulted equality
    // compares this address too, not the characters.
    card.placeholderSymbol = k.symbol;
    card.enriching = item.metadataState == MetadataLoadState::enriching;
    return card;
}

QString BrowserCardContent::selectionValue(bool selected) {
    return selected ? QStringLiteral("Selected") : QStringLiteral("Not selected");
}

}  // namespace tovrin
