#pragma once
// The automation mode's in-memory Moment Watch: one saved watch, "Small
// Window Watch", over a root folder, with synthetic Moments in two media
// files of it, behind an ordinary MomentWatchController whose bound
// operations only read those fixed values. Moment Watch screens then run
// without a transcript index or a Moment Watch database.
//
//   if (auto kind = momentWatchFixtureKind(value))   // "controlled", "playlist", ...
//       controller = makeMomentWatchFixtureController(library, kind->momentsPerFile, kind->failsSaves,
//                                                     kind->momentLength);
//
// Main thread only (the controller's rule); the data itself is plain values.

#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/momentwatch/engine/moment_watch_query_engine.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

namespace tovrin {

// One value of "TOVRIN_UI_TEST_MOMENT_WATCH_FIXTURE" and the fixture it asks for.
struct MomentWatchFixtureKind {
    const char* name;
    std::int64_t momentsPerFile;
    double momentLength;  // seconds
    bool failsSaves;
};

inline constexpr std::array<MomentWatchFixtureKind, 4> kMomentWatchFixtureKinds{{
    {"controlled", 10, 1.0, false},
    {"controlled-save-failure", 10, 1.0, true},
    {"playlist", 1, 1.0, false},
    {"playlist-navigation", 1, 18.0, false},
}};

// The kind named exactly so; none for any other text (other capitals too).
std::optional<MomentWatchFixtureKind> momentWatchFixtureKind(std::string_view name);

inline constexpr const char* kMomentWatchFixtureIDText = "B87A640D-6E03-46BE-8454-48687A5D48EA";
inline constexpr const char* kMomentWatchFixtureName = "Small Window Watch";
inline constexpr const char* kMomentWatchFixtureQuery = "momentfixture";
inline constexpr std::array<const char*, 2> kMomentWatchFixtureFiles{"watch-alpha.mov", "watch-bravo.mov"};
inline constexpr const char* kMomentWatchFixtureSummaryPrefix = "momentfixture evidence ";
// Moments start this far apart in each file.
inline constexpr double kMomentWatchFixtureSpacingSeconds = 1.5;
// bravo's segment indexes follow alpha's ten.
inline constexpr std::int64_t kMomentWatchFixtureSecondFileSegmentOffset = 10;
inline constexpr std::chrono::seconds kMomentWatchFixtureSaveFailureDelay{3};

// The fixture's watch id, made once.
const Uuid& momentWatchFixtureID();

// The fixed values the operations answer with.
struct MomentWatchFixture {
    std::string rootPath;  // the standardised root
    MomentWatchStoredRecord record;  // lower-case id, sidebar order 0, the valid definition
    std::vector<MomentMatch> moments;  // alpha's in order, then bravo's
    MomentWatchExactSummary summary;
    MomentWatchBoundOperations::EnabledPaths enabledPaths;

    const MomentWatchDefinition& definition() const { return *record.definition.valid(); }

    // Throws the model's errors unchanged: MomentWatchScope's emptyScopePath
    // for a blank root, MomentWatchModelError for the definition and
    // MomentIntervalError (a length that is not finite or below 0).
    static MomentWatchFixture make(const std::filesystem::path& root, std::int64_t momentsPerFile, double momentLength,
                                   const std::function<SystemTime()>& now);
};

struct MomentWatchFixtureOptions {
    // The failing save's wait; a precise steady-clock timer when null.
    std::shared_ptr<MomentWatchDelayTimer> timer;
    // The definition's dates; the system clock when null.
    std::function<SystemTime()> now;
    // A stop during the failing save's wait ends it with CancellationError.
    std::stop_token stop;
};

// The fixture's bindings: records and pages of the fixed values (a later
// page is empty, no page has a next cursor), the definition prepared
// unchanged, update succeeding at once (or, with failsSaves, failing with
// mutationUnavailable after 3 s), delete quietly succeeding, every other
// mutation failing with mutationUnavailable, reachability by existence,
// a 0.2 s debounce. Nothing saved changes what they answer.
MomentWatchBoundOperations momentWatchFixtureOperations(std::shared_ptr<const MomentWatchFixture> fixture,
                                                        bool failsSaves, MomentWatchFixtureOptions options = {});

// A controller in its initial state over those bindings. Throws what
// MomentWatchFixture::make throws; no controller is made then.
std::shared_ptr<MomentWatchController> makeMomentWatchFixtureController(const std::filesystem::path& root,
                                                                        std::int64_t momentsPerFile, bool failsSaves,
                                                                        double momentLength,
                                                                        MomentWatchFixtureOptions options = {});

}  // namespace tovrin
