#pragma once
// The transcript list's keyboard: which key presses are transcript commands
// (arrows move, with Shift extend; Home, End, Page Up and Page Down jump;
// Return and Space activate; nothing with Ctrl, Alt or Meta held), and the
// shared interaction state the panel's host reads: whether the list has
// keyboard focus, the rows' start times, and which row is selected. A
// performed command answers the start time of the segment to play.
//
//   auto command = transcriptKeyCommand(event);
//   if (interaction.isKeyboardFocused() && command)
//       if (auto start = interaction.perform(*command)) player.seek(*start);
//
// GUI thread.

#include "Tovrin/observation/property.h"

#include <optional>
#include <vector>

class QKeyEvent;

namespace tovrin {

enum class TranscriptKeyCommand {
    moveUp = 1,
    moveDown,
    extendUp,
    extendDown,
    home,
    end,
    pageUp,
    pageDown,
    activate,
};

std::optional<TranscriptKeyCommand> transcriptKeyCommand(const QKeyEvent& event);

class TranscriptPanelInteraction final : public ObservableObject {
    Q_OBJECT
public:
    enum Key : PropertyId { keyboardFocusKey = 1, selectionKey };
    static constexpr int kDefaultPageSize = 10;

    using ObservableObject::ObservableObject;

    bool isKeyboardFocused() const { return m_focused.get(); }
    void setKeyboardFocused(bool focused) { m_focused.set(focused); }

    // The rows' start times in seconds, in list order; the selection is kept
    // when still in range.
    void setRowStarts(std::vector<double> starts);
    const std::vector<double>& rowStarts() const { return m_starts; }
    void setPageSize(int rows) { m_pageSize = rows > 0 ? rows : 1; }

    // The focused row and the first row of an extended selection.
    std::optional<int> selectedRow() const { return m_selection.get().focus; }
    std::optional<int> anchorRow() const { return m_selection.get().anchor; }
    void selectRow(std::optional<int> row);

    // Runs the command on the selection; the start of the row it lands on
    // (or the activated row), none when there are no rows or nothing moved.
    std::optional<double> perform(TranscriptKeyCommand command);

private:
    struct Selection {
        std::optional<int> focus;
        std::optional<int> anchor;
        friend bool operator==(const Selection&, const Selection&) = default;
    };

    Property<bool> m_focused{*this, keyboardFocusKey, false};
    Property<Selection> m_selection{*this, selectionKey};
    std::vector<double> m_starts;
    int m_pageSize = kDefaultPageSize;
};

}  // namespace tovrin
