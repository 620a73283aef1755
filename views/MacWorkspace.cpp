/*
 * Stands in for a workspace that cannot be bound: bind reports false and icon requests throw.
 */
#include "MacWorkspace.h"

#include <stdexcept>

bool MacWorkspace::bind()
{
    return false;
}

QByteArray MacWorkspace::tiff_icon_for_file_type(const QString& ext, int edge)
{
    (void)ext;
    (void)edge;
    throw std::runtime_error("workspace not available");
}
