#pragma once
// The two time-code fields of a Moment's start and end, labelled "Start" and
// "End" above them, and optionally the line under them that says what the
// typed pair is ("00:02–00:04.5 · 00:02.5") or what it lacks. The range
// editor popup and the inspector's range fields use it; the texts are the
// caller's to read and write, and nothing is checked here beyond the line.
//
//   auto* fields = new MomentRangeEditorFields(duration, "tags.retime.start", "tags.retime.end",
//                                              true, QStringLiteral("tags.retime.summary"));
//   fields->setTexts(start, end);
//   connect(fields, &MomentRangeEditorFields::textsChanged, this, [&] { save->setEnabled(fields->typedRange()); });
//
// Main thread only.

#include "Tovrin/momentinterval/moment_interval.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace tovrin {

class MomentRangeEditorFields final : public QWidget {
    Q_OBJECT
public:
    // Without a summary identifier the line has none.
    MomentRangeEditorFields(std::optional<double> mediaDuration, const QString& startIdentifier,
                            const QString& endIdentifier, bool showSummary,
                            const std::optional<QString>& summaryIdentifier, QWidget* parent = nullptr);

    QString startText() const;
    QString endText() const;
    void setTexts(const QString& start, const QString& end);
    void setStartText(const QString& text);
    void setEndText(const QString& text);
    std::optional<double> mediaDuration() const { return m_duration; }
    void setMediaDuration(std::optional<double> mediaDuration);

    // The Moment the two texts make within the duration (typedMomentRange).
    std::optional<MomentInterval> typedRange() const;
    // The line as shown; empty when the summary is not shown.
    QString summaryText() const;

    QLineEdit* startField() const { return m_start; }
    QLineEdit* endField() const { return m_end; }
    // None when the summary is not shown.
    QLabel* summary() const { return m_summary; }

signals:
    // Either text changed, typed or set.
    void textsChanged();
    // Return in either field; the fields themselves do nothing on it.
    void returnPressed();

private:
    QWidget* field(const QString& title, QLineEdit* edit, const QString& identifier);
    void refreshSummary();

    std::optional<double> m_duration;
    QLineEdit* m_start;
    QLineEdit* m_end;
    QLabel* m_summary = nullptr;
};

}  // namespace tovrin
