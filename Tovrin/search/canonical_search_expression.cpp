#include "Tovrin/search/canonical_search_expression.h"

#include "Tovrin/search/search_text_normalizer.h"
#include "TovrinInteractionTypes/tag_name.h"

#include <QChar>
#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <utility>

namespace tovrin {
namespace {

constexpr std::array<std::pair<SearchQueryField, const char*>, 5> kFields{{
    {SearchQueryField::name, "name"},
    {SearchQueryField::transcript, "transcript"},
    {SearchQueryField::text, "text"},
    {SearchQueryField::path, "path"},
    {SearchQueryField::tag, "tag"},
}};

enum class TokenKind { field = 1, bare, quoted, andOp, orOp, notOp, leftParenthesis, rightParenthesis };

struct Token {
    TokenKind kind;
    SearchQueryField field = SearchQueryField::transcript;
    QString text = {};
};

[[noreturn]] void fail(const std::string& why) { throw SearchQueryCompileError("invalid transcript query: " + why); }
[[noreturn]] void failIncomplete(const std::string& why) {
    throw SearchQueryCompileError("invalid transcript query: " + why, true);
}

bool isBoundary(QChar c) { return c.isSpace() || c == u'(' || c == u')' || c == u'"'; }

std::vector<Token> lex(const QString& text) {
    std::vector<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'(') {
            tokens.push_back({TokenKind::leftParenthesis});
            ++i;
        } else if (c == u')') {
            tokens.push_back({TokenKind::rightParenthesis});
            ++i;
        } else if (c == u'"') {
            QString content;
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar d = text[i];
                if (d == u'\\') {
                    if (i + 1 >= n) break;
                    const QChar e = text[i + 1];
                    if (e != u'"' && e != u'\\') fail("unsupported escape in a phrase");
                    content += e;
                    i += 2;
                } else if (d == u'"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    content += d;
                    ++i;
                }
            }
            if (!closed) failIncomplete("unterminated quote");
            tokens.push_back({TokenKind::quoted, SearchQueryField::transcript, content});
        } else {
            const qsizetype start = i;
            while (i < n && !isBoundary(text[i])) ++i;
            const QString word = text.mid(start, i - start);
            if (word.startsWith(u'~')) fail("unsupported operator ~");
            const QString upper = word.toUpper();
            if (upper == u"AND") {
                tokens.push_back({TokenKind::andOp});
            } else if (upper == u"OR") {
                tokens.push_back({TokenKind::orOp});
            } else if (upper == u"NOT") {
                tokens.push_back({TokenKind::notOp});
            } else if (const qsizetype colon = word.indexOf(u':'); colon >= 0) {
                const std::string prefix = word.left(colon).toLower().toStdString();
                auto it = std::find_if(kFields.begin(), kFields.end(), [&](const auto& f) { return prefix == f.second; });
                if (it == kFields.end()) fail("the " + prefix + " field is not recognized");
                tokens.push_back({TokenKind::field, it->first});
                if (colon + 1 < word.size()) tokens.push_back({TokenKind::bare, SearchQueryField::transcript, word.mid(colon + 1)});
            } else {
                tokens.push_back({TokenKind::bare, SearchQueryField::transcript, word});
            }
        }
    }
    return tokens;
}

bool hasLetterOrNumber(const QString& text) {
    const auto codePoints = text.toUcs4();
    return std::any_of(codePoints.begin(), codePoints.end(), [](char32_t c) { return QChar::isLetterOrNumber(c); });
}

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    CanonicalSearchExpression query() {
        CanonicalSearchExpression expression = orExpression();
        if (m_position < m_tokens.size())
            fail(m_tokens[m_position].kind == TokenKind::rightParenthesis ? "unexpected closing parenthesis"
                                                                          : "unexpected operator");
        return expression;
    }

