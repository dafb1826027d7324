#pragma once
// The inspector's contents while a Moment Watch is the destination: the
// watch summary, one selected Moment (its details with Open at Moment and
// Show Source, then why it matched), or the totals of several Moments.
//
//   section = new InspectorSectionView("Moment", state.window(), InspectorSectionFlag::info,
//                                      inspectorMomentDetails(watches, desktop, match, details));
//
// Main thread only; the models must outlive what is made here.

#include "Tovrin/appstate/inspector_sections.h"

#include <QWidget>

namespace tovrin {

class DesktopModel;
class MomentWatchesModel;

QWidget* inspectorWatchSummary(const MomentWatchLiveState& live);
QWidget* inspectorMomentDetails(MomentWatchesModel& watches, DesktopModel& desktop, const MomentMatch& match,
                                const MomentInspectorDetails& details);
QWidget* inspectorMomentMatch(const MomentMatch& match, const MomentInspectorDetails& details);
QWidget* inspectorSeveralMoments(const MomentWatchLiveState& live, const std::unordered_set<MomentMatchID>& selected);

}  // namespace tovrin
