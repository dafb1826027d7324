#pragma once
// The Output panel of the settings: one row per output type with its
// app-wide destination, the switch that shows each saved file in the file
// manager, and a paragraph on per-folder rules. Everything it shows is read
// from the output destination service, so a change made anywhere shows at once.
//
//   auto* output = new OutputSettingsPanel(state.outputDestinations(), state.directoryChooser());
//
// Publishes the probe "settings.output": each row as its raw value, "=" and
// its line (the fixed folder, "No folder chosen", or the mode's title),
// joined by "/". Main thread only.

#include "Tovrin/browser/directory_choosing.h"
#include "Tovrin/outputs/destination/output_destination_service.h"

#include <QScrollArea>
#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace tovrin {

class ElidingLabel;
class Probe;
class SwitchToggle;

class OutputSettingsPanel final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "settings.output.panel";
    static constexpr char kProbe[] = "settings.output";
    static constexpr char kDividerName[] = "settings.output.divider";

    // One output type's app-wide rule: symbol, title, the fixed folder on a
    // second line, Choose… and the Destination picker.
    class OutputRuleRow final : public QWidget {
    public:
        OutputRuleRow(OutputDestinationService& outputs, DirectoryChoosing& chooser, OutputType type,
                      QWidget* parent = nullptr);

        OutputType type() const { return m_type; }
        ElidingLabel* secondLine() const { return m_secondLine; }
        QPushButton* chooseButton() const { return m_choose; }
        QComboBox* picker() const { return m_picker; }
        // The probe's text of the row, without its raw value.
        QString line() const;
        // Reads the rule from the service again.
        void sync();

    private:
        OutputDestinationService& m_outputs;
        DirectoryChoosing& m_chooser;
        OutputType m_type;
        QLabel* m_symbol = nullptr;
        ElidingLabel* m_secondLine = nullptr;
        QPushButton* m_choose = nullptr;
        QComboBox* m_picker = nullptr;
    };

    OutputSettingsPanel(OutputDestinationService& outputs, DirectoryChoosing& chooser, QWidget* parent = nullptr);
    ~OutputSettingsPanel() override;

    const std::vector<OutputRuleRow*>& rows() const { return m_rows; }
    SwitchToggle* revealToggle() const { return m_reveal; }
    QString probeText() const;

private:
    void sync();

    OutputDestinationService& m_outputs;
    std::vector<OutputRuleRow*> m_rows;
    SwitchToggle* m_reveal = nullptr;
    Probe* m_probe = nullptr;
};

}  // namespace tovrin
