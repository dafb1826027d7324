/*
 * Turns a role into a colour through two constant tables: the role selects a system colour and
 * perhaps an alpha of its own, and the system colour holds four variants from which scheme and
 * contrast pick one. Case names sit in an array parallel to the roles, so conversion both ways
 * depends on the enum, the role array and the name array keeping the same order. Nothing here
 * changes at run time.
 */
#include "Tovrin/design/color_role.h"

#include <array>
#include <utility>

namespace tovrin {
namespace {

using Role = TovrinColorRole;

// The order must follow the enum, which counts from 1 without gaps, so the role at index i has the
// value i + 1; separator is 8 and sits at index 7. One lookup indexes by enum value and the other
// by array position, so an entry out of place would make them disagree.
constexpr std::array kRoles{
    Role::window, Role::content, Role::raised, Role::recessed, Role::documentBlockFill,
    Role::floatingChrome, Role::transcriptOverlayBorder, Role::separator, Role::shadow,
    Role::primaryText, Role::secondaryText, Role::tertiaryText, Role::disabledText,
    Role::linkText, Role::accent, Role::selection, Role::focus, Role::success, Role::warning,
    Role::error, Role::informational, Role::transcriptSelection, Role::transcriptSearchScrim,
    Role::mediaImage, Role::mediaVideo, Role::mediaAudio, Role::mediaDocument, Role::mediaOther,
    Role::badgeScrim, Role::badgeForeground,
};

// The size comes from the role array, so a surplus name does not compile, but a missing one leaves
// an empty view at the end without an error. Add a new name at the same position as its role.
constexpr std::array<std::string_view, kRoles.size()> kNames{
    "window", "content", "raised", "recessed", "documentBlockFill",
    "floatingChrome", "transcriptOverlayBorder", "separator", "shadow",
    "primaryText", "secondaryText", "tertiaryText", "disabledText",
    "linkText", "accent", "selection", "focus", "success", "warning",
    "error", "informational", "transcriptSelection", "transcriptSearchScrim",
    "mediaImage", "mediaVideo", "mediaAudio", "mediaDocument", "mediaOther",
    "badgeScrim", "badgeForeground",
};

// The desktop colours the roles draw on. Several roles share one of them on
// purpose, so a later change of one value moves every role that uses it.
enum class SystemColor {
    windowBackground = 1,
    controlBackground,
    underPageBackground,
    textBackground,
    quaternaryFill,
    separator,
    black,
    white,
    label,
    secondaryLabel,
    tertiaryLabel,
    disabledControlText,
    link,
    controlAccent,
    selectedContentBackground,
    keyboardFocusIndicator,
    green,
    orange,
    red,
    blue,
    teal,
    purple,
    pink,
};

struct RoleEntry {
    SystemColor color;
    double alpha;  // < 0: keep the system colour's own alpha
};

// With no default label, compilers that check switches over enums can point out a role that has no
// entry.
constexpr RoleEntry roleEntry(Role role)
{
    switch (role) {
    case Role::window: return {SystemColor::windowBackground, -1};
    case Role::content: return {SystemColor::controlBackground, -1};
    case Role::raised: return {SystemColor::underPageBackground, -1};
    case Role::recessed: return {SystemColor::textBackground, -1};
    case Role::documentBlockFill: return {SystemColor::quaternaryFill, -1};
    case Role::floatingChrome: return {SystemColor::underPageBackground, -1};
    case Role::transcriptOverlayBorder: return {SystemColor::separator, -1};
    case Role::separator: return {SystemColor::separator, -1};
    case Role::shadow: return {SystemColor::black, -1};
    case Role::primaryText: return {SystemColor::label, -1};
    case Role::secondaryText: return {SystemColor::secondaryLabel, -1};
    case Role::tertiaryText: return {SystemColor::tertiaryLabel, -1};
    case Role::disabledText: return {SystemColor::disabledControlText, -1};
    case Role::linkText: return {SystemColor::link, -1};
    case Role::accent: return {SystemColor::controlAccent, -1};
    case Role::selection: return {SystemColor::selectedContentBackground, -1};
    case Role::focus: return {SystemColor::keyboardFocusIndicator, -1};
    case Role::success: return {SystemColor::green, -1};
    case Role::warning: return {SystemColor::orange, -1};
    case Role::error: return {SystemColor::red, -1};
    case Role::informational: return {SystemColor::blue, -1};
    case Role::transcriptSelection: return {SystemColor::orange, -1};
    // This alpha takes the place of black's full opacity, giving a 10% black veil in both schemes,
    // since black has the same value in all four variants.
    case Role::transcriptSearchScrim: return {SystemColor::black, 0.1};
    case Role::mediaImage: return {SystemColor::teal, -1};
    case Role::mediaVideo: return {SystemColor::purple, -1};
    case Role::mediaAudio: return {SystemColor::pink, -1};
    case Role::mediaDocument: return {SystemColor::blue, -1};
    case Role::mediaOther: return {SystemColor::secondaryLabel, -1};
    case Role::badgeScrim: return {SystemColor::black, 0.55};
    case Role::badgeForeground: return {SystemColor::white, -1};
    }
    // Only a value that is no enumerator gets here; it resolves to opaque black instead of leaving
    // the result undefined.
    return {SystemColor::black, -1};
}

// One colour per scheme, with stronger variants where increased contrast
// matters: text, separators and the focus ring. Values are 0xAARRGGBB.
struct Variants {
    QRgb light;
    QRgb dark;
    QRgb lightIncreased;
    QRgb darkIncreased;
};

// Repeats the standard pair as the increased pair, so a colour built this way does not react to
// the contrast setting.
constexpr Variants same(QRgb light, QRgb dark) { return {light, dark, light, dark}; }

constexpr Variants variants(SystemColor color)
{
    switch (color) {
    case SystemColor::windowBackground: return same(0xFFEEEEF0, 0xFF26262A);
    case SystemColor::controlBackground: return same(0xFFFFFFFF, 0xFF1C1C1F);
    case SystemColor::underPageBackground: return same(0xFFE1E1E6, 0xFF34343A);
    case SystemColor::textBackground: return same(0xFFFFFFFF, 0xFF161618);
    case SystemColor::quaternaryFill: return same(0x0D000000, 0x14FFFFFF);
    // Black in light and white in dark, at partial alpha, so the line tints whatever lies beneath
    // it. Increased contrast raises only the alpha: in light from 0x1F (31 of 255, about 12%) to
    // 0x59 (89, about 35%).
    case SystemColor::separator: return {0x1F000000, 0x24FFFFFF, 0x59000000, 0x66FFFFFF};
    case SystemColor::black: return same(0xFF000000, 0xFF000000);
    case SystemColor::white: return same(0xFFFFFFFF, 0xFFFFFFFF);
    case SystemColor::label: return {0xDB000000, 0xDBFFFFFF, 0xFF000000, 0xFFFFFFFF};
    case SystemColor::secondaryLabel: return {0x85000000, 0x8CFFFFFF, 0xB8000000, 0xC2FFFFFF};
    case SystemColor::tertiaryLabel: return {0x45000000, 0x42FFFFFF, 0x85000000, 0x85FFFFFF};
    case SystemColor::disabledControlText: return {0x40000000, 0x40FFFFFF, 0x73000000, 0x73FFFFFF};
    case SystemColor::link: return same(0xFF0B5CC4, 0xFF4DA3FF);
    case SystemColor::controlAccent: return same(0xFF1E6ED4, 0xFF3B8CF0);
    case SystemColor::selectedContentBackground: return same(0xFF1E6ED4, 0xFF2762BE);
    // Half transparent at standard contrast; increased contrast makes it opaque and also shifts
    // the blue, darker in light and paler in dark.
    case SystemColor::keyboardFocusIndicator: return {0x801E6ED4, 0x803B8CF0, 0xFF0B4FA8, 0xFF7DB6FF};
    case SystemColor::green: return same(0xFF2F9E4A, 0xFF3DC25D);
    case SystemColor::orange: return same(0xFFE5820E, 0xFFF39D32);
    case SystemColor::red: return same(0xFFD63A31, 0xFFEF544B);
    case SystemColor::blue: return same(0xFF1C73DE, 0xFF318DF4);
    case SystemColor::teal: return same(0xFF2A9AA8, 0xFF4CC0CC);
    case SystemColor::purple: return same(0xFF8E47C6, 0xFFB36BE6);
    case SystemColor::pink: return same(0xFFDE356E, 0xFFF05B8B);
    }
    return same(0xFF000000, 0xFF000000);
}

// Enum values start at 1, so window maps to 0 and badgeForeground, 30, to 29. A value of 0 wraps
// to the largest size_t, which lets the single upper-bound check in rawValue catch it too.
std::size_t indexOf(Role role) { return static_cast<std::size_t>(static_cast<int>(role) - 1); }

}  // namespace

// The span views a constant with static storage, so callers may keep it for the life of the
// program.
std::span<const TovrinColorRole> allColorRoles() { return kRoles; }

std::string_view rawValue(TovrinColorRole role)
{
    const std::size_t i = indexOf(role);
    return i < kNames.size() ? kNames[i] : std::string_view{};
}

std::optional<TovrinColorRole> colorRoleFromRawValue(std::string_view raw)
{
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == raw)
            return kRoles[i];
    }
    return std::nullopt;
}

