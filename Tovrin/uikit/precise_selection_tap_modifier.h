#pragma once
// A single click that selects and a double click that opens, exclusively:
// the single click runs only once the double-click interval has passed
// without a second click, so the first click of a double click never
// selects. Watches the view and the children that pass clicks up to it;
// the clicks still reach them.
//
//   new PreciseSelectionTapModifier(tile, [=] { select(id); }, [=] { open(id); });
//
// Main thread only.

#include "Tovrin/observation/delay_timer.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QWidget;

namespace tovrin {

class PreciseSelectionTapModifier final : public QObject {
    Q_OBJECT
public:
    // The timer waits out the double-click interval; tests hand in a fake.
    PreciseSelectionTapModifier(QWidget* content, std::function<void()> onSelect, std::function<void()> onOpen,
                                std::shared_ptr<DelayTimer> timer = makeEventLoopDelayTimer());
    ~PreciseSelectionTapModifier() override;

    bool isSelectPending() const { return m_pending.has_value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cancelPending();

    std::function<void()> m_onSelect;
    std::function<void()> m_onOpen;
    std::shared_ptr<DelayTimer> m_timer;
    std::optional<std::stop_source> m_pending;
};

}  // namespace tovrin
