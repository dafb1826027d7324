/*
 * Gives a failed execution a readable message while keeping the original exception, and computes
 * how far a batch of unequal files has come. The two parts share no state.
 */
#include "Tovrin/transcription/transcription_work_models.h"

#include <algorithm>
#include <limits>

namespace tovrin {

namespace {

// Rethrows the error to reach its text, as an exception_ptr cannot be inspected directly. A null
// pointer, or an exception not derived from std::exception, gets the fixed text.
std::string describe(const std::exception_ptr& error) {
    if (!error) return "transcription failed";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "transcription failed";
    }
}

}  // namespace

// The base class is initialized before the members, so describe reads the pointer before it is
// moved into m_underlyingError.
TranscriptionIntelligenceExecutionFailure::TranscriptionIntelligenceExecutionFailure(LibraryIntelligenceWork work,
                                                                                     LibraryIntelligenceTarget target,
                                                                                     std::exception_ptr underlyingError)
    : std::runtime_error(describe(underlyingError)), m_work(std::move(work)), m_target(std::move(target)),
      m_underlyingError(std::move(underlyingError)) {}

std::optional<double> TranscriptionBatchWorkItem::overallFraction(const std::vector<TranscriptionBatchWorkItem>& items) {
    if (items.empty()) return std::nullopt;
    std::vector<double> known;
    for (const auto& item : items) {
        // Only positive estimates enter the median: estimates of 10, 30, 0 and none give {10, 30}
        // and a fallback of 20.
        if (item.estimatedWorkSeconds && *item.estimatedWorkSeconds > 0) known.push_back(*item.estimatedWorkSeconds);
    }
    std::sort(known.begin(), known.end());
    double fallback = 1;
    if (!known.empty()) {
        const std::size_t middle = known.size() / 2;
        fallback = known.size() % 2 == 1 ? known[middle] : (known[middle - 1] + known[middle]) / 2;
    }
    // Denormals count: an item estimated at 0 still weighs, just next to nothing.
    const double smallest = std::numeric_limits<double>::denorm_min();
    double sum = 0;
    double total = 0;
    for (const auto& item : items) {
        double weight = item.estimatedWorkSeconds.value_or(fallback);
        if (weight < smallest) weight = smallest;
        // With weights 30, 10 and a fallback of 20 at fractions 0.5, 1 and 0, this is 25 of 60,
        // about 0.42.
        sum += item.completionFraction * weight;
        total += weight;
    }
    // Written as a negation so that a NaN estimate, which makes the total NaN, also gives nothing.
    if (!(total > 0)) return std::nullopt;
    return std::clamp(sum / total, 0.0, 1.0);
}

}  // namespace tovrin
