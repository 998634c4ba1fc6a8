// The schema of the version-1 document (cfg_schema) as the XML library's
// RELAX NG validator takes it, for the tests and the fuzz harness that hold
// the schema against the checker.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <libxml/relaxng.h>
#include <libxml/tree.h>

class schema_validation {
  public:
    // Compiles the schema of `text` (an .rng file's bytes); aborts on one
    // that does not compile, which is a fault of the schema's maker.
    explicit schema_validation(const std::string &text);

    // Whether `doc` is valid under the schema. The validator's messages are
    // kept, the last ones in `why`.
    bool valid(xmlDoc *doc);

    // Whether the document of `size` bytes at `bytes`, or in the file at
    // `path`, parses and is valid, read as the client reads it: its
    // internal entities expanded (the library's validator does not look
    // into a reference left in a value), nothing from the network.
    bool valid_memory(const char *bytes, size_t size);
    bool valid_file(const char *path);

    const std::string &why() const { return why_; }

  private:
    // Takes `parsed` over; null for a document that did not parse.
    bool valid_parsed(xmlDoc *parsed);

    struct schema_deleter {
        void operator()(xmlRelaxNG *schema) const { xmlRelaxNGFree(schema); }
    };
    std::unique_ptr<xmlRelaxNG, schema_deleter> schema_;
    std::string why_;
};
