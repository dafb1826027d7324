#pragma once
// The export options form in a popup 320 px wide: the output mode and its
// description, an optional padding stepper (0 to 5 s in steps of 0.5), the
// sidecar and metadata checkboxes with their captions. The form says what
// differs between its users (identifier, texts, whether padding is offered);
// every edit calls changed at once, and closing calls the callback
// popUpBelow was given.
//
//   auto* popover = new ExportOptionsPopover(options, save, ExportOptionsPopover::searchForm());
//   popover->popUpBelow(button, [] { /* closed */ });
//
// Main thread only.

#include "Tovrin/clipexport/clip_export_options.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;

namespace tovrin {

class ExportOptionsPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "transcript-search.export-options";

    struct Form {
        QString identifier;
        // The padding stepper, set off by dividers before it and before the metadata choice.
        bool offersPadding = false;
        QString sidecarTitle;
        std::optional<QString> sidecarCaption;
        QString stripCaption;
    };
    // The search results' form: padding, a caption for each checkbox.
    static Form searchForm();

    ExportOptionsPopover(const ClipExportOptions& options, std::function<void(const ClipExportOptions&)> changed,
                         QWidget* parent = nullptr);
    ExportOptionsPopover(const ClipExportOptions& options, std::function<void(const ClipExportOptions&)> changed,
                         const Form& form, QWidget* parent = nullptr);
    const ClipExportOptions& options() const { return m_options; }
    // Null when the form offers no padding.
    QDoubleSpinBox* paddingStepper() const { return m_padding; }
    QCheckBox* sidecarToggle() const { return m_sidecar; }
    QCheckBox* stripToggle() const { return m_strip; }
    QButtonGroup* modeGroup() const { return m_modes; }
    QLabel* modeDescription() const { return m_description; }
    // Below anchor's bottom edge, centred on it, as a Qt::Popup; closing calls closed.
    void popUpBelow(QWidget* anchor, std::function<void()> closed = {});
    // Without the metadata checkbox and its caption (the choice passes on unchanged).
    void setOffersMetadataChoice(bool offers);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void apply();

    ClipExportOptions m_options;
    std::function<void(const ClipExportOptions&)> m_changed;
    std::function<void()> m_closed;
    QButtonGroup* m_modes;
    QLabel* m_description;
    QDoubleSpinBox* m_padding = nullptr;
    QCheckBox* m_sidecar;
    QCheckBox* m_strip;
    QWidget* m_stripDivider = nullptr;
    QWidget* m_stripCaption = nullptr;
};

}  // namespace tovrin
