/*
 * Paints a toolbar button as an icon with its caption below and passes mouse enter and leave to
 * the shared hover animation. The animation writes through the two property setters, which trigger
 * the repaint that shows the new value.
 */
#include "AnimatedToolBarButton.h"

#include "ButtonGeometry.h"

#include <QColor>
#include <QPainter>

AnimatedToolBarButton::AnimatedToolBarButton(const QString& svg, const QString& name, int normal, int hover,
                                             QWidget* parent)
    : QToolButton(parent), AnimatedButtonBase(*this, svg, normal, hover)
{
    // QToolButton and the animation base are both complete here, so the properties can be bound.
    bind_animations();
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setText(name);
    setIconSize(QSize(normal_size, normal_size));
    // Fixed once: a later font change does not resize the button.
    setFixedSize(ButtonGeometry::toolbar_button_size(hover_size, fontMetrics().height()));
    update_icon(normal_size);
    setMouseTracking(true);
}

AnimatedToolBarButton::~AnimatedToolBarButton() = default;

void AnimatedToolBarButton::set_icon_size(int value)
{
    // Stored first because paintEvent() lays the icon out by current_size.
    current_size = value;
    update_icon(value);
    update();
}

void AnimatedToolBarButton::set_pulse_scale(double value)
{
    _pulse_scale = value;
    update();
}

void AnimatedToolBarButton::enterEvent(QEnterEvent* event)
{
    start_animation(true);
    QToolButton::enterEvent(event);
}

void AnimatedToolBarButton::leaveEvent(QEvent* event)
{
    start_animation(false);
    QToolButton::leaveEvent(event);
}

void AnimatedToolBarButton::paintEvent(QPaintEvent* event)
{
    (void)event;
    // QToolButton's own painting is not called, so no frame or background of the style appears.
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRect button = rect();
    const int text_height = fontMetrics().height();
    paint_icon(painter, ButtonGeometry::icon_rect_above_text(button.size(), text_height, current_size));
    painter.setPen(isEnabled() ? QColor(0, 0, 0) : QColor(128, 128, 128));
    // paint_icon() leaves the opacity at 0.5 when disabled; without this reset the grey caption
    // would fade too.
    painter.setOpacity(1.0);
    painter.drawText(ButtonGeometry::text_rect(button, text_height), Qt::AlignHCenter | Qt::AlignTop, text());
}
