#pragma once
// One transcript segment as a row of the transcript panel: the start time in
// a column as wide as the widest time the transcript can show, the text with
// search or tag highlights, the tags covering the segment, tints for the
// current and selected rows, an accent bar and a check mark.
//
//   TranscriptRowContent content{design, segment, isCurrent, isSelected, false,
//                                p.highlightTerms, decoration, tags, p.timeTemplate, onWidth};
//   auto* row = new TranscriptRowView(content, panel);
//   row->setContent(next);   // redraws only when the content differs

#include "Tovrin/design/design.h"
#include "Tovrin/searchresults/searchresults.h"
#include "Tovrin/transcriptpanel/transcript_presentation.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace tovrin {

class MatchedTagLabels;

struct TranscriptRowContent {
    TovrinDesignContext design;
    TranscriptSegment segment;
    bool isCurrent = false;
    bool isSelected = false;
    bool isFloating = false;
    std::vector<std::string> highlightTerms;
    std::optional<UserTagTranscriptDecoration> decoration;
    std::vector<std::string> rowTags;
    std::string timeTemplate = "00:00";
    std::function<void(double widthPoints)> onTimeColumnWidth;

    // The segment text with term highlights, else the decoration's, else plain.
    AttributedText attributedText() const;

    // Design, callback and hover are left out.
    friend bool operator==(const TranscriptRowContent& a, const TranscriptRowContent& b) {
        return a.segment == b.segment && a.isCurrent == b.isCurrent && a.isSelected == b.isSelected &&
               a.isFloating == b.isFloating && a.highlightTerms == b.highlightTerms && a.decoration == b.decoration &&
               a.rowTags == b.rowTags && a.timeTemplate == b.timeTemplate;
    }
};

// The background tint of a row: role and opacity.
struct TranscriptRowTint {
    TovrinColorRole role = TovrinColorRole::accent;
    double opacity = 0;
    friend bool operator==(const TranscriptRowTint&, const TranscriptRowTint&) = default;
};
TranscriptRowTint transcriptRowTint(bool isCurrent, bool isSelected, bool isFloating);

class TranscriptTimeColumn;

class TranscriptRowView : public QWidget {
public:
    explicit TranscriptRowView(TranscriptRowContent content, QWidget* parent = nullptr);

    // Rebuilds only when the content differs; the hover state is kept.
    void setContent(TranscriptRowContent content);
    const TranscriptRowContent& content() const { return m_content; }

    bool isHoveringTime() const;
    // The parts, for hosts and tests.
    QWidget* timeColumn() const;
    QLabel* textLabel() const { return m_text; }
    MatchedTagLabels* matchedTagLabels() const { return m_matched; }
    QLabel* tagLine() const { return m_tagLine; }
    QLabel* selectionMark() const { return m_selectionMark; }
    int rebuildCount() const { return m_rebuilds; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    TranscriptRowContent m_content;
    TranscriptTimeColumn* m_time = nullptr;
    QLabel* m_text = nullptr;
    MatchedTagLabels* m_matched = nullptr;
    QWidget* m_tagRow = nullptr;
    QLabel* m_tagIcon = nullptr;
    QLabel* m_tagLine = nullptr;
    QLabel* m_selectionMark = nullptr;
    int m_rebuilds = 0;
};

}  // namespace tovrin
