/*
 * Keeps one weakly held window and one flag, which admission, activation and closing update
 * together.
 */
#include "Tovrin/shell/primary_scene_admission.h"

namespace tovrin {

bool PrimarySceneAdmission::admit(QObject* window, const Visibility& isVisible, const Visibility& isKey) {
    if (!window) return false;
    const bool key = isKey && isKey(window);
    if (m_primary == window) {
        m_established = m_established || key;
        return true;
    }
    // A destroyed window reads as null here, so the role is free even if windowDidClose never came
    // and m_established is still true.
    if (m_primary && (m_established || (isVisible && isVisible(m_primary.data())))) return false;
    m_primary = window;
    m_established = key;
    return true;
}

void PrimarySceneAdmission::windowBecameActive(QObject* window) {
    if (window && m_primary == window) m_established = true;
}

void PrimarySceneAdmission::windowDidClose(QObject* window) {
    if (!window || m_primary != window) return;
    m_primary.clear();
    m_established = false;
}

}  // namespace tovrin
