#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

namespace tovrin {
// The operations belong to the production coordinator; this unit anchors the component.
}  // namespace tovrin
