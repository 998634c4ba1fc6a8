// The version-0 re-encoding table turned into version-1 decoders and
// encoders. Version 0 ties, in one table entry, a stream format to a file
// extension, a decoder command and an encoder command; version 1 keeps
// named decoders (a command and its extensions) and named encoders (a
// command and the format it produces). This module works out which entries
// a table makes and which warnings it costs, apart from the active
// configuration, which the migration then fills from the result.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

// The version-1 name of a version-0 stream format: version 0 named the Ogg
// container by its codecs; other formats keep their name.
const char *cfgmigrate_format_name(const char *format);

// One entry of the version-0 table, as the reader stored it; each text may
// be null.
struct cfgmigrate_reencode_row {
    const char *format;
    const char *match;
    const char *decode;
    const char *encode;
};

// A refusal, to be reported as "LABEL: REASON: VALUE", or "LABEL: REASON"
// when it names no value, and counted. When `decoder` is set it is a
// notice instead, about the decoder of that name, shown only when the
// user asks for more and not counted: the decoder was kept apart from the
// decoder `apart_from` for REASON, or (`apart_from` null) dropped for
// REASON where the table used to drop nothing. The texts are static or
// point into the rows; the names live only as long as the call that
// reports them.
struct cfgmigrate_reencode_warning {
    const char *label;
    const char *reason;
    const char *value;
    const char *decoder = nullptr;
    const char *apart_from = nullptr;
};

struct cfgmigrate_reencode_decoder {
    std::string name;
    std::string program;
    std::vector<std::string> exts;
};

struct cfgmigrate_reencode_encoder {
    std::string name;
    std::string program;
    int format; // a stream format code (see cfg_stream.h)
};

// The entries to create, in this order; every one has passed its check.
struct cfgmigrate_reencode_entries {
    std::vector<cfgmigrate_reencode_decoder> decoders;
    std::vector<cfgmigrate_reencode_encoder> encoders;
};

using cfgmigrate_reencode_report = std::function<void(const cfgmigrate_reencode_warning &)>;

// What the migration did with one value of the version-0 record, for its
// account: the places of the version-1 document it went to, as
// cfgmigrate_place names them; the warnings that dropped it, or part of
// it, as "LABEL: REASON" (never the value: it may be a secret); those about
// a value taken all the same; and, when
// it needed no place and cost no warning, why.
struct cfgmigrate_outcome {
    std::vector<std::string> places;
    std::vector<std::string> dropped;
    // Warnings about a value that went to its places as it was (a host
    // name no host has), in the same words as `dropped`.
    std::vector<std::string> warned;
    const char *unneeded = nullptr;
};

// "SECTION/ENTRY(NAME)/ELEMENT", or "SECTION/ELEMENT" for the metadata
// section (`entry` null), or without "/ELEMENT" for the entry itself
// (`element` null); the name as it is.
std::string cfgmigrate_place(const char *section, const char *entry, const char *name,
                             const char *element);

// What became of one row of the table.
struct cfgmigrate_reencode_account {
    // The entries it fed: "decoders/decoder(NAME)", "encoders/encoder(NAME)".
    std::vector<std::string> entries;
    cfgmigrate_outcome format, match, decode, encode;
};

// Turns `rows`, in table order, into entries. Each warning goes to
// `report` the moment it arises, so that it keeps its place among what the
// configuration model logs meanwhile (an extension that moves from one
// decoder to another is a notice of the model's own). When `account` is
// not null, it is given one item per row, in the rows' order.
cfgmigrate_reencode_entries
cfgmigrate_reencode(std::span<const cfgmigrate_reencode_row> rows,
                    const cfgmigrate_reencode_report &report,
                    std::vector<cfgmigrate_reencode_account> *account = nullptr);
