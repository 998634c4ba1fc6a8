#include "driver/cfgmigrate_reencode.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <strings.h>

#include "cfg/cfg_decoder.h"
#include "cfg/cfg_encoder.h"
#include "cfg/cfg_fields.h"
#include "driver/cfgmigrate_messages.h"
#include "support/diag.h"

const char *cfgmigrate_format_name(const char *format)
{
    if (strcasecmp(format, "vorbis") == 0 || strcasecmp(format, "theora") == 0)
        return "Ogg";
    return format;
}

std::string cfgmigrate_place(const char *section, const char *entry, const char *name,
                             const char *element)
{
    std::string place = section;
    place += '/';
    if (entry != nullptr) {
        place += entry;
        place += '(';
        place += name;
        place += ")/";
    }
    if (element != nullptr)
        place += element;
    else
        place.pop_back();
    return place;
}

namespace {

constexpr const char kEncoderCheck[] = "<encdec> (encoder)";
constexpr const char kDecoderCheck[] = "<encdec> (decoder)";

struct encoder_deleter {
    void operator()(cfg_encoder *encoder) const { cfg_encoder_destroy(&encoder); }
};

struct decoder_list_deleter {
    void operator()(cfg_decoder_list list) const { cfg_decoder_list_destroy(&list); }
};

// What the decoder check says of `program` alone, as if the decoder had an
// extension: null when the command obeys the placeholder rules. It is
// worked out on a decoder of a list of its own, which no extension of the
// table's list can move to.
const char *command_fault(const char *program)
{
    const std::unique_ptr<cfg_decoder_list_head, decoder_list_deleter> scratch(
        cfg_decoder_list_create());
    cfg_decoder *probe = cfg_decoder_list_get(scratch.get(), kCfgDefaultEntryName);
    const char *reason = nullptr;
    if (cfg_decoder_set_program(probe, scratch.get(), program, &reason) != 0 ||
        cfg_decoder_add_ext(probe, scratch.get(), ".", &reason) != 0 ||
        cfg_decoder_validate(probe, &reason) != 0)
        return reason;
    return nullptr;
}

bool has_exts(cfg_decoder *decoder)
{
    bool any = false;
    cfg_decoder_foreach_ext(
        decoder, [](const char *, void *arg) { *static_cast<bool *>(arg) = true; }, &any);
    return any;
}

// Where the table's values go in the entry `name` of `Kind`: its element
// `element`, or the entry itself.
template <const auto &Kind> std::string place_in(const char *name, const char *element = nullptr)
{
    return cfgmigrate_place(Kind.section, Kind.entry, name, element);
}

// The entries are worked out in lists of their own, so that every value
// meets the model's own rules (and its reasons) before the active
// configuration sees it.
class reencode_table {
  public:
    reencode_table(const cfgmigrate_reencode_report &report, size_t rows)
        : report_(report), row_decoder_(rows, nullptr), warnings_(rows)
    {
    }
    ~reencode_table()
    {
        cfg_encoder_list_destroy(&encoders_);
        cfg_decoder_list_destroy(&decoders_);
    }
    reencode_table(const reencode_table &) = delete;
    reencode_table &operator=(const reencode_table &) = delete;

    void add(const cfgmigrate_reencode_row &row, size_t index)
    {
        row_ = index;
        if (row.encode != nullptr)
            add_encoder(row);
        if (row.decode != nullptr)
            add_decoder(row);
    }

    cfgmigrate_reencode_entries entries() const
    {
        cfgmigrate_reencode_entries out;
        cfg_decoder_list_foreach(
            decoders_,
            [](cfg_decoder *decoder, void *arg) {
                cfgmigrate_reencode_decoder entry{
                    cfg_decoder_get_name(decoder), cfg_decoder_get_program(decoder), {}};
                cfg_decoder_foreach_ext(
                    decoder,
                    [](const char *ext, void *exts) {
                        static_cast<std::vector<std::string> *>(exts)->emplace_back(ext);
                    },
                    &entry.exts);
                static_cast<std::vector<cfgmigrate_reencode_decoder> *>(arg)->push_back(
                    std::move(entry));
            },
            &out.decoders);
        cfg_encoder_list_foreach(
            encoders_,
            [](cfg_encoder *encoder, void *arg) {
                static_cast<std::vector<cfgmigrate_reencode_encoder> *>(arg)->push_back(
                    {cfg_encoder_get_name(encoder), cfg_encoder_get_program(encoder),
                     cfg_encoder_get_format(encoder)});
            },
            &out.encoders);
        keep_unnamed_last(out.decoders);
        keep_unnamed_last(out.encoders);
        return out;
    }