// For example, secondaryText in dark with increased contrast leads to secondaryLabel with no alpha
// of its own, then to 0xC2FFFFFF: white at alpha 194 of 255.
QColor appKitColor(TovrinColorRole role, TovrinColorScheme scheme, TovrinColorSchemeContrast contrast)
{
    const RoleEntry entry = roleEntry(role);
    const Variants v = variants(entry.color);
    const bool dark = scheme == TovrinColorScheme::dark;
    const bool increased = contrast == TovrinColorSchemeContrast::increased;
    const QRgb rgba = increased ? (dark ? v.darkIncreased : v.lightIncreased) : (dark ? v.dark : v.light);
    // fromRgba keeps the alpha byte; the QColor constructor that takes a QRgb ignores it and would
    // make the translucent labels and separators opaque.
    QColor color = QColor::fromRgba(rgba);
    // The role's alpha replaces the table's alpha and is not multiplied with it. Negative means
    // unset because 0 is itself a valid alpha, fully transparent.
    if (entry.alpha >= 0)
        color.setAlphaF(static_cast<float>(entry.alpha));
    return color;
}

QColor appKitColor(TovrinColorRole role, const TovrinDesignContext& context)
{
    return appKitColor(role, context.colorScheme, context.contrast);
}

}  // namespace tovrin
