/*
 * Builds the image viewer's controls, a toolbar row made in several widths and the two floating
 * groups of play mode, and keeps them in step with an ImageToolbarState. While the widgets are
 * created, those that depend on state are registered in an ImageViewerControlSet; setState then
 * pushes enabled flags, ranges, texts and tooltips to them through its apply. User input runs the
 * other way, through the callbacks handed over at construction. The toolbar leaves its layout to
 * Qt, while the play-mode groups are positioned by hand over their surface and faded in and out
 * with a shared animation.
 */
#include "Tovrin/mediaviewers/mediaviewers_ui/image_viewer_toolbar.h"

#include "Tovrin/design/color_role.h"
#include "Tovrin/design/design_widgets.h"
#include "Tovrin/design/symbol_icon.h"
#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/viewerchrome/viewer_chrome_labels.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_buttons.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QAction>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolButton>

#include <cmath>

namespace tovrin {

namespace T = ImageViewerTexts;

namespace {

// QSlider holds integers, so a scale of 1.25 is stored as 1250. The constant is a double so that
// dividing back gives 1.25 again; integer division would give 1.
constexpr double kSliderUnits = 1000;  // slider steps per unit of scale

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

QIcon tovrinSymbolIcon(const char* symbol, const QWidget* widget) {
    return symbolIcon(symbol, appKitColor(TovrinColorRole::primaryText, tovrinDesign(widget)));
}

// The line is returned without a parent, like the widgets from the helpers below; the layout it is
// added to hands it to the widget that layout belongs to.
QFrame* toolbarDivider(int height) {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(height);
    return line;
}

QLabel* readout() {
    auto* label = new QLabel;
    tovrinFont(label, TovrinTypographyRole::numericReadout);
    tovrinForeground(label, TovrinColorRole::secondaryText);
    return label;
}

ViewerSymbolButton* symbolButton(const char* title, const char* symbol, const std::function<void()>& action,
                                 bool showsTitle, const QString& help = {}) {
    auto* button = new ViewerSymbolButton(text(title), symbol, action);
    button->setShowsTitle(showsTitle);
    // Set whether or not the title is shown, so an icon-only button still has a name for assistive
    // technology.
    button->setAccessibleName(text(title));
    if (!help.isEmpty()) button->setToolTip(help);
    return button;
}

QSlider* zoomSlider(const std::function<void(double)>& setZoomScale) {
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setAccessibleName(QStringLiteral("Zoom"));
    // sliderMoved comes from dragging and not from setValue, so a state written by apply cannot
    // loop back into setZoomScale.
    QObject::connect(slider, &QSlider::sliderMoved, slider, [setZoomScale](int value) {
        if (setZoomScale) setZoomScale(value / kSliderUnits);
    });
    return slider;
}

// Reports hovering over a floating group, for the overlay's pointer pin.
class HoverReporter final : public QObject {
public:
    // The watched widget is the parent and deletes the reporter with itself, which is why callers
    // can create one and keep no pointer. Moving from the group onto one of its own buttons sends
    // the group no Leave, so the report stays true until the pointer leaves the whole group.
    HoverReporter(QWidget* widget, std::function<void(bool)> hover) : QObject(widget), m_hover(std::move(hover)) {
        widget->setAttribute(Qt::WA_Hover);
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (m_hover && event->type() == QEvent::Enter) m_hover(true);
        if (m_hover && event->type() == QEvent::Leave) m_hover(false);
        // False lets the event go on to the widget; the reporter only observes.
        return false;
    }

private:
    std::function<void(bool)> m_hover;
};

}  // namespace

// Without a shortcut row the title stands alone and extraAlternative is ignored. With one, a row
// shown as "A" and an alternative "B" are passed on as "A or B".
QString imageShortcutHelpText(const ImageShortcutHelp& help) {
    if (!help.row) return help.title;
    QString shown = linuxShortcutText(*help.row);
    if (!help.extraAlternative.isEmpty()) shown += QStringLiteral(" or ") + help.extraAlternative;
    return viewerHelpText(help.title, shown);
}

// Writes to the registered widgets of every toolbar variant, not just the visible one, so a
// variant is already current when a resize brings it up. Empty lists are simply skipped, which
// lets play mode use the same set without sliders or navigation buttons.
void ImageViewerControlSet::apply(const ImageToolbarState& state) {
    for (auto* widget : rotate) widget->setEnabled(state.rotateEnabled);
    for (auto* action : rotateActions) action->setEnabled(state.rotateEnabled);
    for (auto* widget : reset) widget->setEnabled(state.resetRotationEnabled);
    for (auto* action : resetActions) action->setEnabled(state.resetRotationEnabled);
    for (auto* widget : playMode) widget->setEnabled(state.playModeEnabled);
    for (auto* button : trash) button->setActionEnabled(state.trashEnabled);
    for (auto* slider : sliders) {
        // Keeps the range and value changes below from being signalled as if they were input; the
        // slider still repaints.
        const QSignalBlocker quiet(slider);
        // The range goes first because setValue clamps to it: with an old maximum of 4000, a new
        // value of 5000 would be cut to 4000. Rounding picks the nearest step, so 1.2346 becomes
        // 1235 rather than 1234.
        slider->setRange(int(std::lround(state.sliderRange.minimum * kSliderUnits)),
                         int(std::lround(state.sliderRange.maximum * kSliderUnits)));
        // Rounding NaN or infinity to an integer has no defined result, so such a scale leaves the
        // slider's value alone, apart from clamping to the new range.
        if (std::isfinite(state.zoomScale)) slider->setValue(int(std::lround(state.zoomScale * kSliderUnits)));
    }
    for (auto* label : zoomReadouts) label->setText(state.zoomReadout);
    for (auto* label : rotationReadouts) {
        // No rotation text hides the label altogether.
        label->setVisible(state.rotationReadout.has_value());
        label->setText(state.rotationReadout.value_or(QString()));
    }
    for (auto* label : accessibleRotationReadouts) label->setAccessibleName(state.rotationAccessibleName);
    for (auto* buttons : navigation) {
        buttons->previousButton()->setToolTip(state.navigation.previous);
        buttons->nextButton()->setToolTip(state.navigation.next);
    }
}

// ---- Toolbar

ImageViewerToolbar::ImageViewerToolbar(ImageViewerControlActions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    setFixedHeight(int(kImageToolbarRowHeight));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(int(kImageSurfaceInset), 0, int(kImageSurfaceInset), 0);
    m_row = new FirstFittingRow;
    // Variants are added in enum order because variant() and variantName() use the enum value as
    // the row's index. The loop relies on the values running without gaps from full to compact.
    for (int which = full; which <= compact; ++which) m_row->addAlternative(makeVariant(Variant(which)));
    layout->addWidget(m_row, 1);
    // Applies the initial state to the new widgets. It has to follow the loop, since apply reaches
    // only what makeVariant has registered.
    setState(m_state);
}

int ImageViewerToolbar::currentVariant() const { return m_row->currentAlternative(); }
QWidget* ImageViewerToolbar::variant(Variant which) const { return m_row->alternative(which); }

// Takes an int so that the result of currentVariant() can be passed straight in; a number that
// matches no variant gives "none".
const char* ImageViewerToolbar::variantName(int variant) {
    switch (variant) {
    case full: return "full";
    case mediumWithSlider: return "medium-slider";
    case medium: return "medium";
    case compact: return "compact";
    default: return "none";
    }
}

void ImageViewerToolbar::setState(const ImageToolbarState& state) {
    m_state = state;
    m_controls.apply(state);
}

// Builds one complete row with its own widgets, since a widget can sit in only one parent, and
// registers the state-dependent ones in m_controls. The compact row returns early; the others
// share the rest of the method.
QWidget* ImageViewerToolbar::makeVariant(Variant which) {
    const auto& a = m_actions;
    auto* variant = new QWidget;
    auto* row = new QHBoxLayout(variant);
    row->setContentsMargins(0, 0, 0, 0);
    const bool wide = which == full;
    const int spacing = wide ? 12 : 8;
    row->setSpacing(spacing);
    // Returns the widget as a plain QWidget, which suits the lists that only need setEnabled.
    // Trash buttons, sliders and readouts are registered separately because apply calls methods of
    // their own types.
    auto add = [row](QWidget* widget) {
        row->addWidget(widget, 0, Qt::AlignVCenter);
        return widget;
    };

    // Rotate Left, Rotate Right and Reset Rotation as menu items, enabled with the buttons.
    const auto addRotationItems = [&](QMenu* menu) {
        const auto item = [&](const char* title, const std::function<void()>& action, std::vector<QAction*>& into) {
            into.push_back(menu->addAction(text(title)));
            // The callback is captured by copy because the connection outlives this call; an empty
            // one makes the item do nothing.
            QObject::connect(into.back(), &QAction::triggered, menu, [action] { if (action) action(); });
        };
        item(T::rotateLeft, a.rotateLeft, m_controls.rotateActions);
        item(T::rotateRight, a.rotateRight, m_controls.rotateActions);
        item(T::resetRotation, a.resetRotation, m_controls.resetActions);
    };

    add(new ViewerBackButton(!wide, viewerBackShortcutHelp(), a.back));
    add(toolbarDivider(kDividerHeight));
    auto* navigation = new ViewerNavigationButtons(spacing, {}, {}, a.previous, a.next);
    if (!wide) {
        navigation->previousButton()->setShowsTitle(false);
        navigation->nextButton()->setShowsTitle(false);
    }
    // The tooltips of these two buttons come from the state, so they are filled in by apply.
    m_controls.navigation.push_back(navigation);
    add(navigation);

    const auto addPlayModeAndTrash = [&](bool labelled) {
        auto* play = symbolButton(T::playMode, T::playModeSymbol, a.togglePlayMode, false,
                                  imageShortcutHelpText(imagePlayModeHelp()));
        // Replaces the name symbolButton has just set. The labelled flag changes only this
        // accessible name; the button shows no title either way.
        play->setAccessibleName(labelled ? text(T::enterPlayMode) : text(T::playMode));
        m_controls.playMode.push_back(add(play));
        auto* trash = new ViewerTrashButton(false, a.moveToTrash);
        m_controls.trash.push_back(trash);
        add(trash);
    };

    // The narrowest row moves fit, actual size, zoom and rotation into one menu and has neither
    // slider nor readouts.
    if (which == compact) {
        row->addSpacing(6);
        auto* more = new QToolButton;
        more->setText(text(T::moreActions));
        more->setIcon(tovrinSymbolIcon(T::moreActionsSymbol, more));
        more->setToolButtonStyle(Qt::ToolButtonIconOnly);
        more->setAutoRaise(true);
        more->setPopupMode(QToolButton::InstantPopup);
        // Hides the arrow Qt draws on a button that has a menu.
        more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        setAutomationIdentifier(more, InteractionID::Viewer::moreActions);
        more->setAccessibleName(text(T::moreActions));
        more->setToolTip(text(T::moreActionsHelp));
        // setMenu does not take ownership, so the button is made the menu's parent to have both
        // deleted together.
        auto* menu = new QMenu(more);
        // These four items are not registered in m_controls, so they stay enabled whatever the
        // state; the rotation items below follow it.
        QObject::connect(menu->addAction(text(T::fit)), &QAction::triggered, menu, [f = a.fit] { if (f) f(); });
        QObject::connect(menu->addAction(text(T::actualSize)), &QAction::triggered, menu, [f = a.actualSize] { if (f) f(); });
        QObject::connect(menu->addAction(text(T::zoomIn)), &QAction::triggered, menu, [f = a.zoomIn] { if (f) f(); });
        QObject::connect(menu->addAction(text(T::zoomOut)), &QAction::triggered, menu, [f = a.zoomOut] { if (f) f(); });
        menu->addSeparator();
        addRotationItems(menu);
        more->setMenu(menu);
        add(more);
        row->addStretch(1);
        addPlayModeAndTrash(false);
        return variant;
    }

    add(toolbarDivider(kDividerHeight));
    auto* fit = new ViewerFitButton(a.fit);
    auto* actual = new ViewerActualSizeButton(a.actualSize);
    fit->setShowsTitle(wide);
    actual->setShowsTitle(wide);
    add(fit);
    add(actual);
    // An empty help text makes symbolButton set no tooltip, so the shortcut hint appears only
    // where the title is hidden.
    add(symbolButton(T::zoomOut, T::zoomOutSymbol, a.zoomOut, wide,
                     wide ? QString() : imageShortcutHelpText(imageZoomOutHelp())));
    add(symbolButton(T::zoomIn, T::zoomInSymbol, a.zoomIn, wide,
                     wide ? QString() : imageShortcutHelpText(imageZoomInHelp())));

    if (wide) {
        add(toolbarDivider(kDividerHeight));
        // Only the full row has rotation buttons. The narrower ones offer the same commands as
        // menu items, which apply enables through rotateActions and resetActions.
        m_controls.rotate.push_back(add(symbolButton(T::rotateLeft, T::rotateLeftSymbol, a.rotateLeft, true)));
        m_controls.rotate.push_back(add(symbolButton(T::rotateRight, T::rotateRightSymbol, a.rotateRight, true)));
        auto* reset = new QToolButton;
        reset->setText(text(T::resetRotation));
        reset->setAutoRaise(true);
        QObject::connect(reset, &QToolButton::clicked, reset, [f = a.resetRotation] { if (f) f(); });
        m_controls.reset.push_back(add(reset));
    }
    // This slider is the only difference between mediumWithSlider and medium.
    if (which == full || which == mediumWithSlider) {
        auto* slider = zoomSlider(a.setZoomScale);
        if (wide) {
            slider->setFixedWidth(180);
        } else {
            // A range instead of a fixed width lets the slider give way as the row narrows.
            slider->setMinimumWidth(80);
            slider->setMaximumWidth(150);
        }
        m_controls.sliders.push_back(slider);
        add(slider);
    }
    auto* zoom = readout();
    if (!wide) {
        // The minimum width and right alignment keep the controls that follow from shifting as the
        // readout's text changes length, as long as it fits in 38 pixels.
        zoom->setMinimumWidth(38);
        zoom->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    m_controls.zoomReadouts.push_back(zoom);
    add(zoom);
    if (wide) {
        auto* rotation = readout();
        m_controls.rotationReadouts.push_back(rotation);
        m_controls.accessibleRotationReadouts.push_back(rotation);
        add(rotation);
        row->addStretch(1);
    } else {
        auto* menuButton = new QToolButton;
        menuButton->setIcon(tovrinSymbolIcon(T::rotateRightSymbol, menuButton));
        menuButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
        menuButton->setAutoRaise(true);
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        menuButton->setAccessibleName(text(T::rotation));
        menuButton->setToolTip(text(T::rotation));
        auto* menu = new QMenu(menuButton);
        addRotationItems(menu);
        menuButton->setMenu(menu);
        add(menuButton);
        row->addSpacing(4);
        row->addStretch(1);
    }
    addPlayModeAndTrash(true);
    return variant;
}

// ---- Play mode

ImagePlayModeControls::ImagePlayModeControls(QWidget* surface, ImageViewerControlActions actions)
    : QObject(surface), m_surface(surface), m_actions(std::move(actions)) {
    // Reads the member because the parameter has already been moved from.
    const auto& a = m_actions;
    // Both groups are children of the surface but in none of its layouts; place() positions them.
    m_bar = new QWidget(surface);
    tovrinMaterialBackground(m_bar, TovrinMaterialRole::floatingChrome, TovrinShape::roundedRectangle(12));
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(12, 9, 12, 9);
    bar->setSpacing(10);
    bar->addWidget(symbolButton(T::zoomOut, T::zoomOutSymbol, a.zoomOut, false, imageShortcutHelpText(imageZoomOutHelp())));
    bar->addWidget(symbolButton(T::zoomIn, T::zoomInSymbol, a.zoomIn, false, imageShortcutHelpText(imageZoomInHelp())));
    // The title, symbol and action given here are provisional: setState rewrites them with each
    // state.
    m_fitToggle = symbolButton(T::actualSize, ViewerButtonLabels::actualSizeSymbol, a.actualSize, false);
    bar->addWidget(m_fitToggle);
    bar->addWidget(toolbarDivider(14));
    m_controls.rotate.push_back(symbolButton(T::rotateLeft, T::rotateLeftSymbol, a.rotateLeft, false));
    m_controls.rotate.push_back(symbolButton(T::rotateRight, T::rotateRightSymbol, a.rotateRight, false));
    // The list was empty before the two lines above, so this adds exactly those buttons, in that
    // order.
    for (auto* widget : m_controls.rotate) bar->addWidget(widget);
    bar->addWidget(toolbarDivider(14));
    auto* zoom = readout();
    m_controls.zoomReadouts.push_back(zoom);
    bar->addWidget(zoom);
    auto* rotation = readout();
    m_controls.rotationReadouts.push_back(rotation);
    bar->addWidget(rotation);
    new HoverReporter(m_bar, a.hover);

    m_exitGroup = new QWidget(surface);
    tovrinMaterialBackground(m_exitGroup, TovrinMaterialRole::floatingChrome, TovrinShape::roundedRectangle(12));
    auto* group = new QHBoxLayout(m_exitGroup);
    group->setContentsMargins(10, 8, 10, 8);
    group->setSpacing(4);
    group->addWidget(symbolButton(T::exitPlayMode, T::exitPlayModeSymbol, a.exitPlayMode, false,
                                  imageShortcutHelpText(imageExitPlayModeHelp())));
    auto* trash = new ViewerTrashButton(false, a.moveToTrash);
    m_controls.trash.push_back(trash);
    group->addWidget(trash);
    new HoverReporter(m_exitGroup, a.hover);

    // Visibility and fading work on this list, while place() moves only these two groups.
    m_floating = {m_bar, m_exitGroup};
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(200);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // A widget that joined through addFloating during a fade has no opacity effect yet and is
        // passed over until the next one.
        for (QWidget* widget : m_floating)
            if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect()))
                effect->setOpacity(value.toDouble());
    });
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        for (QWidget* widget : m_floating) {
            widget->setGraphicsEffect(nullptr);  // drawn directly once settled
            // Fading out keeps the widgets visible until this point, as hiding them sooner would
            // leave nothing to fade. Stopping the animation does not emit finished, so a reversed
            // fade never lands here halfway.
            widget->setVisible(m_shown);
        }
    });
    surface->installEventFilter(this);
    // Needs the fit toggle and both groups to exist, since it rewrites the toggle and ends in
    // place().
    setState({});
    setShown(false);
}

