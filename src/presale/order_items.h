#pragma once

#include "presale/left_out.h"
#include "sync/step.h"

namespace zelvar::presale {

// What the item stage wrote.
struct ItemCounts {
    int read = 0;
    int inserted = 0;
    int rewritten = 0;
    int productsCreated = 0;
};

// The item stage: every open-order item the back office changed since the
// newest line stamp (the item, or its order) becomes a line of its order's pre-sale (found by the
// item's key Chave2: rewritten in place, or added with the next ID and the
// next line number of its header), with the counter's product data and the
// item's net price. A product the counter lacks is created first. Lines
// carry the newer of their item's and their order's stamps. Items of orders left out, and items whose net
// price cannot be computed, go to leftOut.
ItemCounts exportItems(sync::StepContext& context, LeftOut& leftOut);

}  // namespace zelvar::presale
