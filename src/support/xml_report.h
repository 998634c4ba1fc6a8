// The XML library's reports about one parse, into the read's engine.
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

class diag_engine;

// What a parse context's private pointer leads to when a parse's reports
// go to an engine: the first base of whatever the parse keeps there. A
// context without one sends them to the log.
struct xml_report_target {
    diag_engine *diags = nullptr;
};

// For as long as it lives, every report of the XML library about the
// parse of `ctxt` goes to the engine its private pointer leads to (see
// xml_report_target; else to the log, through log_library) whole, one
// line each in the library's words, with the input's name and the
// report's texts escaped and cut as values in messages are, and without
// the line of input the library would quote (it may hold a password or a
// terminal's control sequence). The parser's own reports come through the context's handler;
// the few the library raises without one (a conversion of the input's
// encoding that fails) through the thread's structured handler. Both
// belong to this one parse: the context is the parse's own, and the
// thread's handler is set for the parse and the previous one given back
// afterwards, so a program that parses with the library itself keeps its
// own handlers.
class xml_reports_to_log {
  public:
    explicit xml_reports_to_log(xmlParserCtxt *ctxt);
    ~xml_reports_to_log();
    xml_reports_to_log(const xml_reports_to_log &) = delete;
    xml_reports_to_log &operator=(const xml_reports_to_log &) = delete;

  private:
    xmlStructuredErrorFunc saved_;
    void *saved_context_;
};
