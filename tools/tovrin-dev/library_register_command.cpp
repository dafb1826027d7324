// tovrin-dev library register-file: make one chosen file a library asset, as
// one-off transcription and related-search preparation do for a file outside
// the monitored folders.
//
//   tovrin-dev library register-file DB FILE [--volume-facts F] [--now ISO]
//     -> {"assetID":"...","revisionID":"...","canonicalPath":"/resolved/path"}
//
// The file's folder is registered and reconciled even when the file itself
// turns out unusable; the registrar's message and exit status 1 then.
#include "command_registry.h"
#include "volume_facts_option.h"

#include "Tovrin/intelligence/explicit_intelligence_asset_registrar.h"
#include "Tovrin/library/library.h"
#include "TovrinIntelligenceCore/foundation/datetime_text.h"

using namespace tovrin;
using namespace tovrin::dev;

TOVRIN_DEV_COMMAND("library register-file",
                   "Make one file a library asset, registering and reconciling its folder: library register-file DB "
                   "FILE [--volume-facts FILE] [--now ISO]",
                   {}, [](Arguments& a) {
                       const char* usage = "library register-file DB FILE [--volume-facts FILE] [--now ISO]";
                       const auto& positional = a.positional(2, usage);
                       const std::string db = positional[0];
                       const std::string file = positional[1];
                       std::optional<SystemTime> now;
                       if (auto text = a.value("now")) {
                           now = parseDatetimeText(*text);
                           if (!now) throw CommandError("--now must be an ISO 8601 date");
                       }
                       auto volumes = volumeFactsOption(a);
                       try {
                           auto library = std::make_shared<LibraryStore>(LibraryStore::open(db));
                           ExplicitIntelligenceAssetRegistrar registrar(
                               library, std::make_shared<DirectoryCensusService>(volumes), volumes,
                               now ? ExplicitIntelligenceAssetRegistrar::Clock([t = *now] { return t; })
                                   : ExplicitIntelligenceAssetRegistrar::Clock());
                           const LibraryIntelligenceTarget target = registrar.registerFile(file);
                           printJson({{"assetID", target.assetID},
                                      {"revisionID", target.revisionID},
                                      {"canonicalPath", target.canonicalPath}});
                       } catch (const CommandError&) {
                           throw;
                       } catch (const std::exception& error) {
                           throw CommandError(error.what());
                       }
                       return 0;
                   });