    // What became of each row; called before entries are taken out.
    std::vector<cfgmigrate_reencode_account>
    account(std::span<const cfgmigrate_reencode_row> rows) const
    {
        std::vector<cfgmigrate_reencode_account> out(rows.size());
        for (size_t i = 0; i < rows.size(); i++) {
            const cfgmigrate_reencode_row &row = rows[i];
            cfgmigrate_reencode_account &a = out[i];
            if (cfg_decoder *decoder = row_decoder_[i]) {
                const char *name = cfg_decoder_get_name(decoder);
                // Rows of one format merge only where their commands are
                // the same: each of them gave the command the decoder keeps.
                if (row.decode != nullptr &&
                    std::strcmp(cfg_decoder_get_program(decoder), row.decode) == 0)
                    a.decode.places.push_back(place_in<kCfgDecoders>(name, "program"));
                if (row.match != nullptr &&
                    cfg_decoder_list_find_by_ext(decoders_, row.match) == decoder)
                    a.match.places.push_back(place_in<kCfgDecoders>(name, "file_ext"));
                if (row.format != nullptr && strcasecmp(name, kCfgDefaultEntryName) != 0)
                    a.format.places.push_back(place_in<kCfgDecoders>(name, "name"));
                if (!a.decode.places.empty() || !a.match.places.empty() ||
                    !a.format.places.empty())
                    a.entries.push_back(place_in<kCfgDecoders>(name));
            }
            for (const auto &[encoder, from] : encoder_row_) {
                if (from != i)
                    continue;
                const char *name = cfg_encoder_get_name(encoder);
                a.encode.places.push_back(place_in<kCfgEncoders>(name, "program"));
                if (row.format != nullptr) {
                    if (strcasecmp(name, kCfgDefaultEntryName) != 0)
                        a.format.places.push_back(place_in<kCfgEncoders>(name, "name"));
                    a.format.places.push_back(place_in<kCfgEncoders>(name, "format"));
                }
                a.entries.push_back(place_in<kCfgEncoders>(name));
            }
            // A warning is the account of every text of the row it
            // concerns.
            for (const auto &[label, said] : warnings_[i]) {
                const bool encoder = label == kEncoderCheck;
                const bool decoder = label == kDecoderCheck;
                if (encoder || decoder || label.starts_with("<format>"))
                    a.format.dropped.push_back(said);
                if (decoder || label == "<match>")
                    a.match.dropped.push_back(said);
                if (decoder || label == "<decode>")
                    a.decode.dropped.push_back(said);
                if (encoder || label == "<encode>")
                    a.encode.dropped.push_back(said);
            }
            // What went nowhere without a warning went by the table's rules,
            // which the account then states.
            const auto lost = [](cfgmigrate_outcome &o, const char *why) {
                if (o.places.empty() && o.dropped.empty())
                    o.dropped.emplace_back(why);
            };
            lost(a.format, row.decode == nullptr && row.encode == nullptr
                               ? "no <decode> or <encode> in its <encdec>"
                               : "names no decoder or encoder");
            lost(a.match, row.decode == nullptr ? "no <decode> in its <encdec>"
                                                : "taken over by a later <encdec>");
            lost(a.decode, "not carried over");
            lost(a.encode, "not carried over");
        }
        return out;
    }

  private:
    // A warning about the rows `rows` (the current one when empty).
    void warn(const cfgmigrate_reencode_warning &w, std::span<const size_t> rows = {})
    {
        report_(w);
        account_for(w.label, std::string(w.label) + ": " + w.reason, rows);
    }

    // What the account of the rows `rows` (the current one when empty)
    // says they lost, under the label of its message.
    void account_for(std::string_view label, const std::string &said, std::span<const size_t> rows)
    {
        if (rows.empty())
            warnings_[row_].emplace_back(label, said);
        for (size_t row : rows)
            warnings_[row].emplace_back(label, said);
    }

