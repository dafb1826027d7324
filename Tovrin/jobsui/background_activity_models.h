#pragma once
// What the Jobs views read and ask: the jobs centre, the window (Settings
// and the jobs request), the desktop (the file manager) and the way to a
// job's folder. The button hands it to the panel, the panel to its rows.
//
//   BackgroundActivityModels models{center, desktop, window, navigation};
//   auto* jobs = new BackgroundActivityButton(models, toolbar);

namespace tovrin {

class BackgroundActivityCenter;
class DesktopModel;
class LocationsNavigation;
class WindowModel;

struct BackgroundActivityModels {
    BackgroundActivityCenter& center;
    DesktopModel& desktop;
    WindowModel& window;
    LocationsNavigation& navigation;
};

}  // namespace tovrin
