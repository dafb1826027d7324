#pragma once
// One recorded issue of the Support panel's history: its severity symbol,
// the title from its operation, the support code with the settlement, the
// recovery hint, how long ago it was recorded, and "Copy Details", whose
// press the panel answers.
//
//   auto* row = new SupportIssueRow(event, now, [this, event] { copy(event); });
//
// Main thread only.

#include "Tovrin/core/diagnostic_journal.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace tovrin {

class TovrinSymbolLabel;

class SupportIssueRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kCopyTitle = "Copy Details";
    static constexpr const char* kCopyHelp = "Copy privacy-safe technical details for this issue";

    // "settings.support.issue.<lower-case uuid>" and that + ".copy".
    static QString identifier(const Uuid& id);
    static QString copyIdentifier(const Uuid& id);

    SupportIssueRow(const DiagnosticEvent& event, SystemTime now, std::function<void()> copyDetails,
                    QWidget* parent = nullptr);

    const DiagnosticEvent& event() const { return m_event; }
    // The relative time again, at now.
    void setNow(SystemTime now);

    TovrinSymbolLabel* symbol() const { return m_symbol; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* codeLabel() const { return m_code; }
    QLabel* recoveryLabel() const { return m_recovery; }  // null without a recovery action
    QLabel* timeLabel() const { return m_time; }
    QPushButton* copyButton() const { return m_copy; }

private:
    DiagnosticEvent m_event;
    std::function<void()> m_copyDetails;
    TovrinSymbolLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_code;
    QLabel* m_recovery = nullptr;
    QLabel* m_time;
    QPushButton* m_copy;
};

}  // namespace tovrin
