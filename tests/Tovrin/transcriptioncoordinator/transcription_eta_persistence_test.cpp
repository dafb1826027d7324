/*
 * Checks how the estimator behind the coordinator's time estimates is kept in a QSettings INI
 * file: what loading gives when the stored value is absent or malformed, what storing puts in the
 * file, and that a refused store changes nothing. A test removes the preferences file, writes
 * through one QSettings object and reads back through another opened on the same path.
 * detail::storeETAEstimator is the writing side and TranscriptionCoordinator::loadETAEstimator the
 * reading side; a value that passes through both has to come back equal.
 */
#include "Tovrin/transcriptioncoordinator/detail/transcription_eta_persistence.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "Tovrin/core/preferences_store.h"
#include "Tovrin/core/window_frame_cleanup.h"

#include "tests/support/qt_test_environment.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_transcriptioncoordinator_settlement_tests");

using namespace tovrin;

namespace {

constexpr double kEngineSpeed = 90;

// The preferences file of the application's domain under the test's private
// XDG_CONFIG_HOME, emptied first.
std::filesystem::path freshPreferencesFile() {
    // The path comes from the store class instead of being spelled out here. remove() does not
    // throw when there is no file, so a first run works too.
    const auto file = SettingsPreferencesStore().fileOfDomain(kAppPreferencesDomain);
    std::filesystem::remove(file);
    return file;
}

// A QSettings writes its pending changes when it is destroyed, so callers end its scope before
// they look at the file.
std::unique_ptr<QSettings> open(const std::filesystem::path& file) {
    return std::make_unique<QSettings>(QString::fromStdString(file.string()), QSettings::IniFormat);
}

TEST(TranscriptionETAPersistenceTest, LoadsTheDefaultForEveryValueThatIsNotAStoredEstimator) {
    const auto fallback = TranscriptionETAEstimator::defaultEstimator(kEngineSpeed);
    // A null settings pointer is accepted and gives the default built from the engine speed.
    EXPECT_EQ(TranscriptionCoordinator::loadETAEstimator(nullptr, kEngineSpeed), fallback);

    struct Case {
        const char* name;
        QVariant value;
    } cases[] = {
        {"text, not data", QString(R"({"successfulSampleCount":3,"realtimeMultiplier":50,"smoothingFactor":0.5})")},
        {"a number", 42},
        {"data that is not JSON", QByteArray("not json")},
        {"JSON without a key", QByteArray(R"({"successfulSampleCount":3,"realtimeMultiplier":50})")},
    };
    // The first row holds complete JSON and fails on its type alone, as the value has to be a byte
    // array. The last row lacks smoothingFactor: the two keys it does have must not be mixed into
    // the default.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = freshPreferencesFile();
        {
            auto settings = open(file);
            EXPECT_EQ(TranscriptionCoordinator::loadETAEstimator(settings.get(), kEngineSpeed), fallback);  // no value yet
            settings->setValue(TranscriptionETAEstimator::kPreferenceKey, c.value);
        }
        auto settings = open(file);
        EXPECT_EQ(TranscriptionCoordinator::loadETAEstimator(settings.get(), kEngineSpeed), fallback);
        // Reading leaves the stored value as it was.
        EXPECT_EQ(settings->value(TranscriptionETAEstimator::kPreferenceKey), c.value);
    }
}

TEST(TranscriptionETAPersistenceTest, StoresTheEstimatorAsDataThatTheNextLaunchReadsUnchanged) {
    const auto file = freshPreferencesFile();
    TranscriptionETAEstimator learned{7, -12.5, 0.25};  // not validated or clamped on the way
    {
        auto settings = open(file);
        EXPECT_TRUE(detail::storeETAEstimator(*settings, learned));
    }
    // Written out at once, as data holding the estimator's JSON.
    std::ifstream text(file);
    // QSettings marks a byte array in an INI file with this prefix, while plain text is written
    // without it.
    const std::string contents((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    EXPECT_NE(contents.find("@ByteArray("), std::string::npos) << contents;

    auto settings = open(file);
    const QVariant value = settings->value(TranscriptionETAEstimator::kPreferenceKey);
    EXPECT_EQ(value.typeId(), QMetaType::QByteArray);
    // Comparing parsed JSON keeps the check independent of key order and spacing.
    EXPECT_EQ(json::parse(value.toByteArray().toStdString()),
              (Json{{"successfulSampleCount", 7}, {"realtimeMultiplier", -12.5}, {"smoothingFactor", 0.25}}));
    EXPECT_EQ(TranscriptionCoordinator::loadETAEstimator(settings.get(), kEngineSpeed), learned);
}

TEST(TranscriptionETAPersistenceTest, AnEstimatorThatDoesNotEncodeLeavesTheStoredValue) {
    const auto file = freshPreferencesFile();
    const TranscriptionETAEstimator kept{2, 40, 0.25};
    auto settings = open(file);
    ASSERT_TRUE(detail::storeETAEstimator(*settings, kept));
    // JSON has no NaN or infinity, so neither can be encoded. Both floating-point members are
    // tried, and the sample count of 3 differs from the stored 2, so a partial write would show.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(detail::storeETAEstimator(*settings, {3, bad, 0.25}));
        EXPECT_FALSE(detail::storeETAEstimator(*settings, {3, 40, bad}));
    }
    // The temporary QSettings lives until the end of the full expression, so the raw pointer stays
    // valid during the load.
    EXPECT_EQ(TranscriptionCoordinator::loadETAEstimator(open(file).get(), kEngineSpeed), kept);
}

}  // namespace
