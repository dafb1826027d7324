/*
 * Builds the demo window's pages out of plain widgets decorated by the design library. Each sample
 * group comes from a function that returns a layout without a parent widget; section() puts a
 * heading over it, and buildDesignDemo stacks the sections in one column. Samples get object
 * names, mostly with the prefix from demoId and the raw value of the role they show, so that a
 * widget dump can be matched to roles. The design root must be installed on the window first,
 * because the appearance is read while the page is built. A second, much smaller page hosts the
 * background intelligence settings panel.
 */
#include "design_demo_window.h"

#include "Tovrin/intelligenceruntime/agentlifecycle/agentlifecycle_ui/background_intelligence_settings_panel.h"
#include "TovrinInteractionTypes/interaction_types.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovrin {
namespace {

// The length is passed along because a string_view need not end in a null character.
QString name(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
// Gives the demo's own widgets one common prefix: "cards" becomes "design-demo.cards". Samples
// that stand for real controls take their InteractionID instead.
QString demoId(const QString& suffix) { return QStringLiteral("design-demo.") + suffix; }

// The label has no parent yet; it gets one when its layout is installed on a widget.
QLabel* label(const QString& text, TovrinTypographyRole role, TovrinColorRole color = TovrinColorRole::primaryText)
{
    auto* l = new QLabel(text);
    tovrinFont(l, role);
    tovrinForeground(l, color);
    return l;
}

// A titled group of samples.
QWidget* section(const QString& id, const QString& title, QLayout* content)
{
    auto* box = new QWidget;
    box->setObjectName(demoId(id));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(label(title, TovrinTypographyRole::sectionHeading));
    // The content layout arrives without a parent. Adding it here hands it to the column and makes
    // the sample widgets children of the box, so they are shown and deleted with it.
    column->addLayout(content);
    return box;
}

// A striped backdrop, so translucent fills show what is behind them.
class Backdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Read on every paint, so the stripes use the accent of the appearance in force at that
        // moment.
        const TovrinDesignContext c = tovrinDesign(this);
        // Each stripe climbs at 45 degrees from the bottom edge to the top. Starting at -height()
        // covers the top left corner too: with a height of 88 the first line runs from (-88, 88)
        // to (0, 0). Starting at 0 would leave that triangle bare.
        for (int x = -height(); x < width(); x += 16) {
            p.setPen(QPen(appKitColor(TovrinColorRole::accent, c), 6));
            p.drawLine(x, height(), x + height(), 0);
        }
    }
};

// Stands in for a playing video: a dark picture whatever the scheme.
class DarkPicture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The gradient runs corner to corner in widget coordinates, so it is rebuilt from the
        // current size on each paint.
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(0x14, 0x1a, 0x24));
        g.setColorAt(1, QColor(0x22, 0x2a, 0x38));
        p.fillRect(rect(), g);
        // Needed only for the round edge of the ellipse; the filled rectangle before it has
        // straight edges.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3a, 0x46, 0x5a));
        // The centre moves with the size but the radius stays 40. At the 170 pixel height used
        // below the centre is at y = 51, so the circle spans 11 to 91 and is not cut off at the
        // top.
        p.drawEllipse(QPointF(width() * 0.7, height() * 0.3), 40, 40);
    }
};

// The size is fixed so that the length of a caption cannot change the sample's area. The stretch
// pushes the caption to the bottom edge.
QWidget* tile(const QString& id, const QString& caption, int width = 120, int height = 64)
{
    auto* w = new QWidget;
    w->setObjectName(demoId(id));
    w->setFixedSize(width, height);
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(10, 8, 10, 8);
    column->addStretch();
    column->addWidget(label(caption, TovrinTypographyRole::metadata, TovrinColorRole::secondaryText));
    return w;
}

// The numbers in the captions are plain text, not read from the design library; if the card style
// changes there, they have to be edited here.
QLayout* cards()
{
    auto* row = new TovrinFlowLayout(nullptr, 16, 12);
    for (bool prominent : {true, false}) {
        auto* card = tile(prominent ? QStringLiteral("card.prominent") : QStringLiteral("card.plain"),
                          prominent ? QStringLiteral("Prominent card (14)") : QStringLiteral("Plain card (10)"), 180, 72);
        tovrinCardBackground(card, prominent);
        row->addWidget(card);
    }
    return row;
}

