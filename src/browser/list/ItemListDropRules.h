#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The rules of the item list's drags and drops, of its share limit and of the names its exports take, without
// widgets so that tables of cases check them.
namespace ItemListDropRules {

enum class Operation { None, Copy, Move };

// Where a drop falls in the grid: before an item (between two cards, or after the last) or onto one.
enum class GridPosition { Before, On };

// The grid: nothing while a search shows; files from outside are copied in (the import refuses what it cannot
// take); items dragged inside the application move when dropped before an item and are refused onto one.
[[nodiscard]] Operation gridDropOperation(bool searching, bool fromInsideApplication, GridPosition position);
// The lists: files are copied in above a row only, never onto one, never into a saved view or during a search.
[[nodiscard]] Operation tableDropOperation(bool smartView, bool searching, bool aboveRow);
// Cards may be dragged out or reordered except in a saved view and during a search.
[[nodiscard]] bool gridCanDrag(bool smartView, bool searching);

// A share may carry at most 10 MiB of files.
inline constexpr qint64 ShareSizeLimit = 10'485'760;
// Whether items of those file sizes may be shared together; a negative size counts as nothing, and sums that
// would overflow are over the limit.
[[nodiscard]] bool shareSizeAllowed(const QList<qint64>& fileSizes);

// The name an exported file takes in the chosen folder: the last path component of the item's file name, without
// control characters; never "", "." or "..", which fall back to `fallback` (itself made safe).
[[nodiscard]] QString exportFileName(const QString& fileName, const QString& fallback);
// A free path in the folder for that name: the name itself, else with " - Copy" before the extension, as often as
// needed; always inside the folder.
[[nodiscard]] QString uniqueExportPath(const QString& folder, const QString& name);

} // namespace ItemListDropRules
