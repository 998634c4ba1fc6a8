// The checker's hints: for a problem of a file, what to write instead, in
// one line. Each function gives the hint's text (without path, line or
// the word "hint"), or an empty text when it knows none.
#pragma once

#include <span>
#include <string>

#include "cfg/cfg_fields.h"
#include "cfg/cfg_read_facts.h"

// The field `element` of the entry kind `entry` (null: the metadata), as
// the registry has it; null for none.
const cfg_field_info *cfgcheck_hint_field(const char *entry, const char *element);

// For an element or entity reference the reader passed over.
std::string cfgcheck_hint_passed_over(const cfg_document_passed_over &what);

// For a refused setting: the value, and what the field takes where it
// takes a number or a fixed word, with the word most likely meant (by
// spelling, by the migration's renaming of version-0 formats, or a common
// word for yes or no). Nothing for a secret.
std::string cfgcheck_hint_value(const cfg_document_refusal &what);

// For a reference to no entry: the closest of `names`, the names of the
// entries of the kind it refers to.
std::string cfgcheck_hint_reference(const char *name, std::span<const char *const> names);

// For a root element not recognized.
std::string cfgcheck_hint_root(const char *name);
