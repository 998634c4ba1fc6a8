/*
 * Checks what the config checker writes in its three output formats, against each other and
 * against the shapes that tools rely on. The golden hand-edit files are checked through
 * cfgcheck_file into a temporary file, once per format. The JSON output, parsed one record per
 * line, is the reference: the expected default text and GitHub lines are rebuilt from it and
 * compared byte for byte. Other tests drive cfgcheck_renderer directly with a single diag_record,
 * to show that odd bytes and characters still give one valid line. The fixture wraps its tests in
 * cfg_init and cfg_exit.
 */
#include "driver/cfgcheck_render.h"

#include <cstdio>
#include <algorithm>
#include <cstdarg>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cfg/cfg.h"
#include "driver/cfgcheck.h"
#include "test_support.h"

namespace {

using nlohmann::json;

// The hand-editing mistakes of the golden cases, each file on its own.
std::vector<std::string> hand_edits()
{
    std::vector<std::string> files;
    // Only the direct entries of the folder are read; subfolders are not walked.
    for (const auto &entry :
         std::filesystem::directory_iterator(std::string(ONYX_CLI_CASES) + "/cfgcheck-hand-edits")) {
        if (entry.path().extension() == ".xml")
            files.push_back(entry.path().string());
    }
    // directory_iterator gives no fixed order, so the list is sorted to make the concatenated
    // output the same on every run.
    std::sort(files.begin(), files.end());
    return files;
}

// What checking `files` renders in `format`.
std::string rendered(cfgcheck_format format, const std::vector<std::string> &files)
{
    // The output goes to a temporary file opened for update, so it can be read back once the
    // checks are done.
    std::FILE *out = std::tmpfile();
    cfgcheck_options options;
    options.format = format;
    options.out = out;
    // The log output of the checks is captured and thrown away; the returned text holds only what
    // the renderer wrote to `out`.
    test_support::capture_log([&] {
        // Every file is checked into the same stream, so the text is the renderings one after
        // another in list order. The status of each check is ignored.
        for (const std::string &file : files)
            cfgcheck_file(file.c_str(), options);
    });
    std::string text;
    // The writes left the position at the end, so it must go back to the start before reading.
    std::rewind(out);
    char chunk[4096];
    // Reads in chunks until fread returns 0, so output longer than one chunk is kept whole.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, out)) > 0;)
        text.append(chunk, n);
    std::fclose(out);
    return text;
}

// Splits on '\n'. A final newline adds no empty element, and empty text gives no lines.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Assumes one JSON object per line. A blank or partial line makes json::parse throw and fails the
// test.
std::vector<json> parsed(const std::string &text)
{
    std::vector<json> records;
    for (const std::string &line : lines_of(text))
        records.push_back(json::parse(line)); // throws on anything but JSON
    return records;
}

// "FILE:LINE:COLUMN: " as the default rendering writes a place.
std::string place(const json &file, const json &line, const json &column)
{
    // A null line drops the column too: ("a.xml", null, 5) gives "a.xml: ", and ("a.xml", 3, null)
    // gives "a.xml:3: ".
    std::string text = file.get<std::string>();
    if (!line.is_null()) {
        text += ":" + std::to_string(line.get<long>());
        if (!column.is_null())
            text += ":" + std::to_string(column.get<long>());
    }
    return text + ": ";
}

class CfgCheckRender : public ::testing::Test {
  protected:
    void SetUp() override { cfg_init(); }
    void TearDown() override { cfg_exit(); }
};

TEST_F(CfgCheckRender, EveryJsonLineParsesWithEveryDocumentedField)
{
    const std::vector<json> records = parsed(rendered(cfgcheck_format::json, hand_edits()));
    // The lower bound keeps the per-record checks from passing on an empty or near-empty output.
    ASSERT_GE(records.size(), 20u);
    // The record's keys must equal this set exactly, so a missing key and an extra key both fail.
    const std::set<std::string> keys = {"file",  "line",  "column", "severity", "code",
                                        "message", "entry", "field", "value", "notes"};
    for (const json &r : records) {
        std::set<std::string> seen;
        for (const auto &[key, value] : r.items())
            seen.insert(key);
        EXPECT_EQ(seen, keys) << r;
        EXPECT_TRUE(r["file"].is_string()) << r;
        // A place is either absent (null) or counted from 1; 0 or a negative number fails.
        EXPECT_TRUE(r["line"].is_null() || r["line"].get<long>() > 0) << r;
        EXPECT_TRUE(r["column"].is_null() || r["column"].get<long>() > 0) << r;
        // Converting to std::string throws if severity is not a string, which also fails the test.
        const std::string severity = r["severity"];
        EXPECT_TRUE(severity == "error" || severity == "warning" || severity == "note") << r;
        EXPECT_FALSE(r["code"].get<std::string>().empty()) << r;
        EXPECT_TRUE(r["message"].is_string()) << r;
        EXPECT_TRUE(r["entry"].is_null() ||
                    (r["entry"]["kind"].is_string() && r["entry"]["name"].is_string()))
            << r;
        EXPECT_TRUE(r["field"].is_null() || r["field"].is_string()) << r;
        EXPECT_TRUE(r["value"].is_null() || r["value"].is_string()) << r;
        for (const json &note : r["notes"]) {
            EXPECT_TRUE(note["line"].is_null() || note["line"].get<long>() > 0) << r;
            EXPECT_TRUE(note["message"].is_string()) << r;
        }
    }
    // What the records are about, for scripts that pick them out.
    const auto find = [&](const char *code, const char *field) -> const json * {
        for (const json &r : records) {
            if (r["code"] == code && r["field"] == field)
                return &r;
        }
        return nullptr;
    };
    const json *port = find("setting-refused", "port");
    ASSERT_NE(port, nullptr);
    // The refused value keeps its trailing space; the JSON value is not trimmed.
    EXPECT_EQ((*port)["value"], "8000 ");
    EXPECT_EQ((*port)["entry"]["kind"], "server");
    const json *repeated = find("setting-repeated", "port");
    ASSERT_NE(repeated, nullptr);
    EXPECT_EQ((*repeated)["notes"][0]["line"], 6);
    const json *reference = find("reference-not-found", "server");
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ((*reference)["value"], "mian");
    // A misspelt reference carries a suggestion in its first note.
    EXPECT_EQ((*reference)["notes"][0]["message"], "did you mean main?");
}

// The three renderings are three forms of the same records: the lines of
// the default one and the commands of the GitHub one follow from the
// JSON, record by record and note by note.
TEST_F(CfgCheckRender, TheThreeRenderingsCarryTheSameRecords)
{
    const std::vector<std::string> files = hand_edits();
    // The JSON records are the reference from which the two other renderings are rebuilt.
    const std::vector<json> records = parsed(rendered(cfgcheck_format::json, files));
    std::string text, github;
    for (const json &r : records) {
        text += place(r["file"], r["line"], r["column"]) + r["severity"].get<std::string>() +
                ": " + r["message"].get<std::string>() + "\n";
        const std::string severity = r["severity"];
        // GitHub has no "note" level, so a note-level record becomes "::notice".
        github += "::" + (severity == "note" ? std::string("notice") : severity) +
                  " file=" + r["file"].get<std::string>();
        if (!r["line"].is_null())
            github += ",line=" + std::to_string(r["line"].get<long>());
        // The column is written whenever it is set, independent of the line check before it.
        if (!r["column"].is_null())
            github += ",col=" + std::to_string(r["column"].get<long>());
        // The code becomes the title, and the message follows the "::" that ends the properties.
        github += ",title=" + r["code"].get<std::string>() + "::" + r["message"].get<std::string>();
        for (const json &note : r["notes"]) {
            const json column = note["line"] == r["line"] ? r["column"] : json();
            text += place(r["file"], note["line"], column) + "note: " +
                    note["message"].get<std::string>() + "\n";
            // Notes do not get a command of their own. They are joined onto the record's message
            // with the encoded newline "%0A", so each record stays one line.
            github += "%0Anote: ";
            // A note on another line names that line in its text, since the command's line=
            // property belongs to the record.
            if (note["line"] != r["line"])
                github += "line " + std::to_string(note["line"].get<long>()) + ": ";
            github += note["message"].get<std::string>();
        }
        github += "\n";
    }
    EXPECT_EQ(rendered(cfgcheck_format::text, files), text);
    EXPECT_EQ(rendered(cfgcheck_format::github, files), github);
}

// What editors, quickfix lists and grep-style tools take as a place.
TEST_F(CfgCheckRender, EveryLocatedLineHasTheFormEditorsJumpTo)
{
    // Pattern for a line with a place: file, line number, optional column, severity, then a
    // non-empty message. The file part allows no ':'.
    const std::regex located("^[^:]+:[0-9]+:([0-9]+:)? (error|warning|note): .+");
    const std::regex whole_file("^[^:]+: (error|warning|note): .+");
    unsigned int with_line = 0;
    for (const std::string &line : lines_of(rendered(cfgcheck_format::text, hand_edits()))) {
        // A line is put in a class by whether a number follows the first colon. Lines with no
        // place must match the whole-file pattern instead.
        const bool has_line = std::regex_search(line, std::regex("^[^:]+:[0-9]+:"));
        if (has_line) {
            with_line++;
            EXPECT_TRUE(std::regex_match(line, located)) << line;
        } else {
            EXPECT_TRUE(std::regex_match(line, whole_file)) << line;
        }
    }
    // At least 15 located lines, so the located branch is really exercised.
    EXPECT_GE(with_line, 15u);
}

// Accepts every log message and drops it; render takes a sink, and these tests only look at the
// stream.
class string_sink final : public log_sink {
  public:
    int message(int, const char *, va_list) override { return 1; }
    void library(int, const char *) override {}
};

// The XML library's messages quote what the parser met, which is not
// always UTF-8: whatever byte starts a sequence, and whatever follows it,
// the JSON stays valid UTF-8.
TEST(CfgCheckRenderText, JsonIsValidUtf8WhateverTheBytes)
{
    const std::string file = "station.xml";
    string_sink sink;
    // Tries every byte from 0x80 to 0xFF as the first byte, with five tails each: 128 × 5 = 640
    // records.
    for (unsigned int lead = 0x80; lead <= 0xFF; lead++) {
        // The tails are: none; one to three repeats of one byte; and a run of three bytes ended by
        // a plain 'x'.
        for (const char *tail : {"", "\xb7", "\xb7\xb7", "\xb7\xb7\xb7", "\x80\x80\x80x"}) {
            diag_record record;
            // The record points at `file` rather than copying it, so `file` must outlive each
            // render call.
            record.file = &file;
            record.code = "xml";
            record.text = "tag mismatch: hos" + std::string(1, static_cast<char>(lead)) + tail + "<";
            std::FILE *out = std::tmpfile();
            cfgcheck_renderer(cfgcheck_format::json, out)->render(record, sink);
            std::rewind(out);
            // The buffer is zeroed and the read is capped one byte short of its size, so the text
            // never runs past what fread returned.
            char buffer[1024] = {};
            const size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
            std::fclose(out);
            const std::string line(buffer, n);
            // Parsing with exceptions off gives a discarded value for any input the parser
            // rejects, including ill-formed UTF-8 in a string.
            EXPECT_FALSE(json::parse(line, nullptr, false).is_discarded())
                << std::hex << lead << ": " << line;
        }
    }
}

// A name or value can hold what would end a JSON string, break its
// UTF-8, or end a workflow command's property or line.
TEST(CfgCheckRenderText, HostileTextStaysOneValidLine)
{
    // The file name holds a quote, a backslash, a comma, a colon, a percent sign and one byte that
    // is not valid UTF-8.
    const std::string file = "a\"b\\c,d:e%\xff.xml";
    diag_record record;
    record.file = &file;
    record.line = 3;
    record.code = "test";
    record.text = "100% \"quoted\"";
    // The value is rendered only alongside has_value. It holds a backslash followed by 'n', not a
    // newline.
    record.has_value = true;
    record.value = "x\\ny";
    record.notes.push_back({0, "first\nsecond"});
    string_sink sink;
    for (cfgcheck_format format : {cfgcheck_format::json, cfgcheck_format::github}) {
        std::FILE *out = std::tmpfile();
        cfgcheck_renderer(format, out)->render(record, sink);
        std::rewind(out);
        char buffer[1024] = {};
        const size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
        std::fclose(out);
        const std::string line(buffer, n);
        // The rendering must hold exactly one '\n', at the very end, for both formats.
        ASSERT_EQ(line.find('\n'), line.size() - 1) << line;
        if (format == cfgcheck_format::json) {
            const json r = json::parse(line);
            // The invalid byte comes back as the three bytes spelled here. Every other character
            // survives JSON escaping unchanged.
            EXPECT_EQ(r["file"], "a\"b\\c,d:e%\xEF\xBF\xBD.xml");
            EXPECT_EQ(r["message"], "100% \"quoted\"");
            EXPECT_EQ(r["value"], "x\\ny");
            EXPECT_EQ(r["notes"][0]["message"], "first\nsecond");
        } else {
            // In the file= property, ',' becomes %2C, ':' becomes %3A and '%' becomes %25; the
            // quote, backslash and raw byte are left as they are. In the message, '%' becomes %25
            // and the note's newline becomes %0A.
            EXPECT_EQ(line, "::error file=a\"b\\c%2Cd%3Ae%25\xff.xml,line=3,title=test::100%25 "
                            "\"quoted\"%0Anote: first%0Asecond\n");
        }
    }
}

} // namespace
