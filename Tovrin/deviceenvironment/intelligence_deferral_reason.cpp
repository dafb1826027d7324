/*
 * Gives each deferral reason its wording and separates waits for other work from the remaining
 * reasons.
 */
#include "Tovrin/deviceenvironment/intelligence_deferral_reason.h"

namespace tovrin {

const char* phrase(IntelligenceDeferralReason reason) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point at
    // a reason added without a phrase.
    switch (reason) {
    case IntelligenceDeferralReason::sleeping: return "the computer is sleeping";
    case IntelligenceDeferralReason::volumeUnavailable: return "the source volume is unavailable";
    case IntelligenceDeferralReason::cloudInputUnavailable: return "a source file or transcript is not downloaded to this computer";
    case IntelligenceDeferralReason::insufficientDisk: return "available storage is low";
    case IntelligenceDeferralReason::memoryPressure: return "memory pressure is elevated";
    case IntelligenceDeferralReason::thermalPressure: return "thermal pressure is elevated";
    case IntelligenceDeferralReason::lowPowerMode: return "Low Power Mode is enabled";
    case IntelligenceDeferralReason::playbackActive: return "media playback is active";
    case IntelligenceDeferralReason::batteryPower: return "the computer is using battery power";
    case IntelligenceDeferralReason::capacity: return "another intelligence task is using the available capacity";
    case IntelligenceDeferralReason::queueOrder: return "earlier intelligence work is waiting";
    case IntelligenceDeferralReason::ownershipHandoff: return "intelligence ownership is transferring";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer;
    // callers still get a non-null string.
    return "";
}

// ownershipHandoff gives false here, although it is not a device condition either.
bool isSchedulingWait(IntelligenceDeferralReason reason) {
    return reason == IntelligenceDeferralReason::capacity || reason == IntelligenceDeferralReason::queueOrder;
}

}  // namespace tovrin
