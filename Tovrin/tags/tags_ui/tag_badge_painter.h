#pragma once
// Draws a file's tag badge ("Travel", "Travel +2") as a small capsule into a
// given rectangle, for rows that paint instead of holding widgets; the tag
// editing views draw the same badge through it.
//
//   QRect badge = TagBadgePainter::rectFor(*item.tagBadge, snapshot, trailing, 160);
//   TagBadgePainter::paint(painter, badge, *item.tagBadge, snapshot, selected);
//
// Main thread (fonts).

#include "Tovrin/design/design.h"
#include "Tovrin/files/file_item.h"

#include <QPainter>
#include <QRect>
#include <QString>

namespace tovrin {

class TagBadgePainter final {
public:
    static constexpr int kHeight = 18;
    static constexpr int kHorizontalPadding = 7;

    // The label shown; empty when the badge has no tags.
    static QString text(const FileTagBadge& badge);
    // The capsule's width for the label, at most `maximumWidth` (the text
    // then elides); 0 without a label.
    static int width(const FileTagBadge& badge, const AppKitDesignSnapshot& snapshot, int maximumWidth);
    // A capsule of that width ending at `trailingX`, centred on `row`.
    static QRect rectFor(const FileTagBadge& badge, const AppKitDesignSnapshot& snapshot, const QRect& row,
                         int trailingX, int maximumWidth);
    static void paint(QPainter& painter, const QRect& rect, const FileTagBadge& badge,
                      const AppKitDesignSnapshot& snapshot, bool selected);
};

}  // namespace tovrin
