#pragma once

#include <Qt>

// Marks a folder the user created in the editor (true). Such a folder has no
// local source: its ItemPathRole is a text the editor made up, which may well
// name an unrelated local folder, so nothing may ever be read from that path
// in its place.
inline constexpr int ItemCreatedRole = Qt::UserRole + 5;