    // A decoder that fails its check only because it is kept apart from
    // the others of its format: merged with them, as entries of one format
    // and one command are, it would have passed. It goes as any other, but
    // with a notice rather than a warning, so that keeping commands apart
    // costs no warning; the account of the rows it came from names it.
    void drop_quietly(cfg_decoder *&decoder, const char *reason)
    {
        const char *name = cfg_decoder_get_name(decoder);
        report_({kDecoderCheck, reason, nullptr, name});
        std::string said;
        diag_append_printf(said, kMigrateMsgDecoderDropped.format, kDecoderCheck, name, reason);
        account_for(kDecoderCheck, said, rows_of(decoder));
        remove_decoder(decoder);
    }

    template <typename Entry, typename List>
    bool apply(int (*setter)(Entry *, List, const char *, const char **), Entry *entry, List list,
               const char *value, const char *label)
    {
        const char *reason = nullptr;
        if (setter(entry, list, value, &reason) == 0)
            return true;
        warn({label, reason, value});
        return false;
    }

    // The rows that put something into `decoder`.
    std::vector<size_t> rows_of(const cfg_decoder *decoder) const
    {
        std::vector<size_t> rows;
        for (size_t i = 0; i < row_decoder_.size(); i++) {
            if (row_decoder_[i] == decoder)
                rows.push_back(i);
        }
        return rows;
    }

    // A decoder taken out takes with it what the rows put in it.
    void remove_decoder(cfg_decoder *&decoder)
    {
        std::replace(row_decoder_.begin(), row_decoder_.end(), decoder,
                     static_cast<cfg_decoder *>(nullptr));
        std::erase_if(formats_, [&](const format_decoder &f) { return f.decoder == decoder; });
        cfg_decoder_list_remove(decoders_, &decoder);
    }

    void remove_encoder(cfg_encoder *&encoder)
    {
        encoder_row_.erase(encoder);
        cfg_encoder_list_remove(encoders_, &encoder);
    }

    // The document names an entry "default" by leaving its name out, and
    // the client's reader fills every entry element into an existing
    // "default": a table entry must therefore never continue an entry that
    // an earlier table entry left under that name, or its command would
    // silently replace the earlier one and take over that one's format or
    // extensions. Only one such entry fits in a list; a later table entry
    // that could only go there too is dropped with a warning naming it.
    void drop_for_taken_default(const char *label, const char *command)
    {
        warn({label, "\"default\" already taken", command});
    }

    // A refusal is reported with the entry kind's label; the caller then
    // takes the entry out.
    template <typename Entry>
    bool passes(int (*validate)(Entry *, const char **), Entry *entry, const char *label,
                std::span<const size_t> rows = {})
    {
        const char *reason = nullptr;
        if (validate(entry, &reason) == 0)
            return true;
        warn({label, reason, nullptr}, rows);
        return false;
    }

    // Encoders start from the entry named "default": the first entry of a
    // format takes that format's name, a later one of the same format is
    // refused the name and stays "default". A format called "default" can
    // never join that one: "default" is no stream format, so the entry
    // fails its check where it is free, and is dropped where it is taken.
    void add_encoder(const cfgmigrate_reencode_row &row)
    {
        const char *name = row.format != nullptr ? cfgmigrate_format_name(row.format) : nullptr;
        cfg_encoder *encoder = nullptr;
        if (cfg_encoder_list_find(encoders_, kCfgDefaultEntryName) == nullptr) {
            encoder = cfg_encoder_list_get(encoders_, kCfgDefaultEntryName);
        } else if (name == nullptr) {
            // Without a format it cannot pass its check; it goes through the
            // same steps as ever, on an entry of its own outside the list.
            std::unique_ptr<cfg_encoder, encoder_deleter> own(cfg_encoder_create(kCfgDefaultEntryName));
            apply(cfg_encoder_set_program, own.get(), encoders_, row.encode, "<encode>");
            passes(cfg_encoder_validate, own.get(), kEncoderCheck);
            return;
        } else if (cfg_encoder_list_find(encoders_, name) != nullptr) {
            drop_for_taken_default(kEncoderCheck, row.encode);
            return;
        } else {
            encoder = cfg_encoder_list_get(encoders_, name);
        }
        if (apply(cfg_encoder_set_program, encoder, encoders_, row.encode, "<encode>"))
            encoder_row_[encoder] = row_;
        if (name != nullptr) {
            apply(cfg_encoder_set_name, encoder, encoders_, name, "<format> (encoder)");
            apply(cfg_encoder_set_format_str, encoder, encoders_, name, "<format> (encoder)");
        }
        if (!passes(cfg_encoder_validate, encoder, kEncoderCheck))
            remove_encoder(encoder);
    }

