// What an update feed offers and what a build's update keys say: the vetting
// of an offered update and the configuration reader. The vetting answers a
// rule from 1 to 7 or passes, and passes only an https download on the host
// under "/releases/" with the suffix and no dot segment; the reader never
// throws and answers a configuration exactly when no check failed.
// Input: a flag (notes or none), then NUL-separated texts: download address,
// display version, build, running build, notes address; the rest is JSON.
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/settings/update_configuration.h"
#include "Tovrin/settings/update_vetting.h"

#include <QUrl>

using namespace tovrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const bool withNotes = input.flag();
    OfferedUpdate update;
    update.downloadURL = std::string(input.text());
    update.displayVersion = std::string(input.text());
    update.buildVersion = std::string(input.text());
    update.runningBuildVersion = std::string(input.text());
    const std::string notes(input.text());
    if (withNotes) update.releaseNotesURL = notes;
    const UpdateVettingRules rules{"downloads.tovrin.test", "tovrin.test", ".dmg"};
    const auto broken = firstBrokenVettingRule(update, rules);
    TOVRIN_FUZZ_CHECK(!broken || (*broken >= 1 && *broken <= 7));
    if (!broken) {
        const QUrl url(QString::fromStdString(*update.downloadURL));
        TOVRIN_FUZZ_CHECK(url.scheme() == QLatin1String("https") && url.host() == QLatin1String("downloads.tovrin.test"));
        const QString path = url.path(QUrl::FullyDecoded);
        TOVRIN_FUZZ_CHECK(path.startsWith(QLatin1String("/releases/")) && path.endsWith(QLatin1String(".dmg")));
        TOVRIN_FUZZ_CHECK(!path.contains(QLatin1String("/../")) && !path.contains(QLatin1String("/./")));
    }

    const Json dictionary = Json::parse(input.rest(), nullptr, false);
    if (dictionary.is_discarded()) return 0;
    const auto reading =
        UpdateConfiguration::check(std::string(kUpdateApplicationIdentifier), dictionary, "https://u.tovrin.test/feed.xml");
    TOVRIN_FUZZ_CHECK(reading.configuration.has_value() != reading.failedCheck.has_value());
    TOVRIN_FUZZ_CHECK(!reading.failedCheck || (*reading.failedCheck >= 2 && *reading.failedCheck <= 13));
    return 0;
}
