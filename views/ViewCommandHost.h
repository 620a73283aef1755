#pragma once

class QWidget;
class ViewCommandSink;

// A top-level window that carries a command handler for its views. The views
// look for it on their QWidget::window(); a window that is not a host (or has
// no handler yet) gets no calls.
class ViewCommandHost {
public:
    virtual ~ViewCommandHost() = default;
    virtual ViewCommandSink* view_command_sink() const = 0;

    // The handler of `widget`'s top-level window, or nullptr.
    static ViewCommandSink* sink_for(const QWidget* widget);
};
