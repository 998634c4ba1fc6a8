#include "legacy/legacy_config.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "legacy/legacy_check.h"
#include "legacy/legacy_format.h"
#include "support/alloc.h"
#include "support/compat.h"
#include "legacy/legacy_messages.h"
#include "support/diag.h"
#include "support/support_messages.h"
#include "support/spelling.h"
#include "support/xml_notice.h"
#include "support/xml_text.h"
#include "support/xml_tree.h"

namespace {

constexpr const char kAllocModule[] = "legacy_config";

legacy_config record;
unsigned int read_warnings;

// The rows of the elements that stand in one place (the root, a section or
// an entry), and an index of them by their name's first byte: a file may
// hold tens of thousands of <reencode> sections, and each would otherwise
// walk the root's rows to find its own.
struct child_rows {
    std::span<const legacy_element> rows;
    // 1 + the first row whose name starts with that byte; 0 for none.
    std::array<uint8_t, 128> first{};
    // 1 + the next row whose name starts with the same byte; 0 for none.
    std::array<uint8_t, std::size(kLegacyElements)> next{};

    constexpr child_rows() = default;
    constexpr explicit child_rows(std::span<const legacy_element> in) : rows(in)
    {
        for (size_t i = rows.size(); i-- > 0;) {
            const auto byte = static_cast<unsigned char>(rows[i].name[0]);
            next[i] = first[byte];
            first[byte] = static_cast<uint8_t>(i + 1);
        }
    }

    // The row that names the element `node`, byte for byte; null for none.
    const legacy_element *row_of(const xml_node *node) const
    {
        const auto byte = static_cast<unsigned char>(node->name[0]);
        if (byte >= first.size())
            return nullptr;
        for (uint8_t i = first[byte]; i != 0; i = next[i - 1u]) {
            if (std::strcmp(node->name, rows[i - 1u].name) == 0)
                return &rows[i - 1u];
        }
        return nullptr;
    }
};

// Found once rather than at every section read; empty for the rows that
// are neither a section nor an entry.
constexpr auto kChildren = [] {
    std::array<child_rows, std::size(kLegacyElements)> children{};
    for (size_t i = 0; i < children.size(); i++) {
        const legacy_element &row = kLegacyElements[i];
        if (row.kind == legacy_kind::section || row.kind == legacy_kind::entry)
            children[i] = child_rows(legacy_format::children(row.name));
    }
    return children;
}();

constexpr const child_rows &children_of(const legacy_element &row)
{
    return kChildren[static_cast<size_t>(&row - kLegacyElements)];
}

constexpr child_rows kRootChildren{kLegacyRootElements};

void fold(char *text, int (*to)(int))
{
    // Only ASCII letters change; bytes with the high bit set stay as they are.
    for (unsigned char *p = reinterpret_cast<unsigned char *>(text); *p != '\0'; p++)
        if (*p < 0x80)
            *p = static_cast<unsigned char>(to(*p));
}

// The rows of an <encdec> entry's elements.
constexpr std::span<const legacy_element> kEntryElements = [] {
    for (const legacy_element &row : kLegacyElements) {
        if (row.kind == legacy_kind::entry)
            return children_of(row).rows;
    }
    throw "the table has no entry";
}();

void free_entry(legacy_format_entry *entry)
{
    if (entry == nullptr)
        return;
    for (const legacy_element &row : kEntryElements)
        xfree(entry->*(row.entry_text), kAllocModule);
    xfree(entry, kAllocModule);
}

// A message's words without the location and without the severity that
// version 0 put in front of them: the reason an account gives.
template <typename... Args> std::string words(const diag_message &message, Args... args)
{
    std::string_view format = message.format;
    for (std::string_view severity : {"Warning: ", "Error: "}) {
        if (format.starts_with(severity))
            format.remove_prefix(severity.size());
    }
    std::string out;
    diag_append_printf(out, std::string(format).c_str(), args...);
    return out;
}

using legacy_fate = legacy_trace_element::fate;

class legacy_reader {
  public:
    // Every problem with the file is reported through `messages`, which
    // also counts them. What became of each element goes to `trace`, when
    // it is not null.
    legacy_reader(diag_engine &messages, const xml_tree &tree, legacy_trace *trace,
                  legacy_read_mode mode)
        : texts_(tree.doc()), markup_(tree.doc()), messages_(messages), trace_(trace),
          strict_(mode == legacy_read_mode::strict)
    {
    }

