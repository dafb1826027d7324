#pragma once
// The inspector's "Output" card of one folder: per output type where files
// made from its media are saved, whether that is the folder's own rule
// ("Custom") or the app default, and a menu that changes or clears it.
//
//   auto* card = new OutputInspectorCard(state.outputDestinations(), state.directoryChooser(), folder,
//                                        [&](const TovrinFailure& f) { report(f); });
//
// Loads when shown and again at every new rules revision. Publishes the
// probe "inspector.output": each row as its raw value, "=" and its line,
// joined by "/". Main thread only.

#include "Tovrin/outputs/outputsettings/output_inspector_card_model.h"

#include <QWidget>

#include <filesystem>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace tovrin {

class ElidingLabel;
class Probe;

class OutputInspectorCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kProbe[] = "inspector.output";

    struct RowViews {
        QWidget* row;
        ElidingLabel* line;
        QLabel* badge;
        QToolButton* menuButton;
        QMenu* menu;
    };

    OutputInspectorCard(OutputDestinationService& outputs, DirectoryChoosing& chooser,
                        const std::filesystem::path& folder, OutputInspectorCardModel::FailureSink failures,
                        QWidget* parent = nullptr);
    ~OutputInspectorCard() override;

    OutputInspectorCardModel& model() { return m_model; }
    const OutputInspectorCardModel& model() const { return m_model; }
    const std::vector<RowViews>& rowViews() const { return m_rows; }
    QPushButton* clearRulesButton() const { return m_clear; }
    QString probeText() const;

private:
    void sync();

    OutputInspectorCardModel m_model;
    std::vector<RowViews> m_rows;
    QPushButton* m_clear = nullptr;
    Probe* m_probe = nullptr;
    QObject* m_appearance = nullptr;  // deleted first: a closing window hides the card while it goes
};

}  // namespace tovrin
