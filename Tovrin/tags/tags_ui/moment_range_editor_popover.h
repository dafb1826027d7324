#pragma once
// The popup that edits one Moment's range: its title, a start and an end
// field in millisecond time codes, the field check's message or the tag
// controller's error, Save and Done. Save hands the checked range to the
// owner and waits for its answer; Done (or Escape) closes it.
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
class QLineEdit;
class QPushButton;

namespace tovrin {

inline constexpr char kMomentRangeEditorID[] = "tags.range-editor";
inline constexpr char kMomentRangeEditorStartID[] = "tags.range-editor.start";
inline constexpr char kMomentRangeEditorEndID[] = "tags.range-editor.end";
inline constexpr char kMomentRangeEditorSaveID[] = "tags.range-editor.save";
inline constexpr char kMomentRangeEditorDoneID[] = "tags.range-editor.done";
inline constexpr char kMomentRangeEditorMessageID[] = "tags.range-editor.message";

class MomentRangeEditorPopover final : public QWidget {
    Q_OBJECT
public:
    using Answer = std::function<void(bool saved)>;

    explicit MomentRangeEditorPopover(QWidget* anchor);

    // The title, the media's duration and the range the fields start from.
    void setRequest(const std::string& title, std::optional<double> mediaDuration, const MomentInterval& initialRange);
    // The owner's error message (the tag controller's), shown under the fields.
    void setErrorMessage(const std::optional<std::string>& message);

    // Called with the checked range; the popup stays busy until answered.
    std::function<void(const MomentInterval& range, Answer answer)> onSave;
    std::function<void()> onDone;

    // Places the popup under the anchor's rectangle (its coordinates) and shows it.
    void showAnchored(const QRect& anchorRect);

    QString startText() const;
    QString endText() const;
    void setStartText(const QString& text);
    void setEndText(const QString& text);
    const std::optional<std::string>& validationError() const { return m_validationError; }
    // The message line as shown: the check's message, else the error message.
    QString messageText() const;
    bool isSaving() const { return m_saving; }
    // As the Save button.
    void save();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshMessage();

    QWidget* m_anchor;
    QLabel* m_title;
    QLineEdit* m_start;
    QLineEdit* m_end;
    QLabel* m_message;
    QPushButton* m_save;
    QPushButton* m_done;
    std::optional<double> m_duration;
    std::optional<std::string> m_errorMessage;
    std::optional<std::string> m_validationError;
    bool m_saving = false;
    bool m_doneSent = false;
};

}  // namespace tovrin
