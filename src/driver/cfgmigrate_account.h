// The account of a migration: what became of each element of the
// version-0 file, one line each, for the administrator who compares the
// old file with the new one (cfgmigrate -r).
#pragma once

#include <string>

#include "driver/cfgmigrate_convert.h"
#include "legacy/legacy_config.h"

// One line per element of `trace`, in its order (the file's), each ended
// by "\n" and made of five fields separated by tabs:
//
//   LINE  NAME  VERDICT  PLACES  REASONS
//
// LINE is the element's line in the old file and NAME its name. VERDICT
// is one of
//   moved        its value went to PLACES
//   partly       some of it went to PLACES; REASONS says why not the rest
//   dropped      nothing of it made it; REASONS says why
//   unneeded     it asks for nothing (it is empty), or for what version 1
//                does anyway; REASONS says why
//   passed-over  the reader took nothing of it (it is unknown where it
//                stands, or inside what was passed over); REASONS says why,
//                with the element most likely meant where one is close
//   holds        the root, a <reencode> or an <encdec>: its elements have
//                lines of their own; for an <encdec>, PLACES names the
//                entries it fed
// PLACES is a list of "SECTION/ENTRY(NAME)/ELEMENT" or "SECTION/ELEMENT"
// separated by ", ", and REASONS a list of the migration's words for it
// separated by " | " (the warnings that dropped any of it, then those about
// what went as it was); either may be empty. A value is never shown: only
// where it went, and why it did not. A control character, a backslash, or
// the separator of its list, in a name, a place or a reason, is shown as
// "\xHH".
std::string cfgmigrate_account_text(const legacy_trace &trace, const cfgmigrate_account &account);