QLayout* materials()
{
    // The flow layout is installed on the backdrop itself, which makes the tiles its children.
    // They are therefore painted over the stripes, and a translucent material lets them show
    // through.
    auto* backdrop = new Backdrop;
    backdrop->setObjectName(demoId(QStringLiteral("materials.backdrop")));
    auto* row = new TovrinFlowLayout(backdrop, 12, 12);
    row->setContentsMargins(12, 12, 12, 12);
    for (TovrinMaterialRole role : allMaterialRoles()) {
        auto* w = tile(QStringLiteral("material.") + name(rawValue(role)), name(rawValue(role)), 150);
        tovrinMaterialBackground(w, role, TovrinShape::roundedRectangle(10));
        row->addWidget(w);
    }
    // section() takes a layout, not a widget, so the backdrop is wrapped in one.
    auto* outer = new QHBoxLayout;
    outer->addWidget(backdrop);
    return outer;
}

QLayout* shadows()
{
    auto* row = new TovrinFlowLayout(nullptr, 16, 20);
    row->setContentsMargins(8, 8, 8, 16);
    for (TovrinShadowRole role : allShadowRoles()) {
        const bool drawer = role == TovrinShadowRole::edgeDrawer;
        // Only the edge drawer shadow is shown twice, once for each direction; the other roles get
        // the single value 1. The drawer therefore yields two tiles, and the suffix added below
        // keeps their object names apart.
        for (double direction : drawer ? std::vector<double>{1, -1} : std::vector<double>{1}) {
            QString id = QStringLiteral("shadow.") + name(rawValue(role));
            QString caption = name(rawValue(role));
            if (drawer) {
                // A positive direction is named trailing and drawn with a right arrow, a negative
                // one leading with a left arrow.
                id += direction > 0 ? QStringLiteral(".trailing") : QStringLiteral(".leading");
                caption += direction > 0 ? QStringLiteral(" →") : QStringLiteral(" ←");
            }
            auto* w = tile(id, caption, 140);
            tovrinBackground(w, TovrinColorRole::content);
            tovrinShadow(w, role, direction);
            row->addWidget(w);
        }
    }
    return row;
}

QLayout* highlights()
{
    auto* row = new TovrinFlowLayout(nullptr, 12, 12);
    auto add = [&](QWidget* w) { row->addWidget(w); };

    auto* focused = new QLineEdit(QStringLiteral("Focus outline on"));
    // The program's main function looks this field up by the same identifier to feed its "typed"
    // probe and to give it the starting focus. With another name here both would silently stop
    // working.
    focused->setObjectName(QString::fromStdString(InteractionID::Tags::name(false)));
    focused->setFixedWidth(150);
    // The outline is switched by the flag given here, on for this field and off for the button
    // below, so both states can be seen at once. Nothing in this function links it to the real
    // keyboard focus.
    tovrinFocusOutline(focused, true, 1.0, 3, TovrinShape::roundedRectangle(5));
    add(focused);
    auto* unfocused = new QPushButton(QStringLiteral("Add"));
    unfocused->setObjectName(QString::fromStdString(InteractionID::Tags::add(false)));
    tovrinFocusOutline(unfocused, false, 1.0, 3, TovrinShape::roundedRectangle(5));
    add(unfocused);

    auto* selected = tile(QStringLiteral("selection.on"), QStringLiteral("Selected (0.12)"));
    // The opacity is repeated in the caption above, so change the two together. The unselected
    // tile gets the same opacity and shape and differs only in the flag.
    tovrinSelectionBackground(selected, true, 0.12, TovrinShape::roundedRectangle(8));
    add(selected);
    auto* unselected = tile(QStringLiteral("selection.off"), QStringLiteral("Not selected"));
    tovrinSelectionBackground(unselected, false, 0.12, TovrinShape::roundedRectangle(8));
    add(unselected);

    // A hand-picked list: a status role added to the library does not appear until it is added
    // here, unlike the sections that loop over all roles of a family.
    for (TovrinColorRole role : {TovrinColorRole::success, TovrinColorRole::warning, TovrinColorRole::error,
                                 TovrinColorRole::informational}) {
        auto* w = tile(QStringLiteral("status.") + name(rawValue(role)), name(rawValue(role)), 100);
        tovrinStatusBackground(w, role, 0.16, TovrinShape::capsule());
        add(w);
    }
    // Shown for its look and identifier only; no handler is connected to it in this file.
    auto* clear = new QPushButton(QStringLiteral("Clear Selection"));
    clear->setObjectName(QString::fromUtf8(InteractionID::Selection::clear));
    add(clear);
    return row;
}

