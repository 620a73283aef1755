/*
 * Cross-casts a widget's top-level window to the host interface; the cast yields nullptr for a
 * window that is no host.
 */
#include "ViewCommandHost.h"

#include <QWidget>

ViewCommandSink* ViewCommandHost::sink_for(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    const auto* host = dynamic_cast<const ViewCommandHost*>(widget->window());
    return host ? host->view_command_sink() : nullptr;
}