    // Decoders of one format merge when their commands are the same: they
    // collect every extension. A row of that format with another command
    // gets a decoder of its own, named after the format with a suffix, for
    // a decoder must never run what the old file gave another extension.
    // A decoder without a format stays "default", and so does one whose
    // format is called "default": merging that one into the unnamed
    // decoder would be the very takeover the rule above forbids.
    void add_decoder(const cfgmigrate_reencode_row &row)
    {
        const char *name = row.format != nullptr ? cfgmigrate_format_name(row.format) : nullptr;
        if (name != nullptr && strcasecmp(name, kCfgDefaultEntryName) == 0)
            name = nullptr;
        if (name == nullptr) {
            if (cfg_decoder_list_find(decoders_, kCfgDefaultEntryName) != nullptr) {
                drop_for_taken_default(kDecoderCheck, row.decode);
                return;
            }
            fill_decoder(row, nullptr, cfg_decoder_list_get(decoders_, kCfgDefaultEntryName),
                         nullptr);
            return;
        }
        const format_decoder *first = nullptr;
        for (const format_decoder &f : formats_) {
            if (strcasecmp(f.format.c_str(), name) != 0)
                continue;
            if (std::strcmp(cfg_decoder_get_program(f.decoder), row.decode) == 0) {
                // The decoder that goes by the format's name takes the
                // later row's spelling of it, as ever.
                const bool named = strcasecmp(cfg_decoder_get_name(f.decoder), name) == 0;
                fill_decoder(row, name, f.decoder, named ? name : nullptr);
                return;
            }
            if (first == nullptr)
                first = &f;
        }
        // A new decoder of the format: the format's name while no decoder
        // holds it (the first of the format), else the first free suffix.
        cfg_decoder *holder = cfg_decoder_list_find(decoders_, name);
        std::string own = name;
        const char *why = nullptr;
        cfg_decoder *apart_from = nullptr;
        if (first != nullptr || holder != nullptr) {
            own = free_name(name);
            apart_from = first != nullptr ? first->decoder : holder;
            why = first != nullptr ? "another command" : "another format";
        }
        // New entries start as "default", as the model's readers make them,
        // while that name is free.
        const bool default_free = cfg_decoder_list_find(decoders_, kCfgDefaultEntryName) == nullptr;
        cfg_decoder *decoder =
            cfg_decoder_list_get(decoders_, default_free ? kCfgDefaultEntryName : own.c_str());
        formats_.push_back({decoder, name});
        fill_decoder(row, name, decoder, own.c_str(), apart_from, why);
    }

    // `name` with the first suffix "-2", "-3"... that no decoder holds.
    std::string free_name(const char *name) const
    {
        for (unsigned int n = 2;; n++) {
            std::string candidate = std::string(name) + '-' + std::to_string(n);
            if (cfg_decoder_list_find(decoders_, candidate.c_str()) == nullptr)
                return candidate;
        }
    }