QLayout* statusLabels()
{
    auto* row = new TovrinFlowLayout(nullptr, 18, 10);
    // One label's status colour, text colour and title. The titles are plain C strings in UTF-8
    // and are converted when the label is made.
    struct Item {
        TovrinColorRole role;
        TovrinColorRole text;
        const char* title;
    };
    // Each role appears once, which matters because the object names below are made from the role
    // alone. Primary and secondary text colours alternate so that both are seen beside a status
    // colour.
    const Item items[] = {
        {TovrinColorRole::success, TovrinColorRole::primaryText, "Transcribed"},
        {TovrinColorRole::warning, TovrinColorRole::secondaryText, "Waiting for models"},
        {TovrinColorRole::error, TovrinColorRole::primaryText, "Could not read file"},
        {TovrinColorRole::informational, TovrinColorRole::secondaryText, "Indexing"},
    };
    for (const Item& item : items) {
        // An empty QIcon is passed, so no picture is supplied by the demo.
        auto* l = new TovrinStatusLabel(QIcon(), QString::fromUtf8(item.title), {item.role, item.text});
        l->setObjectName(demoId(QStringLiteral("status-label.") + name(rawValue(item.role))));
        row->addWidget(l);
    }
    auto* surface = new TovrinColorSurface(TovrinColorRole::accent);
    surface->setObjectName(demoId(QStringLiteral("color-surface")));
    // A colour surface is given an explicit size here, as in the colour swatches below, because it
    // holds no text that could set one.
    surface->setFixedSize(160, 28);
    row->addWidget(surface);
    return row;
}

QLayout* transcriptOverlay()
{
    auto* picture = new DarkPicture;
    picture->setObjectName(QString::fromUtf8(InteractionID::Viewer::videoSurface));
    // Only the height is fixed; the width follows the window, and the side margins below keep the
    // panel 40 pixels from each edge.
    picture->setFixedHeight(170);
    auto* column = new QVBoxLayout(picture);
    column->setContentsMargins(40, 16, 40, 18);
    // The stretch comes before the panel and so pushes it to the bottom of the picture, where
    // subtitles sit over a video.
    column->addStretch();
    auto* panel = new QWidget;
    panel->setObjectName(QString::fromUtf8(InteractionID::TranscriptPanel::floatingSurface));
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(16, 10, 16, 10);
    inner->addWidget(label(QStringLiteral("00:01:12 → 00:01:15"), TovrinTypographyRole::numericReadout,
                           TovrinColorRole::secondaryText));
    auto* line = label(QStringLiteral("…and that is where the road trip really began."), TovrinTypographyRole::body);
    // Lets the sentence break on narrow windows rather than force a minimum width on the whole
    // page.
    line->setWordWrap(true);
    inner->addWidget(line);
    tovrinTranscriptOverlay(panel);
    // The panel takes two separate decorations, the overlay surface and the shadow role meant for
    // it; neither call here stands in for the other.
    tovrinShadow(panel, TovrinShadowRole::transcriptOverlay);
    column->addWidget(panel);
    auto* row = new QHBoxLayout;
    row->addWidget(picture);
    return row;
}

// Tag names pass through the same normalisation type that yields a display form and a key. The
// display form becomes the visible text and the key goes into the identifier, so a test should
// look a chip up by key, not by what it reads on screen.
QLayout* chips()
{
    auto* container = new QWidget;
    container->setObjectName(demoId(QStringLiteral("chips")));
    auto* flow = new TovrinFlowLayout(container, 6, 6);
    for (const QString& tag : designDemoTagNames()) {
        const auto normalized = TovrinTagName::normalized(tag.toStdString());
        // A name that does not normalise is left out without a message, so there can be fewer
        // chips than names in the list.
        if (!normalized)
            continue;
        auto* chip = new QLabel(QString::fromStdString(normalized->display));
        chip->setObjectName(QString::fromStdString(InteractionID::Tags::token(normalized->key, false)));
        chip->setContentsMargins(10, 3, 10, 3);
        tovrinFont(chip, TovrinTypographyRole::controlLabel);
        tovrinStatusBackground(chip, TovrinColorRole::accent, 0.18, TovrinShape::capsule());
        flow->addWidget(chip);
    }
    // The chips sit on a container widget with its own object name; this outer layout exists only
    // to hand that widget to section().
    auto* row = new QVBoxLayout;
    row->addWidget(container);
    return row;
}

QLayout* colorSwatches()
{
    auto* grid = new TovrinFlowLayout(nullptr, 10, 6);
    // Loops over the library's own list, so a new colour role shows up here without a change.
    for (TovrinColorRole role : allColorRoles()) {
        auto* swatch = new QWidget;
        swatch->setObjectName(demoId(QStringLiteral("color.") + name(rawValue(role))));
        auto* row = new QHBoxLayout(swatch);
        row->setContentsMargins(0, 0, 0, 0);
        auto* colour = new TovrinColorSurface(role);
        colour->setFixedSize(26, 18);
        row->addWidget(colour);
        row->addWidget(label(name(rawValue(role)), TovrinTypographyRole::caption, TovrinColorRole::secondaryText));
        // With one width for all, swatches line up in columns however long the role names are.
        swatch->setFixedWidth(210);
        grid->addWidget(swatch);
    }
    return grid;
}

