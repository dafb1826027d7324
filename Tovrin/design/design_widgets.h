#pragma once
// The design system on widgets: the per-window root that publishes the
// design context, the lookup readers use, and the decorations as free
// functions on a widget.
//
//   auto* root = new TovrinDesignRootModifier(window, &settingsSource);
//   tovrinCardBackground(card, /*prominent=*/true);
//   tovrinShadow(panel, TovrinShadowRole::edgeDrawer, -1);
//   TovrinDesignContext context = tovrinDesign(someWidget);
//
// Decorations follow the context of the nearest root above the widget and
// repaint only when that context changes. Backgrounds are painted before the
// widget's own painting, outlines and borders after it (child widgets are
// drawn on top of both). Calling a decoration again replaces the previous one
// of the same kind. Main thread only.

#include "Tovrin/design/appearance_settings_source.h"
#include "Tovrin/design/design_context.h"
#include "Tovrin/design/design_modifiers.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QFrame;
class QLabel;

namespace tovrin {

// Owned by its window (a child QObject). Builds the context from the settings
// source, its theme and the reduce-motion override, applies the matching
// palette to the window and tells the decorations below it when the context
// changes by value.
class TovrinDesignRootModifier final : public QObject {
    Q_OBJECT
public:
    TovrinDesignRootModifier(QWidget* window, TovrinAppearanceSettingsSource* source, TovrinTheme theme = {},
                             std::optional<bool> reduceMotionOverride = std::nullopt);

    TovrinDesignContext context() const { return m_context; }
    void setReduceMotionOverride(std::optional<bool> reduceMotionOverride);

signals:
    void contextChanged(const tovrin::TovrinDesignContext& context);

private:
    void rebuild();

    QWidget* m_window;
    QPointer<TovrinAppearanceSettingsSource> m_source;  // not owned; may go first
    TovrinTheme m_theme;
    std::optional<bool> m_reduceMotionOverride;
    TovrinDesignContext m_context;
};

// The context of the nearest root at or above `widget`, or the default
// context when there is none.
TovrinDesignContext tovrinDesign(const QWidget* widget);

void tovrinFont(QWidget* widget, TovrinTypographyRole role, std::optional<QFont::Weight> weight = std::nullopt);
void tovrinForeground(QWidget* widget, TovrinColorRole role);
void tovrinBackground(QWidget* widget, TovrinColorRole role);
void tovrinCardBackground(QWidget* widget, bool prominent);
void tovrinMaterialBackground(QWidget* widget, TovrinMaterialRole role, TovrinShape shape);
void tovrinShadow(QWidget* widget, TovrinShadowRole role, double horizontalDirection = 1);
void tovrinFocusOutline(QWidget* widget, bool isFocused, double opacity, double lineWidth, TovrinShape shape);
void tovrinSelectionBackground(QWidget* widget, bool isSelected, double opacity, TovrinShape shape);
void tovrinStatusBackground(QWidget* widget, TovrinColorRole role, double opacity, TovrinShape shape);
void tovrinTranscriptOverlay(QWidget* widget);

// A plain horizontal rule in the separator colour, between rows or groups.
QFrame* tovrinSeparatorLine();

// A surface that is nothing but the colour of its role and takes all the
// space it is offered.
class TovrinColorSurface : public QWidget {
    Q_OBJECT
public:
    explicit TovrinColorSurface(TovrinColorRole role, QWidget* parent = nullptr);
    TovrinColorRole role() const { return m_role; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TovrinColorRole m_role;
};

// An icon and a title side by side, the icon tinted with the style's role and
// the title with its text role.
class TovrinStatusLabel : public QWidget {
    Q_OBJECT
public:
    TovrinStatusLabel(const QIcon& icon, const QString& title, TovrinStatusLabelStyle style,
                      QWidget* parent = nullptr);
    TovrinStatusLabelStyle labelStyle() const { return m_style; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* iconLabel() const { return m_icon; }

protected:
    bool event(QEvent* event) override;

private:
    void restyle();

    QIcon m_iconSource;
    TovrinStatusLabelStyle m_style;
    QLabel* m_icon;
    QLabel* m_title;
    std::optional<TovrinDesignContext> m_styledFor;
};

}  // namespace tovrin
