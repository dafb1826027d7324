/*
 * Builds styled text by appending and cuts pieces out of it. Both append overloads add the
 * characters first and then hand the new range to addSpan, which is where plain ranges are dropped
 * and touching equal spans are joined. Spans only ever grow at the end, so they stay sorted, and
 * attributesAt and mid rely on that for their binary searches.
 */
#include "Tovrin/documentrendering/inline_text.h"

#include <algorithm>

namespace tovrin {

const char* inlineIntentName(InlineAttributes::Intent intent) {
    switch (intent) {
    case InlineAttributes::emphasized: return "emphasized";
    case InlineAttributes::stronglyEmphasized: return "stronglyEmphasized";
    case InlineAttributes::code: return "code";
    case InlineAttributes::strikethrough: return "strikethrough";
    case InlineAttributes::lineBreak: return "lineBreak";
    case InlineAttributes::inlineHTML: return "inlineHTML";
    case InlineAttributes::blockHTML: return "blockHTML";
    }
    return nullptr;
}

// Expects start at or after the end of the last span. Appending "ab" and then "cd", both
// emphasized, first stores {0, 2} and then extends it to {0, 4} instead of adding a second span.
void InlineText::addSpan(qsizetype start, qsizetype length, const InlineAttributes& attributes) {
    if (length <= 0 || attributes.isPlain()) return;
    if (!m_spans.empty()) {
        Span& last = m_spans.back();
        if (last.start + last.length == start && last.attributes == attributes) {
            last.length += length;
            return;
        }
    }
    m_spans.push_back({start, length, attributes});
}

void InlineText::append(QStringView text, const InlineAttributes& attributes) {
    const qsizetype start = m_text.size();
    m_text.append(text);
    addSpan(start, text.size(), attributes);
}

void InlineText::append(const InlineText& other) {
    const qsizetype offset = m_text.size();
    m_text.append(other.m_text);
    // Going through addSpan lets the first span of other join the last one here when they touch
    // and are equal.
    for (const Span& span : other.m_spans) addSpan(offset + span.start, span.length, span.attributes);
}

InlineAttributes InlineText::attributesAt(qsizetype index) const {
    const auto after = std::upper_bound(m_spans.begin(), m_spans.end(), index,
                                        [](qsizetype at, const Span& span) { return at < span.start; });
    if (after == m_spans.begin()) return {};
    const Span& span = *(after - 1);
    return index < span.start + span.length ? span.attributes : InlineAttributes{};
}

InlineText InlineText::mid(qsizetype start, qsizetype length) const {
    start = std::clamp<qsizetype>(start, 0, m_text.size());
    const qsizetype end = length < 0 ? m_text.size() : std::min(m_text.size(), start + std::max<qsizetype>(0, length));
    InlineText out(m_text.mid(start, end - start));
    auto span = std::upper_bound(m_spans.begin(), m_spans.end(), start,
                                 [](qsizetype at, const Span& s) { return at < s.start; });
    // The span before the found one may begin earlier and still cover start. If it ends before
    // start, the to > from test drops it.
    if (span != m_spans.begin()) --span;
    for (; span != m_spans.end() && span->start < end; ++span) {
        const qsizetype from = std::max(start, span->start);
        const qsizetype to = std::min(end, span->start + span->length);
        // Pushed directly, since cutting merged spans cannot make two equal neighbours touch. With
        // a span {4, 9}, mid(4, 3) gives {0, 3}.
        if (to > from) out.m_spans.push_back({from - start, to - from, span->attributes});
    }
    return out;
}

}  // namespace tovrin
