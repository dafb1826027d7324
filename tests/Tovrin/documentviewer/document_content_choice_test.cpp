// The content choice as one table over the retrieval record, the facts
// (present, stale or none), the media kind, the renderer, the placeholder
// flag and the launch kind; the effective renderer; word counts.
#include "Tovrin/documentviewer/document_content_choice.h"
#include "Tovrin/documentviewer/document_word_count.h"

#include "Tovrin/documentrendering/document_preview_error.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using Kind = DocumentContentChoice::Kind;
using Actions = DocumentContentChoice::Actions;

// The table test turns each value into inputs.retrieval: none leaves it unset, same and failedSame
// use the row's own path, equivalent spells that path differently, and other points at a file in
// another folder.
enum class Record { none, same, equivalent, other, failedSame };
enum class Facts { none, current, stale };

// The display name is the last path component, so /d/a.md shows as a.md; the expected titles and
// file names rely on that. With no renderer given, the extension is left to decide.
FileItem item(const std::string& path, MediaKind kind, std::optional<DocumentRenderer> renderer = std::nullopt,
              bool directory = false) {
    return FileItem::placeholder(path, std::filesystem::path(path).filename().string(), directory, kind, false,
                                 renderer);
}

// Neighbouring rows differ in few inputs, which shows the rule that wins. For /d/a.webloc with a
// link launch, the placeholder flag gives cloudNotice and its absence addressNotice, so the cloud
// rule comes before the link rule.
TEST(DocumentContentChoice, TheFirstMatchingRuleDecidesAndNamesItsTexts) {
    struct Row {
        const char* label;
        std::optional<FileItem> selected;
        Record record;
        Facts facts;
        // Reaches the choice only when facts is not none, as does launch: both travel inside
        // SelectedFileFacts.
        bool placeholder;
        FileLaunchKind launch;
        Kind expected;
        Actions actions;
    };
    const auto doc = [](const char* path, std::optional<DocumentRenderer> renderer = std::nullopt) {
        return item(path, MediaKind::document, renderer);
    };
    // The placeholder flag has no single outcome: markdown stays text, a web page becomes a
    // failure, and an archive gets the cloud notice. Nor do missing facts: a document stays blank,
    // while a folder goes straight to the unsupported notice.
    const Row rows[] = {
        {"nothing selected", std::nullopt, Record::none, Facts::none, false, FileLaunchKind::ordinary, Kind::nothing,
         Actions::none},
        {"a record with nothing selected", std::nullopt, Record::other, Facts::none, false, FileLaunchKind::ordinary,
         Kind::nothing, Actions::none},
        {"retrieving this file", doc("/d/a.md"), Record::same, Facts::current, false, FileLaunchKind::ordinary,
         Kind::retrievalOverlay, Actions::none},
        {"its retrieval failed", doc("/d/a.md"), Record::failedSame, Facts::none, false, FileLaunchKind::ordinary,
         Kind::retrievalOverlay, Actions::none},
        {"retrieving through another spelling", doc("/d/a.md"), Record::equivalent, Facts::none, false,
         FileLaunchKind::ordinary, Kind::retrievalOverlay, Actions::none},
        {"retrieving another file, no facts yet", doc("/d/a.md"), Record::other, Facts::none, false,
         FileLaunchKind::ordinary, Kind::blank, Actions::none},
        {"facts of the previous file", doc("/d/a.md"), Record::none, Facts::stale, false, FileLaunchKind::ordinary,
         Kind::blank, Actions::none},
        {"markdown", doc("/d/a.md"), Record::none, Facts::current, false, FileLaunchKind::ordinary, Kind::text,
         Actions::none},
        {"markdown in the cloud: its text view, never the notice", doc("/d/a.md"), Record::none, Facts::current, true,
         FileLaunchKind::ordinary, Kind::text, Actions::none},
        {"capital extension", doc("/d/NOTES.TXT"), Record::none, Facts::current, false, FileLaunchKind::ordinary,
         Kind::text, Actions::none},
        {"recorded renderer wins", doc("/d/a.weird", DocumentRenderer::nativeJSON), Record::none, Facts::current,
         false, FileLaunchKind::ordinary, Kind::text, Actions::none},
        {"pdf", doc("/d/a.PDF"), Record::none, Facts::current, false, FileLaunchKind::ordinary, Kind::web,
         Actions::none},
        {"web page in the cloud", doc("/d/a.html"), Record::none, Facts::current, true, FileLaunchKind::ordinary,
         Kind::failure, Actions::none},
        {"document without a renderer", doc("/d/a.pages"), Record::none, Facts::current, false,
         FileLaunchKind::ordinary, Kind::failure, Actions::none},
        {"archive in the cloud", item("/d/a.zip", MediaKind::other), Record::none, Facts::current, true,
         FileLaunchKind::ordinary, Kind::cloudNotice, Actions::cloud},
        {"link file in the cloud", item("/d/a.webloc", MediaKind::other), Record::none, Facts::current, true,
         FileLaunchKind::link, Kind::cloudNotice, Actions::cloud},
        {"link file", item("/d/a.webloc", MediaKind::other), Record::none, Facts::current, false, FileLaunchKind::link,
         Kind::addressNotice, Actions::address},
        {"a script", item("/d/run.sh", MediaKind::other), Record::none, Facts::current, false,
         FileLaunchKind::runsWhenOpened, Kind::unsupportedNotice, Actions::unsupported},
        {"a folder has no facts", item("/d/sub", MediaKind::folder, std::nullopt, true), Record::none, Facts::none,
         false, FileLaunchKind::ordinary, Kind::unsupportedNotice, Actions::unsupported},
        {"an image in the document viewer", item("/d/a.png", MediaKind::image), Record::none, Facts::current, false,
         FileLaunchKind::ordinary, Kind::unsupportedNotice, Actions::unsupported},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        DocumentContentChoice::Inputs inputs;
        inputs.selectedItem = row.selected;
        // Rows with nothing selected still need a path for the type facts, hence the /d/x
        // fallback.
        const std::filesystem::path url = row.selected ? row.selected->url : std::filesystem::path("/d/x");
        switch (row.record) {
        case Record::none: break;
        case Record::same: inputs.retrieval = ViewerRetrievalState{url, ViewerRetrievalState::Status::retrieving}; break;
        case Record::failedSame: inputs.retrieval = ViewerRetrievalState{url, ViewerRetrievalState::Status::failed}; break;
        case Record::equivalent:
            // /d/a.md becomes /d/./a.md, which std::filesystem::path treats as unequal because it
            // compares component by component. The row still expects the overlay, so matching the
            // two paths with a plain == would not pass it.
            inputs.retrieval = ViewerRetrievalState{url.parent_path() / "." / url.filename(),
                                                    ViewerRetrievalState::Status::retrieving};
            break;
        case Record::other: inputs.retrieval = ViewerRetrievalState{"/elsewhere/b.md", ViewerRetrievalState::Status::retrieving}; break;
        }
        // A stale row keeps its launch kind and flag and changes only the URL, so its blank result
        // comes from the URL mismatch alone.
        if (row.facts != Facts::none)
            inputs.facts = SelectedFileFacts{row.facts == Facts::current ? url : std::filesystem::path("/d/previous"),
                                             row.launch, row.placeholder, std::nullopt};
        inputs.typeFacts = FileTypeFacts::inferred(url, row.selected ? row.selected->mediaKind : MediaKind::other,
                                                   std::nullopt, std::nullopt);
        const DocumentContentChoice choice = DocumentContentChoice::choose(inputs);
        EXPECT_EQ(choice.kind, row.expected) << rawValue(choice.kind);
        EXPECT_EQ(choice.actions, row.actions);
        // Retrieving and failed share one kind, so the status has to be checked as well. A row
        // expecting the overlay must have both a selection and a record, since both optionals are
        // dereferenced here.
        if (row.expected == Kind::retrievalOverlay) {
            EXPECT_EQ(choice.retrievalStatus, inputs.retrieval->status);
            EXPECT_EQ(choice.fileName, row.selected->displayName);
        }
        // A blank choice names the selected file, not the one the facts describe: /d/a.md even
        // when the facts are for /d/previous.
        if (row.expected == Kind::blank) {
            EXPECT_EQ(choice.url, url);
        }
    }
}

