/*
 * Animates a tool button's icon on hover and renders that icon from SVG. start_animation() runs
 * one of two property animations; the derived button's setters store each new value in
 * current_size or _pulse_scale and ask for a repaint, and the button's paint event calls
 * paint_icon(), which reads the pulse back. Icons go from render_icon() through the cache into the
 * button by way of update_icon(). The animations need bind_animations() before they can reach the
 * properties.
 */
#include "AnimatedButtonBase.h"

#include "ButtonGeometry.h"

#include <QPainter>
#include <QRectF>
#include <QToolButton>

#include <exception>
#include <iostream>
#include <stdexcept>

AnimatedButtonBase::AnimatedButtonBase(QToolButton& button, const QString& svg, int normal, int hover)
    : normal_size(normal), hover_size(hover), current_size(normal), svg_data(svg),
      svg_renderer(std::make_unique<QSvgRenderer>(svg.toUtf8())),
      scale_animation(std::make_unique<QPropertyAnimation>()),
      pulse_animation(std::make_unique<QPropertyAnimation>()), button_(button)
{
    _setup_animations();
}

AnimatedButtonBase::~AnimatedButtonBase() = default;

void AnimatedButtonBase::_setup_animations()
{
    scale_animation->setDuration(150);
    scale_animation->setEasingCurve(QEasingCurve::InOutQuad);
    pulse_animation->setDuration(100);
    pulse_animation->setEasingCurve(QEasingCurve::InOutSine);
}

void AnimatedButtonBase::bind_animations()
{
    // The animated properties belong to the derived button, which does not exist yet while
    // this base is constructed: the button's constructor binds them.
    scale_animation->setTargetObject(&button_);
    scale_animation->setPropertyName("icon_size");
    pulse_animation->setTargetObject(&button_);
    pulse_animation->setPropertyName("pulse_scale");
}

void AnimatedButtonBase::start_animation(bool enter)
{
    if (!button_.isEnabled() || current_animation_type == AnimationState::NONE)
        return;
    if (!scale_animation->targetObject())
        bind_animations();
    // Both are stopped, since current_animation_type may have changed since the last start and the
    // other animation could still be running.
    scale_animation->stop();
    pulse_animation->stop();
    if (current_animation_type == AnimationState::SCALE) {
        scale_animation->setStartValue(current_size);
        scale_animation->setEndValue(enter ? hover_size : normal_size);
        scale_animation->start();
    } else if (current_animation_type == AnimationState::PULSE) {
        // Leaving at a scale of 1.04 animates from 1.04 to 1.0, still over the full duration.
        const double current_scale = _pulse_scale;
        pulse_animation->setStartValue(current_scale);
        pulse_animation->setEndValue(enter ? 1.1 : 1.0);
        pulse_animation->start();
    }
}

void AnimatedButtonBase::update_icon(int size)
{
    const QPixmap pixmap = render_icon(size, !button_.isEnabled());
    // On failure the button keeps the icon it had.
    if (pixmap.isNull())
        return;
    button_.setIcon(QIcon(pixmap));
    button_.setIconSize(QSize(size, size));
}

QPixmap AnimatedButtonBase::render_icon(int size, bool disabled)
{
    // The enabled and disabled looks of one size are separate entries, so switching between them
    // does not render again.
    const std::pair<int, bool> cache_key{size, disabled};
    if (const auto found = pixmap_cache.find(cache_key); found != pixmap_cache.end())
        return found->second;
    if (!svg_renderer->isValid())
        return QPixmap();
    try {
        const double device_pixel_ratio = button_.devicePixelRatioF();
        const int actual_size = ButtonGeometry::pixmap_edge(size, device_pixel_ratio);
        // Caught below like other failures: a message is printed and a null pixmap returned.
        if (actual_size <= 0)
            throw std::runtime_error("empty icon size");
        QPixmap pixmap(actual_size, actual_size);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter;
            if (!painter.begin(&pixmap))
                return QPixmap();
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                                   QPainter::TextAntialiasing);
            const QRectF target(0, 0, actual_size, actual_size);
            if (disabled) {
                painter.setOpacity(0.3);
                // Works on a copy, so svg_data keeps its colours. Only "currentColor" turns grey;
                // colours fixed in the SVG stay and are just faded by the opacity.
                const QString gray_svg =
                    QString(svg_data).replace(QStringLiteral("currentColor"), QStringLiteral("#808080"));
                QSvgRenderer temp_renderer(gray_svg.toUtf8());
                temp_renderer.render(&painter, target);
            } else {
                svg_renderer->render(&painter, target);
            }
        } // the painter ends here, also when rendering throws
        // At a screen ratio of 1 the pixmap gets ratio 2, so an edge of 64 pixels counts as 32
        // logical ones: finer detail without a larger icon.
        pixmap.setDevicePixelRatio(device_pixel_ratio * 2.0);
        pixmap_cache[cache_key] = pixmap;
        return pixmap;
    } catch (const std::exception& e) {
        std::cout << "Error rendering icon: " << e.what() << std::endl;
        return QPixmap();
    }
}

void AnimatedButtonBase::paint_icon(QPainter& painter, const QRect& icon_rect) const
{
    const bool enabled = button_.isEnabled();
    if (!enabled)
        painter.setOpacity(0.5);
    const QIcon icon = button_.icon();
    if (current_animation_type == AnimationState::PULSE && enabled) {
        const double p = _pulse_scale;
        painter.save();
        const QPointF centre = icon_rect.center();
        // Moving the centre to the origin, scaling and moving back keeps the centre fixed. At p =
        // 1.1 a point 10 pixels from it is drawn 11 pixels away, so the icon grows evenly on all
        // sides.
        painter.translate(centre);
        painter.scale(p, p);
        painter.translate(-centre);
        if (!icon.isNull())
            icon.paint(&painter, ButtonGeometry::pulse_rect(icon_rect, p));
        painter.restore();
    } else if (!icon.isNull()) {
        icon.paint(&painter, icon_rect);
    }
}