// The widget takes on the current visibility at once and joins later fades; its position stays
// with the caller.
void ImagePlayModeControls::addFloating(QWidget* widget) {
    m_floating.push_back(widget);
    widget->setVisible(m_shown);
}

void ImagePlayModeControls::setState(const ImageToolbarState& state) {
    m_controls.apply(state);
    // Fitted, the toggle offers the actual size; otherwise it offers fit.
    m_showsActualSize = state.fitToggleShowsActualSize;
    const bool actual = m_showsActualSize;
    // Text, name, icon, identifier, tooltip and action change together, so what the toggle
    // displays matches what a click does.
    m_fitToggle->setText(text(actual ? T::actualSize : T::fit));
    m_fitToggle->setAccessibleName(text(actual ? T::actualSize : T::fit));
    m_fitToggle->setIcon(tovrinSymbolIcon(actual ? ViewerButtonLabels::actualSizeSymbol : ViewerButtonLabels::fitSymbol,
                                          m_fitToggle));
    setAutomationIdentifier(m_fitToggle, actual ? InteractionID::Viewer::actualSize : InteractionID::Viewer::fit);
    m_fitToggle->setToolTip(imageShortcutHelpText(actual ? imageActualSizeHelp() : imageFitHelp()));
    m_fitToggle->setAction(actual ? m_actions.actualSize : m_actions.fit);
    // New readout or toggle text can change the bar's width, so it is measured and centred again.
    place();
}

