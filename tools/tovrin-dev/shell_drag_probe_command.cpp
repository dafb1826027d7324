// The automation mode's Drag Probe window for ui shot, over payload files in
// a temporary root (removed with the view).
#include "command_registry.h"

#include "Tovrin/shell/shell_ui/ui_test_drag_probe.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QTemporaryDir>

using namespace tovrin;

namespace {

const ViewGalleryEntry kDragProbe("drag-probe",
                                  "The Drag Probe window: simple source, two-row table and destination, idle",
                                  QSize(420, 430), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                      auto& root = fixture.make<QTemporaryDir>();
                                      return makeDragProbeWindow(writeDragProbePayloads(root.path().toStdString()));
                                  });

}  // namespace
