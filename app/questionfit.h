#pragma once

// Makes a question readable at any path length. The question of the name-conflict dialog quotes
// the full path of a file, and its template gives it three lines: a long folder would push the
// file's name and the question itself out of sight. Here the folder is shortened in the middle
// with "…" so that the line with the path fits, the name is always shown whole, and where even
// that does not fit (a very long name) the text wraps and the dialog grows to hold it. The whole
// text stays the label's tool tip and its accessible name, for screen readers.

#include <QString>

#include <string>

class QFontMetrics;
class QLabel;

namespace pelrin {

// globdir with its folder shortened in the middle so that `before`, the path and `after`
// (what stands on the same line) fit into width pixels; unchanged when it fits already. The
// file's own name is never shortened, and at least "…/" is left of the folder.
std::string FittedPath(const std::string& globdir, const QString& before, const QString& after,
                       const QFontMetrics& metrics, int width);

// Grows label downwards until its whole text is seen at its width, and moves the controls below it
// and the lower edge of its dialog down by as much. Nothing changes when the text fits.
void GrowToFit(QLabel& label);

// Gives label the whole text (as the screen shows it) as tool tip and accessible name; the tool
// tip only when it differs from what the label shows.
void OfferWholeText(QLabel& label, const QString& whole);

} // namespace pelrin
