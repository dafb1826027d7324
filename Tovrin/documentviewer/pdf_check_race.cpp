/*
 * Starts the opener on a worker and a timer for the limit, both holding one shared Race. Each ends
 * in Race::settle on the main thread, where the first to arrive delivers its result and the other
 * finds the race settled.
 */
#include "Tovrin/documentviewer/pdf_check_race.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace tovrin {

namespace {

// Shared by the worker, the timer and the main thread; only the main
// thread reads or writes `settled`.
struct Race {
    std::stop_token stop;
    std::function<void(PdfCheckResult)> done;
    bool settled = false;

    void settle(PdfCheckResult result) {
        // With a limit of 10,000 ms, an opener that returns after 12 s finds settled true and its
        // result goes no further.
        if (settled || stop.stop_requested()) return;
        settled = true;
        // Moved out first, so what the callback captured is released after the call, even while a
        // hung opener still holds the Race.
        auto callback = std::move(done);
        done = nullptr;
        callback(std::move(result));
    }
};

}  // namespace

void PdfCheckRace::start(const Services& services, const std::filesystem::path& url, std::stop_token stop,
                         std::function<void(PdfCheckResult)> done) {
    auto race = std::make_shared<Race>(Race{stop, std::move(done)});
    Opener open = services.open ? services.open : Opener(&DocumentFailureDescription::pdfOpeningState);
    services.launcher->launch("document-pdf-check", [race, open = std::move(open), url](std::stop_token) {
        // A stop seen here saves the opening; one that comes later does not interrupt open, and
        // settle drops the result.
        if (race->stop.stop_requested()) return;
        auto opening = open(url);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [race, opening = std::move(opening)]() mutable { race->settle({std::move(opening), false}); },
            Qt::QueuedConnection);
    });
    services.timer->sleep(services.limit, stop, [race] {
        race->settle({{DocumentFailureDescription::PDFOpeningState::damaged, std::nullopt}, true});
    });
}

const char* rawValue(DocumentFailureDescription::PDFOpeningState state) {
    using State = DocumentFailureDescription::PDFOpeningState;
    switch (state) {
    case State::notPDF: return "notPDF";
    case State::ready: return "ready";
    case State::locked: return "locked";
    case State::damaged: return "damaged";
    }
    return "notPDF";
}

}  // namespace tovrin
