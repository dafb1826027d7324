#pragma once
// The appearance and accessibility state that every design-system reader
// consults, and the rule that builds it from the system settings.
//
//   TovrinAppearanceSettings system = source.settings();
//   TovrinDesignContext context = buildDesignContext(system, TovrinTheme{}, std::nullopt);
//   if (context.reduceMotion) { /* skip the animation */ }
//
// All types here are plain values; compare them with ==.

#include <optional>

namespace tovrin {

struct TovrinTheme {
    enum class Identifier { system = 1 };
    Identifier identifier = Identifier::system;
    friend bool operator==(const TovrinTheme&, const TovrinTheme&) = default;
};

enum class TovrinColorScheme { light = 1, dark };
enum class TovrinColorSchemeContrast { standard = 1, increased };

// What the desktop (and our own preferences) say, before the application's
// reduce-motion override is applied.
struct TovrinAppearanceSettings {
    TovrinColorScheme colorScheme = TovrinColorScheme::light;
    TovrinColorSchemeContrast contrast = TovrinColorSchemeContrast::standard;
    bool reduceTransparency = false;
    bool reduceMotion = false;
    bool differentiateWithoutColor = false;
    friend bool operator==(const TovrinAppearanceSettings&, const TovrinAppearanceSettings&) = default;
};

struct TovrinDesignContext {
    TovrinTheme theme;
    TovrinColorScheme colorScheme = TovrinColorScheme::light;
    TovrinColorSchemeContrast contrast = TovrinColorSchemeContrast::standard;
    bool reduceTransparency = false;
    bool reduceMotion = false;
    bool differentiateWithoutColor = false;

    // Light, standard contrast, every flag off: what a view outside every root reads.
    static constexpr TovrinDesignContext defaultContext() { return {}; }

    friend bool operator==(const TovrinDesignContext&, const TovrinDesignContext&) = default;
};

// The context a root publishes: the system settings, with reduceMotion taken
// from the override when there is one. Pure.
TovrinDesignContext buildDesignContext(const TovrinAppearanceSettings& system, TovrinTheme theme,
                                       std::optional<bool> reduceMotionOverride);

}  // namespace tovrin