    // A place in the trace; kNone when no trace is kept.
    static constexpr size_t kNone = static_cast<size_t>(-1);

    size_t trace(const xml_node *node, legacy_fate what, const legacy_element *row = nullptr,
                 int entry = -1, std::string reason = {})
    {
        if (trace_ == nullptr)
            return kNone;
        trace_->push_back({line(node), node->name, what, row, entry, std::move(reason)});
        return trace_->size() - 1;
    }

    // The element at `at` in the trace filled its row: an earlier element
    // that filled the same member of the record (possible only for an
    // <enable>, section by section) was replaced by it.
    void filled(size_t at)
    {
        if (at == kNone)
            return;
        legacy_trace_element &now = (*trace_)[at];
        now.what = legacy_fate::filled;
        if (now.entry >= 0)
            return;
        size_t &before = filler_[static_cast<size_t>(now.row - kLegacyElements)];
        if (before != kNone)
            (*trace_)[before].what = legacy_fate::superseded;
        before = at;
    }

    // The elements inside `node`, which went together with it: every one
    // of them is named and in the trace, however deep.
    void pass_over_inside(const xml_node *node)
    {
        const bool traced = trace_ != nullptr;
        if (!traced && !naming())
            return;
        const std::string reason =
            traced ? "in <" + std::string(node->name) + ">, which was passed over" : std::string();
        const xml_node *n = node->children;
        while (n != nullptr) {
            if (n->is_element()) {
                if (strict_)
                    messages_.raise<kLegacyMsgInsidePassedOver>({.line = line(n)}, n->name,
                                                                n->parent->name);
                else
                    xml_pass_over(messages_, n);
                trace(n, legacy_fate::passed_over, nullptr, -1, reason);
                if (n->children != nullptr) {
                    n = n->children;
                    continue;
                }
            }
            while (n->next == nullptr) {
                n = n->parent;
                if (n == node)
                    return;
            }
            n = n->next;
        }
    }

    // The elements of the root, or of a section. A number or a flag may
    // appear once in its section; in a nested section its messages point at
    // the section, as version 0 always did.
    void read_section(const xml_node *section, const child_rows &children, bool nested)
    {
        std::array<bool, std::size(kLegacyElements)> seen{};
        for (const xml_node *node = section->children; node != nullptr; node = node->next) {
            const legacy_element *row = node->is_element() ? children.row_of(node) : nullptr;
            if (row == nullptr) {
                pass_over(node, children);
                continue;
            }
            switch (row->kind) {
            case legacy_kind::number:
            case legacy_kind::flag: {
                const size_t at = trace(node, legacy_fate::empty, row);
                if (read_number(node, *row, seen[static_cast<size_t>(row - children.rows.data())],
                                nested ? line(section) : line(node)))
                    filled(at);
                break;
            }
            case legacy_kind::section:
                trace(node, legacy_fate::holds, row);
                read_section(node, children_of(*row), true);
                break;
            case legacy_kind::entry:
                read_entry(node, *row, children_of(*row));
                break;
            default: {
                const size_t at = trace(node, legacy_fate::empty, row);
                if (read_text(node, *row, record.*(row->text)))
                    filled(at);
                break;
            }
            }
        }
    }

