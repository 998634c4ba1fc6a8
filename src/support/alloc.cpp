/*
 * Wrappers around malloc, calloc, reallocarray and strdup that never hand back null: a failure
 * logs an alert naming the caller's file and line and the size asked for, then ends the process
 * with status 1. The new handler installed here does the same for operator new.
 */
#include "support/alloc.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "support/log.h"
#include "support/support_messages.h"

namespace {

// Never returns, so each wrapper's result is non-null whenever it returns at all.
[[noreturn]] void out_of_memory()
{
    std::exit(1);
}

// The alert of catalog message `Message`, straight to the log: nothing may
// be allocated here. The arguments are checked against the message's
// format when the program is built.
template <const diag_message &Message, typename... Args> void alert(Args... args)
{
    static_assert(diag_detail::fits<Args...>(Message.format),
                  "the arguments do not fit the message's format");
    log_alert(Message.format, args...);
}

} // namespace

void *xmalloc(size_t size, const char *file, unsigned int line)
{
    void *block = std::malloc(size);
    if (block == nullptr) {
        alert<kSupportMsgOutOfMemory>(file, line, size);
        out_of_memory();
    }
    return block;
}

void *xcalloc(size_t count, size_t size, const char *file, unsigned int line)
{
    void *block = std::calloc(count, size);
    if (block == nullptr) {
        alert<kSupportMsgOutOfMemoryArray>(file, line, count, size);
        out_of_memory();
    }
    return block;
}

void *xreallocarray(void *block, size_t count, size_t size, const char *file, unsigned int line)
{
    // reallocarray returns null when count times size overflows, so an overflowing request ends
    // the process just as exhausted memory does.
    void *grown = reallocarray(block, count, size);
    if (grown == nullptr) {
        alert<kSupportMsgOutOfMemoryArray>(file, line, count, size);
        out_of_memory();
    }
    return grown;
}

char *xstrdup(const char *text, const char *file, unsigned int line)
{
    char *copy = strdup(text);
    if (copy == nullptr) {
        // The size reported counts the terminator: "abc" is reported as 4.
        alert<kSupportMsgOutOfMemory>(file, line, std::strlen(text) + 1);
        out_of_memory();
    }
    return copy;
}

void xfree(void *block, const char *, unsigned int)
{
    std::free(block);
}

void xalloc_install_new_handler(void)
{
    std::set_new_handler([] {
        // The text goes in through "%s", so no percent sign in it is read as a conversion.
        log_alert("%s", kSupportMsgOperatorNew.format);
        out_of_memory();
    });
}
