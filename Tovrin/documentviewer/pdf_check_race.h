#pragma once
// Opening a PDF raced against a time limit. A file built to make the PDF
// engine spin would otherwise leave the viewer showing "Loading document…"
// for ever; at the limit it counts as damaged and whatever the opener
// returns later is dropped.
//
//   PdfCheckRace::start({launcher, timer, PdfCheckRace::kLimit, &DocumentFailureDescription::pdfOpeningState},
//                       url, stop.get_token(), [](PdfCheckResult result) { apply(result); });
//
// start and done run on the main thread; the opener on a worker of the
// launcher. A hung opener keeps its worker until it returns.

#include "Tovrin/externalopen/document_failure_description.h"
#include "Tovrin/observation/delay_timer.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>

namespace tovrin {

struct PdfCheckResult {
    DocumentFailureDescription::PDFOpening opening;
    bool limitDecided = false;  // the limit passed first: damaged, the opener's result unknown
    friend bool operator==(const PdfCheckResult&, const PdfCheckResult&) = default;
};

class PdfCheckRace {
public:
    // Far beyond any sound file (a 1,000-page PDF opens in well under a
    // second), short enough that a reader does not give up on the viewer.
    static constexpr std::chrono::milliseconds kLimit{10'000};

    using Opener = std::function<DocumentFailureDescription::PDFOpening(const std::filesystem::path&)>;
    struct Services {
        std::shared_ptr<TaskLauncher> launcher;
        std::shared_ptr<DelayTimer> timer;
        std::chrono::milliseconds limit = kLimit;
        Opener open;  // DocumentFailureDescription::pdfOpeningState unless given
    };

    // done is called once on the main thread with the first of the opener's
    // result and the limit, unless stop is requested first (then never).
    static void start(const Services& services, const std::filesystem::path& url, std::stop_token stop,
                      std::function<void(PdfCheckResult)> done);
};

// "notPDF", "ready", "locked", "damaged".
const char* rawValue(DocumentFailureDescription::PDFOpeningState state);

}  // namespace tovrin
