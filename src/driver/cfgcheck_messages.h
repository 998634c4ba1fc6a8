// What the checker says of its own, besides the reader's words. Each
// entry's format is the text after the location, which the rendering
// adds; a hint is a note of the record it belongs to, and its words are
// made where the hint is worked out (mostly cfgcheck_hint; a few fixed
// ones where their record is raised), as they depend on the document.
#pragma once

#include "support/diag.h"

// What the reader passed over: the element, the element it stands in.
inline constexpr diag_message kCheckMsgUnknownElement = {
    "unknown-element", LOG_LEVEL_ERROR, "passed over <%s> in <%s>: unknown element"};
inline constexpr diag_message kCheckMsgElementInText = {
    "element-in-text", LOG_LEVEL_ERROR,
    "passed over <%s> in <%s>: an element in a setting's text"};
// The element, where it stands, the entity that brought it in.
inline constexpr diag_message kCheckMsgEntityMarkup = {
    "entity-markup", LOG_LEVEL_ERROR, "passed over <%s> in <%s>: brought in by entity '%s'"};
// The entity, where it stands.
inline constexpr diag_message kCheckMsgEntityNeverExpanded = {
    "entity-never-expanded", LOG_LEVEL_ERROR, "passed over entity '%s' in <%s>: never expanded"};

// What the client reads, written otherwise than its writer writes it: the
// element as written, and as the writer writes it.
inline constexpr diag_message kCheckMsgElementCase = {
    "element-case", LOG_LEVEL_ERROR, "<%s> written in another letter case than <%s>"};
// The element's local name.
inline constexpr diag_message kCheckMsgElementNamespace = {"element-namespace", LOG_LEVEL_ERROR,
                                                           "<%s> in a namespace"};

// The input's name as a shell word.
inline constexpr diag_message kCheckMsgVersion0 = {
    "version-0", LOG_LEVEL_ERROR,
    "version 0.x configuration: convert it with onyxcast-cfgmigrate -0 %s"};
inline constexpr diag_message kCheckMsgNoStream = {
    "no-stream", LOG_LEVEL_ERROR, "no stream: the client would have nothing to send"};

// Section, entry kind, the entry's name, the name it ends up in, the line
// of the element that settled that name.
inline constexpr diag_message kCheckMsgMerge = {
    "entries-merge", LOG_LEVEL_ERROR, "%s: %s (default) merges into %s (%s) at line %ld"};
// Entry kind and name, the reference's element, the name it gives.
inline constexpr diag_message kCheckMsgReference = {"reference-not-found", LOG_LEVEL_ERROR,
                                                    "%s (%s): %s: %s not found"};
// Entry kind and name, the setting's element, how often, the first line,
// the line the client takes.
inline constexpr diag_message kCheckMsgRepeated = {
    "setting-repeated", LOG_LEVEL_ERROR,
    "%s (%s): <%s> given %u times, first at line %ld: the client uses the one at line %ld"};
// The same for a metadata setting: section, element, ...
inline constexpr diag_message kCheckMsgMetadataRepeated = {
    "setting-repeated", LOG_LEVEL_ERROR,
    "%s: <%s> given %u times, first at line %ld: the client uses the one at line %ld"};
// Entry kind and name, the setting's element, the value, what is odd.
inline constexpr diag_message kCheckMsgBlanks = {"blanks-around-value", LOG_LEVEL_WARNING,
                                                 "%s (%s): <%s> \"%s\" %s"};
inline constexpr diag_message kCheckMsgOddHost = {"odd-host-name", LOG_LEVEL_WARNING,
                                                  "%s (%s): <%s> \"%s\" %s"};

// The checker's rule on a file's mode, beyond the client's.
inline constexpr diag_message kCheckMsgGroupWriteable = {"mode-group-writeable",
                                                         LOG_LEVEL_WARNING, "group writeable"};
// The limit, in bytes.
inline constexpr diag_message kCheckMsgStdinTooLong = {"input-too-long", LOG_LEVEL_ERROR,
                                                       "longer than %zu bytes"};

// The command line, after the program's name.
inline constexpr diag_message kCheckMsgUnknownFormat = {"usage", LOG_LEVEL_ERROR,
                                                        "unknown format %s (text, json or github)"};
inline constexpr diag_message kCheckMsgNotIgnorable = {
    "usage", LOG_LEVEL_ERROR, "--ignore takes the code of a warning or notice, not %s"};
inline constexpr diag_message kCheckMsgNoFile = {"usage", LOG_LEVEL_ERROR,
                                                 "at least one file must be provided"};
// The printing option given, -p or -a.
inline constexpr diag_message kCheckMsgPrintAndFormat = {
    "usage", LOG_LEVEL_ERROR,
    "%s prints documents on standard output, where -f puts diagnostics: give one of them"};

// The verdict on a file, after everything else.
inline constexpr diag_message kCheckMsgRefused = {"configuration-refused", LOG_LEVEL_ERROR,
                                                  "configuration refused"};
inline constexpr diag_message kCheckMsgAccepted = {"configuration-accepted", LOG_LEVEL_NOTICE,
                                                   "configuration accepted"};
