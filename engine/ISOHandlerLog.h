#pragma once

#include "shell/Logger.h"

// The one logger of every ISOHandler source file.
inline Logger& iso_handler_logger()
{
    static Logger& log = get_logger("ISOHandler");
    return log;
}