    // Version 0 knows no other element here, and passed it over without a
    // word, which the reader keeps to; but a misspelt name loses its
    // setting, so the element is named (at -v, or as a warning where
    // passing over is not to be taken lightly) with the name most likely
    // meant among those of its place, and so is everything inside it. An
    // entity reference here that brings in an element loses it for sure:
    // that is a warning.
    void pass_over(const xml_node *node, const child_rows &children)
    {
        if (!node->is_element()) {
            pass_over_entity(node);
            return;
        }
        const char *meant = meant_name(node->name, children);
        passed_over(node, meant);
        if (trace_ != nullptr)
            trace(node, legacy_fate::passed_over, nullptr, -1,
                  meant != nullptr
                      ? words(kLegacyMsgPassedOverMeant, node->name, node->parent->name, meant)
                      : words(kSupportMsgPassedOver, node->name, node->parent->name));
        pass_over_inside(node);
    }
    // What a setting's text holds besides text is passed over, and was
    // surely meant: an element inside it, or one that an entity in it
    // brings in, is named in a warning.
    // An entity referred to many times in one text is named once.
    void pass_over_markup(const xml_node *setting)
    {
        std::unordered_set<const xmlEntity *> named;
        for (const xml_node *child = setting->children; child != nullptr; child = child->next) {
            if (child->is_element()) {
                messages_.raise<kLegacyMsgElementInText>({.line = line(child)}, child->name,
                                                         setting->name);
                trace(child, legacy_fate::passed_over, nullptr, -1,
                      words(kLegacyMsgElementInText, child->name, setting->name));
                pass_over_inside(child);
            } else if (named.insert(child->entity).second)
                pass_over_entity(child);
        }
    }

    // A reference to an entity that brings in an element: only text is
    // taken from entities.
    void pass_over_entity(const xml_node *reference)
    {
        if (reference->is_element())
            return;
        const xml_markup_finder::markup found = markup_.of(reference);
        if (found.element == nullptr)
            return;
        messages_.raise<kLegacyMsgEntityMarkup>({.line = line(reference)},
                                                xml_chars(found.element->name),
                                                reference->parent->name, reference->name);
    }

  private:
    static long line(const xml_node *node) { return node->line; }

    // Whether an element passed over is said at all: in a strict read, at
    // a verbosity that shows notices, or for the account.
    bool naming() const { return strict_ || log_shown(LOG_LEVEL_NOTICE) != 0; }

    // The one message about an element passed over: a notice, or in a
    // strict read a warning, which the read counts.
    void passed_over(const xml_node *node, const char *meant)
    {
        const diag_where where = {.line = line(node)};
        if (strict_ && meant != nullptr)
            messages_.raise<kLegacyMsgUnknownMeant>(where, node->name, node->parent->name, meant);
        else if (strict_)
            messages_.raise<kLegacyMsgUnknown>(where, node->name, node->parent->name);
        else if (meant != nullptr)
            messages_.raise<kLegacyMsgPassedOverMeant>(where, node->name, node->parent->name,
                                                       meant);
        else
            xml_pass_over(messages_, node);
    }

    // The name of `children` that `name` most likely misspells, or null.
    // Worked out only where it is said, and once per name; a hostile file
    // of a million different names gets hints for the first few thousand,
    // which is more than anyone reads, and costs no more than that.
    const char *meant_name(const char *name, const child_rows &children)
    {
        if (trace_ == nullptr && !naming())
            return nullptr;
        // The same name means another element in another place.
        const legacy_element *place = children.rows.data();
        std::string key(reinterpret_cast<const char *>(&place), sizeof place);
        key += name;
        const auto known = meant_.find(key);
        if (known != meant_.end())
            return known->second;
        if (meant_.size() >= kMeantNamesMax)
            return nullptr;
        std::array<const char *, std::size(kLegacyElements)> names{};
        size_t count = 0;
        for (const legacy_element &row : children.rows)
            names[count++] = row.name;
        const char *meant = spelling_closest(name, {names.data(), count});
        meant_.emplace(std::move(key), meant);
        return meant;
    }
    static constexpr size_t kMeantNamesMax = 4096;

    void duplicate(const char *name, long at)
    {
        messages_.raise<kLegacyMsgRepeated>({.line = at}, name);
    }

