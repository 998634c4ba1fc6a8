// Which known name a misspelt one most likely meant: for the hints of the
// checker and of the migration, which name an element that their readers
// pass over the same way.
#pragma once

#include <span>

// The name in `known` that `name` most likely misspells: the one closest
// to it, at most one edit away for a name of up to four letters and two
// for a longer one (an edit adds, drops or changes one letter, or swaps two
// neighbours), where letter case (as strcasecmp folds it in the C locale)
// and '-' for '_' cost nothing. Null when none is that close, when two are
// equally close, and for a name longer than any known one could be
// misspelt as. The work is bounded by the number of known names, whatever
// `name` holds.
const char *spelling_closest(const char *name, std::span<const char *const> known);
