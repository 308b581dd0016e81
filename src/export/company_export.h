#pragma once

#include <QDateTime>
#include <optional>

#include "store/record.h"
#include "sync/step.h"

namespace zelvar::exporting {

// The company button: copies the back office's company (Cad_Empresa) to the
// point of sale's ECF_Empresa and, when the counter is in use, to the
// counter's Empresa, whenever the back office's stamp is later than the
// point of sale's DATA_AT/HORA_AT (or that stamp is the floor).
//
// Fills an empty back-office stamp with the run time first. With an empty
// Cad_Empresa there is nothing to copy and the step completes. The counter is
// written before the point of sale: the point of sale's stamp records a
// complete copy, so a failure between the two leaves the stamp as it was and
// the next run copies again.
class CompanyExport final : public sync::Step {
public:
    void run(sync::StepContext& context) override;
};

// The point of sale's company stamp: DATA_AT with the time in HORA_AT
// ("hh:mm:ss"; an empty or unreadable HORA_AT reads as 00:00:00), or the floor
// 01/01/1980 00:00:00 when there is no row or DATA_AT is empty.
QDateTime pointOfSaleCompanyStamp(const std::optional<store::Record>& firstRow);

}  // namespace zelvar::exporting
