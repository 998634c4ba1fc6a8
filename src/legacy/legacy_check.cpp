/*
 * Checks version-0 decoder commands, encoder commands and metadata formats against the model's
 * placeholder rule sets, raising one version-0 message per broken rule at the template's line and
 * returning what cfg_placeholder_check returns.
 */
#include "legacy/legacy_check.h"

#include <span>

#include "cfg/cfg_placeholder.h"
#include "legacy/legacy_messages.h"
#include "support/diag.h"

namespace {

// The version-0 templates obey the rules of the model's templates; what
// differs is the wording, and that every rule broken is reported, not only
// the first.
int run(std::span<const cfg_placeholder_rule> rules, const char *text, diag_engine *messages,
        long line, const char *what)
{
    return cfg_placeholder_check(
        text, rules, [&](const char *token, cfg_placeholder_rule::kind broken) {
            switch (broken) {
            case cfg_placeholder_rule::prohibited:
                messages->raise<kLegacyMsgPlaceholderProhibited>({.line = line}, token, what);
                break;
            case cfg_placeholder_rule::at_most_once:
                messages->raise<kLegacyMsgPlaceholderRepeated>({.line = line}, token, what);
                break;
            case cfg_placeholder_rule::exactly_once:
                // The missing-placeholder message takes the template's kind first and the token
                // second, the reverse of the two messages above.
                messages->raise<kLegacyMsgPlaceholderMissing>({.line = line}, what, token);
                break;
            }
            return true;
        });
}

} // namespace

int legacy_check_decoder_command(const char *command, diag_engine *messages, long line)
{
    return run(cfg_placeholder_decoder_rules, command, messages, line, "decoder command");
}

int legacy_check_encoder_command(const char *command, diag_engine *messages, long line)
{
    return run(cfg_placeholder_encoder_rules, command, messages, line, "encoder command");
}

int legacy_check_metadata_format(const char *format, diag_engine *messages, long line)
{
    // Unlike the two commands, the metadata format is named by its element, so its messages point
    // at that element in the file.
    return run(cfg_placeholder_format_rules, format, messages, line, "<metadata_format>");
}
