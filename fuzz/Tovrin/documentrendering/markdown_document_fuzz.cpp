// Any bytes as a Markdown file (UTF-8, bad bytes replaced): our grammar's
// runs, the document grouped from them, its outline, and the link policy on
// every link and image URL the parse found. Headings are levelled 1 to 6 and
// not empty, no paragraph is empty, each table row has one cell per
// alignment and at most the grammar's column bound, a marker stands only on
// the first block of its item, blocks come in source order, anchor names are
// unique, and a link never opens anything but an http(s) page in the browser
// or an absolute, clean file path in Tovrin or the file manager.
// Input: the file's bytes.
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/documentrendering/document_link_policy.h"
#include "Tovrin/documentrendering/document_outline_builder.h"
#include "Tovrin/documentrendering/markdown_document.h"

#include <QSet>
#include <QUrl>

#include <unordered_set>

using namespace tovrin;

namespace {

bool isCleanAbsolute(const std::filesystem::path& path) {
    if (!path.is_absolute()) return false;
    for (const auto& part : path.relative_path())
        if (part == "." || part == "..") return false;
    return true;
}

void checkLink(const QString& link) {
    const DocumentLinkPolicy::Action action =
        DocumentLinkPolicy::action(QUrl(link, QUrl::TolerantMode), "/Docs/book/readme.md");
    const QString scheme = QUrl(link, QUrl::TolerantMode).scheme().toLower();
    if (const auto* external = std::get_if<DocumentLinkPolicy::OpenExternally>(&action)) {
        const QString target = external->target.scheme().toLower();
        TOVRIN_FUZZ_CHECK(target == u"http" || target == u"https");
    }
    if (const auto* open = std::get_if<DocumentLinkPolicy::OpenInTovrin>(&action)) {
        TOVRIN_FUZZ_CHECK(scheme.isEmpty() || scheme == u"file");
        TOVRIN_FUZZ_CHECK(isCleanAbsolute(open->target));
    }
    if (const auto* reveal = std::get_if<DocumentLinkPolicy::RevealInFileManager>(&action)) {
        TOVRIN_FUZZ_CHECK(scheme.isEmpty() || scheme == u"file");
        TOVRIN_FUZZ_CHECK(isCleanAbsolute(reveal->target));
    }
    if (const auto* refuse = std::get_if<DocumentLinkPolicy::Refuse>(&action))
        TOVRIN_FUZZ_CHECK(!refuse->message.isEmpty());
}

void checkText(const InlineText& text, QSet<QString>& links) {
    qsizetype end = 0;
    for (const auto& span : text.spans()) {
        TOVRIN_FUZZ_CHECK(span.length > 0 && span.start >= end && span.start + span.length <= text.size());
        TOVRIN_FUZZ_CHECK(!span.attributes.isPlain());
        end = span.start + span.length;
        if (span.attributes.link) links.insert(*span.attributes.link);
        if (span.attributes.imageURL) links.insert(*span.attributes.imageURL);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::string_view bytes = input.rest();
    const QString source = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));

    const MarkdownDocument document = MarkdownDocument::parse(source);
    const auto runs = MarkdownGrammar::parse(source);

    // With no front matter, the document is the grammar's runs grouped.
    std::vector<int> items;
    if (runs && !MarkdownDocument::splitFrontMatter(source)) {
        const MarkdownDocument grouped = MarkdownDocument::fromRuns(*runs, &items);
        const bool same = grouped == document;
        TOVRIN_FUZZ_CHECK(same || source.trimmed().isEmpty());
        // Runs in source order, each naming components that come before it.
        int line = 0;
        for (const auto& run : runs->runs) {
            TOVRIN_FUZZ_CHECK(run.intent < int(runs->components.size()));
            if (run.intent < 0) continue;
            const int at = runs->components[std::size_t(run.intent)].sourceLine;
            TOVRIN_FUZZ_CHECK(at >= line);
            line = at;
        }
        for (std::size_t i = 0; i < runs->components.size(); ++i)
            TOVRIN_FUZZ_CHECK(runs->components[i].outer < int(i));
        // A marker only on the first block of its item.
        std::unordered_set<int> begun;
        for (std::size_t b = 0; same && b < grouped.blocks.size(); ++b) {
            const int item = items[b];
            if (grouped.blocks[b].container.marker) TOVRIN_FUZZ_CHECK(item >= 0 && !begun.count(item));
            if (item >= 0) begun.insert(item);
        }
    }

    QSet<QString> links;
    bool pastFrontMatter = false;
    for (const auto& block : document.blocks) {
        const bool frontMatter = std::holds_alternative<MarkdownDocument::FrontMatter>(block.content);
        TOVRIN_FUZZ_CHECK(!frontMatter || !pastFrontMatter);
        pastFrontMatter = pastFrontMatter || !frontMatter;
        if (block.container.marker && block.container.marker->task)
            TOVRIN_FUZZ_CHECK(std::holds_alternative<MarkdownDocument::Paragraph>(block.content));
        if (block.container.marker) TOVRIN_FUZZ_CHECK(!block.container.levels.empty());
        if (const auto* heading = std::get_if<MarkdownDocument::Heading>(&block.content)) {
            TOVRIN_FUZZ_CHECK(heading->level >= 1 && heading->level <= 6);
            TOVRIN_FUZZ_CHECK(!heading->text.isEmpty());
            checkText(heading->text, links);
        } else if (const auto* paragraph = std::get_if<MarkdownDocument::Paragraph>(&block.content)) {
            TOVRIN_FUZZ_CHECK(!paragraph->text.isEmpty());
            checkText(paragraph->text, links);
        } else if (const auto* table = std::get_if<MarkdownDocument::Table>(&block.content)) {
            const std::size_t columns = table->alignments.size();
            TOVRIN_FUZZ_CHECK(columns >= 1 && columns <= std::size_t(MarkdownGrammar::kMaxTableColumns));
            TOVRIN_FUZZ_CHECK(table->header.size() == columns);
            for (const auto& cell : table->header) checkText(cell, links);
            for (const auto& row : table->rows) {
                TOVRIN_FUZZ_CHECK(row.size() == columns);
                for (const auto& cell : row) checkText(cell, links);
            }
        } else if (const auto* frontMatterBlock = std::get_if<MarkdownDocument::FrontMatter>(&block.content)) {
            TOVRIN_FUZZ_CHECK(!frontMatterBlock->lines.empty() && block.container.levels.empty());
        }
    }

    const DocumentOutline outline = DocumentOutlineBuilder::fromMarkdown(document);
    std::unordered_set<std::string> names;
    for (const auto& entry : outline.entries) {
        TOVRIN_FUZZ_CHECK(entry.level >= 1 && entry.level <= 6);
        const auto& anchor = std::get<DocumentOutline::Anchor>(entry.target).name;
        TOVRIN_FUZZ_CHECK(!anchor.empty() && names.insert(anchor).second);
    }

    for (const QString& link : links) checkLink(link);
    return 0;
}
