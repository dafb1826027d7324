// The desktop's area: its services, and Live Text's availability read from them.
#include "Tovrin/appstate/desktop/desktop_state.h"

namespace tovrin {

DesktopState::DesktopState(Services services, QObject* parent)
    : DesktopModel(parent), m_services(std::move(services)) {}

void DesktopState::refreshLiveTextAvailability() {
    setLiveTextEnabled(m_services.isLiveTextAvailable ? m_services.isLiveTextAvailable() : false);
}

}  // namespace tovrin
