#pragma once
// The Jobs button's debounced processing indicator: the spinner shows only
// after jobs have been active for 0.6 s without a break, and once shown it
// stays until jobs have been inactive for 0.75 s and it has been visible for
// at least 1.5 s.
//
//   ProcessingIndicatorDebouncer debouncer([&] { return !center.activeRecords().empty(); });
//   QObject::connect(&debouncer, &ProcessingIndicatorDebouncer::stateChanged, button, &Button::restyle);
//   debouncer.start();                    // the button came on screen
//   debouncer.activityMayHaveChanged();   // after every change of the centre
//
// Timestamps and waits use one monotonic clock (CLOCK_MONOTONIC, which QTimer
// also waits on), so a pending change whose wait spans a suspend still finds
// its deadline reached when the wait ends. Main thread only.

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

struct CompactJobsPresentationState {
    bool showsProcessing = false;
    bool rawActivityIsActive = false;
    std::optional<double> processingBecameVisibleAt;  // monotonic seconds
    std::int64_t revision = 0;

    friend bool operator==(const CompactJobsPresentationState&, const CompactJobsPresentationState&) = default;
};

// A change a pass waits to apply.
struct PendingIndicatorChange {
    std::int64_t revision = 0;
    bool showsProcessing = false;  // the target
    double deadline = 0;           // monotonic seconds
    friend bool operator==(const PendingIndicatorChange&, const PendingIndicatorChange&) = default;
};

inline constexpr double kProcessingShowDelaySeconds = 0.6;
inline constexpr double kProcessingHideDelaySeconds = 0.75;
inline constexpr double kProcessingMinimumVisibleSeconds = 1.5;

// The start of a pass: records the activity, bumps the revision (wrapping)
// and says what, if anything, to apply at which deadline.
std::optional<PendingIndicatorChange> beginProcessingIndicatorPass(CompactJobsPresentationState& state, bool active,
                                                                   double now);
// The end of a pass's wait: applies the change only while the pass is still
// current, its deadline has come, the activity still asks for it and it is
// not in place already. Returns whether it applied.
bool finishProcessingIndicatorPass(CompactJobsPresentationState& state, const PendingIndicatorChange& pending,
                                   double now);

// Seconds of CLOCK_MONOTONIC.
double monotonicSeconds();

class ProcessingIndicatorDebouncer final : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<double()>;

    // One single-shot wait at a time; start() replaces a running one.
    class Timer {
    public:
        virtual ~Timer() = default;
        virtual void start(std::chrono::nanoseconds delay, std::function<void()> fired) = 0;
        virtual void cancel() = 0;
    };

    // Production: the monotonic clock and a precise single-shot QTimer.
    explicit ProcessingIndicatorDebouncer(std::function<bool()> isActive, QObject* parent = nullptr);
    ProcessingIndicatorDebouncer(std::function<bool()> isActive, Clock clock, std::unique_ptr<Timer> timer,
                                 QObject* parent = nullptr);
    ~ProcessingIndicatorDebouncer() override;

    const CompactJobsPresentationState& state() const { return m_state; }
    bool showsProcessing() const { return m_state.showsProcessing; }

    // Runs a pass now (the indicator came on screen).
    void start();
    // Runs a pass when the activity differs from the one the last pass was
    // started for; a new pass cancels the waiting one.
    void activityMayHaveChanged();
    // Cancels the waiting pass (the indicator left the screen).
    void stop();

signals:
    void stateChanged(const tovrin::CompactJobsPresentationState& state);

private:
    void runPass();

    std::function<bool()> m_isActive;
    Clock m_clock;
    std::unique_ptr<Timer> m_timer;
    CompactJobsPresentationState m_state;
    std::optional<bool> m_key;
};

}  // namespace tovrin
