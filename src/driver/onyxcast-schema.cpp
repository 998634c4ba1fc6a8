// Writes the schema of the version-1 document into a folder, in both of
// its syntaxes, while the project is built: the schema comes from the same
// field tables as the reader, so it is made, not kept. Not installed; the
// files it writes are.
#include <string>

#include "cfg/cfg_schema.h"
#include "driver/program.h"
#include "cfg/cfg_messages.h"
#include "support/atomic_file.h"
#include "support/diag.h"

int main(int argc, char **argv)
{
    const char *name = nullptr;
    if (program_start(argc > 0 ? argv[0] : nullptr, program_log::standard_error, &name,
                      nullptr) != 0)
        program_exit(1);
    if (argc != 2) {
        diag_print<kCfgMsgSchemaUsage>(name);
        program_exit(2);
    }
    const struct {
        cfg_schema_syntax syntax;
        const char *file;
    } kFiles[] = {
        {cfg_schema_syntax::xml, "onyxcast.rng"},
        {cfg_schema_syntax::compact, "onyxcast.rnc"},
    };
    for (const auto &f : kFiles) {
        const std::string text = cfg_schema_text(f.syntax);
        const std::string path = std::string(argv[1]) + "/" + f.file;
        if (atomic_file_write(path.c_str(), text.data(), text.size()) != 0)
            program_exit(1);
    }
    program_exit(0);
}
