// What the conversion of a version-0 record says. Each entry's format is
// the text after "PATH: ", which the rendering adds.
#pragma once

#include "support/diag.h"

// A setting that did not make it: where it came from (the version-0
// element, or where it went), the model's reason, and the value.
inline constexpr diag_message kMigrateMsgRefusedValue = {"setting-dropped", LOG_LEVEL_WARNING,
                                                         "%s: %s: %s"};
// The same without a value to show.
inline constexpr diag_message kMigrateMsgDropped = {"setting-dropped", LOG_LEVEL_WARNING,
                                                    "%s: %s"};

// A host name taken as it is, that no host has: where it came from, the
// host name, what is odd about it (the checker's words).
inline constexpr diag_message kMigrateMsgOddHost = {"odd-host-name", LOG_LEVEL_WARNING,
                                                    "%s: host name \"%s\" %s"};
// What became of the decoders of the re-encoding table, for the user who
// asks for more: where, and the decoder concerned, the decoder it was kept
// apart from, and why.
inline constexpr diag_message kMigrateMsgDecoderApart = {"decoder-kept-apart", LOG_LEVEL_NOTICE,
                                                         "%s: %s kept apart from %s: %s"};
// Where, the decoder concerned, and the model's reason.
inline constexpr diag_message kMigrateMsgDecoderDropped = {"decoder-dropped", LOG_LEVEL_NOTICE,
                                                           "%s: %s dropped: %s"};

inline constexpr diag_message kMigrateMsgMissingUrl = {
    "url-missing", LOG_LEVEL_ERROR,
    "Missing <url> -- not an onyxcast version 0.x configuration?"};
inline constexpr diag_message kMigrateMsgUrlNotHttp = {"url-invalid", LOG_LEVEL_ERROR,
                                                       "Invalid <url>: Not an HTTP address"};
inline constexpr diag_message kMigrateMsgUrlNoPort = {"url-invalid", LOG_LEVEL_ERROR,
                                                      "Invalid <url>: Missing port"};
inline constexpr diag_message kMigrateMsgUrlNoMountpoint = {
    "url-invalid", LOG_LEVEL_ERROR, "Invalid <url>: Missing mountpoint or too long port number"};
inline constexpr diag_message kMigrateMsgUrlUserInfo = {
    "url-invalid", LOG_LEVEL_ERROR,
    "Invalid <url>: User information before the host (write http://host:port/mountpoint, the "
    "user in <sourceuser> and the password in <sourcepassword>)"};
inline constexpr diag_message kMigrateMsgUrlIpv6 = {
    "url-invalid", LOG_LEVEL_ERROR,
    "Invalid <url>: IPv6 address in brackets (write http://host:port/mountpoint with a host name "
    "or an IPv4 address; version 0.x cannot hold an IPv6 address)"};
// The model's reason, then the host.
inline constexpr diag_message kMigrateMsgUrlHost = {
    "url-invalid", LOG_LEVEL_ERROR,
    "Invalid <url>: Host name %s: %s (write http://host:port/mountpoint)"};
// The model's reason, the port, and the range a port takes.
inline constexpr diag_message kMigrateMsgUrlPort = {
    "url-invalid", LOG_LEVEL_ERROR,
    "Invalid <url>: Port %s: %s (write http://host:port/mountpoint with a port from %lld to "
    "%lld)"};

// The command line: the option that must be given.
inline constexpr diag_message kMigrateMsgOptionMissing = {"usage", LOG_LEVEL_ERROR,
                                                          "-%c must be provided"};

// Operands, which the migration does not use: "s" or "", the operands
// quoted, and what the terminal showed of the document, if anything.
inline constexpr diag_message kMigrateMsgIgnoredOperands = {
    "operands-ignored", LOG_LEVEL_WARNING,
    "ignored operand%s %s: the document goes to standard output; write it to a file with "
    "-o FILE%s"};
// The same with -o given: "s" or "", the operands quoted.
inline constexpr diag_message kMigrateMsgIgnoredOperandsOutput = {
    "operands-ignored", LOG_LEVEL_WARNING, "ignored operand%s %s: the document goes to the file of -o"};

// The account of -r would take the place of the file of that option.
inline constexpr diag_message kMigrateMsgSameFile = {"usage", LOG_LEVEL_ERROR,
                                                     "-r and -%c name the same file"};

// Closing lines of the conversion.
inline constexpr diag_message kMigrateMsgWarningCount = {"warning-count", LOG_LEVEL_WARNING,
                                                         "%u warnings"};
inline constexpr diag_message kMigrateMsgEncoderMissing = {
    "encoder-missing", LOG_LEVEL_WARNING, "%s encoder not found; disabling reencoding"};
inline constexpr diag_message kMigrateMsgInvalid = {"configuration-invalid", LOG_LEVEL_ERROR,
                                                    "configuration invalid: %s"};
inline constexpr diag_message kMigrateMsgStrictRefused = {
    "strict-refused", LOG_LEVEL_ERROR, "not migrated: --strict refuses every warning"};
