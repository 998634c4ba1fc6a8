// Diagnostics: every message about an input is a record (severity, a
// stable code, where in the input, which entry and setting, the value, the
// text, and notes that belong to it), raised through the engine of that
// one read and shown by a renderer. What a record says is written in the
// catalog of the subsystem that raises it (a `diag_message` each), never
// at the place where the problem is found; how it is shown is the
// renderer's alone: the lines the client and the migration have always
// written to the log, or the checker's forms for editors and scripts.
//
// A hostile file can hold a million problems, and every shown record is a
// line in the system log and, where no daemon listens, a slow write to the
// console (milliseconds a line); its values can be megabytes long or hold
// line breaks that would forge a line of their own. So the engine:
//
// - counts every record it is given, and shows only the first kShown; the
//   others are counted, never formatted, and finish() sums them up in one
//   closing record per severity (a report of the XML library is one record
//   and takes one place; the notes of a record take none);
// - formats every text argument as a value: control characters escaped
//   ("\n", "\t", "\x01"), and a value longer than kValueMax cut to its
//   first kValueCut bytes followed by "...";
// - while it lives, it is the log's sink (see log_set_sink): whatever the
//   configuration model logs of its own during the read takes the same
//   path and the same limit.
//
// Callers never hand it a secret: they mark the value secret, or pass
// kDiagSecret in its place.
//
// One engine serves one read of one file, and is handed to whoever raises
// records about it: a program that reads many files gives each its own,
// and so its own limit.
#pragma once

#include <array>
#include <cstdarg>
#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "support/log.h"

// What a message shows in place of a password.
inline constexpr const char kDiagSecret[] = "(hidden)";

// One entry of a catalog. `format` is a printf format of the text after
// the location, which the log's rendering puts before it as "PATH[LINE]: "
// (or "PATH: " without a line); a message that names its input itself
// (a closing total) is not `located`. A message whose log line has never
// shown its line (a client's words that stay as they are) leaves
// `log_line` false: the record still knows the line, for the other
// renderings.
struct diag_message {
    const char *code;
    int level; // LOG_LEVEL_*
    const char *format;
    bool located = true;
    bool log_line = true;
};

// Where a record points and what it is about; every part is optional.
struct diag_where {
    long line = 0;
    long column = 0;
    const char *entry = nullptr;      // "server", ...
    const char *entry_name = nullptr; // as the message names the entry
    const char *field = nullptr;      // the setting's element
    const char *value = nullptr;      // the text it holds, as written
    bool secret = false;              // the value is a password
};

enum class diag_kind : unsigned char {
    // A record of a catalog.
    message,
    // A report of the XML library, in the library's words.
    library,
    // A closing line: how many were not shown, or the verdict on the file.
    // Never held back and not counted.
    closing,
};

// A note of a record: a hint, or "first given here" at a line of its own
// (0: the record's).
struct diag_note {
    long line = 0;
    std::string text;
};

// A record as the renderers get it: every text already made safe to show.
struct diag_record {
    diag_kind kind = diag_kind::message;
    int level = LOG_LEVEL_ERROR;
    const char *code = "";
    const std::string *file = nullptr; // the input's name as shown
    long line = 0;
    long column = 0;
    bool located = true;
    bool log_line = true;
    std::string entry, entry_name, field;
    bool has_value = false;
    std::string value;
    std::string text;
    // For a report of the XML library: what the library puts before its
    // words ("NAME:LINE: parser error : "), which the log's rendering keeps.
    std::string library_prefix;
    std::vector<diag_note> notes;
};

// What a renderer calls a record's severity: "error", "warning" or "note".
const char *diag_severity(int level);

// Shows records. `out` is the sink the engine replaced, where what goes to
// the log goes on.
class diag_renderer {
  public:
    virtual ~diag_renderer() = default;
    virtual void render(const diag_record &record, log_sink &out) = 0;
    // Whether notes are shown: a renderer that shows none lets the engine
    // pass every record on at once.
    virtual bool shows_notes() const { return false; }
};

// The lines the client and the migration have always written: "PATH[LINE]:
// TEXT" and the line end the caller's other messages have ("\n" or ""),
// through the log; a note as "PATH[LINE]: hint: NOTE".
class diag_log_renderer final : public diag_renderer {
  public:
    explicit diag_log_renderer(const char *line_end) : line_end_(line_end) {}
    void render(const diag_record &record, log_sink &out) override;

  private:
    const char *line_end_;
};

