// What the support modules say. Each entry's format is the text after the
// location ("PATH: ", "PATH[LINE]: "), which the rendering adds.
#pragma once

#include "support/diag.h"

// A file that cannot be read, opened or written: strerror's words.
inline constexpr diag_message kSupportMsgSystemError = {"system-error", LOG_LEVEL_ERROR, "%s"};
inline constexpr diag_message kSupportMsgNotRegular = {"not-regular-file", LOG_LEVEL_ERROR,
                                                       "not a regular file (%s)"};
inline constexpr diag_message kSupportMsgNotRegularLink = {
    "not-regular-file", LOG_LEVEL_ERROR,
    "not a regular file (symbolic link to %s): give the path it points to"};
inline constexpr diag_message kSupportMsgFolderUnopened = {"system-error", LOG_LEVEL_ERROR,
                                                           "cannot open the folder %s: %s"};
inline constexpr diag_message kSupportMsgNoTemporary = {
    "system-error", LOG_LEVEL_ERROR, "cannot create a temporary file in %s: %s"};
inline constexpr diag_message kSupportMsgStepFailed = {"system-error", LOG_LEVEL_ERROR, "%s: %s"};
inline constexpr diag_message kSupportMsgFolderUnsynced = {"system-error", LOG_LEVEL_ERROR,
                                                           "cannot sync the folder %s: %s"};
// A file of several written together that could not be put back after a
// later one failed: why, and where the old contents are kept if they are.
inline constexpr diag_message kSupportMsgNewFileStays = {"system-error", LOG_LEVEL_ERROR,
                                                         "the new file stays: %s: %s"};
inline constexpr diag_message kSupportMsgOldFileAside = {
    "system-error", LOG_LEVEL_ERROR,
    "the new file stays: cannot put the old one back: %s; it is kept as %s"};
inline constexpr diag_message kSupportMsgCannotWrite = {"system-error", LOG_LEVEL_ERROR,
                                                        "cannot write: %s"};

// Allocation fails where nothing may be allocated, not even a record: these
// go straight to the log, with the module and line of the caller in the
// input's place, and their formats are checked against what alloc.cpp
// hands them where it does.
inline constexpr diag_message kSupportMsgOutOfMemory = {"out-of-memory", LOG_LEVEL_ALERT,
                                                        "%s[%u]: cannot allocate %zu bytes", false};
inline constexpr diag_message kSupportMsgOutOfMemoryArray = {
    "out-of-memory", LOG_LEVEL_ALERT, "%s[%u]: cannot allocate %zu * %zu bytes", false};
inline constexpr diag_message kSupportMsgOperatorNew = {"out-of-memory", LOG_LEVEL_ALERT,
                                                        "operator new: cannot allocate memory",
                                                        false};

// Said before the log is open: which standard descriptor, and why nothing
// can stand in for it.
inline constexpr diag_message kSupportMsgClosedDescriptor = {
    "closed-descriptor", LOG_LEVEL_ERROR, "%s is closed and %s cannot stand in: %s"};

// The character set converter of the system: the call, strerror's words.
inline constexpr diag_message kSupportMsgConverterFailed = {"system-error", LOG_LEVEL_ERROR,
                                                            "%s: %s", false};

// Passed over by a reader that is told nothing more about a document.
inline constexpr diag_message kSupportMsgPassedOver = {"passed-over", LOG_LEVEL_NOTICE,
                                                       "passed over <%s> in <%s>"};
