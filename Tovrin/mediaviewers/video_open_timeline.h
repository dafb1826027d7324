#pragma once
// How long each open of a video takes to reach the stages of becoming
// visible and playing. An open begins with its route and autoplay flag; the
// viewer and its surface mark the stages as they are reached; the open ends
// by itself when every stage it began is reached ("complete"), or early with
// an outcome ("superseded", "cancelled", "failed"). Each stage is a trace
// interval ("VideoOpenViewer" ... "VideoOpenAdvancing", category "VideoOpen"),
// and every finished open leaves a record, the last 64 kept.
//
//   VideoOpenTimeline timeline;
//   timeline.begin("browser", true);
//   timeline.markReached(VideoOpenTimeline::Stage::ready);
//   timeline.finish("cancelled");
//   timeline.latestRecordJSON();   // {"id":"…","route":"browser","outcome":"cancelled","seconds":{"ready":0.41}}
//
// Observed: every property announces its changes through changed(Key).
// Main thread only.

#include "Tovrin/observation/property.h"

#include "TovrinIntelligenceCore/foundation/signposter.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

class VideoOpenTimeline final : public ObservableObject {
    Q_OBJECT
public:
    enum class Stage { viewer = 1, ready, frame, playing, advancing };
    static constexpr std::array<Stage, 5> kAllStages{Stage::viewer, Stage::ready, Stage::frame, Stage::playing,
                                                     Stage::advancing};
    static constexpr std::size_t kMaximumRecordCount = 64;
    static constexpr const char* kSignpostCategory = "VideoOpen";
    static constexpr const char* kPending = "pending";

    // "viewer", "ready", "frame", "playing", "advancing".
    static const char* rawValue(Stage stage);
    // Only those five strings, exactly.
    static std::optional<Stage> stageFromRaw(std::string_view raw);
    // "VideoOpenViewer", "VideoOpenReady", ...
    static const char* intervalName(Stage stage);

    struct Record {
        Uuid id;
        std::string route;
        std::string outcome;
        // Raw value of each stage reached to the seconds from the begin.
        std::map<std::string, double> seconds;
        friend bool operator==(const Record&, const Record&) = default;

        // One compact object: "id" (upper case), "route", "outcome", "seconds", in that order.
        std::string encode() const;
        // Nothing for text that is no such record.
        static std::optional<Record> decode(std::string_view json);
    };

    enum Key : PropertyId { intervals = 1, start, seconds, route, id, finished };

    // Nanoseconds of the continuous clock (CLOCK_BOOTTIME: it counts while the machine sleeps).
    using Clock = std::function<std::chrono::nanoseconds()>;
    static std::chrono::nanoseconds continuousNow();

    // The process's "com.tovrin.mac" / "VideoOpen" signposter when none is
    // given, the continuous clock when no clock is.
    explicit VideoOpenTimeline(Clock clock = {}, std::shared_ptr<const Signposter> signposter = {},
                               QObject* parent = nullptr);
    ~VideoOpenTimeline() override;

    // Ends an open under way as "superseded", then measures a new one; without
    // autoplay the playing and advancing stages are not measured.
    void begin(std::string route, bool autoplay);
    // Ignored while idle and for a stage not begun or already reached.
    void markReached(Stage stage);
    // Ignored while idle.
    void finish(const std::string& outcome);

    // "pending" while an open is under way or before the first ends; else the
    // newest record's JSON. Registers reads of id and, while idle, finished.
    std::string latestRecordJSON() const;

    const std::map<Stage, SignpostIntervalState>& openIntervals() const { return m_intervals.get(); }
    std::chrono::nanoseconds startInstant() const { return m_start.get(); }
    const std::map<std::string, double>& reachedSeconds() const { return m_seconds.get(); }
    const std::string& currentRoute() const { return m_route.get(); }
    const std::optional<Uuid>& openID() const { return m_id.get(); }
    const std::vector<Record>& finishedRecords() const { return m_finished.get(); }

private:
    struct NeverEqual {
        template <typename T>
        bool operator()(const T&, const T&) const { return false; }
    };

    Clock m_clock;
    std::shared_ptr<const Signposter> m_signposter;
    Property<std::map<Stage, SignpostIntervalState>, NeverEqual> m_intervals{*this, intervals};
    Property<std::chrono::nanoseconds> m_start;
    Property<std::map<std::string, double>> m_seconds{*this, seconds};
    Property<std::string> m_route{*this, route, "viewer"};
    Property<std::optional<Uuid>> m_id{*this, id};
    Property<std::vector<Record>, NeverEqual> m_finished{*this, finished};
};

}  // namespace tovrin
