#include "support/diag.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

LOG_PRINTF(3, 4) int pass(log_sink *sink, int level, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int passed = sink->message(level, format, ap);
    va_end(ap);
    return passed;
}

// What a closing line calls the messages it stands for.
const char *noun(int level, unsigned int count)
{
    switch (level) {
    case LOG_LEVEL_ALERT:
    case LOG_LEVEL_ERROR:
        return count == 1 ? "error" : "errors";
    case LOG_LEVEL_WARNING:
        return count == 1 ? "warning" : "warnings";
    case LOG_LEVEL_NOTICE:
        return count == 1 ? "notice" : "notices";
    default:
        return count == 1 ? "message" : "messages";
    }
}

// Bytes 0x01-0x1F and 0x7F would let a value end its line, or rewrite it
// on a terminal.
void append_escaped(std::string &out, const char *text, size_t len)
{
    static constexpr char kHex[] = "0123456789abcdef";
    size_t plain = 0;
    for (size_t i = 0; i < len; i++) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != 0x7F)
            continue;
        out.append(text + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
            break;
        }
    }
    out.append(text + plain, len - plain);
}

// A value as a message shows it; `limit` is the precision of the
// conversion, if any.
void append_value(std::string &out, const char *value, size_t limit)
{
    if (value == nullptr) {
        out += "(null)";
        return;
    }
    size_t len = strnlen(value, std::min(limit, diag_engine::kValueMax + 1));
    if (len > diag_engine::kValueMax) {
        // Cut where a character starts, so the start stays valid UTF-8.
        len = diag_engine::kValueCut;
        while (len > 0 && (static_cast<unsigned char>(value[len]) & 0xC0) == 0x80)
            len--;
        append_escaped(out, value, len);
        out += "...";
        return;
    }
    append_escaped(out, value, len);
}


} // namespace

std::string diag_value(const char *value)
{
    std::string out;
    append_value(out, value, SIZE_MAX);
    return out;
}

void diag_append_printf(std::string &out, const char *format, ...)
{
    char buffer[512];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<size_t>(n));
        return;
    }
    // A width of thousands: rare, and still bounded by the format.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(ap, format);
    std::vsnprintf(big.data(), big.size(), format, ap);
    va_end(ap);
    big.resize(static_cast<size_t>(n));
    out += big;
}

