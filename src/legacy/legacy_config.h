// The version-0 configuration: one flat record read from one XML file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#define LEGACY_ENCDEC_MAX 15

// One <encdec> entry of the <reencode> section; each text owned or null.
struct legacy_format_entry {
    char *format; // folded to upper case
    char *match;  // folded to lower case
    char *encode;
    char *decode;
};

// Texts are owned copies, null when the element was absent or empty. A
// text longer than any text of a document (see kXmlTextMax) is kept as
// its first kXmlTextMax + 1 bytes, which the migration refuses as too
// long, rather than as whatever size entities might make it.
struct legacy_config {
    char *url;
    char *sourceuser;
    char *sourcepassword;
    char *format; // folded to upper case
    char *filename;
    char *metadata_progname;
    char *metadata_format;
    char *svrinfoname;
    char *svrinfourl;
    char *svrinfogenre;
    char *svrinfodescription;
    char *svrinfobitrate;
    char *svrinfochannels;
    char *svrinfosamplerate;
    char *svrinfoquality;
    int32_t svrinfopublic;
    int32_t reencode;
    legacy_format_entry *encdec[LEGACY_ENCDEC_MAX];
    int32_t encdec_count;
    int32_t shuffle;
    int32_t playlist_program;
    int32_t stream_once;
    uint32_t reconnect_tries;
    int32_t metadata_refreshinterval; // -1 when the element is absent
};

struct legacy_element;

// What became of one element of a version-0 file in the reader, for the
// migration's account of where each element went (cfgmigrate -r).
struct legacy_trace_element {
    enum class fate : unsigned char {
        filled,      // its value is in the record, at `row` (and `entry`)
        superseded,  // it filled `row`, and a later element of that name
                     // replaced its value (an <enable> of a later <reencode>)
        empty,       // it held no text, and the reader passed over it silently
        passed_over, // the reader took nothing of it; `reason` says why
        holds,       // a section, an <encdec> or the root: elements of its own
    };

    long line;
    std::string name;
    fate what;
    // The row of kLegacyElements it filled or, for a section or an entry,
    // that it is; null for the root and for what was passed over.
    const legacy_element *row = nullptr;
    // For an <encdec> and its elements: the entry's place in the record's
    // table; -1 otherwise.
    int entry = -1;
    // For what was passed over: the reader's words for it.
    std::string reason;
};
// Every element of the file in document order, each once.
using legacy_trace = std::vector<legacy_trace_element>;

// How a read takes what version 0 passed over without a word: elements it
// does not know where they stand, and everything inside them.
enum class legacy_read_mode : unsigned char {
    // As version 0 did, each named in a notice (shown from verbosity 1 on)
    // with the element most likely meant.
    lenient,
    // Each a warning, counted among the read's warnings: for a run that
    // must not guess what a misspelt element was for.
    strict,
};

// Fills the process-wide record from `path`, reporting each problem with
// the path and line (past the first hundred only counted, see diag_engine),
// then their total. Returns 1 when there was no problem, else 0. A file
// that is not well-formed XML, or holds no element, leaves the record as
// it was (the record of an earlier read stays until legacy_config_free);
// any other failure leaves it emptied.
// When `trace` is not null, it is emptied and then given every element of
// the file as the read went; it is complete only when the read returns 1.
// `mode` says how elements passed over are reported.
int legacy_config_read(const char *path, legacy_trace *trace = nullptr,
                       legacy_read_mode mode = legacy_read_mode::lenient);
// The warnings of the last read: elements it passed over together with
// what they held (one inside a setting's text, one an entity brought in),
// and in a strict read every element passed over.
// They cost nothing of the read, but the migration counts them with its
// own, so that nothing of a version-0 file is lost without a word.
unsigned int legacy_config_read_warnings(void);
legacy_config *legacy_config_get(void);
// Releases everything the record holds and resets it to all-zero.
void legacy_config_free(legacy_config *record);

// The command of the first entry whose format (upper case) or extension
// (lower case) equals the argument byte for byte; "" when there is none.
const char *legacy_config_get_encoder(const char *format);
const char *legacy_config_get_decoder(const char *extension);
