#pragma once
// What a grid or gallery strip card says about its item, apart from the
// picture and the colours: the kind's word and placeholder symbol, the
// title and secondary line, whether metadata is still being read, and the
// accessibility texts.
//
//   BrowserCardContent card = BrowserCardContent::make(item);
//   card.roleDescription  -> "Video item"
//   card.help             -> "Select this item, or activate it to open clip.mov"
//   BrowserCardContent::selectionValue(true) -> "Selected"
//
// Plain values; any thread.

#include "Tovrin/files/file_item.h"

#include <QString>

namespace tovrin {

struct BrowserCardContent {
    // The kind's word ("Folder", "Image", "Video", "Audio", "Document",
    // "Other") and its placeholder symbol.
    struct Kind {
        const char* word;
        const char* symbol;
    };
    static Kind kind(MediaKind mediaKind);

    MediaKind mediaKind = MediaKind::other;
    QString identifier;       // "browser.item." + the display name
    QString title;            // the display name
    QString subtitle;         // the item's detail text
    QString roleDescription;  // the kind's word + " item"
    QString help;             // "Select this item, or activate it to open " + the display name
    const char* placeholderSymbol = "doc.questionmark";
    bool enriching = false;  // metadata is still being read

    static BrowserCardContent make(const FileItem& item);
    // "Selected" or "Not selected".
    static QString selectionValue(bool selected);

    friend bool operator==(const BrowserCardContent&, const BrowserCardContent&) = default;
};

}  // namespace tovrin
