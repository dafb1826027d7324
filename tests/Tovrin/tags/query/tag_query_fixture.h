/*
 * Builds the archive the tests query and turns evaluator results into plain spans that can be
 * compared and printed. TaggedLibrary starts with one source, then tag and assign add to its
 * public archive, which tests may also edit directly.
 */
#pragma once
// A small tagged library for the tag query tests: named tags, one media file
// and its assignments, built in a few lines per case.

#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/tags/query/user_tag_query_evaluator.h"

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tovrin::test {

// A range in seconds, or nothing for the whole file.
using Span = std::optional<std::pair<double, double>>;
inline const Span kWholeFile = std::nullopt;

struct TaggedLibrary {
    UserTagArchive archive;
    Uuid file = Uuid::random();

    explicit TaggedLibrary(std::string path = "/media/clips/interview.mov") {
        // The member initializer has already given file its id, so the source and later
        // assignments share it.
        UserTagSource source;
        source.id = file;
        source.path = std::move(path);
        archive.sources.push_back(std::move(source));
    }

    // Matches the exact display name, so "a" and "A" become two tags while repeated calls return
    // one id.
    Uuid tag(const std::string& name) {
        for (const auto& t : archive.tags)
            if (t.name.display() == name) return t.id;
        archive.tags.push_back({Uuid::random(), UserTagName::make(name), 1, 1});
        return archive.tags.back().id;
    }
    void assign(const std::string& name, Span span) { assign(tag(name), span); }
    // Takes the id unchecked, which lets a test assign a retired id that no tag carries.
    void assign(const Uuid& id, Span span) {
        const UserTagExtent extent =
            span ? UserTagExtent::range(MomentInterval(span->first, span->second)) : UserTagExtent::wholeFile();
        archive.assignments.push_back({id, {file, extent}, 2});
    }
};

// Parses without compiling, so tests can use expressions the compiler refuses.
inline CanonicalSearchExpression parsedExpression(const std::string& text) {
    auto result = CanonicalSearchQueryParser::parse(text);
    if (!result.query) throw std::invalid_argument("does not parse: " + text);
    return result.query->expression;
}

inline std::vector<Span> spansOf(const std::vector<UserTagExtent>& extents) {
    std::vector<Span> spans;
    for (const auto& extent : extents)
        spans.push_back(extent.isWholeFile() ? kWholeFile
                                             : Span({extent.interval()->startSeconds(), extent.interval()->endSeconds()}));
    return spans;
}

inline std::string describe(const std::vector<Span>& spans) {
    std::string text = "[";
    for (const auto& span : spans) {
        // A length of 1 means only the bracket is there, so the first span gets no comma.
        if (text.size() > 1) text += ", ";
        text += span ? std::to_string(span->first) + "-" + std::to_string(span->second) : "wholeFile";
    }
    return text + "]";
}

}  // namespace tovrin::test
