#pragma once

#include <QString>

// The texts of the commands' error boxes, so that a person reads one plain
// sentence, then the detail.
namespace CommandErrorText {

// `prefix` (a sentence such as "Failed to open ISO file: ") followed by
// `detail`, unless the detail already opens with a sentence of its own
// ("Failed to ..."): then the detail alone, so no sentence shows twice.
QString with_prefix(const QString& prefix, const QString& detail);

// A worker's failure text ("Failed to ...:", blank line, the error, blank
// line, a hint list) without its hint list, for the boxes that bring a
// hint list of their own.
QString without_hints(const QString& message);

} // namespace CommandErrorText
