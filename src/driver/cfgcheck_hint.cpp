/*
 * Builds the one-line hints the checker attaches to a problem, working from the registry of
 * sections and entry kinds, the version-0 place table and spelling_closest. Names are matched
 * without regard to letter case, as the reader matches them, while cfgcheck_hint_field compares
 * the entry kind exactly. For an unknown element, unknown_element_hint tries several hints in a
 * fixed order chosen by where the element stood, and falls back to where version 1 keeps a
 * version-0 element. A refused value is described by its field's range or word list. Every
 * function returns an empty string when it has nothing to offer, so a caller adds a note only for
 * a non-empty text.
 */
#include "driver/cfgcheck_hint.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <strings.h>
#include <vector>

#include "cfg/cfg_document.h"
#include "cfg/cfg_fields.h"
#include "cfg/cfg_list.h"
#include "cfg/cfg_rules.h"
#include "driver/cfgmigrate_reencode.h"
#include "legacy/legacy_format.h"
#include "support/diag.h"
#include "support/spelling.h"

namespace {

// The sections' names, for a misspelt one at the root.
constexpr auto kSectionNames = [] {
    // Filled at compile time from the registry, in its order, so the array always has one name per
    // section.
    std::array<const char *, kCfgSections.size()> names{};
    for (std::size_t i = 0; i < names.size(); i++)
        names[i] = kCfgSections[i].section;
    return names;
}();

// The reader compares names so.
bool same_name(const char *a, const char *b)
{
    // Letter case is ignored, so "Servers" finds the section "servers".
    return strcasecmp(a, b) == 0;
}

// A list section, or the metadata, by its element; null for none.
const cfg_section_info *section_named(const char *name)
{
    // Matches the section's own element only; an entry element is looked up by kind_of_entry
    // instead.
    for (const cfg_section_info &section : kCfgSections) {
        if (same_name(name, section.section))
            return &section;
    }
    return nullptr;
}

// The entry kind whose entry element is `name`, case ignored; null for none.
const cfg_section_info *kind_of_entry(const char *name)
{
    for (const cfg_section_info &kind : kCfgEntryKinds) {
        if (same_name(name, kind.entry))
            return &kind;
    }
    return nullptr;
}

// "<servers><server><hostname>", or "<metadata><program>".
std::string place_text(const legacy_place &place)
{
    // The metadata section has no entry element, so its places have two parts instead of three.
    std::string text = "<" + std::string(place.section().section) + ">";
    if (place.section().entry != nullptr)
        text += "<" + std::string(place.section().entry) + ">";
    return text + "<" + place.field().element + ">";
}

// Where version 1 keeps what the version-0 element `name` held: "" for a
// name version 0 does not have.
std::string version0_hint(const char *name)
{
    // One version-0 name may map to several places, and all of them are listed.
    const std::span<const legacy_place> places = legacy_format_places(name);
    if (places.empty())
        return "";
    std::string text;
    for (std::size_t i = 0; i < places.size(); i++) {
        // Three places give "A, B and C", two give "A and B", one gives just "A".
        if (i > 0)
            text += i + 1 == places.size() ? " and " : ", ";
        text += place_text(places[i]);
    }
    return "version 1 has <" + std::string(name) + "> as " + text;
}

std::string spelling_hint(const char *name, std::span<const char *const> known)
{
    // Null means no candidate, and the empty hint lets the caller try its next kind of hint.
    const char *meant = spelling_closest(name, known);
    return meant != nullptr ? "did you mean <" + std::string(meant) + ">?" : "";
}

// An entry element outside its section.
std::string misplaced_entry_hint(const char *name, const cfg_section_info *here)
{
    const cfg_section_info *kind = kind_of_entry(name);
    // An element that is this section's own entry is not misplaced; at the root `here` is null, so
    // any entry element gets the hint.
    if (kind == nullptr || kind == here)
        return "";
    return "write <" + std::string(name) + "> inside <" + kind->section + ">";
}

// A setting of one other place only, such as a stream's setting in a
// server.
std::string misplaced_field_hint(const char *name)
{
    std::string place;
    // Counts how many places take the name; a setting that belongs to several places has no single
    // place to point to.
    unsigned int places = 0;
    const auto look = [&](std::span<const char *const> fields, std::string where) {
        for (const char *field : fields) {
            if (same_name(name, field)) {
                place = std::move(where);
                // The return ends the scan of one section, so each section counts at most once.
                places++;
                return;
            }
        }
    };
    for (const cfg_section_info &section : kCfgSections) {
        std::string where = "<" + std::string(section.section) + ">";
        if (section.entry != nullptr)
            where += "<" + std::string(section.entry) + ">";
        look(section.elements, std::move(where));
    }
    // No place, or more than one: no hint.
    if (places != 1)
        return "";
    return "write <" + std::string(name) + "> inside " + place;
}

std::string unknown_element_hint(const char *name, const char *parent)
{
    std::string hint;
    // At the root the element may be a misplaced entry, a version-0 element or a misspelt section,
    // tried in that order; the first non-empty hint wins.
    if (same_name(parent, kCfgDocumentRoot)) {
        hint = misplaced_entry_hint(name, nullptr);
        if (hint.empty())
            hint = version0_hint(name);
        if (hint.empty())
            hint = spelling_hint(name, kSectionNames);
        return hint;
    }
    const cfg_section_info *section = section_named(parent);
    // A list section expects only its entry element, so the spelling is checked against that
    // single name.
    if (section != nullptr && section->entry != nullptr) {
        hint = misplaced_entry_hint(name, section);
        if (hint.empty()) {
            const char *const entry[] = {section->entry};
            hint = spelling_hint(name, entry);
        }
    } else if (section != nullptr) {
        // The metadata section holds its settings itself.
        hint = spelling_hint(name, section->elements);
        if (hint.empty())
            hint = misplaced_field_hint(name);
    } else if (const cfg_section_info *entry = kind_of_entry(parent)) {
        hint = spelling_hint(name, entry->elements);
        if (hint.empty())
            hint = misplaced_field_hint(name);
    }
    // A setting of version 0 is as far off in any other place.
    return hint.empty() ? version0_hint(name) : hint;
}

// The field of the refusal, in its entry kind or in the metadata.
const cfg_field_info *field_of(const cfg_document_refusal &what)
{
    // Only a setting refusal names a field; other kinds get no value hint.
    if (what.kind != cfg_refusal_kind::setting || what.field == nullptr)
        return nullptr;
    return cfgcheck_hint_field(what.entry, what.field);
}

// "a, b or c".
std::string listed(std::span<const char *const> words)
{
    std::string text;
    for (std::size_t i = 0; i < words.size(); i++) {
        // A list of two words reads "yes or no".
        if (i > 0)
            text += i + 1 == words.size() ? " or " : ", ";
        text += words[i];
    }
    return text;
}

// What people write for yes and no that the client does not take.
constexpr struct {
    const char *word;
    const char *meant;
} kBooleanSynonyms[] = {
    {"on", "yes"},       {"enable", "yes"},  {"enabled", "yes"}, {"y", "yes"},
    {"off", "no"},       {"disable", "no"},  {"disabled", "no"}, {"n", "no"},
};

// The word a refused value most likely stands for, among `words`: the
// migration's own renaming of version-0 formats, a common synonym of yes
// or no, or the closest spelling.
const char *meant_word(const char *value, std::span<const char *const> words, bool flag)
{
    // For a flag, the synonym table is tried first; for a word field, the migration's renaming of
    // a version-0 format name.
    if (flag) {
        for (const auto &synonym : kBooleanSynonyms) {
            if (same_name(value, synonym.word))
                return synonym.meant;
        }
    } else {
        const char *renamed = cfgmigrate_format_name(value);
        for (const char *word : words) {
            // A returned pointer equal to `value` is taken as no renaming, and no word is chosen
            // this way.
            if (renamed != value && same_name(renamed, word))
                return word;
        }
    }
    // Both kinds fall back to the closest spelling among `words`; null when spelling_closest
    // offers none.
    return spelling_closest(value, words);
}

} // namespace

