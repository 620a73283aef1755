#pragma once

#include <QString>
#include <Qt>

// Data roles carried by the items of the image tree (and copied to the folder
// list). Every value is a text; a role an item does not carry reads as an
// invalid QVariant, which readers treat as absent.
inline constexpr int ItemKindRole = Qt::UserRole;           // "folder" or "file"
inline constexpr int ItemPathRole = Qt::UserRole + 1;       // image path, local source path, or "///"
inline constexpr int ItemTipRole = Qt::UserRole + 2;        // tool-tip text shown by the views
inline constexpr int ItemOriginRole = Qt::UserRole + 3;     // "original" or "added"; none on the root
inline constexpr int ItemTargetPathRole = Qt::UserRole + 4; // image path of a batch-added entry only
// True on a folder the user created in the editor. Its ItemPathRole is a text the editor made
// up, which may name an unrelated local folder, so nothing is ever read from that path.
inline constexpr int ItemCreatedRole = Qt::UserRole + 5;

// The one top-level item that stands for the image.
inline const QString ROOT_ITEM_TEXT = QStringLiteral("ROOT");
inline const QString ROOT_ITEM_PATH = QStringLiteral("///");

// Values of ItemKindRole and ItemOriginRole, compared as exact texts.
inline const QString ITEM_KIND_FOLDER = QStringLiteral("folder");
inline const QString ITEM_KIND_FILE = QStringLiteral("file");
inline const QString ITEM_ORIGIN_ORIGINAL = QStringLiteral("original");
inline const QString ITEM_ORIGIN_ADDED = QStringLiteral("added");
