/*
 * Computes button sizes, icon and caption rectangles and pixmap edges in whole pixels from plain
 * numbers, with no state between calls.
 */
#include "ButtonGeometry.h"

#include <algorithm>
#include <cmath>

// C++ division truncates towards zero, so an inexact negative result is lowered by one: -5 / 2
// gives -2, then -3. The denominator must not be zero.
int ButtonGeometry::floor_div(int numerator, int denominator)
{
    const int quotient = numerator / denominator;
    const bool inexact = quotient * denominator != numerator;
    return (inexact && ((numerator < 0) != (denominator < 0))) ? quotient - 1 : quotient;
}

QSize ButtonGeometry::toolbar_button_size(int hover_size, int text_height)
{
    return QSize(std::max(hover_size + 24, 80), hover_size + text_height + 16);
}

QSize ButtonGeometry::tool_button_size(int hover_size)
{
    return QSize(hover_size + 16, hover_size + 16);
}

QRect ButtonGeometry::icon_rect_above_text(const QSize& button, int text_height, int icon_edge)
{
    return QRect(floor_div(button.width() - icon_edge, 2), floor_div(button.height() - text_height - icon_edge, 2),
                 icon_edge, icon_edge);
}

QRect ButtonGeometry::centred_icon_rect(const QSize& button, int icon_edge)
{
    return QRect(floor_div(button.width() - icon_edge, 2), floor_div(button.height() - icon_edge, 2), icon_edge,
                 icon_edge);
}

QRect ButtonGeometry::text_rect(const QRect& button, int text_height)
{
    return QRect(button.left(), button.height() - text_height - 8, button.width(), text_height);
}

// A 32 pixel icon at left 10 with scale 1.25 grows by 8, so it moves 4 left to 6 and becomes 40
// wide.
QRect ButtonGeometry::pulse_rect(const QRect& icon_rect, double scale)
{
    const double left = icon_rect.left() - std::floor(icon_rect.width() * (scale - 1.0) / 2.0);
    const double top = icon_rect.top() - std::floor(icon_rect.height() * (scale - 1.0) / 2.0);
    const double width = icon_rect.width() * scale;
    const double height = icon_rect.height() * scale;
    return QRect(int(left), int(top), int(width), int(height));
}

// An edge of 32 at ratio 1.5 gives 96.
int ButtonGeometry::pixmap_edge(int logical_edge, double device_pixel_ratio)
{
    return int(logical_edge * device_pixel_ratio * 2.0);
}
