#pragma once
// The inline part of our Markdown grammar: one leaf block's text (a
// paragraph, a heading, a table cell) to runs of text with their inline
// attributes.

#include "Tovrin/documentrendering/inline_text.h"
#include "Tovrin/documentrendering/detail/markdown_text.h"

#include <QString>
#include <QStringView>

#include <functional>

namespace tovrin::detail {

// Called for each run in order; neighbours have different attributes.
using MarkdownInlineSink = std::function<void(QString text, const InlineAttributes& attributes)>;

// False, with nothing sent, when emphasis, links and images nest deeper than
// maxDepth; code spans, autolinks and raw HTML are resolved first, emphasis
// by the delimiter-run rules with one bound per delimiter kind so the work
// stays linear in the text.
bool parseMarkdownInlines(QStringView text, const LinkReferenceMap& refs, int maxDepth,
                          const MarkdownInlineSink& sink);

}  // namespace tovrin::detail