    // The row's texts into `decoder`, named `name` (null: as it is) and,
    // when it is new for a format that has a decoder already, kept apart
    // from `apart_from` for `why`; then the checks of the decoder, and of
    // the one it took the row's extension from. `format` is the row's
    // format name (null: none).
    void fill_decoder(const cfgmigrate_reencode_row &row, const char *format, cfg_decoder *decoder,
                      const char *name, cfg_decoder *apart_from = nullptr,
                      const char *why = nullptr)
    {
        row_decoder_[row_] = decoder;
        apply(cfg_decoder_set_program, decoder, decoders_, row.decode, "<decode>");
        if (name != nullptr)
            apply(cfg_decoder_set_name, decoder, decoders_, name, "<format> (decoder)");
        if (apart_from != nullptr)
            report_({kDecoderCheck, why, nullptr, cfg_decoder_get_name(decoder),
                     cfg_decoder_get_name(apart_from)});
        cfg_decoder *former = nullptr;
        if (row.match != nullptr) {
            former = cfg_decoder_list_find_by_ext(decoders_, row.match);
            if (former == decoder)
                former = nullptr;
            apply(cfg_decoder_add_ext, decoder, decoders_, row.match, "<match>");
        }
        const char *reason = nullptr;
        if (cfg_decoder_validate(decoder, &reason) != 0) {
            // Merged, a row without an extension would have added none to
            // a decoder that had some, and only its command would have been
            // checked.
            const char *fault = reason;
            if (apart_from != nullptr && !has_exts(decoder))
                fault = command_fault(row.decode);
            if (fault == nullptr)
                drop_quietly(decoder, reason);
            else
                refuse(decoder, fault);
        }
        // A decoder that just gave up its only extension would be written
        // out as a decoder the client refuses to load; it goes the same way
        // as any other decoder that fails its check, quietly where the
        // decoders of its format merged would have kept an extension.
        if (former != nullptr && cfg_decoder_validate(former, &reason) != 0) {
            if (merged_away(former, format))
                drop_quietly(former, reason);
            else
                refuse(former, reason);
        }
    }

    // A decoder that fails its check costs a warning about the rows it
    // came from, and goes.
    void refuse(cfg_decoder *&decoder, const char *reason)
    {
        warn({kDecoderCheck, reason, nullptr}, rows_of(decoder));
        remove_decoder(decoder);
    }

    // Whether the decoders of `decoder`'s format, merged into one, would
    // still hold an extension now that `decoder` lost its last one to a
    // row of `format`: they would when that row is of the same format,
    // whose decoders the extension never left, or when the format has
    // another decoder, which holds an extension of its own (every decoder
    // of the table does until it loses its last).
    bool merged_away(const cfg_decoder *decoder, const char *format) const
    {
        const auto own =
            std::find_if(formats_.begin(), formats_.end(),
                         [&](const format_decoder &f) { return f.decoder == decoder; });
        if (own == formats_.end())
            return false;
        if (format != nullptr && strcasecmp(own->format.c_str(), format) == 0)
            return true;
        return std::any_of(formats_.begin(), formats_.end(), [&](const format_decoder &f) {
            return f.decoder != decoder && strcasecmp(f.format.c_str(), own->format.c_str()) == 0;
        });
    }

    // An entry written without its name must come last in its section, or
    // the client's reader would fill the next entry element into it.
    template <typename Entry> static void keep_unnamed_last(std::vector<Entry> &entries)
    {
        auto unnamed = std::find_if(entries.begin(), entries.end(), [](const Entry &entry) {
            return strcasecmp(entry.name.c_str(), kCfgDefaultEntryName) == 0;
        });
        if (unnamed != entries.end())
            std::rotate(unnamed, unnamed + 1, entries.end());
    }

    const cfgmigrate_reencode_report &report_;
    cfg_encoder_list encoders_ = cfg_encoder_list_create();
    cfg_decoder_list decoders_ = cfg_decoder_list_create();

    // For the account: the row being added; the decoder each row put its
    // texts in (null for none, or one taken out since); the row each
    // encoder was made of.
    size_t row_ = 0;
    std::vector<cfg_decoder *> row_decoder_;
    std::map<cfg_encoder *, size_t> encoder_row_;
    // What each row lost, as the account says it: the label of its
    // message, and the message without the value.
    std::vector<std::vector<std::pair<std::string_view, std::string>>> warnings_;
    // Every decoder made for a format, in order of creation, with that
    // format's name: one format may have several, one for each command.
    struct format_decoder {
        cfg_decoder *decoder;
        std::string format;
    };
    std::vector<format_decoder> formats_;
};

} // namespace

cfgmigrate_reencode_entries
cfgmigrate_reencode(std::span<const cfgmigrate_reencode_row> rows,
                    const cfgmigrate_reencode_report &report,
                    std::vector<cfgmigrate_reencode_account> *account)
{
    reencode_table table(report, rows.size());
    for (size_t i = 0; i < rows.size(); i++)
        table.add(rows[i], i);
    if (account != nullptr)
        *account = table.account(rows);
    return table.entries();
}
