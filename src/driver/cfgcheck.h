// The checker: reads version-1 configuration files exactly as the client
// does, and adds the checks the client's reader cannot make entry by entry.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "driver/cfgcheck_render.h"

// How a check shows what it finds, and what refuses a file.
struct cfgcheck_options {
    cfgcheck_format format = cfgcheck_format::text;
    // Where the records go; null: through the log (a test's capture).
    std::FILE *out = nullptr;
    // Every warning refuses the file.
    bool strict = false;
    // Codes of warnings and notices that are dropped (see
    // cfgcheck_ignorable).
    std::vector<std::string> ignore;
};

// The whole run of the checker; returns the exit status.
int cfgcheck_main(int argc, char **argv);

// Reads the file at `path` into the emptied active configuration with the
// client's reader, then reports what the reader passed over or read
// otherwise than written, settings given twice in an entry, blanks around
// names and odd host names, entry elements that fill one entry with a
// later one, and, when the read succeeded, stream references that name no
// entry (with `strict`, every warning refuses the file); every record about the file goes through one engine (see
// diag_engine), which ends with "configuration accepted" (a notice) or
// "configuration refused". 0 when the file checks out, else -1.
// What was read stays active until the next call or cfg_exit.
//
// The file is opened once, without waiting, and all that follows is done
// on what was opened: anything but a regular file is refused at once
// ("PATH: not a regular file (KIND)"); then the client's check of its mode,
// a warning for a file its group may write to, and, after any mode
// problem, a note "chmod MODE PATH" of its record.
int cfgcheck_file(const char *path, const cfgcheck_options &options = {});

// cfgcheck_file for the document on standard input, named `name` in every
// message: read to its end, but refused past its first 64 MiB ("NAME:
// longer than N bytes"); no file mode is checked.
int cfgcheck_stdin(const char *name, const cfgcheck_options &options = {});

// Whether --ignore takes `code`: that of a warning or a notice.
bool cfgcheck_ignorable(const char *code);
