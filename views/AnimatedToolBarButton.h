#pragma once

#include "AnimatedButtonBase.h"
#include "SVGIcons.h"  // the icon table the toolbar builds its buttons from

#include <QToolButton>

// A toolbar button that draws its SVG icon with the caption under it and
// pulses while the mouse is over it. Its size is fixed at construction.
class AnimatedToolBarButton : public QToolButton, public AnimatedButtonBase {
    Q_OBJECT
    Q_PROPERTY(int icon_size READ icon_size WRITE set_icon_size)
    Q_PROPERTY(double pulse_scale READ pulse_scale WRITE set_pulse_scale)
public:
    AnimatedToolBarButton(const QString& svg_data, const QString& name, int normal_size = 32, int hover_size = 38,
                          QWidget* parent = nullptr);
    ~AnimatedToolBarButton() override;

    int icon_size() const { return current_size; }
    void set_icon_size(int value);
    double pulse_scale() const { return _pulse_scale; }
    void set_pulse_scale(double value);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
