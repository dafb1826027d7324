/*
 * Composes the help texts, button labels and volume readouts of the viewer controls. The speaker
 * symbol and the percentage both start from shownVolume, so they describe the same held volume.
 */
#include "Tovrin/viewerchrome/viewer_chrome_labels.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace tovrin {

QString viewerHelpText(const QString& title, const QString& shownShortcut) {
    if (shownShortcut.isEmpty()) return title;
    return title + QStringLiteral(" (") + shownShortcut + QLatin1Char(')');
}

namespace ViewerButtonLabels {

QString localizedTitle(const char* title) { return QCoreApplication::translate("ViewerButtons", title); }

QString transcriptToggleLabel(bool sidebarShown) {
    return QString::fromLatin1(sidebarShown ? "Hide Transcript" : "Show Transcript");
}

}  // namespace ViewerButtonLabels

namespace ViewerVolumeLabels {

float shownVolume(float volume) {
    // Has to come before the clamp, which would hand a NaN back unchanged and let it reach the
    // integer cast in wholePercent.
    if (std::isnan(volume)) return 0.0f;
    return std::clamp(volume, 0.0f, 1.0f);
}

std::string_view speakerSymbolName(float volume, bool isMuted) {
    const float shown = shownVolume(volume);
    // The exact comparison works because the clamp turns negative volumes into 0. A volume of
    // 0.004 still gets one wave although wholePercent gives 0.
    if (isMuted || shown == 0.0f) return "speaker.slash.fill";
    if (shown < 0.5f) return "speaker.wave.1.fill";
    return widestSpeakerSymbol;
}

QString muteLabel(bool isMuted) { return QString::fromLatin1(isMuted ? "Unmute" : "Mute"); }

int wholePercent(float volume) {
    // In single precision on purpose: 0.57f × 100 rounds to 57 there, not to 56.99… .
    const float percent = shownVolume(volume) * 100.0f;
    return static_cast<int>(std::trunc(percent));
}

QString spokenValue(float volume) {
    return QCoreApplication::translate("ViewerVolumeControl", "%1 percent").arg(wholePercent(volume));
}

}  // namespace ViewerVolumeLabels

}  // namespace tovrin
