#pragma once
// The card that shows where an exported clip or merged output came from:
// each source with the windows cut from it (a found source opens at a
// clipped moment, a missing one says where it was last seen), then the
// query, cut mode, padding and export date.
//
//   ClipProvenanceData::load(launcher, media, store, inspector, [=](auto data) {
//       if (data) layout->addWidget(new ClipProvenanceCard(appState.viewers(), *data));
//   });
//
// Main thread only. A source opens only while the viewers live.

#include "Tovrin/clipexport/provenance/clip_provenance_data.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLocale;

namespace tovrin {

class ViewersModel;

class ClipProvenanceCard final : public QWidget {
    Q_OBJECT
public:
    using SourceGroup = ClipProvenanceSourceGroup;

    // Automation identifiers: "clip-provenance.source.<group>" for a header,
    // "clip-provenance.entry.<group>.<entry>" for an entry row,
    // "clip-provenance.value.<Label>" for a settings value.
    ClipProvenanceCard(ViewersModel& viewers, ClipProvenanceData data, QWidget* parent = nullptr);

    const ClipProvenanceData& data() const { return m_data; }
    std::vector<SourceGroup> sourceGroups() const { return clipProvenanceSourceGroups(m_data.origin); }

    // Asks the state, from a main-thread task, to open the source at
    // `resolvedPath` (at `seconds` when given), naming this card's exported
    // file as the one the user comes from.
    void openSource(const std::string& resolvedPath, std::optional<double> seconds);

    // The "Exported" text: the date abbreviated and the time shortened, in `locale`.
    static QString exportDateText(SystemTime date, const QLocale& locale);

private:
    QWidget* sourceGroupView(const SourceGroup& group, int groupIndex);
    QWidget* entryRow(const ClipOriginEntry& entry, const std::optional<std::string>& resolved, int groupIndex,
                      int entryIndex);

    QPointer<ViewersModel> m_viewers;
    ClipProvenanceData m_data;
};

}  // namespace tovrin
