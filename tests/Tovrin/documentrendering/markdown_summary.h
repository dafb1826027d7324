/*
 * Turns a parsed Markdown document into one comparable string, with blocks joined by " ; ". The
 * QStringView overload parses and hands over to the document overload, which writes a block's
 * container levels, then its marker, then its content; headings, paragraphs and table cells go
 * through summaryText for their attributes. Quote numbers live in a map local to one call, so they
 * carry over from block to block but not between documents. Text is copied as it is, without
 * escaping.
 */
#pragma once
// A Markdown document written as one short line per block, so tables of cases
// can state whole documents:
//   levels ("L" list, "Q<n>" quote, n counting distinct quotes from 1), a
//   marker ("[1]" ordinal, "[-]" bullet, then " ]"/"x]" for a task), then
//   "h2:", "p:", "code(lang):", "hr", "fm:a;b" or "table(lcr):a|b/1|2".
// Attributed characters are wrapped as {flags:text}: e emphasis, s strong,
// c code, x strikethrough, n hard break, h inline HTML, H HTML block,
// @url link, !url image.

#include "Tovrin/documentrendering/markdown_document.h"

#include <map>
#include <string>

namespace tovrin::test {

// Relies on spans that are in order and do not overlap, since at holds the end of the last span
// written. In "a b c" with an emphasized span at 2 of length 1, the steps give "a ", "{e:b}" and "
// c".
inline std::string summaryText(const InlineText& text) {
    std::string out;
    qsizetype at = 0;
    const QString& s = text.text();
    for (const auto& span : text.spans()) {
        out += s.mid(at, span.start - at).toStdString();
        std::string flags;
        const auto bits = span.attributes.intents;
        if (bits & InlineAttributes::emphasized) flags += 'e';
        if (bits & InlineAttributes::stronglyEmphasized) flags += 's';
        if (bits & InlineAttributes::code) flags += 'c';
        if (bits & InlineAttributes::strikethrough) flags += 'x';
        if (bits & InlineAttributes::lineBreak) flags += 'n';
        if (bits & InlineAttributes::inlineHTML) flags += 'h';
        if (bits & InlineAttributes::blockHTML) flags += 'H';
        // Targets follow the letters with no separator, so an emphasized link starts "{e@"; a link
        // that is present but empty still adds its '@'.
        if (span.attributes.link) flags += '@' + span.attributes.link->toStdString();
        if (span.attributes.imageURL) flags += '!' + span.attributes.imageURL->toStdString();
        const std::string inner = s.mid(span.start, span.length).toStdString();
        out += flags.empty() ? inner : "{" + flags + ":" + inner + "}";
        at = span.start + span.length;
    }
    out += s.mid(at).toStdString();
    return out;
}

inline std::string summary(const MarkdownDocument& document) {
    std::string out;
    std::map<int, int> quotes;
    for (const auto& block : document.blocks) {
        if (!out.empty()) out += " ; ";
        for (const auto& level : block.container.levels) {
            if (level.kind == MarkdownDocument::Container::Level::Kind::list) {
                out += "L ";
            } else {
                // The number is taken before the insert, and emplace keeps an entry that exists:
                // ids 7, 9, 7 give Q1, Q2, Q1.
                const int n = int(quotes.size()) + 1;
                out += "Q" + std::to_string(quotes.emplace(level.quoteId, n).first->second) + " ";
            }
        }
        if (const auto& marker = block.container.marker) {
            // The bracket stays open here so that a task's state can follow: a bullet whose task
            // is not open comes out as "[-x]] ".
            out += marker->ordinal ? "[" + std::to_string(*marker->ordinal) : std::string("[-");
            if (marker->task) out += *marker->task == MarkdownDocument::ListMarker::Task::open ? " ]" : "x]";
            out += "] ";
        }
        std::visit(
            [&](const auto& c) {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, MarkdownDocument::FrontMatter>) {
                    out += "fm:";
                    for (std::size_t i = 0; i < c.lines.size(); ++i) out += (i ? ";" : "") + c.lines[i].toStdString();
                } else if constexpr (std::is_same_v<T, MarkdownDocument::Heading>) {
                    out += "h" + std::to_string(c.level) + ":" + summaryText(c.text);
                } else if constexpr (std::is_same_v<T, MarkdownDocument::Paragraph>) {
                    out += "p:" + summaryText(c.text);
                } else if constexpr (std::is_same_v<T, MarkdownDocument::CodeBlock>) {
                    out += "code(" + (c.language ? c.language->toStdString() : std::string()) + "):" +
                           c.code.toStdString();
                } else if constexpr (std::is_same_v<T, MarkdownDocument::ThematicBreak>) {
                    out += "hr";
                } else {
                    // Takes whatever kind of content the branches above left over, so a new kind
                    // needs its own branch unless it has a table's members.
                    out += "table(";
                    // An alignment that is neither left nor center is written as 'r'.
                    for (const auto a : c.alignments)
                        out += a == MarkdownDocument::Table::Alignment::left     ? 'l'
                               : a == MarkdownDocument::Table::Alignment::center ? 'c'
                                                                                 : 'r';
                    out += "):";
                    const auto row = [&](const std::vector<InlineText>& cells) {
                        for (std::size_t i = 0; i < cells.size(); ++i) out += (i ? "|" : "") + summaryText(cells[i]);
                    };
                    row(c.header);
                    // The slash comes before a row, so a table with just a header has none.
                    for (const auto& r : c.rows) {
                        out += "/";
                        row(r);
                    }
                }
            },
            block.content);
    }
    return out;
}

inline std::string summary(QStringView markdown) { return summary(MarkdownDocument::parse(markdown)); }

}  // namespace tovrin::test
