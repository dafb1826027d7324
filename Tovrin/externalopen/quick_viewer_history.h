#pragma once
// Every file shown in quick viewer windows during one run, shared by all of
// them: the list in order of first appearance, the position shown, and where
// each document was read to and each audio file was left.
//
//   QuickViewerHistory history;
//   history.add({"/home/me/a.mov", "/home/me/b.pdf"});   // currentIndex 0
//   history.add({"/home/me/x/../b.pdf"});                // nothing new; currentIndex 1
//   history.audioTimes["/home/me/a.m4a"] = 42.5;
//
// In memory only. Main thread; changed() for urls and currentIndex only.

#include "Tovrin/observation/observable.h"
#include "Tovrin/observation/property.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace tovrin {

class QuickViewerHistory final : public ObservableObject {
    Q_OBJECT
public:
    enum Key : PropertyId { urlsKey = 1, currentIndexKey };

    const std::vector<std::filesystem::path>& urls() const { return m_urls.get(); }
    std::size_t currentIndex() const { return m_currentIndex.get(); }

    // Appends the standardised URLs not yet listed and makes the first of
    // them current, wherever it is listed; an empty list changes nothing.
    void add(const std::vector<std::filesystem::path>& urls);
    // Only an index in range that differs from the current one is taken.
    void setCurrentIndex(std::ptrdiff_t index);

    // Keyed by standardised file URL; not observed.
    std::map<std::filesystem::path, long long> documentTops;  // first visible character offset
    std::map<std::filesystem::path, double> audioTimes;       // seconds

    // The key every list and table of the quick viewer uses for a URL.
    static std::filesystem::path standardized(const std::filesystem::path& url);

private:
    Property<std::vector<std::filesystem::path>> m_urls{*this, urlsKey};
    Property<std::size_t> m_currentIndex{*this, currentIndexKey, 0};
    std::unordered_map<std::string, std::size_t> m_positions;  // of urls, so adding stays linear
};

}  // namespace tovrin
