/*
 * Builds a mute button and a slider that show the viewer's volume and report the user's changes
 * back. Values from the viewer go through setValues() and refresh() to showVolume(), which moves
 * the knob with signals blocked, so they never come back as a user change. A move by mouse, key or
 * screen reader emits valueChanged, which updates the slider's own volume, announces it and then
 * calls the viewer's callback. An accessibility factory supplies the interface that speaks the
 * value as a percent.
 */
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_volume_control.h"

#include "Tovrin/design/symbol_label.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/viewerchrome/viewer_chrome_labels.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_buttons.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

#include <cmath>

namespace tovrin {

namespace VolumeLabels = ViewerVolumeLabels;

namespace {

// The slider as a screen reader sees it: "Volume", valued "<n> percent".
class VolumeSliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit VolumeSliderAccessible(ViewerVolumeSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    // The cast relies on the factory below, which creates this interface only for that class.
    ViewerVolumeSlider* slider() const { return static_cast<ViewerVolumeSlider*>(widget()); }

    // Qt asks here for the value interface; without this branch a screen reader could not read or
    // set the slider's number.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return slider()->spokenValue();
        return QAccessibleWidget::text(kind);
    }
    QVariant currentValue() const override { return slider()->value(); }
    // Signals are not blocked here, so a change made by a screen reader reaches the viewer like a
    // move of the knob. QSlider keeps the value within its range.
    void setCurrentValue(const QVariant& value) override { slider()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }
};

QAccessibleInterface* volumeSliderAccessible(const QString& className, QObject* object) {
    // The name must match the meta-object's, namespace included, so renaming the class means
    // changing this string. For other classes the null result lets Qt go on looking.
    if (className == QLatin1String("tovrin::ViewerVolumeSlider") && object && object->isWidgetType())
        return new VolumeSliderAccessible(static_cast<ViewerVolumeSlider*>(object));
    return nullptr;
}

float sliderVolume(int value) {
    return static_cast<float>(value) / static_cast<float>(ViewerVolumeControl::kSliderSteps);
}

}  // namespace

ViewerVolumeSlider::ViewerVolumeSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    // A static local runs its initialiser once, so the factory is registered with the first slider
    // and not again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(volumeSliderAccessible);
        return true;
    }();
    (void)installed;
    setRange(0, ViewerVolumeControl::kSliderSteps);
    // With 1000 steps, an arrow key moves 50 (5 percent) and a page step 100 (10 percent).
    setSingleStep(ViewerVolumeControl::kSliderSteps / 20);
    setPageStep(ViewerVolumeControl::kSliderSteps / 10);
    // Connected before the control adds its own handler, and Qt calls handlers in order of
    // connection, so the shown volume is already current when the viewer's callback runs.
    connect(this, &QSlider::valueChanged, this, [this](int value) {
        m_volume = sliderVolume(value);
        announce();
    });
}

void ViewerVolumeSlider::showVolume(float volume) {
    const float shown = VolumeLabels::shownVolume(volume);
    // Compares volumes, not knob positions. A shown volume of 0.3337 puts the knob at 334 but is
    // kept as 0.3337, so a change too small to move the knob is still announced.
    const bool changed = shown != m_volume;
    m_volume = shown;
    const int position = static_cast<int>(std::lround(shown * ViewerVolumeControl::kSliderSteps));
    {
        // The viewer's own value, not the user's: no change signal for it.
        const QSignalBlocker quiet(this);
        setValue(position);
    }
    // The blocked signal also keeps the constructor's handler from running, so the announcement is
    // made here.
    if (changed) announce();
}

QString ViewerVolumeSlider::spokenValue() const { return VolumeLabels::spokenValue(m_volume); }

void ViewerVolumeSlider::announce() {
    QAccessibleValueChangeEvent changed(this, spokenValue());
    QAccessible::updateAccessibility(&changed);
}

ViewerVolumeControl::ViewerVolumeControl(float volume, bool isMuted, int sliderWidth, std::function<void()> toggleMute,
                                         std::function<void(float)> setVolume, QWidget* parent)
    : QWidget(parent), m_toggleMute(std::move(toggleMute)), m_setVolume(std::move(setVolume)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(VolumeLabels::spacing);

    m_mute = new QToolButton(this);
    m_mute->setAutoRaise(true);
    m_mute->setFocusPolicy(Qt::TabFocus);
    setAutomationIdentifier(m_mute, InteractionID::Viewer::mute);
    auto* symbolRow = new QHBoxLayout(m_mute);
    symbolRow->setContentsMargins(0, 0, 0, 0);
    const QSize frame(VolumeLabels::symbolFrameWidth, VolumeLabels::symbolFrameHeight);
    m_symbol = new TovrinSymbolLabel(VolumeLabels::widestSpeakerSymbol, TovrinColorRole::primaryText, frame, m_mute);
    m_symbol->setFixedSize(frame);
    // The label covers part of the button; mouse events must pass through it for a click to press
    // the button.
    m_symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    symbolRow->addWidget(m_symbol, 0, Qt::AlignCenter);
    // Sized once for the widest symbol, so changing the symbol never moves the slider.
    m_mute->setFixedSize(frame + QSize(8, 8));
    // The member is read at click time, so setCallbacks() needs no reconnecting, and an empty
    // function is skipped. The symbol changes only when the viewer calls setValues().
    connect(m_mute, &QToolButton::clicked, this, [this] {
        if (m_toggleMute) m_toggleMute();
    });

    m_slider = new ViewerVolumeSlider(this);
    setAutomationIdentifier(m_slider, InteractionID::Viewer::volume);
    m_slider->setAccessibleName(QString::fromLatin1(VolumeLabels::volumeLabel));
    m_slider->setToolTip(QString::fromLatin1(VolumeLabels::volumeLabel));
    m_slider->setFixedWidth(sliderWidth);
    // Every move of the knob, a click on the track or a key; the slider's own
    // press and release are not changes.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        if (m_setVolume) m_setVolume(sliderVolume(value));
    });

    row->addWidget(m_mute, 0, Qt::AlignVCenter);
    row->addWidget(m_slider, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Comes last because refresh() uses the symbol, button and slider made above.
    setValues(volume, isMuted);
}

void ViewerVolumeControl::setValues(float volume, bool isMuted) {
    // Holds what the viewer last passed in; moving the knob does not change it until the viewer
    // reports back.
    m_volume = volume;
    m_isMuted = isMuted;
    refresh();
}

void ViewerVolumeControl::setSliderWidth(int sliderWidth) { m_slider->setFixedWidth(sliderWidth); }

void ViewerVolumeControl::setCallbacks(std::function<void()> toggleMute, std::function<void(float)> setVolume) {
    m_toggleMute = std::move(toggleMute);
    m_setVolume = std::move(setVolume);
}

const std::string& ViewerVolumeControl::symbolName() const { return m_symbol->symbolName(); }

void ViewerVolumeControl::refresh() {
    m_symbol->setSymbol(VolumeLabels::speakerSymbolName(m_volume, m_isMuted), TovrinColorRole::primaryText);
    m_mute->setAccessibleName(VolumeLabels::muteLabel(m_isMuted));
    m_mute->setToolTip(viewerMuteShortcutHelp(m_isMuted));
    m_slider->showVolume(m_volume);
}

}  // namespace tovrin
