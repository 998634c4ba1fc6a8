// What the version-0 reader and its placeholder checks say. Each entry's
// format is the text after the location ("PATH[LINE]: "), which the
// rendering adds; version 0 named the severity in the text.
#pragma once

#include "support/diag.h"

inline constexpr diag_message kLegacyMsgElementInText = {
    "element-in-text", LOG_LEVEL_WARNING,
    "Warning: passed over <%s> in <%s>: an element in a setting's text"};
inline constexpr diag_message kLegacyMsgEntityMarkup = {
    "entity-markup", LOG_LEVEL_WARNING,
    "Warning: passed over <%s> in <%s>: brought in by entity '%s'"};
// An element version 0 does not know where it stands, passed over as
// version 0 passed it over: the element, where it stands, and the name
// most likely meant there.
inline constexpr diag_message kLegacyMsgPassedOverMeant = {
    "passed-over", LOG_LEVEL_NOTICE, "passed over <%s> in <%s>: did you mean <%s>?"};
// The same in a read that takes no guess, as warnings.
inline constexpr diag_message kLegacyMsgUnknown = {
    "passed-over", LOG_LEVEL_WARNING, "Warning: passed over <%s> in <%s>: unknown element"};
inline constexpr diag_message kLegacyMsgInsidePassedOver = {
    "passed-over", LOG_LEVEL_WARNING, "Warning: passed over <%s> in <%s>, which was passed over"};
inline constexpr diag_message kLegacyMsgUnknownMeant = {
    "passed-over", LOG_LEVEL_WARNING,
    "Warning: passed over <%s> in <%s>: unknown element; did you mean <%s>?"};
inline constexpr diag_message kLegacyMsgRepeated = {"setting-repeated", LOG_LEVEL_ERROR,
                                                    "Error: Cannot have multiple <%s> elements"};
inline constexpr diag_message kLegacyMsgEntityNotExpanded = {
    "entity-not-expanded", LOG_LEVEL_ERROR, "Error: Cannot expand entity '%s' in <%s>"};
inline constexpr diag_message kLegacyMsgExpansion = {"entity-expansion", LOG_LEVEL_ERROR,
                                                     "Error: Entities expand too far in <%s>"};
inline constexpr diag_message kLegacyMsgPathTooLong = {
    "path-too-long", LOG_LEVEL_ERROR, "Error: Path or filename in <%s> is too long"};
inline constexpr diag_message kLegacyMsgFlag = {"setting-refused", LOG_LEVEL_ERROR,
                                                "Error: <%s> may only contain 1 or 0"};
inline constexpr diag_message kLegacyMsgNumber = {"setting-refused", LOG_LEVEL_ERROR,
                                                  "Error: In <%s>: '%s' is %s"};
inline constexpr diag_message kLegacyMsgTooManyEntries = {
    "too-many-entries", LOG_LEVEL_ERROR, "Error: Cannot have more than %d <encdec> elements"};

// A placeholder rule broken: the placeholder, then what holds it.
inline constexpr diag_message kLegacyMsgPlaceholderProhibited = {
    "placeholder-prohibited", LOG_LEVEL_ERROR, "Error: `%s' placeholder not allowed in %s"};
inline constexpr diag_message kLegacyMsgPlaceholderRepeated = {
    "placeholder-repeated", LOG_LEVEL_ERROR, "Error: Multiple `%s' placeholders in %s"};
// What holds it, then the placeholder.
inline constexpr diag_message kLegacyMsgPlaceholderMissing = {
    "placeholder-missing", LOG_LEVEL_ERROR, "Error: The %s requires the '%s' track placeholder"};

inline constexpr diag_message kLegacyMsgNotWellFormed = {
    "not-well-formed", LOG_LEVEL_ERROR, "Parse error (not well-formed XML.)"};
inline constexpr diag_message kLegacyMsgEmptyDocument = {"empty-document", LOG_LEVEL_ERROR,
                                                         "Parse error (empty XML document.)"};
// The count of errors, then the input: the line names the file itself.
inline constexpr diag_message kLegacyMsgErrorCount = {
    "error-count", LOG_LEVEL_ERROR, "%u configuration error(s) in %s", false};
