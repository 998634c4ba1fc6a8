// What the configuration library says while it reads a document or looks
// at a file's mode. Each entry's format is the text after the location
// ("PATH: ", "PATH[LINE]: "), which the rendering adds.
#pragma once

#include "support/diag.h"

// A setting of an entry the model refused: entry kind, entry name, the
// setting's element, and the model's reason (or the cause it cannot be
// read for).
inline constexpr diag_message kCfgMsgEntityNotExpanded = {
    "entity-not-expanded", LOG_LEVEL_ERROR, "%s (%s): %s: cannot expand entity '%s'"};
inline constexpr diag_message kCfgMsgSettingRefused = {"setting-refused", LOG_LEVEL_ERROR,
                                                       "%s (%s): %s: %s"};
// The same for a setting of the metadata section: section, element.
inline constexpr diag_message kCfgMsgMetadataEntityNotExpanded = {
    "entity-not-expanded", LOG_LEVEL_ERROR, "%s: %s: cannot expand entity '%s'"};
inline constexpr diag_message kCfgMsgMetadataRefused = {"setting-refused", LOG_LEVEL_ERROR,
                                                        "%s: %s: %s"};
// A whole entry the model refused: entry kind, entry name, reason.
inline constexpr diag_message kCfgMsgEntryRefused = {"entry-refused", LOG_LEVEL_ERROR,
                                                     "%s (%s): %s"};

// What ends a read before any section: said after the parser's reports.
inline constexpr diag_message kCfgMsgNotWellFormed = {"not-well-formed", LOG_LEVEL_ERROR,
                                                      "not well-formed XML"};
inline constexpr diag_message kCfgMsgEmptyDocument = {"empty-document", LOG_LEVEL_ERROR,
                                                      "empty document"};
// The client's line has never said where the root is; the record does.
inline constexpr diag_message kCfgMsgRootNotRecognized = {
    "root-not-recognized", LOG_LEVEL_ERROR, "%s configuration not recognized", true, false};

// The client's rule on a configuration file's mode.
inline constexpr diag_message kCfgMsgWorldReadable = {"mode-world-readable", LOG_LEVEL_WARNING,
                                                      "world readable"};
inline constexpr diag_message kCfgMsgGroupReadable = {"mode-group-readable", LOG_LEVEL_NOTICE,
                                                      "group readable"};
inline constexpr diag_message kCfgMsgWorldWriteable = {"mode-world-writeable", LOG_LEVEL_ERROR,
                                                       "world writeable"};

// A file extension a decoder takes from another: the extension stands in
// the input's place; the decoder it leaves, the one it joins.
inline constexpr diag_message kCfgMsgMatchRelocated = {"match-relocated", LOG_LEVEL_NOTICE,
                                                       "relocating match from %s to %s"};
inline constexpr diag_message kCfgMsgUnsupportedSource = {
    "unsupported-source", LOG_LEVEL_ALERT, "unsupported config type %u", false};

// The program that writes the schema (cfg_schema) while the project is
// built, called otherwise than the build calls it.
inline constexpr diag_message kCfgMsgSchemaUsage = {
    "usage", LOG_LEVEL_ERROR, "takes one operand: the folder to write the schema to"};
