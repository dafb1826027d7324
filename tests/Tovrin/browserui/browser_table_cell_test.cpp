// The table row's content value for the item cases that differ: kind
// symbols and colours, badges, transcript and folder intelligence icons,
// cloud states, selected tints and the accessibility texts.
#include "Tovrin/browserui/browser_table_cell.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// Builds file items in memory, turns each into a cell value through the static configure call and
// a captured design snapshot, and compares the fields that come out. Expected colours are read
// from the same snapshot that configure receives, so the checks pin which colour role is chosen
// and not a fixed shade. The selection test also changes a cell after it is built: it sets
// selectionIsActive and then calls refreshColors before reading the tints.
FileItem make(const char* name, MediaKind kind, bool directory = false) {
    // The path is made up from "/m/" and the name, so "clip.mov" becomes "/m/clip.mov". Two items
    // below share that path, which does no harm because each cell is configured by itself.
    return FileItem::placeholder(std::string("/m/") + name, name, directory, kind, false, std::nullopt);
}

TEST(BrowserTableCellViewTest, RowsShowTheKindBadgesAndStatusIconsOfTheirItem) {
    const AppKitDesignSnapshot snapshot = AppKitDesignSnapshot::capture(TovrinDesignContext{});
    auto color = [&](TovrinColorRole role) { return snapshot.color(role); };

    FileItem folder = make("Folder", MediaKind::folder, true);
    FileItem transcribing = folder;
    transcribing.isTranscriptionEnabledDirectory = true;
    // Copied after the transcription flag is set, so this folder carries both flags. Moving the
    // copy above that assignment would leave it with Visual Search alone.
    FileItem both = transcribing;
    both.isVisualSearchEnabledDirectory = true;
    FileItem other = make("blob.bin", MediaKind::other);
    FileItem partial = make("clip.mov", MediaKind::video);
    // A partial transcript sets both flags, and the partial icon has to win. The document below
    // sets hasTranscript alone and expects the plain quote symbol.
    partial.hasTranscript = partial.hasPartialTranscript = true;
    FileItem untranscribed = make("clip.mov", MediaKind::video);
    FileItem cloud = make("song.m4a", MediaKind::audio);
    cloud.availability = FileAvailabilityState::cloudOnly(std::nullopt);
    FileItem retrieving = make("song.m4a", MediaKind::audio);
    retrieving.availability = FileAvailabilityState::retrieving(std::nullopt);
    FileItem document = make("notes.md", MediaKind::document);
    document.hasTranscript = true;

    // Not every expectation is compared for every row. The badge and the transcript tint count
    // only when their part is shown, while the transcript symbols and tooltip are compared even
    // when hidden, which is why rows without a transcript still list "text.quote" and
    // "Transcribed".
    struct Case {
        const char* name;
        FileItem item;
        std::string symbol;
        QColor iconColor;
        bool badgeShown;
        QString badge;
        QColor badgeColor;
        bool transcriptShown;
        // The comparison is ordered: a folder with both features on must give the quote first and
        // the eye second.
        std::vector<std::string> transcriptSymbols;
        QString transcriptTooltip;
        QColor transcriptTint;
        // Holds two expectations in one: an empty identifier means that no cloud icon is shown,
        // any other value that the icon is shown under that identifier.
        QString cloudIdentifier;
    };
    const Case cases[] = {
        {"a folder: accent symbol, no badge", folder, "folder", color(TovrinColorRole::accent), false, "", {}, false,
         {"text.quote"}, "Transcribed", color(TovrinColorRole::secondaryText), ""},
        {"transcription on", transcribing, "folder", color(TovrinColorRole::accent), false, "", {}, true, {"text.quote"},
         "Transcription on \u00b7 Visual Search off", color(TovrinColorRole::accent), ""},
        {"both on, side by side", both, "folder", color(TovrinColorRole::accent), false, "", {}, true,
         {"text.quote", "eye"}, "Transcription on \u00b7 Visual Search on", color(TovrinColorRole::accent), ""},
        {"kind other", other, "doc.questionmark", color(TovrinColorRole::mediaOther), true, "Other",
         color(TovrinColorRole::tertiaryText), false, {"text.quote"}, "Transcribed", color(TovrinColorRole::secondaryText), ""},
        {"partial transcript", partial, "play.rectangle", color(TovrinColorRole::mediaVideo), true, "Video",
         color(TovrinColorRole::mediaVideo), true, {"text.badge.exclamationmark"}, "Partial transcript",
         color(TovrinColorRole::secondaryText), ""},
        {"no transcript", untranscribed, "play.rectangle", color(TovrinColorRole::mediaVideo), true, "Video",
         color(TovrinColorRole::mediaVideo), false, {"text.quote"}, "Transcribed", color(TovrinColorRole::secondaryText), ""},
        {"cloud only", cloud, "waveform", color(TovrinColorRole::mediaAudio), true, "Audio", color(TovrinColorRole::mediaAudio),
         false, {"text.quote"}, "Transcribed", color(TovrinColorRole::secondaryText), "browser.cloudBadge"},
        {"retrieving", retrieving, "waveform", color(TovrinColorRole::mediaAudio), true, "Audio",
         color(TovrinColorRole::mediaAudio), false, {"text.quote"}, "Transcribed", color(TovrinColorRole::secondaryText),
         "browser.cloudLoading"},
        {"a document", document, "doc.text", color(TovrinColorRole::mediaDocument), true, "Document",
         color(TovrinColorRole::mediaDocument), true, {"text.quote"}, "Transcribed", color(TovrinColorRole::secondaryText), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BrowserTableCellView cell = BrowserTableCellView::configure(c.item, snapshot);
        EXPECT_EQ(cell.iconSymbol, c.symbol);
        EXPECT_EQ(cell.iconTint, c.iconColor);
        EXPECT_EQ(cell.badgeShown, c.badgeShown);
        // Folder rows leave the badge colour default constructed, so it may be compared only where
        // a badge is expected.
        if (c.badgeShown) {
            EXPECT_EQ(cell.badgeText, c.badge);
            EXPECT_EQ(cell.badgeTint, c.badgeColor);
        }
        EXPECT_EQ(cell.transcriptShown, c.transcriptShown);
        EXPECT_EQ(cell.transcriptSymbols, c.transcriptSymbols);
        EXPECT_EQ(cell.transcriptTooltip, c.transcriptTooltip);
        if (c.transcriptShown) { EXPECT_EQ(cell.transcriptTint, c.transcriptTint); }
        EXPECT_EQ(cell.cloudShown, !c.cloudIdentifier.isEmpty());
        // Asks the cell and not the case: if the cell wrongly hides the icon, the line above has
        // already reported it.
        if (cell.cloudShown) { EXPECT_EQ(cell.cloudIdentifier, c.cloudIdentifier); }
    }
}

TEST(BrowserTableCellViewTest, SelectionTintsWithPrimaryTextAndDeselectingRestoresTheKindColours) {
    const AppKitDesignSnapshot snapshot = AppKitDesignSnapshot::capture(TovrinDesignContext{});
    FileItem item = make("clip.mov", MediaKind::video);
    // Together with the video badge, the transcript and the cloud state make all four tinted parts
    // visible at once.
    item.hasTranscript = true;
    item.availability = FileAvailabilityState::cloudOnly(std::nullopt);
    BrowserTableCellView cell = BrowserTableCellView::configure(item, snapshot);
    cell.selectionIsActive = true;
    // The flag is a plain field, so setting it recolours nothing until this call.
    cell.refreshColors(snapshot);
    const QColor primary = snapshot.color(TovrinColorRole::primaryText);
    for (const QColor& tint : {cell.iconTint, cell.badgeTint, cell.transcriptTint, cell.cloudTint}) EXPECT_EQ(tint, primary);
    EXPECT_EQ(cell.accessibilityValue(), "Selected");
    cell.selectionIsActive = false;
    cell.refreshColors(snapshot);
    // The primary tint has overwritten the kind colour by now, so refreshColors must work it out
    // again from what the cell keeps. The cloud icon has no kind colour and returns to secondary
    // text.
    EXPECT_EQ(cell.iconTint, snapshot.color(TovrinColorRole::mediaVideo));
    EXPECT_EQ(cell.badgeTint, snapshot.color(TovrinColorRole::mediaVideo));
    EXPECT_EQ(cell.cloudTint, snapshot.color(TovrinColorRole::secondaryText));
    EXPECT_EQ(cell.accessibilityValue(), "Not selected");
}

TEST(BrowserTableCellViewTest, AccessibilityTextsUseTheNameUnaltered) {
    const AppKitDesignSnapshot snapshot = AppKitDesignSnapshot::capture(TovrinDesignContext{});
    // The space and the two dots catch any trimming: cutting at the last dot would give "My
    // clip.v2", cutting at the first "My clip".
    FileItem item = make("My clip.v2.mov", MediaKind::video);
    item.tagBadge = FileTagBadge{{"Travel", "Family"}, 3};
    item.availability = FileAvailabilityState::local();
    const BrowserTableCellView cell = BrowserTableCellView::configure(item, snapshot);
    EXPECT_EQ(cell.accessibilityIdentifier, "browser.item.My clip.v2.mov");
    EXPECT_EQ(cell.accessibilityLabel, "My clip.v2.mov");
    EXPECT_EQ(cell.accessibilityRoleDescription, "Video");
    EXPECT_EQ(cell.accessibilityHelp, "Select this row, or activate it to open My clip.v2.mov");
    ASSERT_TRUE(cell.tagBadge.has_value());
    // Compared with the badge's own help text, so a change of wording there does not break this
    // test.
    EXPECT_EQ(cell.tagHelp, QString::fromStdString(item.tagBadge->helpText()));
    EXPECT_FALSE(cell.cloudShown) << "a local file shows no cloud icon";
}

}  // namespace
}  // namespace tovrin
