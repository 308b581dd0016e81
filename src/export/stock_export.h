#pragma once

#include <QDate>
#include <QDateTime>

#include "export/stock_throttle.h"
#include "sync/step.h"

namespace zelvar::exporting {

// The installation number (ECF.NF) whose stock is not exported.
inline constexpr std::int32_t kInstallationWithoutStock = 543;

// From this many quantities to write, a point of sale that can take them in
// one statement (a session's table joined to Produto) gets them so, all or
// none; fewer go one guarded statement per product.
inline constexpr qsizetype kQuantitiesWrittenTogether = 100;

// The stock button: recounts the back-office stock of the products moved in
// Estoque and writes each quantity that differs into the point of sale's
// Produto (Qtd_Estoque, keeping the quantity it replaces and the day of the
// change). A product whose quantity is unchanged is not written at all. A
// product the point of sale refuses never stops the others: they are
// written, and the step then fails naming the refused products and the
// engine's errors, at every run until they are mended. Does nothing in
// installation 543; throttles itself (StockThrottle). Every other call
// completes unless reading the back office or reaching the point of sale
// fails, so the caption shows the last call.
class StockExport final : public sync::Step {
public:
    void run(sync::StepContext& context) override;

    const StockThrottle& throttle() const { return throttle_; }

private:
    StockThrottle throttle_;
};

// The recount date: every product with a movement dated on or after it is
// recounted. It is the zero date (30/12/1899), so every dated movement
// counts. A movement's date does not tell when it was recorded: the sales
// import writes the day of sale, days later when the back office was out of
// reach; back-office users record movements of past days; and a cancelled
// receipt marks movements of its own, older day. Any later recount date
// would leave those products with a wrong quantity for good.
QDate stockRecountDate();

// The recount query: the stock of every product moved on or after :Data, as
// the sum of its movements in force.
QString stockRecountSql();

}  // namespace zelvar::exporting
