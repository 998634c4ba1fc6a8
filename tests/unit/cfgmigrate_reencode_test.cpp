// The re-encoding table on its own: rows in, entries and warnings out.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cfg/cfg.h"
#include "cfg/cfg_stream.h"
#include "driver/cfgmigrate_convert.h"
#include "driver/cfgmigrate_reencode.h"
#include "legacy/legacy_config.h"
#include "support/log.h"
#include "test_support.h"

namespace {

using Rows = std::vector<cfgmigrate_reencode_row>;
using Lines = std::vector<std::string>;

// A warning as the log shows it; a notice as "notice: " and its words.
std::string shown(const cfgmigrate_reencode_warning &w)
{
    // A notice names a decoder and, when it was split off, the decoder it was kept apart from. A
    // plain warning has neither and may carry a value.
    if (w.decoder != nullptr && w.apart_from != nullptr)
        return std::string("notice: ") + w.label + ": " + w.decoder + " kept apart from " +
               w.apart_from + ": " + w.reason;
    if (w.decoder != nullptr)
        return std::string("notice: ") + w.label + ": " + w.decoder + " dropped: " + w.reason;
    // Example: label "<format> (encoder)", reason "already exists" and value "MP3" give "<format>
    // (encoder): already exists: MP3".
    std::string line = std::string(w.label) + ": " + w.reason;
    if (w.value != nullptr)
        line += std::string(": ") + w.value;
    return line;
}

// Entries as one line each: "NAME: PROGRAM [EXT ...]" for a decoder,
// "NAME (FORMAT): PROGRAM" for an encoder.
struct Outcome {
    Lines decoders;
    Lines encoders;
    // Warnings are kept in the order the callback reported them, so the cases also check the
    // order.
    Lines warnings;
};

// Runs the table once over `rows`. The callback turns each warning into text as it is reported,
// and the entries are then printed in the order they were returned.
Outcome run(const Rows &rows)
{
    Outcome out;
    const cfgmigrate_reencode_entries entries = cfgmigrate_reencode(
        rows, [&](const cfgmigrate_reencode_warning &w) { out.warnings.push_back(shown(w)); });
    for (const cfgmigrate_reencode_decoder &d : entries.decoders) {
        std::string line = d.name + ": " + d.program + " [";
        for (const std::string &ext : d.exts)
            line += (line.back() == '[' ? "" : " ") + ext;
        out.decoders.push_back(line + "]");
    }
    for (const cfgmigrate_reencode_encoder &e : entries.encoders) {
        // A format with no name is shown as "?" instead of passing a null pointer into the string.
        const char *format = cfg_stream_format_name(e.format);
        out.encoders.push_back(e.name + " (" + (format != nullptr ? format : "?") +
                               "): " + e.program);
    }
    return out;
}

TEST(CfgmigrateReencode, RowsBecomeEntriesAndWarnings)
{
    struct Case {
        const char *what;
        // Fields are given in the order format, match, decode, encode. A null field is one the row
        // does not have.
        Rows rows; // format, match, decode, encode
        Outcome expected;
    };
    // The reason given when a row wants the unnamed entry ("default") and another row already
    // holds it.
    const char *const taken = "\"default\" already taken";
    // Each case pins one rule of the table, with entries and warnings in order. Example (the
    // suffix case): MP3 rows with madplay, mpg123 and mpg321 give MP3, MP3-2 and MP3-3. The fifth
    // row, "mp3" with mpg123, joins MP3-2 and adds .m2a. The unnamed .wav row becomes "default"
    // and comes last. Format names are normalised, so VORBIS and OGG both come out as "Ogg".
    const Case cases[] = {
        {"an empty row makes nothing", {{}}, {}},
        {"decoders of one format name with another command are kept apart",
         {{"VORBIS", ".ogg", "oggdec @T@", nullptr}, {"THEORA", ".ogv", "ffmpeg @T@", nullptr}},
         {{"Ogg: oggdec @T@ [.ogg]", "Ogg-2: ffmpeg @T@ [.ogv]"},
          {},
          {"notice: <encdec> (decoder): Ogg-2 kept apart from Ogg: another command"}}},
        {"decoders of one format and one command merge, whatever their spelling",
         {{"OGG", ".oga", "oggdec @T@", nullptr},
          {"MP3", ".mp3", "madplay @T@", nullptr},
          {"VORBIS", ".ogg", "oggdec @T@", nullptr}},
         {{"Ogg: oggdec @T@ [.oga .ogg]", "MP3: madplay @T@ [.mp3]"}, {}, {}}},
        {"each command of a format has its decoder, under the first free suffix",
         {{"MP3", ".mp3", "madplay @T@", nullptr},
          {"MP3", ".mp2", "mpg123 @T@", nullptr},
          {nullptr, ".wav", "cat @T@", nullptr},
          {"MP3", ".mp1", "mpg321 @T@", nullptr},
          {"mp3", ".m2a", "mpg123 @T@", nullptr}},
         {{"MP3: madplay @T@ [.mp3]", "MP3-2: mpg123 @T@ [.mp2 .m2a]", "MP3-3: mpg321 @T@ [.mp1]",
           "default: cat @T@ [.wav]"},
          {},
          {"notice: <encdec> (decoder): MP3-2 kept apart from MP3: another command",
           "notice: <encdec> (decoder): MP3-3 kept apart from MP3: another command"}}},
        {"a later row of the format takes the earlier one's only extension, quietly",
         {{"MP3", ".mp3", "madplay @T@", nullptr}, {"MP3", ".MP3", "mpg123 @T@", nullptr}},
         {{"MP3-2: mpg123 @T@ [.mp3]"},
          {},
          {"notice: <encdec> (decoder): MP3-2 kept apart from MP3: another command",
           "notice: <encdec> (decoder): MP3 dropped: no file extensions registered"}}},
        {"kept apart without an extension: dropped quietly, or for its command as ever",
         {{"MP3", ".mp3", "madplay @T@", nullptr},
          {"MP3", nullptr, "mpg123 @T@", nullptr},
          {"MP3", nullptr, "mpg123", nullptr}},
         {{"MP3: madplay @T@ [.mp3]"},
          {},
          {"notice: <encdec> (decoder): MP3-2 kept apart from MP3: another command",
           "notice: <encdec> (decoder): MP3-2 dropped: no file extensions registered",
           "notice: <encdec> (decoder): MP3-2 kept apart from MP3: another command",
           "<encdec> (decoder): missing placeholder @T@"}}},
        {"a kept-apart command that breaks the rules leaves the first decoder alone",
         {{"MP3", ".mp3", "madplay @T@", nullptr}, {"MP3", ".mp2", "mpg123 @s@", nullptr}},
         {{"MP3: madplay @T@ [.mp3]"},
          {},
          {"notice: <encdec> (decoder): MP3-2 kept apart from MP3: another command",
           "<encdec> (decoder): prohibited placeholder @s@"}}},
        {"a kept-apart command that breaks the rules takes its extension along",
         {{"MP3", ".mp3", "madplay @T@", nullptr}, {"MP3", ".mp3", "mpg123", nullptr}},
         {{},
          {},
          {"notice: <encdec> (decoder): MP3-2 kept apart from MP3: another command",
           "<encdec> (decoder): missing placeholder @T@",
           "notice: <encdec> (decoder): MP3 dropped: no file extensions registered"}}},
        {"another format takes an extension: a warning only where the format had one decoder",
         {{"MP3", ".mp3", "madplay @T@", nullptr},
          {"MP3", ".mp2", "mpg123 @T@", nullptr},
          {"VORBIS", ".ogg", "oggdec @T@", nullptr},
          {"FLAC", ".mp2", "sox @T@", nullptr},
          {"FLAC", ".ogg", "sox @T@", nullptr}},
         {{"MP3: madplay @T@ [.mp3]", "FLAC: sox @T@ [.mp2 .ogg]"},
          {},
          {"notice: <encdec> (decoder): MP3-2 kept apart from MP3: another command",
           "notice: <encdec> (decoder): MP3-2 dropped: no file extensions registered",
           "<encdec> (decoder): no file extensions registered"}}},
        {"a format named like a kept-apart decoder is kept apart from it",
         {{"MP3", ".mp3", "madplay @T@", nullptr},
          {"MP3", ".mp2", "mpg123 @T@", nullptr},
          {"MP3-2", ".x", "mpg123 @T@", nullptr}},
         {{"MP3: madplay @T@ [.mp3]", "MP3-2: mpg123 @T@ [.mp2]", "MP3-2-2: mpg123 @T@ [.x]"},
          {},
          {"notice: <encdec> (decoder): MP3-2 kept apart from MP3: another command",
           "notice: <encdec> (decoder): MP3-2-2 kept apart from MP3-2: another format"}}},
        {"a second encoder of a format stays unnamed, and comes last",
         {{"MP3", nullptr, nullptr, "lame -b 128 -"},
          {"MP3", nullptr, nullptr, "lame -b 64 -"},
          {"VORBIS", nullptr, nullptr, "oggenc -"}},
         {{},
          {"MP3 (MP3): lame -b 128 -", "Ogg (Ogg): oggenc -", "default (MP3): lame -b 64 -"},
          {"<format> (encoder): already exists: MP3"}}},
        {"a third encoder of a format finds the unnamed one taken",
         {{"MP3", nullptr, nullptr, "lame -b 128 -"},
          {"MP3", nullptr, nullptr, "lame -b 64 -"},
          {"MP3", nullptr, nullptr, "lame -b 32 -"}},
         {{},
          {"MP3 (MP3): lame -b 128 -", "default (MP3): lame -b 64 -"},
          {"<format> (encoder): already exists: MP3",
           std::string("<encdec> (encoder): ") + taken + ": lame -b 32 -"}}},
        {"an encoder without a format fails its check, the unnamed one taken or not",
         {{nullptr, ".wav", nullptr, "cat -"},
          {"MP3", nullptr, nullptr, "lame -b 128 -"},
          {"MP3", nullptr, nullptr, "lame -b 64 -"},
          {nullptr, ".wav", nullptr, "cat -"}},
         {{},
          {"MP3 (MP3): lame -b 128 -", "default (MP3): lame -b 64 -"},
          {"<encdec> (encoder): format not set", "<format> (encoder): already exists: MP3",
           "<encdec> (encoder): format not set"}}},
        {"an unsupported format costs two warnings",
         {{"FLAC", ".flac", "flac -d @T@", "flac -"}},
         {{"FLAC: flac -d @T@ [.flac]"},
          {},
          {"<format> (encoder): unsupported stream format: FLAC",
           "<encdec> (encoder): format not set"}}},
        {"decoders that fail their check are left out",
         {{"MP3", nullptr, "madplay @T@", nullptr}, {"VORBIS", ".ogg", "oggdec", nullptr}},
         {{},
          {},
          {"<encdec> (decoder): no file extensions registered",
           "<encdec> (decoder): missing placeholder @T@"}}},
        {"a decoder that gives up its only extension is left out",
         {{"VORBIS", ".ogg", "oggdec @T@", nullptr}, {"FLAC", ".OGG", "ogg123 @T@", nullptr}},
         {{"FLAC: ogg123 @T@ [.ogg]"}, {}, {"<encdec> (decoder): no file extensions registered"}}},
        {"the unnamed decoder comes last; a second one is dropped by its command",
         {{nullptr, ".wav", "cat @T@", nullptr},
          {"MP3", ".mp3", "madplay @T@", nullptr},
          {nullptr, ".aiff", "sox @T@", nullptr}},
         {{"MP3: madplay @T@ [.mp3]", "default: cat @T@ [.wav]"},
          {},
          {std::string("<encdec> (decoder): ") + taken + ": sox @T@"}}},
        {"a format called default does not take the unnamed decoder over",
         {{nullptr, ".a", "first @T@", nullptr}, {"DEFAULT", ".b", "second @T@", nullptr}},
         {{"default: first @T@ [.a]"},
          {},
          {std::string("<encdec> (decoder): ") + taken + ": second @T@"}}},
        {"a format called default makes the unnamed decoder when it is free, and only once",
         {{"DEFAULT", ".b", "second @T@", nullptr},
          {"MP3", ".mp3", "madplay @T@", nullptr},
          {nullptr, ".a", "first @T@", nullptr},
          {"Default", ".c", "third @T@", nullptr}},
         {{"MP3: madplay @T@ [.mp3]", "default: second @T@ [.b]"},
          {},
          {std::string("<encdec> (decoder): ") + taken + ": first @T@",
           std::string("<encdec> (decoder): ") + taken + ": third @T@"}}},
        {"an encoder whose format is called default never joins the unnamed one",
         {{"DEFAULT", nullptr, nullptr, "x -"},
          {"MP3", nullptr, nullptr, "lame -b 128 -"},
          {"MP3", nullptr, nullptr, "lame -b 64 -"},
          {"DEFAULT", nullptr, nullptr, "y -"}},
         {{},
          {"MP3 (MP3): lame -b 128 -", "default (MP3): lame -b 64 -"},
          {"<format> (encoder): unsupported stream format: DEFAULT",
           "<encdec> (encoder): format not set", "<format> (encoder): already exists: MP3",
           std::string("<encdec> (encoder): ") + taken + ": y -"}}},
    };
    for (const Case &c : cases) {
        // Labels every failure with the case's description, since the cases share one loop.
        SCOPED_TRACE(c.what);
        const Outcome out = run(c.rows);
        // Whole lists are compared, so an entry or warning in the wrong place fails as surely as a
        // missing one.
        EXPECT_EQ(out.decoders, c.expected.decoders);
        EXPECT_EQ(out.encoders, c.expected.encoders);
        EXPECT_EQ(out.warnings, c.expected.warnings);
    }
}

// The model tells of an extension that moves to another decoder itself;
// a warning reported when it arises keeps its place around that notice.
TEST(CfgmigrateReencode, WarningsKeepTheirPlaceAmongTheModelsNotices)
{
    // The first row is an encoder whose check fails. The third row's ".OGG" folds to the second
    // row's ".ogg" and takes it, which leaves the VORBIS decoder with no extensions.
    const Rows rows = {
        {"FLAC", nullptr, nullptr, "flac -"},
        {"VORBIS", ".ogg", "oggdec @T@", nullptr},
        {"FLAC", ".OGG", "ogg123 @T@", nullptr},
    };
    const std::string log = test_support::capture_log(
        [&] {
            // The callback's warnings go through log_warning, so they land in the same log as the
            // model's own notices. Their order there can then be compared.
            cfgmigrate_reencode(rows, [](const cfgmigrate_reencode_warning &w) {
                log_warning("%s", shown(w).c_str());
            });
        },
        1);
    // The relocation text is never produced by shown(), so it must come from the model itself. The
    // three positions show that the callback runs at the moment each warning arises.
    const size_t format = log.find("format not set");
    const size_t moved = log.find("relocating match from Ogg to FLAC");
    const size_t dropped = log.find("no file extensions registered");
    ASSERT_NE(format, std::string::npos) << log;
    ASSERT_NE(moved, std::string::npos) << log;
    ASSERT_NE(dropped, std::string::npos) << log;
    EXPECT_LT(format, moved) << log;
    EXPECT_LT(moved, dropped) << log;
}

// Lowercases byte by byte. The cast to unsigned char keeps bytes above 0x7F valid input for
// tolower. Example: ".MP3" gives ".mp3".
std::string folded(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Each extension of the active configuration's decoders, folded, and the
// command of the decoder that holds it.
std::map<std::string, std::string> commands_by_ext()
{
    // The list is walked with a C-style callback, and the vector travels through the void pointer.
    std::vector<cfg_decoder *> decoders;
    cfg_decoder_list_foreach(
        cfg_get_decoders(),
        [](cfg_decoder *decoder, void *arg) {
            static_cast<std::vector<cfg_decoder *> *>(arg)->push_back(decoder);
        },
        &decoders);
    std::map<std::string, std::string> out;
    for (cfg_decoder *decoder : decoders) {
        std::vector<std::string> exts;
        cfg_decoder_foreach_ext(
            decoder,
            [](const char *ext, void *arg) {
                static_cast<std::vector<std::string> *>(arg)->emplace_back(ext);
            },
            &exts);
        // If two decoders hold extensions that fold the same, the later decoder in list order wins
        // the map entry.
        for (const std::string &ext : exts)
            out[folded(ext)] = cfg_decoder_get_program(decoder);
    }
    return out;
}

// Whatever old file the tests and examples hold, the migration never leaves an
// extension to a decoder command that the file did not give it: each
// extension's decoder runs the command of the last <encdec> that gave that
// extension one, or the extension has no decoder.
TEST(CfgmigrateReencode, NoKnownFileGivesAnExtensionAnotherCommand)
{
    namespace fs = std::filesystem;
    const fs::path cases = ONYX_CLI_CASES;
    std::vector<fs::path> files;
    // Only case folders that hold an old.xml contribute; the file is taken from inside each
    // folder.
    for (const auto &entry : fs::directory_iterator(cases)) {
        if (fs::is_regular_file(entry.path() / "old.xml"))
            files.push_back(entry.path() / "old.xml");
    }
    // The inputs that cases share, and the examples.
    for (const fs::path &folder :
         {cases.parent_path() / "fixtures", cases.parent_path().parent_path() / "examples"}) {
        // Every .xml file directly in the fixtures and examples folders is added, not only ones
        // named old.xml.
        for (const auto &entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == ".xml")
                files.push_back(entry.path());
        }
    }
    size_t decoders_seen = 0;
    for (const fs::path &file : files) {
        SCOPED_TRACE(file.string());
        // Later rows overwrite earlier ones, so each folded extension keeps the command of the
        // last row that gave it a decoder.
        std::map<std::string, std::string> given; // extension, folded: the last command
        std::map<std::string, std::string> made;
        test_support::capture_log([&] {
            cfg_init();
            // A file the reader rejects is skipped, and both maps stay empty for it.
            if (legacy_config_read(file.c_str())) {
                const legacy_config *record = legacy_config_get();
                for (const legacy_format_entry *entry : record->encdec) {
                    // Rows without a match or a decode command give no extension a decoder, so
                    // they are left out of `given`.
                    if (entry != nullptr && entry->match != nullptr && entry->decode != nullptr)
                        given[folded(entry->match)] = entry->decode;
                }
                // The conversion's status is ignored. Whatever it made is read back from the
                // active configuration before cfg_exit clears it.
                cfgmigrate_convert(record, "old.xml");
                made = commands_by_ext();
                legacy_config_free(legacy_config_get());
            }
            cfg_exit();
        });
        for (const auto &[ext, program] : made) {
            decoders_seen++;
            // An extension the file never gave has no entry in `given`, so indexing it compares
            // the command against an empty string and fails.
            EXPECT_EQ(program, given[ext]) << ext;
        }
    }
    // The walk found the files and their decoders.
    EXPECT_GT(files.size(), 40u);
    // Counts extensions checked across all files, so the walk cannot pass by finding no decoders.
    EXPECT_GT(decoders_seen, 20u);
}

} // namespace
