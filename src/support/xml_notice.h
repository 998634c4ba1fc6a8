// What both configuration readers say about a node of the compact tree
// that they pass over.
#pragma once

class diag_engine;
struct xml_node;

// The notice of a reader that passes over an element it does not know,
// "passed over <NAME> in <PARENT>" at the element's line. Nodes other
// than elements are passed over without a word, as is everything while
// notices are not shown.
void xml_pass_over(diag_engine &diags, const xml_node *node);
