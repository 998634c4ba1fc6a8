#include "driver/cfgcheck.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "cfg/cfg.h"
#include "cfg/cfg_fields.h"
#include "cfg/cfg_file.h"
#include "cfg/cfg_list.h"
#include "cfg/cfg_messages.h"
#include "cfg/cfg_read_facts.h"
#include "cfg/cfg_reader.h"
#include "cfg/cfg_rules.h"
#include "cfg/cfg_writer.h"
#include "driver/cfgcheck_hint.h"
#include "driver/cfgcheck_messages.h"
#include "driver/cfgcheck_render.h"
#include "driver/program.h"
#include "legacy/legacy_format.h"
#include "support/alloc.h"
#include "support/fd.h"
#include "support/log.h"
#include "support/diag.h"
#include "support/support_messages.h"
#include "support/util.h"

namespace {

constexpr const char kAllocModule[] = "cfgcheck";

// getopt_long's code for --ignore, which has no letter.
constexpr int kLongIgnore = 0x101;

constexpr option kLongOptions[] = {
    {"all", no_argument, nullptr, 'a'},
    {"format", required_argument, nullptr, 'f'},
    {"hide-secrets", no_argument, nullptr, 'x'},
    {"ignore", required_argument, nullptr, kLongIgnore},
    {"name", required_argument, nullptr, 'n'},
    {"print", no_argument, nullptr, 'p'},
    {"quiet", no_argument, nullptr, 'q'},
    {"strict", no_argument, nullptr, 's'},
    {"verbose", no_argument, nullptr, 'v'},
};

constexpr program_command_line kCommandLine = {
    .product = "onyxcast-cfgcheck",
    .options = "af:hn:pqsVvx",
    .synopsis = "[-Vahpqsvx] [-f format] [-n name] [--ignore code] file ...",
    .option_help =
        "    -a, --all            as -p, with every setting in force, defaults included\n"
        "    -f, --format format  write diagnostics as text (the default, on standard\n"
        "                         error), json or github (on standard output)\n"
        "    -h                   print this help and exit\n"
        "        --ignore code    drop the warnings of code (repeat for more)\n"
        "    -n, --name name      call standard input name in messages (default: -)\n"
        "    -p, --print          print each file that checks out as the client reads it\n"
        "    -q, --quiet          show only errors and warnings\n"
        "    -s, --strict         refuse a file that has any warning\n"
        "    -V                   print the version and exit\n"
        "    -v, --verbose        show more messages (repeat for more)\n"
        "    -x, --hide-secrets   with -p or -a, print question marks in place of every\n"
        "                         password\n",
    .notes = "A file named - is standard input, read to its end.\n",
    .long_options = kLongOptions,
};

// What --ignore takes: the codes of warnings and notices. An error stays,
// whatever the command line says.
constexpr const diag_message *kIgnorable[] = {
    &kCfgMsgWorldReadable, &kCfgMsgGroupReadable, &kCheckMsgGroupWriteable,
    &kCheckMsgBlanks,      &kCheckMsgOddHost,
};
static_assert([] {
    for (const diag_message *message : kIgnorable) {
        if (message->level <= LOG_LEVEL_ERROR)
            return false;
    }
    return true;
}());

// Every file is opened once, and what is checked is what was opened:
// without waiting for a writer (a FIFO would hold the open forever), and
// never as the process's terminal.
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// The most the checker takes from standard input. A configuration is a few
// kilobytes, the largest ever measured some megabytes; an input without end
// (a command that never stops writing) is refused here instead of growing
// the process.
constexpr size_t kStdinMax = 64 * 1024 * 1024;

// The fields whose text names something: blanks around it are kept by
// the client, and make a name no one will type, a host no resolver finds,
// a file that is not there.
bool is_naming(const cfg_field_info &field)
{
    return field.type == cfg_field_type::name || field.type == cfg_field_type::reference ||
           field.naming;
}


// A path as a shell word for a command to paste: as it is when it can
// be, else quoted; one that starts with "-" would be taken for an
// option.
std::string shell_word(const char *path)
{
    static constexpr char kPlain[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                     "0123456789/._+,:@%=-";
    std::string word = path[0] == '-' ? std::string("./") + path : std::string(path);
    if (!word.empty() && word.find_first_not_of(kPlain) == std::string::npos)
        return word;
    char *quoted = util_quote_for_shell(word.c_str(), word.size() * 4 + 3);
    word = quoted;
    xfree(quoted, kAllocModule);
    return word;
}

// The strict part of the check: the client passes over what it does not
// know, and a file that holds any such thing will not do what its writer
// meant. Each element or entity reference the reader passes over is an
// error, and so is a document that configures no stream. A document of
// version 0 is one error that says how to convert it, not a list of every
// element of it. So is an element written in another letter case than
// the writer's, or in a namespace: the client takes it, but an editor and
// the schema would not, and the checker accepts no file they refuse.
// Where the checker can tell what was meant, a note of the problem says
// it.
class document_check {
  public:
    document_check(diag_engine &messages, const cfg_read_facts &facts)
        : messages_(messages), facts_(facts)
    {
        for (const cfg_document_entry &e : facts_.entries) {
            if (std::strcmp(e.section, kCfgStreams.section) == 0)
                streams_++;
        }
    }

    // After the read, which the engine held: each problem of what was
    // passed over in place of the reader's notice, and each hint as a note
    // of the reader's refusal, in document order; then what was held back
    // until it was known whether the document is one of version 0.
    void report_read()
    {
        const auto &passed = facts_.passed_over;
        const auto &refusals = facts_.refusals;
        size_t p = 0;
        size_t r = 0;
        while (p < passed.size() || r < refusals.size()) {
            // A refusal's place is right after its record, which nothing
            // passed over can share with it but what follows it.
            if (r < refusals.size() &&
                (p == passed.size() || refusals[r].place <= passed[p].place)) {
                messages_.release(refusals[r].place);
                refused(refusals[r++]);
            } else {
                messages_.release(passed[p].place);
                passed_over(passed[p++]);
            }
        }
        messages_.release();
        if (!facts_.root_read && facts_.root_name != nullptr)
            messages_.note(cfgcheck_hint_root(facts_.root_name));
        if (version0_) {
            const std::string command = shell_word(messages_.name());
            problem<kCheckMsgVersion0>({.line = facts_.root_line}, command.c_str());
            held_.clear();
        } else {
            for (const cfg_document_passed_over *what : held_)
                report(*what);
            held_.clear();
        }
    }

    // What the reader reads but the client would take otherwise than
    // its writer meant: a setting given twice in one entry (the client
    // takes the last), blanks around a name, a host name no host has.
    void report_settings()
    {
        const auto &settings = facts_.settings;
        for (size_t begin = 0; begin < settings.size();) {
            size_t end = begin + 1;
            while (end < settings.size() &&
                   settings[end].entry_index == settings[begin].entry_index &&
                   std::strcmp(settings[end].section, settings[begin].section) == 0)
                end++;
            repeated_in(begin, end);
            begin = end;
        }
        for (const cfg_document_setting &s : settings) {
            if (s.value == nullptr)
                continue;
            const cfg_field_info *field = cfgcheck_hint_field(s.entry, s.field);
            if (field == nullptr || field->secret)
                continue;
            const std::string entry_name = entry_name_of(s);
            const diag_where where = {.line = s.line,
                                      .entry = s.entry,
                                      .entry_name = entry_name.c_str(),
                                      .field = s.field,
                                      .value = s.value};
            const char *kind = s.entry != nullptr ? s.entry : s.section;
            if (is_naming(*field)) {
                const char *blanks = cfg_rules_blanks(s.value);
                if (blanks != nullptr &&
                    messages_.raise<kCheckMsgBlanks>(where, kind, entry_name.c_str(), s.field,
                                                     s.value, blanks))
                    messages_.note("the client keeps them: write the text alone");
            }
            if (std::strcmp(s.field, "hostname") == 0) {
                if (const char *odd = cfg_rules_odd_host(s.value))
                    messages_.raise<kCheckMsgOddHost>(where, kind, entry_name.c_str(), s.field,
                                                      s.value, odd);
            }
        }
    }

    // Last, as it concerns the whole file.
    void finish()
    {
        if (facts_.root_read && !version0_ && streams_ == 0) {
            if (problem<kCheckMsgNoStream>({}))
                messages_.note("add a <streams> section with a <stream>");
        }
    }

    // Errors this check gave; the reader's own refusals fail the read.
    unsigned int problems() const { return problems_; }

  private:
    // An entry's name as the checker compares and shows it: at most one
    // byte more than a message shows of a value, "default" for none.
    static std::string name_of(const cfg_document_entry &e)
    {
        const char *name = e.name != nullptr ? e.name : kCfgDefaultEntryName;
        return std::string(name, strnlen(name, diag_engine::kValueMax + 1));
    }

    std::string entry_name_of(const cfg_document_setting &s) const
    {
        if (s.entry_index < facts_.entries.size())
            return name_of(facts_.entries[s.entry_index]);
        return kCfgDefaultEntryName;
    }

    // Whether the refused setting is its entry's name.
    static bool is_name(const cfg_document_refusal &what)
    {
        const cfg_field_info *field =
            what.entry != nullptr ? cfgcheck_hint_field(what.entry, what.field) : nullptr;
        return field != nullptr && field->type == cfg_field_type::name;
    }

    // The first entry element of the section that ends up with the name,
    // compared as the lists compare names; null for none.
    const cfg_document_entry *first_named(const char *section, const char *name) const
    {
        const std::string wanted = cfg_list::fold_name(name);
        for (const cfg_document_entry &e : facts_.entries) {
            if (std::strcmp(e.section, section) == 0 && cfg_rules_entry_key(e) == wanted)
                return &e;
        }
        return nullptr;
    }

    // The settings [begin, end) of one entry element, or of the metadata:
    // each field that does not repeat by design, given more than once.
    // An entry holds a few kinds of field, however many elements it has.
    void repeated_in(size_t begin, size_t end)
    {
        struct seen {
            const char *field;
            unsigned int count;
            long first, last;
        };
        std::vector<seen> fields;
        const cfg_document_setting &any = facts_.settings[begin];
        for (size_t i = begin; i < end; i++) {
            const cfg_document_setting &s = facts_.settings[i];
            auto it = std::find_if(fields.begin(), fields.end(),
                                   [&](const seen &f) { return f.field == s.field; });
            if (it == fields.end()) {
                fields.push_back({s.field, 1, s.line, s.line});
            } else {
                it->count++;
                it->last = s.line;
            }
        }
        const std::string entry_name = entry_name_of(any);
        for (const seen &f : fields) {
            const cfg_field_info *field = cfgcheck_hint_field(any.entry, f.field);
            if (f.count < 2 || field == nullptr || field->repeats)
                continue;
            const diag_where where = {.line = f.last,
                                      .entry = any.entry,
                                      .entry_name = entry_name.c_str(),
                                      .field = f.field};
            bool shown;
            if (any.entry != nullptr)
                shown = problem<kCheckMsgRepeated>(where, any.entry, entry_name.c_str(), f.field,
                                                   f.count, f.first, f.last);
            else
                shown = problem<kCheckMsgMetadataRepeated>(where, any.section, f.field, f.count,
                                                           f.first, f.last);
            if (shown)
                messages_.note(f.first, "given first here: keep the one meant, remove the rest");
        }
    }

    // A passed-over element at a root without sections is held until the
    // read ends: only then is it known whether the document is one of
    // version 0.
    void passed_over(const cfg_document_passed_over &what)
    {
        if (facts_.sections == 0 && what.kind != cfg_passed_over_kind::element_in_text) {
            hold(what);
            return;
        }
        report(what);
    }

    void hold(const cfg_document_passed_over &what)
    {
        // Only the root's children are passed over here.
        if (what.kind == cfg_passed_over_kind::unknown_element &&
            !legacy_format_places(what.element).empty())
            version0_ = true;
        held_.push_back(&what);
    }

    void report(const cfg_document_passed_over &what)
    {
        const diag_where where = {.line = what.line};
        bool shown = false;
        switch (what.kind) {
        case cfg_passed_over_kind::unknown_element:
            shown = problem<kCheckMsgUnknownElement>(where, what.element, what.parent);
            break;
        case cfg_passed_over_kind::element_in_text:
            shown = problem<kCheckMsgElementInText>(where, what.element, what.parent);
            break;
        case cfg_passed_over_kind::other_case:
            shown = problem<kCheckMsgElementCase>(where, what.element, what.meant);
            break;
        case cfg_passed_over_kind::namespaced:
            shown = problem<kCheckMsgElementNamespace>(where, what.element);
            break;
        case cfg_passed_over_kind::entity_markup:
            if (what.element != nullptr)
                shown = problem<kCheckMsgEntityMarkup>(where, what.element, what.parent,
                                                       what.entity);
            else
                shown = problem<kCheckMsgEntityNeverExpanded>(where, what.entity, what.parent);
            break;
        }
        // A hint is worth its cost only where its problem is shown; a file
        // can hold a million misspelt elements.
        if (shown)
            messages_.note(cfgcheck_hint_passed_over(what));
    }

    void refused(const cfg_document_refusal &what)
    {
        // Past the engine's limit the reader's record was only counted,
        // and a note would have nothing to go with.
        if (messages_.held() > 0)
            return;
        if (what.kind == cfg_refusal_kind::stray_ampersand) {
            messages_.note(what.line, "write every '&' of a text as &amp;");
            return;
        }
        // A name another entry of the section already has.
        if (what.entry != nullptr && what.value != nullptr && is_name(what)) {
            const cfg_document_entry *first = first_named(what.section, what.value);
            if (first != nullptr && first->line < what.entry_line) {
                messages_.note(first->line, "the name \"" + name_of(*first) +
                                                "\" is taken by the " + what.entry +
                                                " defined here: give this one a name of its own");
                return;
            }
        }
        messages_.note(cfgcheck_hint_value(what));
    }

    // An error of the checker's own; true when it was shown, not only
    // counted.
    template <const diag_message &Message, typename... Args>
    bool problem(const diag_where &where, Args... args)
    {
        problems_++;
        return messages_.raise<Message>(where, args...) > 0;
    }

    diag_engine &messages_;
    const cfg_read_facts &facts_;
    unsigned int streams_ = 0;
    bool version0_ = false;
    std::vector<const cfg_document_passed_over *> held_;
    unsigned int problems_ = 0;
};

// The names of the entries of the kind `r` refers to, for a suggestion.
std::vector<const char *> names_referred(const cfg_read_facts &facts,
                                         const cfg_reference_finding &r)
{
    std::vector<const char *> names;
    const cfg_field_info *field = cfgcheck_hint_field(r.entry, r.field);
    if (field == nullptr || field->refers == nullptr)
        return names;
    for (const cfg_document_entry &e : facts.entries) {
        if (std::strcmp(e.entry, field->refers) == 0)
            names.push_back(e.name != nullptr ? e.name : kCfgDefaultEntryName);
    }
    return names;
}

// What the checker's rule says beyond the client's, after the client's own
// words: a warning for a file its group may write to, and with anything
// said, the command that sets a mode the client takes without a word, as
// a note of the last of them.
void say_mode(diag_engine &messages, const char *path, const cfg_mode_verdict &verdict)
{
    if (verdict.group_writeable)
        messages.raise<kCheckMsgGroupWriteable>({});
    if (verdict.chmod != 0) {
        char mode[16];
        std::snprintf(mode, sizeof mode, "%o", verdict.chmod);
        messages.note("chmod " + std::string(mode) + " " + shell_word(path));
    }
}

// One check, whatever the document is read from: `read` reads it into the
// emptied active configuration, filling the facts, and says whether the
// read succeeded.
template <typename Read> int check(const char *name, const cfgcheck_options &options, Read read)
{
    // Nothing of an earlier file may satisfy a reference of this one.
    cfg_clear(cfg_active());

    // The reader's records and the checker's own go through one engine,
    // and so have one limit and one set of closing lines; the verdict
    // comes after.
    const std::unique_ptr<diag_renderer> renderer =
        cfgcheck_renderer(options.format, options.out);
    diag_engine messages(name, *renderer);
    messages.ignore(options.ignore);
    // The checker's records go among the reader's, each in its place: the
    // reader's wait until the checker knows what the read found.
    messages.hold();
    cfg_read_facts facts;
    const bool read_ok = read(messages, facts);
    document_check check(messages, facts);
    check.report_read();
    const unsigned int errors = messages.errors();
    for (const cfg_merge_finding &m : cfg_rules_merges(facts)) {
        if (messages.raise<kCheckMsgMerge>({.line = m.line, .entry = m.entry, .entry_name = m.into},
                                           m.section, m.entry, m.entry, m.into, m.into_line))
            messages.note("give it a <name> of its own to keep it apart");
    }
    check.report_settings();
    // References are judged only on a complete model: after a refusal,
    // whole sections may be missing from it.
    if (read_ok) {
        for (const cfg_reference_finding &r : cfg_rules_references(facts)) {
            const diag_where where = {.line = r.line,
                                      .entry = r.entry,
                                      .entry_name = r.entry_name,
                                      .field = r.field,
                                      .value = r.name};
            if (messages.raise<kCheckMsgReference>(where, r.entry, r.entry_name, r.field, r.name))
                messages.note(cfgcheck_hint_reference(r.name, names_referred(facts, r)));
        }
    }
    check.finish();
    const bool problems = check.problems() != 0 || messages.errors() != errors;
    const unsigned int warnings = messages.warnings();
    messages.finish();
    if (!read_ok || problems) {
        messages.closing<kCheckMsgRefused>();
        return -1;
    }
    if (options.strict && warnings > 0) {
        messages.closing<kCheckMsgRefused>();
        messages.note(std::to_string(warnings) +
                      (warnings == 1 ? " warning refuses" : " warnings refuse") +
                      " it under --strict");
        return -1;
    }
    messages.closing<kCheckMsgAccepted>();
    return 0;
}

} // namespace

int cfgcheck_file(const char *path, const cfgcheck_options &options)
{
    if (path == nullptr)
        path = "";
    return check(path, options, [path](diag_engine &messages, cfg_read_facts &facts) {
        const cfg_file file = cfg_file_open(path, kOpenFlags);
        if (!file.examined) {
            messages.raise<kSupportMsgSystemError>({}, std::strerror(file.error));
            return false;
        }
        // The client reads a regular file; anything else could wait for a
        // writer or never end, and is not what the client will be given.
        if (!file.regular()) {
            messages.raise<kSupportMsgNotRegular>({}, fd_type_name(file.mode));
            return false;
        }
        const cfg_mode_verdict verdict = cfg_mode_checker_rule(file.mode);
        const bool mode_ok = cfg_mode_say(messages, verdict) == 0;
        say_mode(messages, path, verdict);
        if (!mode_ok)
            return false;
        return cfg_document_read_file(file, path, messages, &facts) == 0;
    });
}

int cfgcheck_stdin(const char *name, const cfgcheck_options &options)
{
    if (name == nullptr)
        name = "-";
    return check(name, options, [name](diag_engine &messages, cfg_read_facts &facts) {
        // No mode to check: the bytes are whatever the command before gave.
        std::string bytes;
        if (fd_read_all(STDIN_FILENO, kStdinMax, &bytes) != 0) {
            if (errno == EFBIG)
                messages.raise<kCheckMsgStdinTooLong>({}, kStdinMax);
            else
                messages.raise<kSupportMsgSystemError>({}, std::strerror(errno));
            return false;
        }
        return cfg_document_read_memory(bytes.data(), bytes.size(), name, messages, &facts) == 0;
    });
}

bool cfgcheck_ignorable(const char *code)
{
    for (const diag_message *message : kIgnorable) {
        if (std::strcmp(message->code, code) == 0)
            return true;
    }
    return false;
}

int cfgcheck_main(int argc, char **argv)
{
    // A closed standard output needs no care of its own here: -p then
    // fails to write, as it would on the closed descriptor. The checker
    // only looks, so its messages are for whoever runs it and go to
    // standard error alone, but for the forms made for other programs.
    const char *argv0 = argc > 0 ? argv[0] : nullptr;
    const char *name;
    if (program_start(argv0, program_log::standard_error, &name, nullptr) < 0)
        return 1;

    bool print = false;
    bool in_force = false;
    bool hide_secrets = false;
    bool quiet = false;
    int verbosity = 1; // notices are what a check is for
    const char *stdin_name = "-";
    cfgcheck_options options;
    for (int ch, status; (ch = program_getopt(kCommandLine, argc, argv, &status)) != -1;) {
        switch (ch) {
        case PROGRAM_GETOPT_END_RUN:
            return status;
        // Prints as -p does, and so goes by its rules.
        case 'a':
            print = true;
            in_force = true;
            break;
        case 'f':
            if (!cfgcheck_format_named(optarg, &options.format)) {
                diag_print<kCheckMsgUnknownFormat>(name, optarg);
                program_usage(kCommandLine);
                return 2;
            }
            break;
        case kLongIgnore:
            if (!cfgcheck_ignorable(optarg)) {
                diag_print<kCheckMsgNotIgnorable>(name, optarg);
                program_usage(kCommandLine);
                return 2;
            }
            options.ignore.emplace_back(optarg);
            break;
        case 'n':
            stdin_name = optarg;
            break;
        case 'p':
            print = true;
            break;
        case 'q':
            quiet = true;
            break;
        case 's':
            options.strict = true;
            break;
        case 'v':
            verbosity++;
            break;
        // Says how -p and -a print; without them nothing is printed that could
        // show a secret, so it changes nothing, and an alias may hold it.
        case 'x':
            hide_secrets = true;
            break;
        }
    }
    if (optind >= argc) {
        diag_print<kCheckMsgNoFile>(nullptr);
        program_usage(kCommandLine);
        return 2;
    }
    // The forms for other programs go to standard output, which -p fills
    // with documents.
    const bool text = options.format == cfgcheck_format::text;
    if (print && !text) {
        diag_print<kCheckMsgPrintAndFormat>(name, in_force ? "-a" : "-p");
        program_usage(kCommandLine);
        return 2;
    }
    options.out = text ? stderr : stdout;
    log_set_verbosity(quiet ? 0 : verbosity);

    cfg_set_program_name(name, nullptr);

    int status = 0;
    for (int i = optind; i < argc; i++) {
        const bool from_stdin = std::strcmp(argv[i], "-") == 0;
        if ((from_stdin ? cfgcheck_stdin(stdin_name, options) : cfgcheck_file(argv[i], options)) !=
            0) {
            status = 1;
            continue;
        }
        if (print) {
            std::fputs(kCfgDocumentDeclaration, stdout);
            if (in_force)
                cfg_document_write_in_force(stdout, hide_secrets);
            else if (hide_secrets)
                cfg_document_write_redacted(stdout);
            else
                cfg_document_write(stdout);
        }
    }
    if ((print || !text) && util_finish_output(stdout, "standard output") != 0)
        status = 1;

    program_end();
    return status;
}
