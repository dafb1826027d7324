/*
 * Runs a blocking test once on the global thread pool and publishes its answer in two ways: an
 * atomic flag that reader() polls, and a future whose end makes deliverTo() refresh the desktop.
 * The default test also records a journal entry when Live Text cannot run.
 */
#include "Tovrin/shell/live_text_availability.h"

#include "Tovrin/appstate/desktop/desktop_model.h"
#include "Tovrin/core/diagnostic_router.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/livetextanalysis/live_text_analysis.h"
#include "Tovrin/ocr/tesseract_engines.h"

#include <QPromise>
#include <QThreadPool>

#include <mutex>

namespace tovrin {

LiveTextAvailabilityCheck::LiveTextAvailabilityCheck(std::function<bool()> check) {
    if (!check) check = [] {
        const bool available = isLiveTextSupported();
        // Once a process, however many windows ask.
        static std::once_flag logged;
        if (!available)
            std::call_once(logged, [] { TovrinDiagnosticRouter::shared().record(unavailableFailure(ocr::unavailableReason())); });
        return available;
    };
    // Shared because QPromise cannot be copied, and held by the job so it lasts until the answer
    // is in, even if the check object goes first.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    m_answer = promise->future();
    QThreadPool::globalInstance()->start([promise, check = std::move(check), flag = m_available] {
        const bool available = check();
        // Stored before the promise finishes, so a refresh started by the future already reads the
        // new value.
        flag->store(available);
        promise->addResult(available);
        promise->finish();
    });
}

std::function<bool()> LiveTextAvailabilityCheck::reader() const {
    // Captures the shared flag and not this, so the reader stays usable after the check object is
    // gone.
    return [flag = m_available] { return flag->load(); };
}

void LiveTextAvailabilityCheck::deliverTo(DesktopModel& desktop) {
    whenFinished<bool>(m_answer, &desktop,
                       [desktop = &desktop](QFuture<bool>) { desktop->refreshLiveTextAvailability(); });
}

TovrinFailure LiveTextAvailabilityCheck::unavailableFailure(const std::optional<std::string>& reason) {
    TovrinDiagnosticContext::Values values;
    values.nativeErrorDomain = "Tesseract";
    values.stage = TovrinDiagnosticStage::prepare;
    values.resourceAvailable = false;
    TovrinFailureOverrides overrides;
    overrides.severity = TovrinFailureSeverity::notice;
    overrides.settlement = TovrinFailureSettlement::unavailable;
    return TovrinFailure(TovrinErrorCode::operationFailed, TovrinOperationID::appLaunch,
                         {"Live Text Unavailable", reason.value_or("No OCR language is installed."),
                          "Install the tesseract-ocr-eng package."},
                         TovrinDiagnosticContext(values), overrides);
}

}  // namespace tovrin
