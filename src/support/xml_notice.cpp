/*
 * Raises the passed-over notice naming an element and its parent, at its line; other nodes raise
 * nothing.
 */
#include "support/xml_notice.h"

#include "support/diag.h"
#include "support/support_messages.h"
#include "support/xml_tree.h"

void xml_pass_over(diag_engine &diags, const xml_node *node)
{
    if (!node->is_element())
        return;
    diags.raise<kSupportMsgPassedOver>({.line = node->line}, node->name, node->parent->name);
}
