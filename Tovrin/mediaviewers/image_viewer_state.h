#pragma once
// The observable model behind the image viewer. For now a new, idle model
// over the presentation memory it shares with the video viewer and the two
// rotation stores; showing and zooming pictures arrive with the viewer.
//
//   ImageViewerState image(memory, manualRotations, uprightGuesses);
//
// Main thread only.

#include "Tovrin/mediaviewers/image_rotation_store.h"
#include "Tovrin/mediaviewers/visual_viewer_presentation_memory.h"

#include <QObject>

#include <memory>

namespace tovrin {

class ImageViewerState final : public QObject {
    Q_OBJECT
public:
    // Every argument is required (std::invalid_argument otherwise).
    ImageViewerState(std::shared_ptr<VisualViewerPresentationMemory> presentationMemory,
                     std::shared_ptr<ImageRotationStore> manualRotations,
                     std::shared_ptr<ImageRotationStore> uprightGuesses, QObject* parent = nullptr);

    const std::shared_ptr<VisualViewerPresentationMemory>& presentationMemory() const { return m_presentationMemory; }
    const std::shared_ptr<ImageRotationStore>& manualRotations() const { return m_manualRotations; }
    const std::shared_ptr<ImageRotationStore>& uprightGuesses() const { return m_uprightGuesses; }

    bool isImmersive() const { return m_presentationMemory->isImmersive(); }
    bool isZoomedToFit() const {
        return m_presentationMemory->zoomIntent() == VisualViewerPresentationMemory::ZoomIntent::fit;
    }

private:
    std::shared_ptr<VisualViewerPresentationMemory> m_presentationMemory;
    std::shared_ptr<ImageRotationStore> m_manualRotations;
    std::shared_ptr<ImageRotationStore> m_uprightGuesses;
};

}  // namespace tovrin
