/*
 * Paints a button that is only an icon, centred, with the shared hover animation started by mouse
 * enter and left to run back on leave.
 */
#include "AnimatedToolButton.h"

#include "ButtonGeometry.h"

#include <QPainter>

AnimatedToolButton::AnimatedToolButton(const QString& svg, int normal, int hover, QWidget* parent)
    : QToolButton(parent), AnimatedButtonBase(*this, svg, normal, hover)
{
    bind_animations();
    // Sized from hover_size, not normal_size, so the button's size does not depend on the icon's
    // current one.
    setFixedSize(ButtonGeometry::tool_button_size(hover_size));
    update_icon(normal_size);
    setMouseTracking(true);
}

AnimatedToolButton::~AnimatedToolButton() = default;

void AnimatedToolButton::set_icon_size(int value)
{
    current_size = value;
    update_icon(value);
}

void AnimatedToolButton::set_pulse_scale(double value)
{
    _pulse_scale = value;
    // A pulse only changes how the existing icon is drawn, so a repaint is enough and nothing is
    // rendered again.
    update();
}

void AnimatedToolButton::enterEvent(QEnterEvent* event)
{
    start_animation(true);
    QToolButton::enterEvent(event);
}

void AnimatedToolButton::leaveEvent(QEvent* event)
{
    start_animation(false);
    QToolButton::leaveEvent(event);
}

void AnimatedToolButton::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    paint_icon(painter, ButtonGeometry::centred_icon_rect(size(), current_size));
}