// One Inputs object is changed step by step, and later steps build on what the earlier ones left
// in it, so the blocks cannot be reordered freely.
TEST(DocumentContentChoice, NoticesCarryTheirTitlesLinesAndIdentifiers) {
    DocumentContentChoice::Inputs inputs;
    inputs.selectedItem = item("/d/Caf\xC3\xA9.webloc", MediaKind::other);
    inputs.facts = SelectedFileFacts{inputs.selectedItem->url, FileLaunchKind::link, false, std::nullopt};
    inputs.typeFacts = FileTypeFacts::inferred(inputs.selectedItem->url, MediaKind::other, std::nullopt, std::nullopt);
    const std::string description = inputs.typeFacts->formatDescription();

    auto choice = DocumentContentChoice::choose(inputs);
    EXPECT_EQ(choice.title, "Tovrin can’t preview “Caf\xC3\xA9.webloc”");
    EXPECT_EQ(choice.lines, (std::vector<std::string>{
                                description, "This file holds an address. Tovrin shows the address and never opens it."}));
    EXPECT_EQ(choice.identifier, "viewer.document.unsupported");
    EXPECT_EQ(choice.symbol, "doc.questionmark");
    // The link launch kind alone selects this notice; the address and its identifier stay absent
    // until the facts hold an address.
    EXPECT_FALSE(choice.linkAddress);
    EXPECT_FALSE(choice.addressIdentifier);

    // The address arrives later and gains its line.
    inputs.facts->linkAddress = "https://example.org/";
    choice = DocumentContentChoice::choose(inputs);
    EXPECT_EQ(choice.linkAddress, "https://example.org/");
    EXPECT_EQ(choice.addressIdentifier, "viewer.document.link-address");

    // A summary stands in for facts not inspected; inspected facts beat it.
    inputs.facts->launchKind = FileLaunchKind::ordinary;
    inputs.fileSummary = "Archive · 2 KB";
    choice = DocumentContentChoice::choose(inputs);
    EXPECT_EQ(choice.lines, (std::vector<std::string>{
                                "Archive · 2 KB",
                                "Preview it with Quick Preview or open it in another app. Tovrin never runs or changes it."}));
    // The facts still hold the address from the step above, but the launch kind is no longer link,
    // so the choice must not pass it on.
    EXPECT_FALSE(choice.linkAddress);
    // The summary is still set, so this shows which of the two wins once freshness changes. The
    // expected text is read after the change and so holds even if the description depends on
    // freshness.
    inputs.typeFacts->freshness = FileTypeFreshness::contentInspected;
    EXPECT_EQ(DocumentContentChoice::choose(inputs).lines.front(), inputs.typeFacts->formatDescription());

    // A name that is not UTF-8 is shown with its bad bytes replaced.
    inputs.selectedItem = item("/d/x\xFF.bin", MediaKind::other);
    // Moved along with the selection; otherwise these facts would count as those of a previous
    // file and the choice would be blank.
    inputs.facts->url = inputs.selectedItem->url;
    // The byte FF cannot occur in UTF-8; it becomes EF BF BD, the encoding of U+FFFD, and the text
    // around it is kept.
    EXPECT_EQ(DocumentContentChoice::choose(inputs).title, "Tovrin can’t preview “x\xEF\xBF\xBD.bin”");

    inputs.facts->isCloudPlaceholder = true;
    choice = DocumentContentChoice::choose(inputs);
    EXPECT_EQ(choice.title, "This file is in the cloud, not on this computer");
    EXPECT_EQ(choice.lines.back(),
              "Tovrin doesn’t download files. Show it in the file manager to download it, then open it here.");
    EXPECT_EQ(choice.identifier, "viewer.document.not-downloaded");
    EXPECT_EQ(choice.symbol, "icloud.and.arrow.down");

    inputs.selectedItem = item("/d/a.pages", MediaKind::document);
    // Replacing the whole struct also clears the placeholder flag and the link address left by the
    // earlier steps.
    inputs.facts = SelectedFileFacts{inputs.selectedItem->url, FileLaunchKind::ordinary, false, std::nullopt};
    EXPECT_EQ(DocumentContentChoice::choose(inputs).message,
              "Tovrin could not determine a safe renderer for this Document.");
    inputs.selectedItem = item("/d/a.htm", MediaKind::document);
    // With the placeholder flag set, the message is that of the not-downloaded error, not the one
    // for a missing renderer. Comparing with the error's own description leaves the wording in one
    // place.
    inputs.facts = SelectedFileFacts{inputs.selectedItem->url, FileLaunchKind::ordinary, true, std::nullopt};
    EXPECT_EQ(DocumentContentChoice::choose(inputs).message, DocumentPreviewError::notDownloaded().errorDescription());
}

