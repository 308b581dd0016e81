#pragma once

#include "presale/left_out.h"
#include "sync/step.h"

namespace zelvar::presale {

// What the header stage wrote.
struct HeaderCounts {
    int read = 0;
    int inserted = 0;
    int rewritten = 0;
    int clientsCreated = 0;
};

// The header stage: every open order the back office changed since the
// newest header stamp becomes a pre-sale header (ID its document number,
// situation "P", the absolute total) or rewrites the one it has (the signed
// total, the client, the date; the situation stays). A client the counter
// does not know is created first, in the counter and the point of sale.
// Headers carry the newer of their order's and their newest item's stamps,
// and an order is read again when either changes. Orders whose number cannot be a header
// ID go to leftOut.
HeaderCounts exportHeaders(sync::StepContext& context, LeftOut& leftOut);

// The selection of the open orders (with their client and total) that meet
// the condition, as the header stage reads them; the condition may name the
// parameter :Sincronizacao. Every open order: "1 = 1".
QString openOrdersSql(const char* condition);

}  // namespace zelvar::presale
