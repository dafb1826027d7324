// The window's state: its setters' write-backs and limits, and the requests
// to the settings and jobs windows.
#include "Tovrin/appstate/window/window_state.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tovrin {

namespace {

// Limits a width to the inspector's range; a value that is not a number is the least width.
double limitedInspectorWidth(double width) {
    if (std::isnan(width)) return WindowState::kMinimumInspectorWidth;
    return std::clamp(width, WindowState::kMinimumInspectorWidth, WindowState::kMaximumInspectorWidth);
}

}  // namespace

WindowState::WindowState(StatePreferences& preferences, QObject* parent)
    : WindowModel(parent), m_preferences(preferences) {}

void WindowState::sidebarVisibilityDidSet(const SidebarVisibility&) {
    m_preferences.write(kSidebarVisibilityKey, QString::fromLatin1(rawValue(m_sidebarVisibility.get())));
}

void WindowState::inspectorVisibilityDidSet(const InspectorVisibility&) {
    m_preferences.write(kInspectorVisibilityKey, QString::fromLatin1(rawValue(m_inspectorVisibility.get())));
}

void WindowState::inspectorPreferredWidthDidSet(const double&) {
    const double stored = m_inspectorPreferredWidth.get();
    const double limited = limitedInspectorWidth(stored);
    // The limited width is assigned in its turn; that assignment's follow-up
    // finds it in range and writes it, so each assignment writes once.
    if (limited != stored) {  // NaN too: it differs from every width
        m_inspectorPreferredWidth.set(limited);
        return;
    }
    m_preferences.write(kInspectorWidthKey, stored);
}

void WindowState::transcriptSidebarVisibilityDidSet(const TranscriptSidebarVisibility&) {
    m_preferences.write(kTranscriptSidebarVisibilityKey,
                        QString::fromLatin1(rawValue(m_transcriptSidebarVisibility.get())));
}

void WindowState::semanticSearchEnabledDidSet(const bool&) {
    m_preferences.write(kSemanticSearchEnabledKey, m_semanticSearchEnabled.get());
}

void WindowState::selectedSettingsPanelDidSet(const SettingsPanel&) {
    m_preferences.write(kSettingsPanelKey, QString::fromStdString(rawValue(m_selectedSettingsPanel.get())));
}

void WindowState::requestJobsPresentation() {
    // Signed counters wrap instead of overflowing.
    const auto next = static_cast<std::uint64_t>(m_jobsPresentationRequest.get()) + 1U;
    m_jobsPresentationRequest.set(static_cast<std::int64_t>(next));
}

void WindowState::requestSettingsDismissal() {
    if (!m_isSettingsPresented.get()) return;
    m_settingsDismissRequest.increment();
}

void WindowState::requestSettingsPresentation() {
    // One turn later, so the builder's button finishes its event first.
    QPointer<WindowState> self(this);
    QMetaObject::invokeMethod(
        this, [self] { if (self) self->incrementSettingsPresentationRequest(); }, Qt::QueuedConnection);
}

void WindowState::toggleTranscriptSidebar() {
    setTranscriptSidebarVisibility(transcriptSidebarVisibility() == TranscriptSidebarVisibility::shown
                                       ? TranscriptSidebarVisibility::hidden
                                       : TranscriptSidebarVisibility::shown);
}

}  // namespace tovrin
