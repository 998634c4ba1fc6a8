/*
 * Compiles a RELAX NG schema from memory and checks documents against it, collecting the
 * validator's messages in why_ through a structured-error callback. The constructor sets schema_
 * once and aborts if it does not compile. Each call to valid clears why_ and makes a fresh
 * validation context. valid_memory and valid_file parse with entities substituted and no network,
 * then hand the document to valid_parsed, which owns and frees it.
 */
#include "schema_validation.h"

#include <cstdio>
#include <cstdlib>

#include <libxml/parser.h>

#include "support/xml_handle.h"

namespace {

struct parser_deleter {
    void operator()(xmlRelaxNGParserCtxt *ctxt) const { xmlRelaxNGFreeParserCtxt(ctxt); }
};
struct validator_deleter {
    void operator()(xmlRelaxNGValidCtxt *ctxt) const { xmlRelaxNGFreeValidCtxt(ctxt); }
};

// Appends each message only while the kept text is under 4096 bytes, so a long run of errors stops
// growing it; one message may still carry it past that.
void keep(void *why, const xmlError *error)
{
    auto *text = static_cast<std::string *>(why);
    if (text->size() < 4096 && error->message != nullptr)
        *text += error->message;
}

} // namespace

schema_validation::schema_validation(const std::string &text)
{
    std::unique_ptr<xmlRelaxNGParserCtxt, parser_deleter> parser(
        xmlRelaxNGNewMemParserCtxt(text.data(), static_cast<int>(text.size())));
    if (parser) {
        // The captureless lambda converts to the library's handler pointer; &why_ comes back as
        // `why`.
        xmlRelaxNGSetParserStructuredErrors(
            parser.get(), [](void *why, xmlErrorPtr error) { keep(why, error); }, &why_);
        schema_.reset(xmlRelaxNGParse(parser.get()));
    }
    if (!schema_) {
        std::fprintf(stderr, "the schema does not compile: %s\n", why_.c_str());
        std::abort();
    }
}

bool schema_validation::valid(xmlDoc *doc)
{
    why_.clear();
    std::unique_ptr<xmlRelaxNGValidCtxt, validator_deleter> validator(
        xmlRelaxNGNewValidCtxt(schema_.get()));
    if (!validator) {
        std::fprintf(stderr, "no memory for the schema's validator\n");
        std::abort();
    }
    xmlRelaxNGSetValidStructuredErrors(
        validator.get(), [](void *why, xmlErrorPtr error) { keep(why, error); }, &why_);
    return xmlRelaxNGValidateDoc(validator.get(), doc) == 0;
}

namespace {

constexpr int kAsTheClientReads = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR |
                                  XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;

} // namespace

bool schema_validation::valid_parsed(xmlDoc *parsed)
{
    // Taking ownership first frees the document on both return paths.
    xml_doc_ptr doc(parsed);
    if (!doc) {
        why_ = "does not parse";
        return false;
    }
    return valid(doc.get());
}

bool schema_validation::valid_memory(const char *bytes, size_t size)
{
    return valid_parsed(
        xmlReadMemory(bytes, static_cast<int>(size), "document.xml", nullptr, kAsTheClientReads));
}

bool schema_validation::valid_file(const char *path)
{
    return valid_parsed(xmlReadFile(path, nullptr, kAsTheClientReads));
}