    // The element's text; null when it has none (no child node, only
    // comments or child elements, or an empty CDATA section), and also
    // when it refers to an entity that cannot be expanded or when the
    // document's entities have expanded too far: those are reported and
    // counted, since the text would otherwise drop out unnoticed. A text
    // too long for any document comes cut (see xml_text_fault::too_long),
    // and `cut` says so; the migration refuses it as too long.
    xml_text_joiner::joined text_of(const xml_node *node, long at, bool *cut = nullptr)
    {
        pass_over_markup(node);
        xml_text_joiner::joined joined = texts_.text(node);
        switch (joined.fault) {
        case xml_text_fault::unexpanded_entity:
            messages_.raise<kLegacyMsgEntityNotExpanded>({.line = at}, xml_chars(joined.entity),
                                                         node->name);
            return {};
        case xml_text_fault::expansion:
            messages_.raise<kLegacyMsgExpansion>({.line = at}, node->name);
            return {};
        case xml_text_fault::too_long:
            if (cut != nullptr)
                *cut = true;
            break;
        case xml_text_fault::none:
            break;
        }
        if (joined.text != nullptr && joined.text[0] == '\0')
            return {};
        return joined;
    }

    // True when the element's text was stored.
    bool read_text(const xml_node *node, const legacy_element &e, char *&field)
    {
        long at = line(node);
        if (field != nullptr) {
            duplicate(e.name, at);
            return false;
        }
        bool cut = false;
        xml_text_joiner::joined text = text_of(node, at, &cut);
        if (text.text == nullptr)
            return false;
        if (e.kind == legacy_kind::path && std::strlen(text.text) > kLegacyPathMax) {
            messages_.raise<kLegacyMsgPathTooLong>({.line = at}, e.name);
            return false;
        }
        // A joined text was made with the record's allocator and is kept as
        // it is; one read in place in the document is copied.
        field = text.owned ? reinterpret_cast<char *>(text.owned.release())
                           : xstrdup(text.text, kAllocModule);
        // A cut text is refused as too long later on; its placeholders are
        // not checked, as the cut could break one in two.
        switch (e.kind) {
        case legacy_kind::upper:
            fold(field, ::toupper);
            break;
        case legacy_kind::lower:
            fold(field, ::tolower);
            break;
        case legacy_kind::metadata_format:
            if (!cut)
                legacy_check_metadata_format(field, &messages_, at);
            break;
        case legacy_kind::decode:
            if (!cut)
                legacy_check_decoder_command(field, &messages_, at);
            break;
        case legacy_kind::encode:
            if (!cut)
                legacy_check_encoder_command(field, &messages_, at);
            break;
        default:
            break;
        }
        return true;
    }

    // Numbers and flags: a later element is a duplicate only once one of
    // that name was read successfully. `at` is the line the messages carry.
    // True when the value was stored.
    bool read_number(const xml_node *node, const legacy_element &e, bool &seen, long at)
    {
        if (seen) {
            duplicate(e.name, at);
            return false;
        }
        // Numbers are only looked at, in place in the document when they
        // need no joining.
        const xml_text_joiner::joined joined = text_of(node, at);
        // An empty text came back as none.
        const char *text = joined.text;
        if (text == nullptr)
            return false;
        const char *reason = nullptr;
        long long value = strtonum(text, e.min, e.max, &reason);
        if (reason != nullptr) {
            if (e.kind == legacy_kind::flag)
                messages_.raise<kLegacyMsgFlag>({.line = at}, e.name);
            else
                messages_.raise<kLegacyMsgNumber>({.line = at}, e.name, text, reason);
            return false;
        }
        if (e.unumber != nullptr)
            record.*(e.unumber) = static_cast<uint32_t>(value);
        else
            record.*(e.number) = static_cast<int32_t>(value);
        seen = true;
        return true;
    }

