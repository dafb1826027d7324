#pragma once
// Two bound operations run side by side for one request (a page and a
// summary): a failure of either requests the other's stop, and the pair is
// settled on the context's thread once both have answered. Stopping the
// request's own token stops both. Internal to the controller.

#include "Tovrin/momentwatch/controller/moment_watch_reply.h"

#include "TovrinIntelligenceCore/foundation/cancellation.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <variant>

namespace tovrin::detail {

template <typename A, typename B>
struct PairedOutcome {
    std::optional<A> first;
    std::optional<B> second;
    std::exception_ptr firstError;
    std::exception_ptr secondError;

    // The first operation's failure comes first; a cancellation only when
    // neither failed otherwise (one failure stops the other, which then
    // answers with a cancellation). Null when both succeeded.
    std::exception_ptr error() const {
        if (firstError && !isCancellationError(firstError)) return firstError;
        if (secondError && !isCancellationError(secondError)) return secondError;
        return firstError ? firstError : secondError;
    }
};

template <typename A, typename B>
void runPaired(QObject* context, const std::stop_token& stop,
               std::function<void(std::stop_token, MomentWatchReply<A>)> startFirst,
               std::function<void(std::stop_token, MomentWatchReply<B>)> startSecond,
               std::function<void(PairedOutcome<A, B>)> settle) {
    struct Run {
        std::stop_source firstStop;
        std::stop_source secondStop;
        std::unique_ptr<std::stop_callback<std::function<void()>>> link;
        PairedOutcome<A, B> outcome;
        bool firstAnswered = false;
        bool secondAnswered = false;
        std::function<void(PairedOutcome<A, B>)> settle;
    };
    auto run = std::make_shared<Run>();
    run->settle = std::move(settle);
    run->link = std::make_unique<std::stop_callback<std::function<void()>>>(
        stop, std::function<void()>([first = run->firstStop, second = run->secondStop]() mutable {
            first.request_stop();
            second.request_stop();
        }));

    QPointer<QObject> guard(context);
    // Answers come from worker threads: they are posted to the application
    // object, and whether the context still lives is asked on the main thread.
    auto onMain = [guard](std::function<void()> work) {
        QObject* application = QCoreApplication::instance();
        if (!application) return;
        QMetaObject::invokeMethod(
            application, [guard, work = std::move(work)] { if (guard) work(); }, Qt::QueuedConnection);
    };
    auto settleIfDone = [](const std::shared_ptr<Run>& r) {
        if (!r->firstAnswered || !r->secondAnswered) return;
        r->link.reset();
        auto settleRun = std::move(r->settle);
        if (settleRun) settleRun(std::move(r->outcome));
    };

    MomentWatchReply<A> firstReply([run, onMain, settleIfDone](typename MomentWatchReply<A>::Outcome outcome) {
        onMain([run, settleIfDone, outcome = std::move(outcome)]() mutable {
            run->firstAnswered = true;
            if (outcome.index() == 0) {
                run->outcome.first = std::move(std::get<0>(outcome));
            } else {
                run->outcome.firstError = std::get<1>(outcome);
                run->secondStop.request_stop();
            }
            settleIfDone(run);
        });
    });
    MomentWatchReply<B> secondReply([run, onMain, settleIfDone](typename MomentWatchReply<B>::Outcome outcome) {
        onMain([run, settleIfDone, outcome = std::move(outcome)]() mutable {
            run->secondAnswered = true;
            if (outcome.index() == 0) {
                run->outcome.second = std::move(std::get<0>(outcome));
            } else {
                run->outcome.secondError = std::get<1>(outcome);
                run->firstStop.request_stop();
            }
            settleIfDone(run);
        });
    });
    const std::stop_token firstToken = run->firstStop.get_token();
    const std::stop_token secondToken = run->secondStop.get_token();
    // An operation that throws instead of answering fails its half.
    try {
        startFirst(firstToken, firstReply);
    } catch (...) {
        firstReply.fail(std::current_exception());
    }
    try {
        startSecond(secondToken, secondReply);
    } catch (...) {
        secondReply.fail(std::current_exception());
    }
}

}  // namespace tovrin::detail
