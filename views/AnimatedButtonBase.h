#pragma once

#include "AnimationState.h"

#include <QPixmap>
#include <QPropertyAnimation>
#include <QString>
#include <QSvgRenderer>

#include <map>
#include <memory>
#include <utility>

class QPainter;
class QRect;
class QToolButton;

// What both animated buttons share: the hover animations and the rendering
// and caching of the SVG icon. Combined with a QToolButton, which it drives
// through the reference it is given.
class AnimatedButtonBase {
public:
    virtual ~AnimatedButtonBase();
    AnimatedButtonBase(const AnimatedButtonBase&) = delete;
    AnimatedButtonBase& operator=(const AnimatedButtonBase&) = delete;

    void _setup_animations();
    // Toward the hover state (enter) or back to rest; from the current value,
    // so leaving half-way reverses smoothly. Nothing while disabled or NONE.
    void start_animation(bool enter = true);
    // Renders (or fetches) the icon of edge `size` and sets it on the button.
    void update_icon(int size);
    // The icon pixmap for an edge of `size` logical pixels, rendered at twice
    // the screen density; a null pixmap on failure (never cached).
    QPixmap render_icon(int size, bool disabled = false);

    int normal_size;
    int hover_size;
    int current_size;
    double _pulse_scale = 1.0;
    QString svg_data;
    std::unique_ptr<QSvgRenderer> svg_renderer;
    std::unique_ptr<QPropertyAnimation> scale_animation;
    std::unique_ptr<QPropertyAnimation> pulse_animation;
    AnimationState current_animation_type = AnimationState::PULSE;
    // Keyed by (edge, disabled); the device pixel ratio is not part of the key.
    std::map<std::pair<int, bool>, QPixmap> pixmap_cache;

protected:
    AnimatedButtonBase(QToolButton& button, const QString& svg, int normal, int hover);

    // Points both animations at the button's "icon_size" and "pulse_scale".
    // Called by each button's constructor, once the properties exist.
    void bind_animations();

    // Draws the button's icon into `icon_rect`: enlarged by the pulse while
    // enabled, plain at half opacity while disabled. Leaves the opacity set.
    void paint_icon(QPainter& painter, const QRect& icon_rect) const;

private:
    QToolButton& button_;
};
