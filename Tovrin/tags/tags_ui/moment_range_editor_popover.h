#pragma once
// The popup that retypes one Moment's start and end: its title, the two
// time-code fields with the line that says what they make, a message line
// (Save's check, else the owner's error), Cancel and Save. Save is offered
// only while the texts make a Moment within the media; it hands the range to
// the owner and closes once the owner answers that it was applied. A refused
// save leaves the popup open with the texts as typed. Cancel, Escape or a
// click outside close it without saving.
//
//   auto* editor = new MomentRangeEditorPopover(lane);
//   editor->setRequest(request.title(), request.duration, request.range);
//   editor->onSave = [&](MomentInterval range, auto answer) { save(range, answer); };
//   editor->onDone = [&] { closeEditor(); };
//   editor->showAnchored(lane->rect());
//
// GUI thread.

#include "Tovrin/momentinterval/moment_interval.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace tovrin {

class MomentRangeEditorFields;
class Probe;

// The popup itself, and its probe: "<summary>" or "<summary> | <message>".
inline constexpr char kMomentRangeEditorID[] = "tags.range-editor";
inline constexpr char kMomentRangeEditorProbeID[] = "tags.range-editor.state";

class MomentRangeEditorPopover final : public QWidget {
    Q_OBJECT
public:
    using Answer = std::function<void(bool saved)>;

    explicit MomentRangeEditorPopover(QWidget* anchor);

    // The title, the media's duration and the range whose precise time codes
    // the fields start from; clears Save's message.
    void setRequest(const std::string& title, std::optional<double> mediaDuration, const MomentInterval& initialRange);
    // The owner's error message (the tag controller's), shown when Save's
    // check has nothing to say.
    void setErrorMessage(const std::optional<std::string>& message);

    // Called once per accepted Save with the checked range; answer true when
    // it was applied (the popup then closes), false to keep it open.
    std::function<void(const MomentInterval& range, Answer answer)> onSave;
    // Cancel, Escape, a click outside or a save that ran: once per showing.
    std::function<void()> onDone;

    // Places the popup under the anchor's rectangle (its coordinates) and shows it.
    void showAnchored(const QRect& anchorRect);

    QString title() const;
    QString startText() const;
    QString endText() const;
    void setStartText(const QString& text);
    void setEndText(const QString& text);
    MomentRangeEditorFields* fields() const { return m_fields; }
    QString summaryText() const;
    const std::optional<std::string>& validationError() const { return m_validationError; }
    // The message line as shown: the check's message, else the error message.
    QString messageText() const;
    // Saves handed to the owner and not yet answered.
    bool isSaving() const { return m_pendingSaves > 0; }
    // Whether Save is offered for the texts as they are.
    bool canSave() const;
    // As the Save button, also when the texts changed since it was offered.
    void save();
    // As the Cancel button.
    void cancel();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshMessage();
    void refreshSave();
    void refreshProbe();

    QWidget* m_anchor;
    QLabel* m_title;
    MomentRangeEditorFields* m_fields;
    QLabel* m_message;
    QPushButton* m_cancel;
    QPushButton* m_save;
    Probe* m_probe;
    std::optional<std::string> m_errorMessage;
    std::optional<std::string> m_validationError;
    int m_pendingSaves = 0;
    bool m_doneSent = false;
};

}  // namespace tovrin
