#include "Tovrin/browserhost/browser_card_content.h"

#include "TovrinInteractionTypes/interaction_id.h"

namespace tovrin {

BrowserCardContent::Kind BrowserCardContent::kind(MediaKind mediaKind) {
    switch (mediaKind) {
    case MediaKind::folder: return {"Folder", "folder"};
    case MediaKind::image: return {"Image", "photo"};
    case MediaKind::video: return {"Video", "play.rectangle"};
    case MediaKind::audio: return {"Audio", "waveform"};
    case MediaKind::document: return {"Document", "doc.text"};
    case MediaKind::other: break;
    }
    return {"Other", "doc.questionmark"};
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
    card.placeholderSymbol = k.symbol;
    card.enriching = item.metadataState == MetadataLoadState::enriching;
    return card;
}

QString BrowserCardContent::selectionValue(bool selected) {
    return selected ? QStringLiteral("Selected") : QStringLiteral("Not selected");
}

}  // namespace tovrin
