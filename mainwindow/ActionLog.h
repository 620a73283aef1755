#pragma once

#include "Logger.h"

#include <QString>

#include <exception>
#include <string>

// The command handler's one logger.
inline Logger& action_log()
{
    static Logger& logger = get_logger("ActionHandler");
    return logger;
}

// The text of the exception being handled, for "<prefix>" + text messages.
inline QString current_error_text()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
