#pragma once
// The small badge a grid or gallery item shows over its picture when its
// file is only in the cloud, being retrieved, or unavailable: a rounded
// scrim with the cloud or warning symbol, or a spinner while retrieving.
// Hidden for local and unknown files.
//
//   auto* badge = new CloudAvailabilityBadgeView(11, 6, 20, item);   // 20 × 20, hidden
//   badge->update(file.availability);
//   badge->applyDesign(AppKitDesignSnapshot::capture(tovrinDesign(item)));
//
// Identifier and accessible role per state: "browser.cloudBadge" (graphic),
// "browser.cloudLoading" (progress bar), "browser.cloudUnavailable"
// (graphic). The children are made once; states only toggle them. Main
// thread only.

#include "Tovrin/design/appkit_design_snapshot.h"
#include "Tovrin/files/file_availability.h"

#include <QAccessible>
#include <QWidget>

class QLabel;

namespace tovrin {

class ActivitySpinner;

class CloudAvailabilityBadgeView final : public QWidget {
    Q_OBJECT
public:
    // Point size of the symbol, corner radius and side, in points; the badge
    // is fixed at side × side.
    CloudAvailabilityBadgeView(double symbolPointSize, double cornerRadius, double side, QWidget* parent = nullptr);

    void update(const FileAvailabilityState& state);
    void applyDesign(const AppKitDesignSnapshot& snapshot);

    const FileAvailabilityState& state() const { return m_state; }
    const AppKitDesignSnapshot& designSnapshot() const { return m_snapshot; }
    QAccessible::Role accessibleRole() const { return m_role; }
    QLabel* iconView() const { return m_icon; }
    ActivitySpinner* spinner() const { return m_spinner; }
    double symbolPointSize() const { return m_symbolPointSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showSymbol(const char* symbolName, const std::optional<std::string>& description);

    QLabel* m_icon;
    ActivitySpinner* m_spinner;
    AppKitDesignSnapshot m_snapshot;
    double m_symbolPointSize;
    double m_cornerRadius;
    FileAvailabilityState m_state;
    const char* m_symbolName = nullptr;
    QAccessible::Role m_role = QAccessible::Graphic;
};

}  // namespace tovrin