// A repeated request either reasserts visibility when settled or lets the running fade finish. A
// changed request starts a new fade, or switches at once when not animated.
void ImagePlayModeControls::setShown(bool shown, bool animated) {
    if (shown == m_shown && m_fade->state() != QAbstractAnimation::Running) {
        for (QWidget* widget : m_floating) widget->setVisible(shown);
        return;
    }
    if (shown == m_shown) return;
    m_shown = shown;
    // Must be read before stop(), which ends the Running state. Reversing a fade-out at opacity
    // 0.4 continues from 0.4 up to 1 instead of jumping to 0; from rest, showing starts at 0 and
    // hiding at 1.
    const double from = m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().toDouble()
                                                                        : (shown ? 0.0 : 1.0);
    m_fade->stop();
    // Positions the groups before they become visible, so they do not first appear at an old
    // place.
    if (shown) place();
    if (!animated) {
        for (QWidget* widget : m_floating) {
            // An interrupted fade may have left an effect at partial opacity, which would
            // otherwise remain.
            widget->setGraphicsEffect(nullptr);
            widget->setVisible(shown);
        }
        return;
    }
    for (QWidget* widget : m_floating) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(widget);
            widget->setGraphicsEffect(effect);
        }
        // Set before the widget becomes visible, so that it does not flash at full strength when
        // fading in.
        effect->setOpacity(from);
        widget->setVisible(true);
    }
    m_fade->setStartValue(from);
    m_fade->setEndValue(shown ? 1.0 : 0.0);
    m_fade->start();
}

