#pragma once
// Named views that can be built alone with fixture data and drawn to a
// PNG, so anyone can look at a view without the whole application
// (`tovrin-dev ui shot --widget NAME --out FILE.png`).
//
//   static const ViewGalleryEntry jobsPanel("jobs.panel", "The Jobs panel with three jobs",
//       [](ViewFixture& fixture) { return std::make_unique<BackgroundActivityPanel>(...); });
//
//   auto built = ViewGallery::build("jobs.panel", fixture);
//   renderToPng(*built, QSize(440, 520), "panel.png");
//
// Registrations live with whatever may see both the views and their
// fixtures (the tools), never in the views' own layers.

#include <QSize>
#include <QString>
#include <QWidget>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tovrin {

// What a view's builder keeps alive for as long as the view is shown
// (state objects, centres, appearance sources).
class ViewFixture {
public:
    template <typename T, typename... Args>
    T& make(Args&&... args) {
        return *share<T>(std::forward<Args>(args)...);
    }
    // The same, for a fixture others hold weakly.
    template <typename T, typename... Args>
    std::shared_ptr<T> share(Args&&... args) {
        auto owned = std::make_shared<T>(std::forward<Args>(args)...);
        m_kept.push_back(owned);
        return owned;
    }

    ~ViewFixture() {
        // Newest first: later fixtures may refer to earlier ones.
        while (!m_kept.empty()) m_kept.pop_back();
    }

private:
    std::vector<std::shared_ptr<void>> m_kept;
};

struct ViewGalleryView {
    std::string name;
    std::string summary;
    QSize defaultSize;
    std::function<std::unique_ptr<QWidget>(ViewFixture&)> build;
};

class ViewGallery {
public:
    static void add(ViewGalleryView view);
    static const std::map<std::string, ViewGalleryView>& views();
    // Null for an unknown name.
    static std::unique_ptr<QWidget> build(const std::string& name, ViewFixture& fixture);
};

struct ViewGalleryEntry {
    ViewGalleryEntry(std::string name, std::string summary, QSize defaultSize,
                     std::function<std::unique_ptr<QWidget>(ViewFixture&)> build) {
        ViewGallery::add({std::move(name), std::move(summary), defaultSize, std::move(build)});
    }
};

// DejaVu Sans 10 pt (fonts-dejavu-core) and the C locale, so pictures and
// measured texts are the same on every machine. After the QApplication.
void applyFixedLook();

// Lays the widget out at `size` off screen (an invalid size takes its size
// hint), lets posted layout work run, and draws it. Null image on failure.
QImage renderWidget(QWidget& widget, QSize size = QSize());
// renderWidget then PNG; false when the file cannot be written.
bool renderToPng(QWidget& widget, QSize size, const QString& path);

}  // namespace tovrin