TEST(DocumentEffectiveRenderer, RecordedFirstThenTheLowerCasedExtension) {
    EXPECT_FALSE(effectiveDocumentRenderer(std::nullopt));
    // Only the last extension counts: READ.ME.MD gives MD, matched as md.
    EXPECT_EQ(effectiveDocumentRenderer(item("/d/READ.ME.MD", MediaKind::document)), DocumentRenderer::nativeMarkdown);
    EXPECT_EQ(effectiveDocumentRenderer(item("/d/a.Csv", MediaKind::other)), DocumentRenderer::nativeDelimitedText);
    EXPECT_EQ(effectiveDocumentRenderer(item("/d/a.txt", MediaKind::document, DocumentRenderer::nativeXML)),
              DocumentRenderer::nativeXML);
    EXPECT_FALSE(effectiveDocumentRenderer(item("/d/a.pages", MediaKind::document)));
}

// Spaces and punctuation add nothing. In the fourth row It's, 9, o'clock and time make 4, while
// the dash and the full stop add none. In the last row e-mail splits in two but foo_bar does not,
// giving 3.
TEST(DocumentWordCount, CountsBoundariesThatBeginAWord) {
    const struct {
        // UTF-8 bytes. Where a literal is split after a hex escape, joining the parts would let
        // the escape swallow the following c, which is also a hex digit.
        const char* text;
        std::int64_t words;
    } cases[] = {
        {"", 0},
        {"   \n\t ", 0},
        {"one", 1},
        {"It\xE2\x80\x99s 9 o\xE2\x80\x99" "clock \xE2\x80\x94 time.", 4},
        {"- - -, ... !!!", 0},
        {"caf\xC3\xA9 na\xC3\xAFve r\xC3\xA9sum\xC3\xA9", 3},
        {"3.14 and 1,000", 3},
        {"\xF0\x9D\x90\x80\xF0\x9D\x90\x81 x", 2},  // a word of letters outside the BMP
        {"e-mail foo_bar", 3},
    };
    // A QString holds UTF-16, where a letter outside the BMP takes two units; the two such letters
    // in the eighth row are four units yet one word, and x makes 2.
    for (const auto& c : cases) EXPECT_EQ(countDocumentWords(QString::fromUtf8(c.text)), c.words) << c.text;
}

}  // namespace
}  // namespace tovrin
