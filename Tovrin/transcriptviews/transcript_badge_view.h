#pragma once
// The small badge over a browser thumbnail: on a file, whether it has a
// transcript (hidden, a quote, or an exclamation badge when partial); on a
// folder whose transcription or visual search is on, a wider pill with one
// symbol per feature that is on and a tooltip naming both features' states.
//
//   auto* badge = new TranscriptBadgeView(11, 6, 24, cell);  // grid items
//   badge->configure(item);  badge->apply(snapshot);

#include "Tovrin/design/design.h"
#include "Tovrin/files/files.h"
#include "Tovrin/transcriptviews/symbol_image.h"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace tovrin {

struct FolderIntelligenceBadge {
    std::vector<std::string> symbolNames;
    std::string text;
    friend bool operator==(const FolderIntelligenceBadge&, const FolderIntelligenceBadge&) = default;
};

class TranscriptBadgeView : public QWidget {
public:
    // Grid items: 11, 6, 24; gallery-strip items: 8, 5, 18.
    TranscriptBadgeView(double pointSize, double cornerRadius, double singleWidth, QWidget* parent = nullptr);

    // Sets visibility, image, width, background, tooltip and accessible name.
    void configure(const FileItem& item);
    // New colours; the background follows on the next configure.
    void apply(const AppKitDesignSnapshot& snapshot);

    static std::optional<FolderIntelligenceBadge> folderIntelligenceBadge(const FileItem& item);
    // The symbols side by side with `spacing` points between them, a
    // template image; none when a name is unknown or there are none.
    static std::optional<SymbolImage> composedSymbolImage(const SymbolConfiguration& configuration,
                                                          const std::vector<std::string>& symbolNames,
                                                          const QString& accessibilityDescription, double spacing);

    const AppKitDesignSnapshot& designSnapshot() const { return m_designSnapshot; }
    double singleWidth() const { return m_singleWidth; }
    double pointSize() const { return m_pointSize; }
    double widthConstant() const { return m_widthConstant; }
    const std::optional<SymbolImage>& image() const { return m_image; }
    QColor backgroundColor() const { return m_background; }
    QColor contentTint() const { return m_contentTint; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setWidthConstant(double width);
    void setSymbol(const char* name, const QString& description);

    AppKitDesignSnapshot m_designSnapshot;
    double m_singleWidth;
    double m_pointSize;
    double m_cornerRadius;
    double m_widthConstant;
    std::optional<SymbolImage> m_image;
    QColor m_background;
    QColor m_contentTint;
};

}  // namespace tovrin
