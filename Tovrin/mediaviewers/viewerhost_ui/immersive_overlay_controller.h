#pragma once
// The floating controls of the immersive viewer: whether they show, and
// whether a full-screen change must keep the immersive layout meanwhile.
// The window resets it when the immersive test flips, the viewer changes or
// the selection changes while immersive.
//
//   ImmersiveOverlayController overlay;
//   overlay.setVisible(true);     // changed()
//   overlay.reset();              // hidden, nothing preserved
//
// One change signal. Main thread only.

#include <QObject>

namespace tovrin {

class ImmersiveOverlayController final : public QObject {
    Q_OBJECT
public:
    explicit ImmersiveOverlayController(QObject* parent = nullptr);

    bool isVisible() const { return m_isVisible; }
    void setVisible(bool visible);
    bool preservesImmersiveLayoutDuringNativeFullScreen() const { return m_preservesLayout; }
    void setPreservesImmersiveLayoutDuringNativeFullScreen(bool preserves);

    // Hides the controls; the next reveal starts afresh.
    void reset();
    // How often reset ran, for tests and diagnostics.
    int resetCount() const { return m_resets; }

signals:
    void changed();

private:
    bool m_isVisible = false;
    bool m_preservesLayout = false;
    int m_resets = 0;
};

}  // namespace tovrin
