#pragma once

#include <QRect>
#include <QSize>

// The pixel geometry of the animated buttons, as pure functions so the
// layout can be checked without painting. Divisions floor, like the layout
// was designed with; fractions of scaled edges are dropped.
class ButtonGeometry {
public:
    static int floor_div(int numerator, int denominator);

    // Icon with caption: max(hover + 24, 80) wide, hover + text height + 16 high.
    static QSize toolbar_button_size(int hover_size, int text_height);
    // Icon only: hover + 16 square.
    static QSize tool_button_size(int hover_size);

    // The icon square centred horizontally and in the band above the caption.
    static QRect icon_rect_above_text(const QSize& button, int text_height, int icon_edge);
    // The icon square centred in the whole button.
    static QRect centred_icon_rect(const QSize& button, int icon_edge);
    // The caption band: full width, ending 8 pixels above the bottom.
    static QRect text_rect(const QRect& button, int text_height);

    // The icon rectangle enlarged by `scale` about its centre (the painter's
    // transform enlarges it once more when drawing).
    static QRect pulse_rect(const QRect& icon_rect, double scale);

    // Pixel edge of a rendered icon: twice the screen density, so icons stay
    // sharp on high-density screens and under the pulse.
    static int pixmap_edge(int logical_edge, double device_pixel_ratio);
};