bool ImagePlayModeControls::eventFilter(QObject* watched, QEvent* event) {
    // The surface already has its new size when the Resize event arrives, so place() can read it
    // here, and the event still goes on to the surface.
    if (watched == m_surface && event->type() == QEvent::Resize) place();
    return QObject::eventFilter(watched, event);
}

void ImagePlayModeControls::place() {
    m_bar->adjustSize();
    m_exitGroup->adjustSize();
    const int width = m_surface->width();
    const int height = m_surface->height();
    // Centred, at least 24 in from the left, right and bottom edges.
    const int barWidth = std::min(m_bar->sizeHint().width(), std::max(0, width - 48));
    // With a surface 400 wide and a hint of 420, the bar is cut to 352 and sits at x = 24; at 1000
    // wide it keeps 420 and sits at x = 290. Below 48 the width becomes 0 rather than negative.
    m_bar->resize(barWidth, m_bar->sizeHint().height());
    m_bar->move((width - barWidth) / 2, height - 24 - m_bar->height());
    const bool rightToLeft = m_surface->layoutDirection() == Qt::RightToLeft;
    // move() takes plain coordinates that Qt does not mirror, so right-to-left is handled by hand.
    // A group 80 wide on a surface 1000 wide goes to x = 904, or to x = 16 when mirrored.
    m_exitGroup->move(rightToLeft ? 16 : width - 16 - m_exitGroup->width(), 16);
    // Keeps both groups above siblings added to the surface later.
    m_bar->raise();
    m_exitGroup->raise();
}

}  // namespace tovrin
