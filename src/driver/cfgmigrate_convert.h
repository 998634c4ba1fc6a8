// The conversion of a version-0 record into the active version-1
// configuration: the migration's heart, kept apart from the program so
// that the fuzzer, the benchmark and the tests run it as the program does.
#pragma once

#include <vector>

#include "driver/cfgmigrate_reencode.h"
#include "legacy/legacy_config.h"

// Where the conversion put each value of the record.
struct cfgmigrate_account {
    // By row of kLegacyRootElements (the <reencode> row's is empty: see
    // below).
    std::vector<cfgmigrate_outcome> root;
    // The value of <enable>: the stream's encoder.
    cfgmigrate_outcome enable;
    // By entry of the record's table.
    std::vector<cfgmigrate_reencode_account> entries;
};

// Fills the active configuration from `record`, read from the file at
// `path` (as the user named it: it opens every message): 0 on success, -1
// after reporting why not. When `account` is not null, it is filled too;
// it is complete only on success. A `strict` conversion fails, after
// everything was said, when any warning was given, the reader's included.
// It changes nothing else of the run.
int cfgmigrate_convert(const legacy_config *record, const char *path,
                       cfgmigrate_account *account = nullptr, bool strict = false);

