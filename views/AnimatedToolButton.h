/*
 * A QToolButton that publishes its icon edge and pulse factor as Qt properties, so an animation
 * can drive both by property name while paintEvent draws the current values.
 */
#pragma once

#include "AnimatedButtonBase.h"

#include <QToolButton>

// The icon-only, square variant of the animated button.
class AnimatedToolButton : public QToolButton, public AnimatedButtonBase {
    Q_OBJECT
    Q_PROPERTY(int icon_size READ icon_size WRITE set_icon_size)
    Q_PROPERTY(double pulse_scale READ pulse_scale WRITE set_pulse_scale)
public:
    explicit AnimatedToolButton(const QString& svg_data, int normal_size = 32, int hover_size = 48,
                                QWidget* parent = nullptr);
    ~AnimatedToolButton() override;

    // The getters return current_size and _pulse_scale, which are inherited from
    // AnimatedButtonBase.
    int icon_size() const { return current_size; }
    void set_icon_size(int value);
    double pulse_scale() const { return _pulse_scale; }
    void set_pulse_scale(double value);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
