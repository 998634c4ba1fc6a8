// Checks of what a caller promised, kept in every build, NDEBUG included:
// a broken promise is a programming error, and the process stops there
// rather than carry it into what it writes. The report reads as assert(3)'s
// and reaches standard error whether or not the caller opened the log: a
// program linking the client's library may never have.
#pragma once

#include <cstdlib>

#include "support/log.h"

[[noreturn, gnu::cold]] inline void check_failed(const char *expression, const char *module,
                                                 unsigned int line, const char *function)
{
    log_fatal("%s:%u: %s: Assertion `%s' failed.", module, line, function, expression);
    std::abort();
}

// The module is the kAllocModule every module passes to the checked
// allocation, its source path as the build knows it (never a path of the
// machine that built it); a macro, as only a macro can spell the
// expression out.
#define ONYX_CHECK(expr)                                                                           \
    ((expr) ? static_cast<void>(0) : check_failed(#expr, kAllocModule, __LINE__, __func__))
