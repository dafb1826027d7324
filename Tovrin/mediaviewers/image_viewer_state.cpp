#include "Tovrin/mediaviewers/image_viewer_state.h"

#include <stdexcept>

namespace tovrin {

ImageViewerState::ImageViewerState(std::shared_ptr<VisualViewerPresentationMemory> presentationMemory,
                                   std::shared_ptr<ImageRotationStore> manualRotations,
                                   std::shared_ptr<ImageRotationStore> uprightGuesses, QObject* parent)
    : QObject(parent),
      m_presentationMemory(std::move(presentationMemory)),
      m_manualRotations(std::move(manualRotations)),
      m_uprightGuesses(std::move(uprightGuesses)) {
    if (!m_presentationMemory || !m_manualRotations || !m_uprightGuesses)
        throw std::invalid_argument("the image viewer needs its presentation memory and both rotation stores");
}

}  // namespace tovrin
