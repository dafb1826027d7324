#pragma once
// Live Text of one picture at a time: which picture or video frame was
// analysed (LiveTextKey), and the session that runs the analyser for the
// newest request only.
//
//   LiveTextSession session(tesseractLiveTextAnalyzer(), timer);
//   session.update(LiveTextKey{"/m/a.mov", 12346}, 300ms, frames);   // grabs and analyses after 0.3 s
//   session.update(LiveTextKey{"/p/a.png"}, 0ms, decodedImage);       // a still picture at once
//   session.shownAnalysis(currentKey);        // the analysis only while it belongs to currentKey
//
// A request for the key already analysed does nothing. Any other request
// clears the shown analysis at once and starts a new generation; a run
// whose generation is no longer the newest stores nothing, so a key that
// changes again inside the delay never reaches the frame supplier and a slow
// analysis of an older frame never replaces a newer one. The analyser is
// injected (none: nothing is ever recognised); a failed analysis, a missing
// image or frame ends the run silently. Main thread only; one change signal
// (ObservableObject::changed) with a LiveTextSession::Key id: analysis
// announces every store, analyzedKey only a change, generation is plain.

#include "Tovrin/livetextanalysis/live_text_analysis.h"
#include "Tovrin/observation/delay_timer.h"
#include "Tovrin/observation/property.h"

#include <QImage>

#include <chrono>
#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

// What was analysed: a file, and for a video the frame's time in whole
// milliseconds (none for a still picture).
struct LiveTextKey {
    std::filesystem::path url;
    std::optional<std::int64_t> frameMilliseconds;
    friend bool operator==(const LiveTextKey&, const LiveTextKey&) = default;
};

// The URL, then a presence marker (0 for none, 1 followed by the time).
std::size_t liveTextKeyHash(const LiveTextKey& key);

class LiveTextSession final : public ObservableObject {
    Q_OBJECT
public:
    enum Key : PropertyId { analysis = 1, analyzedKey };

    using Analysis = std::shared_ptr<const LiveTextAnalysis>;
    // Recognises the text of image; done(none) when it fails. done may run
    // later on the main thread.
    using Analyzer = std::function<void(const QImage& image, std::function<void(Analysis)> done)>;
    // The frame of key, or none; done may run later on the main thread.
    using FrameSupplier = std::function<void(const LiveTextKey& key, std::function<void(std::optional<QImage>)> done)>;

    static constexpr std::chrono::milliseconds kVideoFrameDelay{300};

    // No timer: the event loop's.
    explicit LiveTextSession(Analyzer analyze = {}, std::shared_ptr<DelayTimer> timer = {}, QObject* parent = nullptr);
    ~LiveTextSession() override;

    const Analysis& currentAnalysis() const { return m_analysis.get(); }
    const std::optional<LiveTextKey>& currentAnalyzedKey() const { return m_analyzedKey.get(); }
    std::int64_t generation() const { return m_generation; }

    // The analysis to show for key: the session's own when it is set and was
    // made for that key, else none.
    Analysis shownAnalysis(const std::optional<LiveTextKey>& key) const;

    // A video frame: the frame of key from frames, after delay.
    void update(const std::optional<LiveTextKey>& key, std::chrono::milliseconds delay, FrameSupplier frames);
    // A still picture: image itself.
    void update(const std::optional<LiveTextKey>& key, std::chrono::milliseconds delay, QImage image);
    // Ends the run under way (the view went away); what it finds is dropped.
    void cancel();

private:
    bool beginRun(const std::optional<LiveTextKey>& key);
    void afterDelay(std::chrono::milliseconds delay, std::function<void()> work);
    bool isCurrent(std::int64_t generation, const std::stop_token& stop) const;
    void analyse(const LiveTextKey& key, std::int64_t generation, std::stop_token stop, const QImage& image);

    Analyzer m_analyze;
    std::shared_ptr<DelayTimer> m_timer;
    std::stop_source m_run;
    std::int64_t m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Every store announced: an overlay learns that what it showed went away.
    struct NeverEqual {
        bool operator()(const Analysis&, const Analysis&) const { return false; }
    };
    Property<Analysis, NeverEqual> m_analysis{*this, analysis};
    Property<std::optional<LiveTextKey>> m_analyzedKey{*this, analyzedKey};
};

// The production analyser: analyzeImage on a worker of its own, one pass at
// a time, answered on the main thread.
LiveTextSession::Analyzer tesseractLiveTextAnalyzer();

// Frames by frameImage on a worker, one file kept open per supplier.
LiveTextSession::FrameSupplier liveTextVideoFrames();

}  // namespace tovrin

template <>
struct std::hash<tovrin::LiveTextKey> {
    std::size_t operator()(const tovrin::LiveTextKey& key) const { return tovrin::liveTextKeyHash(key); }
};
