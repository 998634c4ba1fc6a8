/*
 * Turns each diagnostic record into output in one of three forms: compiler-style text lines, one
 * JSON object per line, or GitHub workflow commands. cfgcheck_format_named maps a format name to
 * its enum, and cfgcheck_renderer builds the matching renderer. Each renderer builds a record and
 * all its notes as one string and passes it to emit. emit writes that string to the given stream
 * in one call, or, without a stream, sends each line to the log sink at the record's level. All
 * three renderers report that they show notes, and each folds a record's notes into its own
 * output.
 */
#include "driver/cfgcheck_render.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Printf-style forwarding to the sink; LOG_PRINTF has the compiler check the arguments against the
// format.
LOG_PRINTF(3, 4) void pass(log_sink &sink, int level, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    sink.message(level, format, ap);
    va_end(ap);
}

// Lines, each ending in "\n", in one write to `out`; without one, each
// line through the log sink the engine replaced (a test's capture, say).
void emit(std::FILE *out, log_sink &sink, int level, const std::string &lines)
{
    // With a stream, the whole text goes out in one fwrite and the sink is not used.
    if (out != nullptr) {
        std::fwrite(lines.data(), 1, lines.size(), out);
        return;
    }
    // Relies on the text ending in "\n", as every renderer's does: the last newline sets `at` to
    // the size, which ends the loop.
    for (size_t at = 0; at < lines.size();) {
        const size_t end = lines.find('\n', at);
        // The newline itself is left out, and %.*s takes the line's length as an int.
        pass(sink, level, "%.*s", static_cast<int>(end - at), lines.data() + at);
        at = end + 1;
    }
}

// Where a record points, as compilers write it: "PATH:LINE:COLUMN: ",
// "PATH:LINE: " or "PATH: "; nothing for a record about no input.
std::string place(const diag_record &record, long line, long column)
{
    // Without a file there is no location at all, even when a line is set.
    if (record.file == nullptr)
        return {};
    std::string text = *record.file;
    // A column is shown only with a line: "a.xml:12:5: ", "a.xml:12: ", or "a.xml: " when the line
    // is 0.
    if (line > 0) {
        text += ":" + std::to_string(line);
        if (column > 0)
            text += ":" + std::to_string(column);
    }
    return text + ": ";
}

class text_renderer final : public diag_renderer {
  public:
    explicit text_renderer(std::FILE *out) : out_(out) {}
    bool shows_notes() const override { return true; }

    void render(const diag_record &record, log_sink &sink) override
    {
        // The record's own line reads "PATH:LINE:COLUMN: SEVERITY: TEXT", and each note follows on
        // a line of its own.
        std::string lines = place(record, record.line, record.column) +
                            diag_severity(record.level) + ": " + record.text + "\n";
        for (const diag_note &note : record.notes) {
            // A note at a line of its own points there, without the
            // record's column.
            lines += note.line > 0 && note.line != record.line
                         ? place(record, note.line, 0)
                         : place(record, record.line, record.column);
            lines += "note: " + note.text + "\n";
        }
        emit(out_, sink, record.level, lines);
    }

  private:
    std::FILE *out_;
};

// The texts are made safe to show already: no control character but what
// a value's escapes left. A JSON parser also wants UTF-8, which a file
// name need not be: a byte that starts no valid sequence is shown as
// U+FFFD.
void append_json_string(std::string &out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A quote or a backslash gets a backslash before it.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            i++;
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
            i++;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            i++;
        } else {
            // 0x80 to 0xC1 and 0xF5 to 0xFF start no sequence at all.
            const size_t len = c >= 0xC2 && c <= 0xDF   ? 2
                               : c >= 0xE0 && c <= 0xEF ? 3
                               : c >= 0xF0 && c <= 0xF4 ? 4
                                                        : 0;
            // The lead byte sets the length: 0xC3 needs 2 bytes, 0xE2 needs 3, 0xF0 needs 4. A
            // sequence cut off by the end of the text is invalid.
            bool valid = len != 0 && i + len <= text.size();
            // Each continuation byte must have the form 10xxxxxx.
            for (size_t k = 1; valid && k < len; k++)
                valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            if (valid && len >= 3) {
                // Overlong forms, surrogates and code points past U+10FFFF.
                const auto second = static_cast<unsigned char>(text[i + 1]);
                // 0xE0 needs a second byte of at least 0xA0, 0xED one below 0xA0, 0xF0 one of at
                // least 0x90, and 0xF4 one below 0x90.
                if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0) ||
                    (c == 0xF0 && second < 0x90) || (c == 0xF4 && second >= 0x90))
                    valid = false;
            }
            if (valid) {
                out.append(text.substr(i, len));
                i += len;
            } else {
                out += "\\ufffd";
                i++;
            }
        }
    }
    out += '"';
}

// The leading comma means a member always follows an earlier one; `known` false writes null.
void append_json_member(std::string &out, const char *key, std::string_view text, bool known)
{
    out += ",\"";
    out += key;
    out += "\":";
    if (known)
        append_json_string(out, text);
    else
        out += "null";
}

void append_json_number(std::string &out, const char *key, long number)
{
    out += ",\"";
    out += key;
    out += "\":";
    // A number of 0 or less means unknown and is written as null.
    out += number > 0 ? std::to_string(number) : "null";
}

