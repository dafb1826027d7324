/*
 * Measures one open of a video at a time, as trace intervals and as a list of finished records.
 * begin opens an interval for each stage it expects, markReached closes one and notes its seconds,
 * and finish closes the rest and stores the record. The map of open intervals doubles as the list
 * of stages still awaited, so the open completes when it runs empty. The id tells whether an open
 * is under way: it is set by begin and cleared last by finish.
 */
#include "Tovrin/mediaviewers/video_open_timeline.h"

#include "Tovrin/core/continuous_clock.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"

namespace tovrin {

namespace {

struct StageNames {
    VideoOpenTimeline::Stage stage;
    const char* raw;
    const char* interval;
};

// The one table behind rawValue, intervalName and stageFromRaw; a new stage needs a row here and a
// place in kAllStages.
constexpr std::array<StageNames, 5> kStageNames{{
    {VideoOpenTimeline::Stage::viewer, "viewer", "VideoOpenViewer"},
    {VideoOpenTimeline::Stage::ready, "ready", "VideoOpenReady"},
    {VideoOpenTimeline::Stage::frame, "frame", "VideoOpenFrame"},
    {VideoOpenTimeline::Stage::playing, "playing", "VideoOpenPlaying"},
    {VideoOpenTimeline::Stage::advancing, "advancing", "VideoOpenAdvancing"},
}};

const StageNames& namesOf(VideoOpenTimeline::Stage stage) {
    for (const auto& names : kStageNames)
        if (names.stage == stage) return names;
    // Only a value outside the table gets here, and it takes the viewer's names.
    return kStageNames[0];
}

std::shared_ptr<const Signposter> sharedSignposter() {
    // Built at the first call and then shared by the timelines that are given no signposter.
    static const auto shared = std::make_shared<const Signposter>(kAppLogSubsystem, VideoOpenTimeline::kSignpostCategory);
    return shared;
}

}  // namespace

const char* VideoOpenTimeline::rawValue(Stage stage) { return namesOf(stage).raw; }

const char* VideoOpenTimeline::intervalName(Stage stage) { return namesOf(stage).interval; }

std::optional<VideoOpenTimeline::Stage> VideoOpenTimeline::stageFromRaw(std::string_view raw) {
    for (const auto& names : kStageNames)
        if (raw == names.raw) return names.stage;
    return std::nullopt;
}

std::chrono::nanoseconds VideoOpenTimeline::continuousNow() { return tovrin::continuousNow(); }

std::string VideoOpenTimeline::Record::encode() const {
    OrderedJson object;
    object["id"] = id.string();
    object["route"] = route;
    object["outcome"] = outcome;
    // Set even when no stage was reached, so the text then holds an empty "seconds" object, which
    // decode requires.
    object["seconds"] = OrderedJson::object();
    for (const auto& [stage, elapsed] : seconds) object["seconds"][stage] = elapsed;
    return json::encodeCompactOrdered(object);
}

std::optional<VideoOpenTimeline::Record> VideoOpenTimeline::Record::decode(std::string_view text) {
    // All or nothing: a missing or mistyped member throws, and the handler turns that into no
    // record instead of a half-filled one.
    try {
        const Json object = json::parse(text);
        if (!object.is_object()) return std::nullopt;
        Record record;
        const auto id = Uuid::parse(json::requireString(object, "id"));
        if (!id) return std::nullopt;
        record.id = *id;
        record.route = json::requireString(object, "route");
        record.outcome = json::requireString(object, "outcome");
        const Json& seconds = json::require(object, "seconds");
        if (!seconds.is_object()) return std::nullopt;
        for (const auto& [stage, elapsed] : seconds.items()) record.seconds[stage] = json::requireNumber(seconds, stage.c_str());
        return record;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// m_start reads m_clock while it is built, so m_clock must stay declared before it in the class.
VideoOpenTimeline::VideoOpenTimeline(Clock clock, std::shared_ptr<const Signposter> signposter, QObject* parent)
    : ObservableObject(parent),
      m_clock(clock ? std::move(clock) : Clock(&VideoOpenTimeline::continuousNow)),
      m_signposter(signposter ? std::move(signposter) : sharedSignposter()),
      m_start(*this, start, m_clock()) {}

VideoOpenTimeline::~VideoOpenTimeline() = default;

void VideoOpenTimeline::begin(std::string routeLabel, bool autoplay) {
    // Must come first: it files the old open under its own id, route and seconds, which the lines
    // below overwrite.
    finish("superseded");
    m_id.set(Uuid::random());
    m_route.set(std::move(routeLabel));
    m_start.set(m_clock());
    m_seconds.set({});
    m_intervals.edit([&](std::map<Stage, SignpostIntervalState>& open) {
        for (const Stage stage : kAllStages) {
            // Without autoplay these two may not come, and an interval left waiting would keep the
            // open from completing. It then completes after viewer, ready and frame.
            if (!autoplay && (stage == Stage::playing || stage == Stage::advancing)) continue;
            open[stage] = m_signposter->beginInterval(intervalName(stage));
        }
    });
}

void VideoOpenTimeline::markReached(Stage stage) {
    if (!m_id.get()) return;
    const auto& open = m_intervals.get();
    const auto found = open.find(stage);
    if (found == open.end()) return;
    // Copied out because the erase below ends the life of the map's element, and endInterval still
    // needs the state.
    SignpostIntervalState state = found->second;
    m_intervals.edit([&](std::map<Stage, SignpostIntervalState>& intervals) { intervals.erase(stage); });

    const auto elapsed = m_clock() - m_start.get();
    auto reached = m_seconds.get();
    // The clock's nanoseconds become fractional seconds: 410,000,000 ns since begin is stored as
    // 0.41.
    reached[rawValue(stage)] = std::chrono::duration<double>(elapsed).count();
    m_seconds.set(std::move(reached));

    m_signposter->endInterval(intervalName(stage), state, "reached");
    // The last awaited stage ends the open. Its intervals are closed by then, so finish only files
    // the record.
    if (m_intervals.get().empty()) finish("complete");
}

void VideoOpenTimeline::finish(const std::string& outcome) {
    if (!m_id.get()) return;
    // Each interval leaves the map as it is ended, so none is ended twice.
    m_intervals.edit([&](std::map<Stage, SignpostIntervalState>& open) {
        for (auto& [stage, state] : open) m_signposter->endInterval(intervalName(stage), state, outcome);
        open.clear();
    });
    m_finished.edit([&](std::vector<Record>& records) {
        // The id is read here, so it may be cleared only after this step.
        records.push_back({*m_id.get(), m_route.get(), outcome, m_seconds.get()});
        // The oldest go first: a 65th record pushes out the one at the front.
        if (records.size() > kMaximumRecordCount)
            records.erase(records.begin(), records.end() - static_cast<std::ptrdiff_t>(kMaximumRecordCount));
    });
    // Cleared last, so whoever sees the timeline idle finds the new record in place, and
    // latestRecordJSON does not return the one before it.
    m_id.set(std::nullopt);
}

std::string VideoOpenTimeline::latestRecordJSON() const {
    if (m_id.get()) return kPending;
    const auto& records = m_finished.get();
    if (records.empty()) return kPending;
    try {
        return records.back().encode();
    } catch (const std::exception&) {
        return kPending;
    }
}

}  // namespace tovrin
