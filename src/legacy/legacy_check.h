// Placeholder checks of version-0 templates, by the rule sets of the model's
// templates (cfg/cfg_placeholder.h). Each check raises a record for every
// rule the text breaks (the kLegacyMsgPlaceholder* messages) through
// `messages`, among those about the file, and returns how many rules it
// broke, for the reader's error count.
#pragma once

class diag_engine;

int legacy_check_decoder_command(const char *command, diag_engine *messages, long line);
int legacy_check_encoder_command(const char *command, diag_engine *messages, long line);
int legacy_check_metadata_format(const char *format, diag_engine *messages, long line);