QLayout* typographySwatches()
{
    auto* grid = new TovrinFlowLayout(nullptr, 24, 8);
    for (TovrinTypographyRole role : allTypographyRoles()) {
        // The digits are appended so that the figures of each type style can be compared along
        // with its letters. The object name leaves them out.
        auto* l = label(name(rawValue(role)) + QStringLiteral(" 0123"), role);
        l->setObjectName(demoId(QStringLiteral("typography.") + name(rawValue(role))));
        grid->addWidget(l);
    }
    return grid;
}

}  // namespace

// The list mixes spaces, digits, a hyphen and an accented letter, so the chips exercise more than
// plain words.
QStringList designDemoTagNames()
{
    return {QStringLiteral("Road Trip"), QStringLiteral("Family"),    QStringLiteral("Café"),
            QStringLiteral("Summer 2024"), QStringLiteral("Interviews"), QStringLiteral("B-Roll"),
            QStringLiteral("Drone"),     QStringLiteral("Sunset"),    QStringLiteral("Archive"),
            QStringLiteral("Needs Review"), QStringLiteral("Music"),  QStringLiteral("Ocean"),
            QStringLiteral("Favourites"), QStringLiteral("Behind the Scenes")};
}

void buildDesignDemo(QWidget* window)
{
    window->setObjectName(demoId(QStringLiteral("window")));
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(14);

    // Read once, when the page is built. The summary line is therefore a snapshot and would not
    // follow a later change of appearance.
    const TovrinDesignContext c = tovrinDesign(window);
    auto flag = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
    column->addWidget(label(QStringLiteral("Design system"), TovrinTypographyRole::windowTitle));
    // The five values are filled in by a single arg() call. With no options given the line starts
    // "Light · standard contrast · reduce transparency off".
    auto* summary = label(
        QStringLiteral("%1 · %2 contrast · reduce transparency %3 · reduce motion %4 · differentiate without colour %5")
            .arg(c.colorScheme == TovrinColorScheme::dark ? QStringLiteral("Dark") : QStringLiteral("Light"),
                 c.contrast == TovrinColorSchemeContrast::increased ? QStringLiteral("increased")
                                                                    : QStringLiteral("standard"),
                 flag(c.reduceTransparency), flag(c.reduceMotion), flag(c.differentiateWithoutColor)),
        TovrinTypographyRole::metadata, TovrinColorRole::secondaryText);
    summary->setObjectName(demoId(QStringLiteral("summary")));
    // A wrapped summary makes the page's height depend on its width, one reason why main asks the
    // layout for the height at the chosen width.
    summary->setWordWrap(true);
    column->addWidget(summary);

    column->addWidget(section(QStringLiteral("cards"), QStringLiteral("Cards"), cards()));
    column->addWidget(section(QStringLiteral("materials"), QStringLiteral("Materials"), materials()));
    column->addWidget(section(QStringLiteral("shadows"), QStringLiteral("Shadows"), shadows()));
    column->addWidget(section(QStringLiteral("highlights"), QStringLiteral("Focus, selection and status"), highlights()));
    column->addWidget(section(QStringLiteral("status-labels"), QStringLiteral("Status labels and colour surface"),
                              statusLabels()));
    column->addWidget(section(QStringLiteral("transcript-overlay"), QStringLiteral("Transcript overlay"),
                              transcriptOverlay()));
    column->addWidget(section(QStringLiteral("tag-chips"), QStringLiteral("Tags"), chips()));
    column->addWidget(section(QStringLiteral("colors"), QStringLiteral("Colour roles"), colorSwatches()));
    column->addWidget(section(QStringLiteral("typography"), QStringLiteral("Typography roles"), typographySwatches()));
    // Takes up spare height when the window is made taller, so the sections stay together at the
    // top.
    column->addStretch();
}

// The arguments go to the model unfiltered, so the demo's own options are among them.
void buildBackgroundIntelligenceDemo(QWidget* window, const QStringList& arguments)
{
    window->setObjectName(demoId(QStringLiteral("window")));
    tovrinBackground(window, TovrinColorRole::window);
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new BackgroundIntelligenceSettingsPanel(BackgroundIntelligenceSettingsModel::make(arguments)));
}

}  // namespace tovrin