const cfg_field_info *cfgcheck_hint_field(const char *entry, const char *element)
{
    for (const cfg_section_info &section : kCfgSections) {
        // A null entry selects the section without an entry element, the metadata; otherwise the
        // entry kind is compared exactly, letter case included, unlike same_name.
        const bool here = entry == nullptr ? section.entry == nullptr
                                           : section.entry != nullptr &&
                                                 std::strcmp(section.entry, entry) == 0;
        if (here)
            return section.field(element);
    }
    return nullptr;
}

std::string cfgcheck_hint_passed_over(const cfg_document_passed_over &what)
{
    switch (what.kind) {
    case cfg_passed_over_kind::unknown_element:
        return unknown_element_hint(what.element, what.parent);
    case cfg_passed_over_kind::entity_markup:
        // Markup from an entity with no element name gets no hint.
        if (what.element == nullptr)
            return "";
        return "write <" + std::string(what.element) +
               "> in the document itself: the client takes only text from an entity";
    case cfg_passed_over_kind::other_case:
        return "write <" + std::string(what.meant) +
               ">: the client takes any letter case, editors and the schema only this one";
    case cfg_passed_over_kind::namespaced:
        return "write <" + std::string(what.meant) +
               "> without a prefix or xmlns: the client's elements belong to no namespace";
    case cfg_passed_over_kind::element_in_text:
        // An element inside a setting's text has no hint.
        break;
    }
    return "";
}