// What a format's conversions read, for the compile-time check of a
// catalog message against the arguments a raise gives it.
namespace diag_detail {

enum class arg : unsigned char { text, int32, int64, floating, pointer, other };

template <typename T> constexpr arg arg_of()
{
    using U = std::decay_t<T>;
    if constexpr (std::is_same_v<U, const char *> || std::is_same_v<U, char *>)
        return arg::text;
    else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>)
        return sizeof(U) <= 4 ? arg::int32 : arg::int64;
    else if constexpr (std::is_floating_point_v<U>)
        return arg::floating;
    else if constexpr (std::is_pointer_v<U>)
        return arg::pointer;
    else
        return arg::other;
}

// True when `format` reads exactly `args`, in order, each as its
// conversion takes it (signedness aside, as printf allows).
constexpr bool format_reads(const char *format, const arg *args, size_t count)
{
    size_t next = 0;
    const auto take = [&](arg wanted) {
        if (next >= count || args[next] != wanted)
            return false;
        next++;
        return true;
    };
    for (const char *p = format; *p != '\0'; p++) {
        if (*p != '%')
            continue;
        p++;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0')
            p++;
        if (*p == '*') {
            if (!take(arg::int32))
                return false;
            p++;
        }
        while (*p >= '0' && *p <= '9')
            p++;
        if (*p == '.') {
            p++;
            if (*p == '*') {
                if (!take(arg::int32))
                    return false;
                p++;
            }
            while (*p >= '0' && *p <= '9')
                p++;
        }
        bool wide = false;
        while (*p == 'h' || *p == 'l' || *p == 'z' || *p == 'j' || *p == 't') {
            wide = wide || *p == 'l' || *p == 'z' || *p == 'j' || *p == 't';
            p++;
        }
        switch (*p) {
        case '%':
        case 'm':
            break;
        case 's':
            if (!take(arg::text))
                return false;
            break;
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'c':
            if (!take(wide ? arg::int64 : arg::int32))
                return false;
            break;
        case 'f':
        case 'g':
        case 'e':
            if (!take(arg::floating))
                return false;
            break;
        default:
            return false;
        }
    }
    return next == count;
}

template <typename... Args> constexpr bool fits(const char *format)
{
    constexpr arg args[] = {arg_of<Args>()..., arg::other};
    return format_reads(format, args, sizeof...(Args));
}

} // namespace diag_detail

class diag_engine final : public log_sink {
  public:
    // No real configuration comes near it.
    static constexpr unsigned int kShown = 100;
    // Longer values are shown by their start: no real setting comes near
    // it, and whole, one would make a message of megabytes.
    static constexpr size_t kValueMax = 4096;
    static constexpr size_t kValueCut = 64;

    // `name` is the input's name as records show it; `renderer` must
    // outlive the engine. The engine is the log's sink until it is
    // destroyed.
    diag_engine(const char *name, diag_renderer &renderer);
    ~diag_engine() override;
    diag_engine(const diag_engine &) = delete;
    diag_engine &operator=(const diag_engine &) = delete;

    // The input's name as records show it.
    const char *name() const { return name_.c_str(); }

    // Raises a record of catalog message `Message` with `args` for its
    // format (checked against it when the program is built) until kShown
    // records were shown; after that the record is only counted, and 0
    // returned. A notice the verbosity hides is neither shown nor counted.
    template <const diag_message &Message, typename... Args>
    int raise(const diag_where &where, Args... args)
    {
        static_assert(diag_detail::fits<Args...>(Message.format),
                      "the arguments do not fit the message's format");
        return raise_checked(Message, &where, args...);
    }

    // Attaches a note (a hint, "first defined here") to the record raised
    // last; nothing when that one was not shown. Notes count against no
    // limit: they stand or fall with their record.
    void note(const std::string &text) { note(0, text); }
    void note(long line, const std::string &text);

    // Warnings and notices of these codes are dropped as if the verbosity
    // hid them: neither shown nor counted. Errors are never dropped.
    void ignore(std::vector<std::string> codes) { ignored_ = std::move(codes); }

    // A report of the XML library, made safe to show already: its words,
    // and what the library puts before them.
    void library(int level, long line, long column, const std::string &prefix,
                 const std::string &text);

    // Every error and warning raised, shown or held back; the XML
    // library's reports count against the limit but not here.
    unsigned int errors() const { return given_[LOG_LEVEL_ERROR]; }
    unsigned int warnings() const { return given_[LOG_LEVEL_WARNING]; }

    // Records (the library's reports included) counted but not shown.
    unsigned int held() const;