    void read_entry(const xml_node *node, const legacy_element &e, const child_rows &children)
    {
        auto *entry = static_cast<legacy_format_entry *>(
            xcalloc(1, sizeof(legacy_format_entry), kAllocModule));
        const int index = record.encdec_count;
        trace(node, legacy_fate::holds, &e, index);
        for (const xml_node *child = node->children; child != nullptr; child = child->next) {
            const legacy_element *row = child->is_element() ? children.row_of(child) : nullptr;
            if (row != nullptr) {
                const size_t at = trace(child, legacy_fate::empty, row, index);
                if (read_text(child, *row, entry->*(row->entry_text)))
                    filled(at);
            } else {
                pass_over(child, children);
            }
        }
        // The table has a fixed size; an entry beyond it is an error of the
        // file, reported after its own problems so that none goes unsaid.
        if (record.encdec_count >= LEGACY_ENCDEC_MAX) {
            messages_.raise<kLegacyMsgTooManyEntries>({.line = line(node)}, LEGACY_ENCDEC_MAX);
            free_entry(entry);
            return;
        }
        record.encdec[record.encdec_count++] = entry;
    }

    xml_text_joiner texts_;
    xml_markup_finder markup_;
    diag_engine &messages_;
    legacy_trace *trace_;
    const bool strict_;
    std::unordered_map<std::string, const char *> meant_;
    // For each row of the record's own members: where in the trace the
    // element that filled it last stands.
    std::array<size_t, std::size(kLegacyElements)> filler_ = [] {
        std::array<size_t, std::size(kLegacyElements)> none{};
        none.fill(kNone);
        return none;
    }();
};

const char *lookup(const char *key, char *legacy_format_entry::*field,
                   char *legacy_format_entry::*result)
{
    for (int i = 0; i < record.encdec_count; i++) {
        const legacy_format_entry *entry = record.encdec[i];
        if (entry->*field == nullptr || std::strcmp(entry->*field, key) != 0)
            continue;
        return entry->*result != nullptr ? entry->*result : "";
    }
    return "";
}

} // namespace

int legacy_config_read(const char *path, legacy_trace *trace, legacy_read_mode mode)
{
    if (trace != nullptr)
        trace->clear();
    // Everything said about the file, the parser's own diagnostics
    // included, goes through one channel.
    // Version 0 ended every message with a newline of its own.
    diag_log_renderer renderer("\n");
    diag_engine messages(path, renderer);
    read_warnings = 0;
    xml_tree_ptr tree = xml_tree_parse_local_file(path, &messages);
    if (!tree) {
        messages.finish();
        messages.closing<kLegacyMsgNotWellFormed>();
        return 0;
    }
    const xml_node *root = tree->root();
    if (root == nullptr) {
        messages.finish();
        messages.closing<kLegacyMsgEmptyDocument>();
        return 0;
    }

    // A record read before is released rather than leaked.
    legacy_config_free(&record);
    record.metadata_refreshinterval = -1;

    legacy_reader reader(messages, *tree, trace, mode);
    reader.trace(root, legacy_fate::holds);
    reader.read_section(root, kRootChildren, false);
    tree.reset();

    messages.finish();
    read_warnings = messages.warnings();
    if (messages.errors() == 0)
        return 1;
    legacy_config_free(&record);
    messages.closing<kLegacyMsgErrorCount>(messages.errors(), messages.name());
    return 0;
}

unsigned int legacy_config_read_warnings(void)
{
    return read_warnings;
}

legacy_config *legacy_config_get(void)
{
    return &record;
}

void legacy_config_free(legacy_config *r)
{
    if (r == nullptr)
        return;
    for (const legacy_element &row : kLegacyElements) {
        if (row.text != nullptr)
            xfree(r->*(row.text), kAllocModule);
    }
    for (legacy_format_entry *entry : r->encdec)
        free_entry(entry);
    *r = legacy_config{};
    // The warnings belong to the record read.
    if (r == &record)
        read_warnings = 0;
}

const char *legacy_config_get_encoder(const char *format)
{
    return lookup(format, &legacy_format_entry::format, &legacy_format_entry::encode);
}

const char *legacy_config_get_decoder(const char *extension)
{
    return lookup(extension, &legacy_format_entry::match, &legacy_format_entry::decode);
}