private:
    bool atEnd() const { return m_position >= m_tokens.size(); }
    TokenKind peek() const { return m_tokens[m_position].kind; }

    static CanonicalSearchExpression group(CanonicalSearchExpression::Kind kind,
                                           std::vector<CanonicalSearchExpression> operands) {
        if (operands.size() == 1) return std::move(operands.front());
        CanonicalSearchExpression node;
        node.kind = kind;
        node.operands = std::move(operands);
        return node;
    }

    CanonicalSearchExpression orExpression() {
        std::vector<CanonicalSearchExpression> operands{andExpression()};
        while (!atEnd() && peek() == TokenKind::orOp) {
            ++m_position;
            if (atEnd()) failIncomplete("add a term after OR");
            operands.push_back(andExpression());
        }
        return group(CanonicalSearchExpression::Kind::disjunction, std::move(operands));
    }

    CanonicalSearchExpression andExpression() {
        std::vector<CanonicalSearchExpression> operands{unary()};
        while (!atEnd()) {
            const TokenKind kind = peek();
            if (kind == TokenKind::andOp) {
                ++m_position;
                if (atEnd()) failIncomplete("add a term after AND");
            } else if (kind == TokenKind::orOp || kind == TokenKind::rightParenthesis) {
                break;
            }
            operands.push_back(unary());
        }
        return group(CanonicalSearchExpression::Kind::conjunction, std::move(operands));
    }

    CanonicalSearchExpression unary() {
        if (!atEnd() && peek() == TokenKind::notOp) {
            ++m_position;
            if (atEnd()) failIncomplete("add a term after NOT");
            CanonicalSearchExpression node;
            node.kind = CanonicalSearchExpression::Kind::negation;
            node.operands.push_back(unary());
            return node;
        }
        return primary();
    }

    CanonicalSearchExpression primary() {
        if (atEnd()) failIncomplete("add a term");
        const Token& token = m_tokens[m_position];
        switch (token.kind) {
        case TokenKind::bare:
        case TokenKind::quoted: ++m_position; return leaf(std::nullopt, token);
        case TokenKind::field: {
            ++m_position;
            if (atEnd()) failIncomplete("add a term after the field");
            const Token& term = m_tokens[m_position];
            if (term.kind != TokenKind::bare && term.kind != TokenKind::quoted) fail("a field needs a term");
            ++m_position;
            return leaf(token.field, term);
        }
        case TokenKind::leftParenthesis: {
            ++m_position;
            if (atEnd()) failIncomplete("add a closing parenthesis");
            CanonicalSearchExpression inner = orExpression();
            if (atEnd()) failIncomplete("add a closing parenthesis");
            if (peek() != TokenKind::rightParenthesis) fail("invalid grouping");
            ++m_position;
            return inner;
        }
        case TokenKind::rightParenthesis: fail("unexpected closing parenthesis");
        case TokenKind::andOp:
        case TokenKind::orOp: fail("unexpected operator");
        case TokenKind::notOp: return unary();
        }
        fail("invalid grouping");
    }

    static CanonicalSearchExpression leaf(std::optional<SearchQueryField> field, const Token& term) {
        CanonicalSearchExpression node;
        node.clause.field = field;
        node.clause.sourceText = term.text.toStdString();
        node.clause.quoted = term.kind == TokenKind::quoted;
        for (auto& token : SearchTextNormalizer::tokens(node.clause.sourceText))
            node.clause.normalizedTokens.push_back(std::move(token.text));
        if (field == SearchQueryField::tag) {
            auto name = TovrinTagName::normalized(node.clause.sourceText);
            if (!name) fail("not a valid tag name");
            node.clause.tagKey = std::move(name->key);
        } else if (!hasLetterOrNumber(term.text)) {
            fail("a term needs a letter or number");
        }
        return node;
    }

    std::vector<Token> m_tokens;
    std::size_t m_position = 0;
};

bool usesOnly(const CanonicalSearchExpression& e, std::initializer_list<SearchQueryField> allowed) {
    if (e.kind == CanonicalSearchExpression::Kind::clause)
        return !e.clause.field || std::find(allowed.begin(), allowed.end(), *e.clause.field) != allowed.end();
    return std::all_of(e.operands.begin(), e.operands.end(), [&](const auto& o) { return usesOnly(o, allowed); });
}

// Every match must rest on a term that is present, not on an absence.
bool hasPositiveAnchor(const CanonicalSearchExpression& e) {
    using K = CanonicalSearchExpression::Kind;
    switch (e.kind) {
    case K::clause: return true;
    case K::negation: return false;
    case K::conjunction: return std::any_of(e.operands.begin(), e.operands.end(), hasPositiveAnchor);
    case K::disjunction: return std::all_of(e.operands.begin(), e.operands.end(), hasPositiveAnchor);
    }
    return false;
}

void collectTagKeys(const CanonicalSearchExpression& e, std::vector<std::string>& keys) {
    if (e.kind == CanonicalSearchExpression::Kind::clause) {
        if (e.clause.tagKey && std::find(keys.begin(), keys.end(), *e.clause.tagKey) == keys.end())
            keys.push_back(*e.clause.tagKey);
        return;
    }
    for (const auto& operand : e.operands) collectTagKeys(operand, keys);
}

}  // namespace

const char* searchQueryFieldRaw(SearchQueryField field) {
    for (const auto& [f, raw] : kFields)
        if (f == field) return raw;
    return "transcript";
}

std::vector<std::string> CanonicalSearchExpression::tagNameKeys() const {
    std::vector<std::string> keys;
    collectTagKeys(*this, keys);
    return keys;
}

CanonicalSearchExpression parseSearchExpression(std::string_view text) {
    const QString source = QString::fromUtf8(text.data(), qsizetype(text.size()));
    if (source.trimmed().isEmpty()) fail("empty query");
    return Parser(lex(source)).query();
}

CanonicalSearchExpression compileTranscriptQuery(std::string_view text) {
    const QString source = QString::fromUtf8(text.data(), qsizetype(text.size()));
    if (source.trimmed().isEmpty()) fail("empty query");
    CanonicalSearchExpression expression = Parser(lex(source)).query();
    using F = SearchQueryField;
    if (!usesOnly(expression, {F::name, F::path, F::transcript, F::tag}))
        fail("the text field is not available in this search scope");
    if (!hasPositiveAnchor(expression)) fail("a query needs a positive term");
    return expression;
}

}  // namespace tovrin
