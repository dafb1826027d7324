#pragma once
// The least results pane of the Moment Watch that is the library
// destination, carrying its identifier; the Moment Watch results views
// replace it. Main thread only.

#include <QWidget>

namespace tovrin {

class MomentWatchResultsView final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "moment-watch.results";
    explicit MomentWatchResultsView(QWidget* parent = nullptr);
};

}  // namespace tovrin
