#pragma once
// Which heading a place of the shown text lies under, so the outline can
// mark the current entry while the user scrolls: the text view lists where
// each run of the document-anchor attribute begins, and a lookup is a binary
// search in that list.
//
//   std::vector<DocumentOutlineTracker::AnchorStart> starts;
//   DocumentOutlineTracker::appendAnchorStart(QString("intro"), 0, starts);
//   DocumentOutlineTracker::appendAnchorStart(QString("usage"), 120, starts);
//   DocumentOutlineTracker::anchor(119, starts);   // "intro"
//
// Pure; any thread (the text view calls it on the main thread).

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace tovrin {

class DocumentOutlineTracker {
public:
    DocumentOutlineTracker() = delete;

    struct AnchorStart {
        qsizetype location = 0;  // UTF-16 offset where the anchor's run begins
        QString anchor;
        friend bool operator==(const AnchorStart&, const AnchorStart&) = default;
    };

    // For each run of the attribute in text order: a run whose value is no
    // text, or whose name continues the last start's, adds nothing.
    static void appendAnchorStart(const QVariant& value, qsizetype location, std::vector<AnchorStart>& starts);

    // The anchor of the last start at or before `location`; nullopt before
    // the first one.
    static std::optional<QString> anchor(qsizetype location, const std::vector<AnchorStart>& starts);
};

}  // namespace tovrin