class json_renderer final : public diag_renderer {
  public:
    explicit json_renderer(std::FILE *out) : out_(out) {}
    bool shows_notes() const override { return true; }

    void render(const diag_record &record, log_sink &sink) override
    {
        // Each record becomes one object on one line, with file, line, column, severity, code,
        // message, entry, field, value and notes in a fixed order.
        std::string line = "{\"file\":";
        if (record.file != nullptr)
            append_json_string(line, *record.file);
        else
            line += "null";
        append_json_number(line, "line", record.line);
        append_json_number(line, "column", record.column);
        append_json_member(line, "severity", diag_severity(record.level), true);
        append_json_member(line, "code", record.code, true);
        append_json_member(line, "message", record.text, true);
        line += ",\"entry\":";
        // entry is null without a kind; with a kind, its name is null when empty.
        if (record.entry.empty()) {
            line += "null";
        } else {
            line += "{\"kind\":";
            append_json_string(line, record.entry);
            append_json_member(line, "name", record.entry_name, !record.entry_name.empty());
            line += "}";
        }
        append_json_member(line, "field", record.field, !record.field.empty());
        // has_value decides, not emptiness, so an empty value shows as "" and an absent one as
        // null.
        append_json_member(line, "value", record.value, record.has_value);
        line += ",\"notes\":[";
        for (size_t i = 0; i < record.notes.size(); i++) {
            const diag_note &note = record.notes[i];
            line += i == 0 ? "{\"line\":" : ",{\"line\":";
            // A note without a line of its own takes the record's line; when neither has one, the
            // line is null.
            const long at = note.line > 0 ? note.line : record.line;
            line += at > 0 ? std::to_string(at) : "null";
            append_json_member(line, "message", note.text, true);
            line += "}";
        }
        line += "]}\n";
        emit(out_, sink, record.level, line);
    }

  private:
    std::FILE *out_;
};

// A workflow command's data ends at its line's end; its properties also at
// ',' and ':'. The runner takes these escapes back.
std::string github_escaped(std::string_view text, bool property)
{
    // With `property`, ':' and ',' are escaped too, so "a:b,c" becomes "a%3Ab%2Cc"; '%' is always
    // escaped, so "50%" becomes "50%25".
    std::string out;
    for (char c : text) {
        switch (c) {
        case '%':
            out += "%25";
            break;
        case '\r':
            out += "%0D";
            break;
        case '\n':
            out += "%0A";
            break;
        case ':':
            out += property ? "%3A" : ":";
            break;
        case ',':
            out += property ? "%2C" : ",";
            break;
        default:
            out += c;
        }
    }
    return out;
}

class github_renderer final : public diag_renderer {
  public:
    explicit github_renderer(std::FILE *out) : out_(out) {}
    bool shows_notes() const override { return true; }

    void render(const diag_record &record, log_sink &sink) override
    {
        const char *severity = diag_severity(record.level);
        std::string line = "::";
        // Workflow commands know notice but not note, so a note-level record is renamed.
        line += std::strcmp(severity, "note") == 0 ? "notice" : severity;
        // The first property follows a space and later ones a comma: "::error
        // file=a.xml,line=3,col=7,title=CODE::TEXT".
        const char *separator = " ";
        if (record.file != nullptr) {
            line += separator + std::string("file=") + github_escaped(*record.file, true);
            separator = ",";
        }
        if (record.line > 0) {
            line += separator + std::string("line=") + std::to_string(record.line);
            separator = ",";
            // A column is given only with a line.
            if (record.column > 0)
                line += ",col=" + std::to_string(record.column);
        }
        line += separator + std::string("title=") + github_escaped(record.code, true);
        std::string message = record.text;
        // Notes become extra lines of the message, and github_escaped turns their newlines into
        // %0A, so the command stays on one line.
        for (const diag_note &note : record.notes) {
            message += "\nnote: ";
            if (note.line > 0 && note.line != record.line)
                message += "line " + std::to_string(note.line) + ": ";
            message += note.text;
        }
        line += "::" + github_escaped(message, false) + "\n";
        emit(out_, sink, record.level, line);
    }

  private:
    std::FILE *out_;
};

} // namespace

// The name must match exactly, letter case included; for an unknown name *formatp is left as it
// was.
bool cfgcheck_format_named(const char *name, cfgcheck_format *formatp)
{
    static constexpr struct {
        const char *name;
        cfgcheck_format format;
    } kFormats[] = {
        {"text", cfgcheck_format::text},
        {"json", cfgcheck_format::json},
        {"github", cfgcheck_format::github},
    };
    for (const auto &f : kFormats) {
        if (std::strcmp(name, f.name) == 0) {
            *formatp = f.format;
            return true;
        }
    }
    return false;
}

std::unique_ptr<diag_renderer> cfgcheck_renderer(cfgcheck_format format, std::FILE *out)
{
    // Any format other than json or github gets the text renderer.
    switch (format) {
    case cfgcheck_format::json:
        return std::make_unique<json_renderer>(out);
    case cfgcheck_format::github:
        return std::make_unique<github_renderer>(out);
    case cfgcheck_format::text:
        break;
    }
    return std::make_unique<text_renderer>(out);
}
