// The version-1 document: the active configuration written as XML, in a
// fixed layout that the reader (cfg_reader.h) takes back: the format of
// cfg_document.h, each entry's fields in the order of its kind's table
// (cfg_fields.h). Lines whose value is the one the model assumes in their
// absence are left out, but for the effective configuration.
#pragma once

#include <cstdio>

#include "cfg/cfg.h"
#include "cfg/cfg_document.h"

// Writes the whole document for the active configuration. Write errors are
// the caller's to detect on `out`.
void cfg_document_write(FILE *out);
// As cfg_document_write, with kCfgSecretMark in place of every value that
// the field tables call secret (the servers' passwords): a document to
// show others that still reads back.
void cfg_document_write_redacted(FILE *out);
// The effective configuration: as cfg_document_write, with a line for
// every value in force, those the model assumes in a field's absence
// included ("8000" for a server that names no port, "no" for a flag that
// is off, the name of an entry called "default"), and every section, even
// an empty one. A field with no value at all in force (an optional text
// never set, a negative refresh interval) still has no line. The document
// reads back to the same configuration. With `hide_secrets`, as
// cfg_document_write_redacted shows them.
void cfg_document_write_in_force(FILE *out, bool hide_secrets);

// One block per entry, shaped for the lists' foreach operations: `out` is
// the FILE * to write to.
void cfg_document_write_server(cfg_server *server, void *out);
void cfg_document_write_stream(cfg_stream *stream, void *out);
void cfg_document_write_intake(cfg_intake *intake, void *out);
void cfg_document_write_decoder(cfg_decoder *decoder, void *out);
void cfg_document_write_encoder(cfg_encoder *encoder, void *out);
// One file-extension line, for cfg_decoder_foreach_ext.
void cfg_document_write_file_ext(const char *ext, void *out);
