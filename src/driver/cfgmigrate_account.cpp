/*
 * Writes the account of a migration as text, one tab-separated line per trace element, in the
 * trace's order. The element's fate picks the verdict. A filled element looks up its outcome in
 * the account through its row: by the row's index among the root rows, as the section's enable
 * outcome, or as one of an entry's four fields. The escaping helpers keep names, places and
 * reasons from ending the line or splitting their list.
 */
#include "driver/cfgmigrate_account.h"

#include <cstddef>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "legacy/legacy_format.h"

namespace {

using fate = legacy_trace_element::fate;

// Nothing in a field may end the line, the field or an item of a list
// early: a name comes from the old file, and may hold anything.
void append_escaped(std::string &out, std::string_view text, char separator)
{
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Example: a tab in a name written with separator '\t' becomes "\x09". A backslash is
        // escaped too, so a literal "\x09" in a name cannot be mistaken for an escape.
        if (byte < 0x20 || byte == 0x7f || byte == '\\' || c == separator) {
            // Room for the four characters of "\xHH" plus the NUL that snprintf writes.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
}

// The items, separated by `joint`, whose `separator` no item holds.
void append_list(std::string &out, std::span<const std::string> items, std::string_view joint,
                 char separator)
{
    for (size_t i = 0; i < items.size(); i++) {
        if (i != 0)
            out += joint;
        append_escaped(out, items[i], separator);
    }
}

void append_line(std::string &out, const legacy_trace_element &e, std::string_view verdict,
                 std::span<const std::string> places, std::span<const std::string> reasons)
{
    out += std::to_string(e.line);
    out += '\t';
    append_escaped(out, e.name, '\t');
    out += '\t';
    out += verdict;
    out += '\t';
    append_list(out, places, ", ", ',');
    out += '\t';
    append_list(out, reasons, " | ", '|');
    out += '\n';
}

void append_outcome(std::string &out, const legacy_trace_element &e, const cfgmigrate_outcome &o)
{
    // Nothing placed and nothing dropped means the value needed no place. The outcome's own reason
    // is used where there is one; the empty outcome passed in below gets "nothing to carry over".
    if (o.places.empty() && o.dropped.empty()) {
        const std::string why = o.unneeded != nullptr ? o.unneeded : "nothing to carry over";
        append_line(out, e, "unneeded", {}, {&why, 1});
        return;
    }
    // With both lists non-empty the verdict is "partly"; with places empty and drops present it is
    // "dropped".
    const char *verdict = o.dropped.empty() ? "moved" : o.places.empty() ? "dropped" : "partly";
    // REASONS lists the warnings that dropped a value first, then those about what went as it was.
    std::vector<std::string> reasons = o.dropped;
    reasons.insert(reasons.end(), o.warned.begin(), o.warned.end());
    append_line(out, e, verdict, o.places, reasons);
}

// The outcome of the value that `e` filled; null for none.
const cfgmigrate_outcome *outcome_of(const legacy_trace_element &e,
                                     const cfgmigrate_account &account)
{
    if (e.row == nullptr)
        return nullptr;
    const legacy_element &row = *e.row;
    if (row.parent == nullptr) {
        // A root row is found by its address within kLegacyRootElements, so `row` must point into
        // that table. The index is checked against account.root, which the conversion sizes to one
        // outcome per root row.
        const auto index = static_cast<size_t>(&row - kLegacyRootElements.data());
        return index < account.root.size() ? &account.root[index] : nullptr;
    }
    if (row.entry_text == nullptr)
        return &account.enable; // the one number of a section
    if (e.entry < 0 || static_cast<size_t>(e.entry) >= account.entries.size())
        return nullptr;
    const cfgmigrate_reencode_account &entry = account.entries[static_cast<size_t>(e.entry)];
    // Entry fields are told apart by their member pointer; any member not matched here falls
    // through to encode.
    if (row.entry_text == &legacy_format_entry::format)
        return &entry.format;
    if (row.entry_text == &legacy_format_entry::match)
        return &entry.match;
    if (row.entry_text == &legacy_format_entry::decode)
        return &entry.decode;
    return &entry.encode;
}

} // namespace

std::string cfgmigrate_account_text(const legacy_trace &trace, const cfgmigrate_account &account)
{
    std::string out;
    for (const legacy_trace_element &e : trace) {
        switch (e.what) {
        case fate::holds: {
            std::vector<std::string> fed;
            std::string why;
            // A null row marks the document's root.
            if (e.row == nullptr) {
                why = "the document's root";
            } else if (e.row->kind == legacy_kind::entry) {
                // An entry index out of range leaves PLACES empty instead of failing.
                if (e.entry >= 0 && static_cast<size_t>(e.entry) < account.entries.size())
                    fed = account.entries[static_cast<size_t>(e.entry)].entries;
                why = "an entry of the re-encoding table";
            } else {
                why = "the re-encoding table";
            }
            append_line(out, e, "holds", fed, {&why, 1});
            break;
        }
        case fate::filled:
            if (const cfgmigrate_outcome *o = outcome_of(e, account))
                append_outcome(out, e, *o);
            else
                append_outcome(out, e, {});
            break;
        case fate::superseded: {
            const std::string why = "replaced by a later <" + e.name + ">";
            append_line(out, e, "dropped", {}, {&why, 1});
            break;
        }
        case fate::empty: {
            // An empty element asks for nothing, which is what version 1
            // does without it.
            const std::string why = "no text";
            append_line(out, e, "unneeded", {}, {&why, 1});
            break;
        }
        case fate::passed_over:
            // The reader's own reason is the single item of REASONS.
            append_line(out, e, "passed-over", {}, {&e.reason, 1});
            break;
        }
    }
    return out;
}