// One conversion at a time: %s by the rules for values, every other one by
// the C library, from a format of that one conversion with the width and
// precision written out. The argument list is read exactly as printf
// reads it.
std::string diag_format(const char *format, va_list ap)
{
    std::string out;
    const char *p = format;
    while (*p != '\0') {
        const char *percent = std::strchr(p, '%');
        if (percent == nullptr) {
            out += p;
            break;
        }
        out.append(p, static_cast<size_t>(percent - p));
        const char *q = percent + 1;
        std::string directive = "%";
        while (*q != '\0' && std::strchr("-+ #0'", *q) != nullptr)
            directive += *q++;
        bool left = directive.find('-') != std::string::npos;
        long width = -1;
        if (*q == '*') {
            width = va_arg(ap, int);
            if (width < 0) { // a negative width from the list means '-'
                width = -width;
                if (!left)
                    directive += '-';
                left = true;
            }
            q++;
        } else if (*q >= '0' && *q <= '9') {
            width = std::strtol(q, const_cast<char **>(&q), 10);
        }
        long precision = -1;
        if (*q == '.') {
            q++;
            if (*q == '*') {
                precision = va_arg(ap, int);
                q++;
            } else {
                precision = std::strtol(q, const_cast<char **>(&q), 10);
            }
        }
        std::string length;
        while (*q != '\0' && std::strchr("hljztLq", *q) != nullptr)
            length += *q++;
        const char conversion = *q;
        if (conversion == '\0') {
            out += percent; // a format cut short is shown as it stands
            break;
        }
        p = q + 1;
        if (width >= 0)
            directive += std::to_string(width);
        if (precision >= 0)
            directive += "." + std::to_string(precision);
        directive += length;
        directive += conversion;

        switch (conversion) {
        case '%':
            out += '%';
            break;
        case 's': {
            const char *value = va_arg(ap, const char *);
            std::string shown;
            append_value(shown, value, precision >= 0 ? static_cast<size_t>(precision) : SIZE_MAX);
            if (width > 0 && shown.size() < static_cast<size_t>(width)) {
                const std::string pad(static_cast<size_t>(width) - shown.size(), ' ');
                shown = left ? shown + pad : pad + shown;
            }
            out += shown;
            break;
        }
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
        case 'c': {
            const bool is_signed = conversion == 'd' || conversion == 'i';
            if (length == "ll" || length == "q" || length == "j") {
                if (is_signed)
                    diag_append_printf(out, directive.c_str(), va_arg(ap, long long));
                else
                    diag_append_printf(out, directive.c_str(), va_arg(ap, unsigned long long));
            } else if (length == "l" || length == "z" || length == "t") {
                if (is_signed)
                    diag_append_printf(out, directive.c_str(), va_arg(ap, long));
                else
                    diag_append_printf(out, directive.c_str(), va_arg(ap, unsigned long));
            } else if (is_signed || conversion == 'c') {
                diag_append_printf(out, directive.c_str(), va_arg(ap, int));
            } else {
                diag_append_printf(out, directive.c_str(), va_arg(ap, unsigned int));
            }
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (length == "L")
                diag_append_printf(out, directive.c_str(), va_arg(ap, long double));
            else
                diag_append_printf(out, directive.c_str(), va_arg(ap, double));
            break;
        case 'p':
            diag_append_printf(out, "%p", va_arg(ap, void *));
            break;
        case 'm':
            append_value(out, std::strerror(errno), SIZE_MAX);
            break;
        case 'n':
            (void)va_arg(ap, void *); // writes nothing back
            break;
        default:
            out.append(percent, static_cast<size_t>(p - percent));
            break;
        }
    }
    return out;
}

namespace {

constexpr diag_message kMoreNotShown = {"more-not-shown", LOG_LEVEL_ERROR, "%u more %s not shown"};

// What the model logs of its own while a read runs: its format frames
// itself.
constexpr const char kLogCode[] = "log";

std::string format_list(const char *format, ...) LOG_PRINTF(1, 2);
std::string format_list(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string text = diag_format(format, ap);
    va_end(ap);
    return text;
}

// "NAME[LINE]: " or "NAME: " before the text; nothing for a record that
// names its input itself or frames itself.
std::string log_location(const diag_record &record, long line)
{
    if (!record.located || record.file == nullptr)
        return {};
    if (line > 0 && record.log_line)
        return *record.file + "[" + std::to_string(line) + "]: ";
    return *record.file + ": ";
}

} // namespace

void diag_log_renderer::render(const diag_record &record, log_sink &out)
{
    if (record.kind == diag_kind::library) {
        out.library(record.level, (record.library_prefix + record.text).c_str());
        return;
    }
    const bool framed_by_format = std::strcmp(record.code, kLogCode) == 0;
    const std::string line =
        log_location(record, record.line) + record.text + (framed_by_format ? "" : line_end_);
    pass(&out, record.level, "%s", line.c_str());
    for (const diag_note &note : record.notes) {
        const std::string hint = log_location(record, note.line > 0 ? note.line : record.line) +
                                 "hint: " + note.text + line_end_;
        pass(&out, record.level, "%s", hint.c_str());
    }
}

struct diag_engine::records {
    struct kept {
        // False for records that the limit holds back whatever comes
        // before them: consecutive ones of one kind and level are kept as
        // one, with their count, and never formatted.
        bool whole;
        diag_kind of;
        unsigned char level;
        unsigned long count;
        diag_record record; // of a whole one
    };
    bool holding = true;
    std::vector<kept> list;
    size_t next = 0;            // the first not released
    unsigned long total = 0;    // records kept, counted ones included
    unsigned long released = 0; // of those, shown or counted
    unsigned int may_show = 0;  // records kept whole that count to the limit
};

diag_engine::diag_engine(const char *name, diag_renderer &renderer)
    : name_(diag_value(name != nullptr ? name : "")), renderer_(renderer), previous_(nullptr)
{
    previous_ = log_set_sink(this);
}

diag_engine::~diag_engine()
{
    if (records_)
        release();
    flush_pending();
    log_set_sink(previous_);
}

diag_record diag_engine::make(diag_kind kind, int level, const char *code,
                              const diag_where &where) const
{
    diag_record r;
    r.kind = kind;
    r.level = level;
    r.code = code;
    r.file = &name_;
    r.line = where.line;
    r.column = where.column;
    if (where.entry != nullptr)
        r.entry = where.entry;
    if (where.entry_name != nullptr)
        r.entry_name = diag_value(where.entry_name);
    if (where.field != nullptr)
        r.field = where.field;
    if (where.value != nullptr) {
        r.has_value = true;
        r.value = where.secret ? std::string(kDiagSecret) : diag_value(where.value);
    }
    return r;
}

diag_record diag_engine::make(diag_kind kind, const diag_message &message, const diag_where &where,
                              va_list ap) const
{
    diag_record r = make(kind, message.level, message.code, where);
    r.located = message.located;
    r.log_line = message.log_line;
    r.text = diag_format(message.format, ap);
    return r;
}

bool diag_engine::dropped(const diag_message &message) const
{
    if (!log_shown(message.level))
        return true;
    if (message.level <= LOG_LEVEL_ERROR)
        return false;
    for (const std::string &code : ignored_) {
        if (code == message.code)
            return true;
    }
    return false;
}

int diag_engine::raise_checked(const diag_message &message, const diag_where *where, ...)
{
    int level = message.level;
    if (dropped(message)) {
        // Nor do its notes show.
        noted_ = nullptr;
        return 0;
    }
    // Last words before the process ends are never held back.
    if (level == LOG_LEVEL_ALERT) {
        va_list ap;
        va_start(ap, where);
        diag_record r = make(diag_kind::message, message, *where, ap);
        va_end(ap);
        flush_pending();
        renderer_.render(r, *previous_);
        return 1;
    }
    given_[static_cast<size_t>(level)]++;
    if (held_back(diag_kind::message, level))
        return 0;
    va_list ap;
    va_start(ap, where);
    diag_record r = make(diag_kind::message, message, *where, ap);
    va_end(ap);
    return accept(std::move(r));
}

// Whether the limit holds a record of `of` and `level` back: then it is
// only counted, in its place while the engine holds, and never formatted,
// so that holding a record back costs next to nothing.
bool diag_engine::held_back(diag_kind of, int level)
{
    const bool holding = records_ && records_->holding;
    if (shown_ + (holding ? records_->may_show : 0) < kShown)
        return false;
    noted_ = nullptr;
    if (holding)
        keep_counted(of, level);
    else
        held_[static_cast<size_t>(level)]++;
    return true;
}

// A record that the limit lets through: kept in its place while the
// engine holds, else shown.
int diag_engine::accept(diag_record &&record)
{
    if (records_ && records_->holding) {
        const bool counts = record.kind != diag_kind::closing;
        records_->list.push_back({true, record.kind, static_cast<unsigned char>(record.level), 1,
                                  std::move(record)});
        records_->total++;
        if (counts)
            records_->may_show++;
        noted_ = &records_->list.back().record;
        return 1;
    }
    if (record.kind != diag_kind::closing)
        shown_++;
    show(std::move(record));
    return 1;
}

void diag_engine::show(diag_record &&record)
{
    flush_pending();
    if (!renderer_.shows_notes()) {
        renderer_.render(record, *previous_);
        noted_ = nullptr;
        return;
    }
    pending_ = std::make_unique<diag_record>(std::move(record));
    noted_ = pending_.get();
}

void diag_engine::flush_pending()
{
    if (!pending_)
        return;
    const std::unique_ptr<diag_record> last = std::move(pending_);
    if (noted_ == last.get())
        noted_ = nullptr;
    renderer_.render(*last, *previous_);
}

void diag_engine::note(long line, const std::string &text)
{
    if (noted_ != nullptr && !text.empty())
        noted_->notes.push_back({line, diag_value(text.c_str())});
}

int diag_engine::message(int level, const char *format, va_list ap)
{
    if (level < 0 || static_cast<size_t>(level) >= given_.size())
        level = LOG_LEVEL_DEBUG;
    if (level == LOG_LEVEL_ALERT) {
        flush_pending();
        return previous_->message(level, format, ap);
    }
    given_[static_cast<size_t>(level)]++;
    if (held_back(diag_kind::message, level))
        return 0;
    diag_record r = make(diag_kind::message, level, kLogCode, {});
    r.located = false;
    r.text = diag_format(format, ap);
    return accept(std::move(r));
}

// A report of the XML library is one record, shown or held back like any
// other and counted by its level, but not among the errors and warnings:
// the reader says in its own words what the parse came to.
void diag_engine::library(int level, long line, long column, const std::string &prefix,
                          const std::string &text)
{
    if (level < 0 || static_cast<size_t>(level) >= held_.size())
        level = LOG_LEVEL_DEBUG;
    if (held_back(diag_kind::library, level))
        return;
    diag_where where;
    where.line = line;
    where.column = column;
    diag_record r = make(diag_kind::library, level, "xml", where);
    r.library_prefix = prefix;
    r.text = text;
    accept(std::move(r));
}

void diag_engine::library(int level, const char *line)
{
    library(level, 0, 0, "", line);
}

unsigned int diag_engine::held() const
{
    unsigned int total = 0;
    for (unsigned int count : held_)
        total += count;
    return total;
}

void diag_engine::finish()
{
    // A caller that holds the records (a checker around a reader) sums
    // them up itself, after its own.
    if (records_ && records_->holding)
        return;
    if (records_)
        release();
    for (size_t level = 0; level < held_.size(); level++) {
        const unsigned int count = held_[level];
        if (count == 0)
            continue;
        diag_record r = make(diag_kind::closing, static_cast<int>(level), kMoreNotShown.code, {});
        r.text = format_list(kMoreNotShown.format, count, noun(static_cast<int>(level), count));
        show(std::move(r));
    }
}

int diag_engine::closing_checked(const diag_message &message, const diag_where *where, ...)
{
    if (!log_shown(message.level)) {
        noted_ = nullptr;
        return 0;
    }
    va_list ap;
    va_start(ap, where);
    diag_record r = make(diag_kind::closing, message, *where, ap);
    va_end(ap);
    return accept(std::move(r));
}

void diag_engine::hold()
{
    if (!records_)
        records_ = std::make_unique<records>();
    else
        records_->holding = true;
}

unsigned long diag_engine::position() const
{
    return records_ ? records_->total : 0;
}

void diag_engine::keep_counted(diag_kind of, int level)
{
    records_->total++;
    std::vector<records::kept> &list = records_->list;
    if (!list.empty()) {
        records::kept &last = list.back();
        if (!last.whole && last.of == of && last.level == level) {
            last.count++;
            return;
        }
    }
    list.push_back({false, of, static_cast<unsigned char>(level), 1, {}});
}

void diag_engine::release(unsigned long place)
{
    if (!records_)
        return;
    records &r = *records_;
    r.holding = false;
    while (r.released < place && r.next < r.list.size()) {
        records::kept &next = r.list[r.next];
        const auto level = static_cast<size_t>(next.level);
        if (!next.whole) {
            const unsigned long n = std::min(next.count, place - r.released);
            held_[level] += static_cast<unsigned int>(n);
            next.count -= n;
            r.released += n;
            if (next.count == 0)
                r.next++;
            noted_ = nullptr;
            continue;
        }
        r.released++;
        r.next++;
        if (next.of == diag_kind::closing) {
            show(std::move(next.record));
        } else if (shown_ >= kShown) {
            // Whatever the caller put before it may have reached the limit.
            held_[level]++;
            noted_ = nullptr;
        } else {
            shown_++;
            show(std::move(next.record));
        }
    }
    if (r.next == r.list.size()) {
        r.list.clear();
        r.next = 0;
    }
}

void diag_engine::release()
{
    release(position());
}

const char *diag_severity(int level)
{
    if (level <= LOG_LEVEL_ERROR)
        return "error";
    return level == LOG_LEVEL_WARNING ? "warning" : "note";
}

void diag_print_checked(const diag_message &message, const char *name, ...)
{
    va_list ap;
    va_start(ap, name);
    std::string line = name != nullptr ? std::string(name) + ": " : std::string();
    line += diag_format(message.format, ap) + "\n";
    va_end(ap);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void diag_say_checked(const diag_message &message, const char *name, long line, ...)
{
    if (!log_shown(message.level))
        return;
    diag_record r;
    r.level = message.level;
    r.code = message.code;
    const std::string shown = name != nullptr ? diag_value(name) : std::string();
    r.file = name != nullptr ? &shown : nullptr;
    r.line = line;
    r.located = message.located;
    va_list ap;
    va_start(ap, line);
    r.text = diag_format(message.format, ap);
    va_end(ap);
    diag_log_renderer renderer("");
    renderer.render(r, *log_get_sink());
}
