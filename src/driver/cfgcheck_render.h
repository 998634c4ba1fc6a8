// The checker's renderings of its records, for the places administrators
// act on them: the lines compilers write, which editors and grep-style
// tools take as they are; JSON for scripts; GitHub Actions' workflow
// commands, which annotate the line in a pull request.
#pragma once

#include <cstdio>
#include <memory>

#include "support/diag.h"

enum class cfgcheck_format : unsigned char {
    // "PATH:LINE:COLUMN: error: TEXT", each note after its record as
    // "PATH:LINE: note: TEXT"; line and column only where known.
    text,
    // One object a line: file, line, column, severity, code, message,
    // entry {kind, name}, field, value, notes [{line, message}]; null
    // where not known.
    json,
    // "::error file=PATH,line=LINE,col=COLUMN,title=CODE::TEXT", the notes
    // on lines of their own within the annotation.
    github,
};

// The format named `name` ("text", "json", "github"); false for none.
bool cfgcheck_format_named(const char *name, cfgcheck_format *formatp);

// A renderer writing each record in one write to `out`, or, where `out`
// is null, line by line through the log sink the engine replaced.
std::unique_ptr<diag_renderer> cfgcheck_renderer(cfgcheck_format format, std::FILE *out);