std::string cfgcheck_hint_value(const cfg_document_refusal &what)
{
    const cfg_field_info *field = field_of(what);
    // A secret field gets no hint, so its value is never shown.
    if (field == nullptr || what.value == nullptr || field->secret)
        return "";
    // The value as a message shows any: escaped, and cut when long.
    const std::string value = "\"" + diag_value(what.value) + "\"";
    // A non-empty description of blanks around the value is added after it, and it also turns off
    // the word guessing below.
    const char *blanks_said = cfg_rules_blanks(what.value);
    const std::string blanks = blanks_said != nullptr ? blanks_said : "";
    const std::string odd = blanks.empty() ? "" : " (it " + blanks + ")";
    const std::string element = "<" + std::string(what.field) + ">";
    // A range is checked first: for a range of 0 to 10 the text reads "<E> takes a whole number
    // from 0 to 10, not "V"".
    if (field->range) {
        // The buffer holds the fixed words and two 64-bit numbers; snprintf cuts anything longer.
        char text[128];
        std::snprintf(text, sizeof text, " takes a whole number from %lld to %lld, not ",
                      field->range->min, field->range->max);
        return element + text + value + odd;
    }
    if (field->type == cfg_field_type::word || field->type == cfg_field_type::flag) {
        const bool flag = field->type == cfg_field_type::flag;
        std::vector<const char *> words;
        // A flag takes only yes or no.
        if (flag) {
            words = {"yes", "no"};
        } else {
            for (const cfg_code_name &word : field->words)
                words.push_back(word.name);
        }
        std::string text = element + " takes " + listed(words) + ", not " + value + odd;
        // Blanks are no misspelling: the word without them is meant.
        if (const char *meant = blanks.empty() ? meant_word(what.value, words, flag) : nullptr)
            text += ": did you mean " + std::string(meant) + "?";
        return text;
    }
    // Any other field type shows only the value.
    return element + " was " + value + odd;
}

std::string cfgcheck_hint_reference(const char *name, std::span<const char *const> names)
{
    const char *meant = spelling_closest(name, names);
    // The suggestion goes through diag_value, so it is escaped and cut like any value in a
    // message.
    return meant != nullptr ? "did you mean " + diag_value(meant) + "?" : "";
}

std::string cfgcheck_hint_root(const char *name)
{
    // The root has only one valid name, so the spelling is tried against that one.
    const char *const root[] = {kCfgDocumentRoot};
    return spelling_hint(name, root);
}
