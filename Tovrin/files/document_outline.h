#pragma once
// An outline of a document or a media file: titled entries at nesting levels,
// each jumping to a place. A media file's chapter outline has no page count
// and targets media times.
//
//   DocumentOutline outline({{.title = "Intro", .level = 1,
//                             .target = DocumentOutline::MediaTime{12.5}}}, std::nullopt);
//   outline.entries[0].position  -> 0

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tovrin {

struct DocumentOutline {
    struct Anchor {
        std::string name;
        friend bool operator==(const Anchor&, const Anchor&) = default;
    };
    struct Page {
        int index = 0;
        friend bool operator==(const Page&, const Page&) = default;
    };
    struct HtmlFragment {
        std::string fragment;
        friend bool operator==(const HtmlFragment&, const HtmlFragment&) = default;
    };
    struct MediaTime {
        double seconds = 0;
        friend bool operator==(const MediaTime&, const MediaTime&) = default;
    };
    using Target = std::variant<Anchor, Page, HtmlFragment, MediaTime>;
    // Combines the case (0 to 3) and the payload, for sets and maps of targets.
    struct TargetHash {
        std::size_t operator()(const Target& target) const;
    };

    struct Entry {
        std::string title;
        int level = 1;
        Target target;
        int position = 0;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // Keeps the entries in order and numbers each entry's position by its
    // index. Never fails.
    DocumentOutline(std::vector<Entry> entries, std::optional<int> pageCount);

    std::vector<Entry> entries;
    std::optional<int> pageCount;

    // The smallest level of the entries (1 without entries): the inspector
    // indents each entry by how far its level lies above it.
    int minimumLevel() const;

    friend bool operator==(const DocumentOutline&, const DocumentOutline&) = default;
};

}  // namespace tovrin
