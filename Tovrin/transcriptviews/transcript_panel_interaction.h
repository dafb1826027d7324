#pragma once
// The transcript keys of a key event, over the panel's own key map; the
// model itself has no widgets.
//
//   if (auto command = transcriptKeyCommand(event)) interaction.perform(*command);

#include "Tovrin/transcriptpanel/transcript_panel_interaction.h"

#include <QKeyEvent>

namespace tovrin {

inline std::optional<TranscriptKeyCommand> transcriptKeyCommand(const QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress) return std::nullopt;
    return transcriptKeyCommand(event.key(), event.modifiers());
}

}  // namespace tovrin
