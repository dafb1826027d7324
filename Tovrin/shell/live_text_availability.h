#pragma once
// Whether this computer can run Live Text, learnt at launch off the main
// thread: Tesseract with its language data. Until the answer is known, and
// without one, the state's isLiveTextEnabled stays false.
//
//   inputs.isLiveTextAvailable = check.reader();
//   auto state = std::make_unique<AppState>(std::move(inputs));
//   check.deliverTo(state->desktop());   // refreshLiveTextAvailability once known
//
// A computer without the data gets one entry in the diagnostic journal,
// and no message.

#include "Tovrin/core/tovrin_failure.h"

#include <QFuture>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tovrin {

class DesktopModel;

class LiveTextAvailabilityCheck {
public:
    // Starts the check; check is the blocking test (the OCR engine's by default).
    explicit LiveTextAvailabilityCheck(std::function<bool()> check = {});

    std::function<bool()> reader() const;
    // Once known, while the desktop lives.
    void deliverTo(DesktopModel& desktop);

    // The journal's entry for a computer without an OCR language.
    static TovrinFailure unavailableFailure(const std::optional<std::string>& reason);

private:
    std::shared_ptr<std::atomic<bool>> m_available = std::make_shared<std::atomic<bool>>(false);
    QFuture<bool> m_answer;
};

}  // namespace tovrin
