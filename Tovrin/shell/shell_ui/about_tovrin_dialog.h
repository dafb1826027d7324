#pragma once
// The About dialog ("About Tovrin", identifier "about"): the application's
// icon and name, its version, and "<build> · <commit>" from build-info.json
// (the build alone when the commit is missing or unexpanded; nothing when
// there is no build number).
//
//   showAboutPanel(currentBuildInfo(), window);   // one at a time, brought forward
//
// Main thread only.

#include "TovrinIntelligenceCore/foundation/build_info.h"

#include <QDialog>

#include <optional>

class QLabel;

namespace tovrin {

class AboutTovrinDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "about";
    static constexpr char kTitle[] = "About Tovrin";

    explicit AboutTovrinDialog(const std::optional<BuildInfo>& info, QWidget* parent = nullptr);

    // The line under the name: "Version 1.2 (42 · 1a2b3c)", "Version 1.2 (42)" or "Version 1.2".
    QString versionText() const;

private:
    QLabel* m_version;
};

// Shows the About dialog (or brings the open one forward) and activates it.
AboutTovrinDialog* showAboutPanel(const std::optional<BuildInfo>& info, QWidget* parent = nullptr);

}  // namespace tovrin