    // Once, at the end of the read and before any verdict: for each
    // severity of which records were held back, "N more errors not shown"
    // (warnings, notices) at that level. Nothing while the engine holds
    // (see hold): the caller that holds finishes after its own records.
    void finish();

    // A closing record, such as a verdict, after finish(): never held back
    // and not counted.
    template <const diag_message &Message, typename... Args> int closing(Args... args)
    {
        static_assert(diag_detail::fits<Args...>(Message.format),
                      "the arguments do not fit the message's format");
        const diag_where nowhere;
        return closing_checked(Message, &nowhere, args...);
    }
    // The same about a place of the input.
    template <const diag_message &Message, typename... Args>
    int closing_at(const diag_where &where, Args... args)
    {
        static_assert(diag_detail::fits<Args...>(Message.format),
                      "the arguments do not fit the message's format");
        return closing_checked(Message, &where, args...);
    }

    // A caller that learns what a read found as data, after the read, and
    // has records of its own to put among the reader's: from hold() on,
    // every record is kept in its place, until the first release(), from
    // which on new records go straight on again. position() is the number
    // of records kept so far, the place of whatever the reader finds next;
    // release(place) shows the records before it, so that the caller's
    // next records follow them, and release() the rest. finish() and the
    // destructor release what is left. Only what the limit could still let
    // through is formatted; the rest is only counted.
    void hold();
    unsigned long position() const;
    void release(unsigned long place);
    void release();

    // The log's sink: what the model logs during the read becomes a record
    // of code "log".
    int message(int level, const char *format, va_list ap) override LOG_PRINTF(3, 0);
    void library(int level, const char *line) override;

  private:
    struct records;

    // `where` is a pointer: va_start takes no reference.
    int raise_checked(const diag_message &message, const diag_where *where, ...);
    int closing_checked(const diag_message &message, const diag_where *where, ...);
    bool dropped(const diag_message &message) const;
    bool held_back(diag_kind of, int level);
    int accept(diag_record &&record);
    void keep_counted(diag_kind of, int level);
    void show(diag_record &&record);
    void flush_pending();
    diag_record make(diag_kind kind, int level, const char *code, const diag_where &where) const;
    // The record of catalog message `message` at `where`, its text made
    // from `ap`.
    diag_record make(diag_kind kind, const diag_message &message, const diag_where &where,
                     va_list ap) const;

    std::string name_;
    diag_renderer &renderer_;
    log_sink *previous_;
    unsigned int shown_ = 0;
    std::array<unsigned int, 6> given_{};
    std::array<unsigned int, 6> held_{};
    std::unique_ptr<records> records_;
    // The record shown last, kept for its notes while the renderer shows
    // notes; `noted_` is where note() attaches (null: the last was not
    // shown).
    std::unique_ptr<diag_record> pending_;
    diag_record *noted_ = nullptr;
    std::vector<std::string> ignored_;
};

// For a program's messages outside any read (a path it cannot write, an
// allocation that fails): the record of catalog message `Message` about
// `name` (null: none), shown at once through the log as diag_log_renderer
// shows it, without a line end of its own.
void diag_say_checked(const diag_message &message, const char *name, long line, ...);
template <const diag_message &Message, typename... Args>
void diag_say(const char *name, long line, Args... args)
{
    static_assert(diag_detail::fits<Args...>(Message.format),
                  "the arguments do not fit the message's format");
    diag_say_checked(Message, name, line, args...);
}

// For what a program says straight to standard error, outside the log:
// about its command line, or before the log is open. "NAME: TEXT" (TEXT
// alone when `name` is null) and a line end, the arguments shown as
// values are.
void diag_print_checked(const diag_message &message, const char *name, ...);
template <const diag_message &Message, typename... Args>
void diag_print(const char *name, Args... args)
{
    static_assert(diag_detail::fits<Args...>(Message.format),
                  "the arguments do not fit the message's format");
    diag_print_checked(Message, name, args...);
}

// `value` as a record shows a value: control characters escaped, and cut
// when longer than kValueMax.
std::string diag_value(const char *value);

// Appends what printf(3) makes of `format` and its arguments to `out`, as
// it is: for a caller that shows a message's words in a form of its own,
// such as the migration's account, which escapes them its own way.
void diag_append_printf(std::string &out, const char *format, ...) LOG_PRINTF(2, 3);

// The text of `format` with `ap` as a record shows it: every %s argument
// as a value (see above), every other conversion as printf makes it.
std::string diag_format(const char *format, va_list ap) LOG_PRINTF(1, 0);
