#pragma once

#include "Logger.h"

#include <QString>

// The one logger of the two image views.
class ViewsLog {
public:
    static Logger& logger() { return get_logger("ExtViews"); }
    static void warning(const QString& text) { logger().warning(text.toStdString()); }
    static void error(const QString& text) { logger().error(text.toStdString()); }
};
