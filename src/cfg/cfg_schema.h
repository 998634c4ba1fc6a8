// A RELAX NG schema of the version-1 document, made from the field tables
// (cfg_fields.h) so that it names every section, entry and field the
// reader knows and no other. Editors validate and complete a document
// against it while it is written; it is a help, not the judge: it knows
// nothing of references, merges, placeholders, file modes or anything
// else that needs more than one element to tell, and the checker stays
// the one that says whether the client will take a file.
//
// What it takes is never less than what the checker accepts: the sections
// in any order and as often as wanted, the entries of a section, each field
// at most once an entry (a repeating field as often as wanted), any
// attributes (the client reads none), text anywhere outside the fields,
// fixed words in any letter case, numbers as whole numbers within their
// bounds, texts no longer than their bound in characters. Element names
// are taken only in the letter case the writer writes them, and in no
// namespace, which the checker also asks for.
#pragma once

#include <string>

enum class cfg_schema_syntax : unsigned char {
    xml,     // the XML syntax (.rng), for xmllint, jing and most editors
    compact, // the compact syntax (.rnc), for Emacs's nxml-mode
};

// The whole schema, as a file holds it.
std::string cfg_schema_text(cfg_schema_syntax syntax);
