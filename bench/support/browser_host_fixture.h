#pragma once
// What the browser hosts' benchmarks share: the state a host is made over
// (no library, no visual search, no lease), the items applied as the listing
// applies them, and the open figure against a bare readdir + lstat loop.
//
//   struct Grid : bench::HostState {
//       Grid() : host(*state, ...) { bench::showHost(host, QSize(900, 640)); }
//       void apply(std::vector<FileItem> items) { bench::applyListing(host, std::move(items), ++revision, folderID); }
//       void paint();
//       BrowserGridHost host;
//   };
//   bench::openAgainstReaddirLstat<Grid>(state, folder, kFiles);

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/browserhost/browser_host_lifecycle.h"
#include "Tovrin/files/file_catalog_service.h"
#include "Tovrin/files/file_item.h"

#include "bench/support/browser_listing_baselines.h"
#include "tests/support/app_state_services.h"

#include <QCoreApplication>
#include <QSize>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace tovrin::bench {

// A base of a bench's fixture, so the state is made before the host over it.
struct HostState {
    HostState()
        : services(folder / "support", folder / "config",
                   {.withLibrary = false, .withVisualSearch = false, .takesLease = false}),
          state(services.makeState()) {}

    test::TempFolder folder;
    test::AppStateServices services;
    std::unique_ptr<AppState> state;
};

inline void showHost(QWidget& host, QSize size) {
    host.resize(size);
    host.show();
    QCoreApplication::processEvents();
}

// ITEMS as revision REVISION of FOLDER, then the events the update posted.
template <class Host>
void applyListing(Host& host, std::vector<FileItem> items, std::uint64_t revision, const std::filesystem::path& folder) {
    BrowserHostApplyInputs inputs;
    inputs.itemsRevision = revision;
    inputs.folderID = folder;
    auto held = std::make_shared<std::vector<FileItem>>(std::move(items));
    host.apply([held] { return std::move(*held); }, inputs, {});
    QCoreApplication::processEvents();
}

// A new FIXTURE given FOLDER's listing and painted, against readdirLstat over
// the same folder: openMs, readdirLstatMs and their ratio.
template <class Fixture>
void openAgainstReaddirLstat(benchmark::State& bench, const std::filesystem::path& folder, int files) {
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    double open = 0, bare = 0;
    for (auto _ : bench) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(readdirLstat(folder));
        bare += since(start);

        start = Clock::now();
        Fixture fixture;
        fixture.apply(FileCatalogService::listFolderNow(folder).items);
        fixture.paint();
        open += since(start);
        if (fixture.host.model().rowCount() != files) bench.SkipWithError("the folder did not list");
    }
    bench.counters["openMs"] = open / static_cast<double>(bench.iterations()) * 1000;
    bench.counters["readdirLstatMs"] = bare / static_cast<double>(bench.iterations()) * 1000;
    bench.counters["ratio"] = bare > 0 ? open / bare : 0;
}

}  // namespace tovrin::bench
