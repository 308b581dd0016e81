/*
 * Writes daily fiscal summaries. The point of sale gets a master row per printer and day, with
 * three analytic rows under each. The back office gets a copy of the oldest day only. masters
 * fixes the order of days and printers, a dice keyed by each master's id draws the gross and the
 * tax situations, and a running grand total grows across masters in list order. The point of sale
 * rows are committed first. The back office writers are flushed only afterwards, inside their own
 * transaction.
 */
#include "demo/fill.h"
#include "demo/row_writer.h"
#include "store/transaction.h"

namespace zelvar::demo::fill {

namespace {

// Eight situation codes. Each master uses three consecutive entries, starting at an index drawn
// from 0 to size - 4.
const QStringList situations{QStringLiteral("F"), QStringLiteral("I"), QStringLiteral("N"), QStringLiteral("1800"),
                             QStringLiteral("1200"), QStringLiteral("0700"), QStringLiteral("CANC"), QStringLiteral("DESC")};

// Printers 1 and 2 every day, plus one day of a printer (9) that
// ECF_Impressora does not know; the oldest day the back office already has.
struct Master {
    // 1-based position in the list. It keys the dice and sets the COO range and CRZ.
    int id;
    int day;  // days before today
    // Printer number, written to NUMERO_EQUIPAMENTO and used to choose the serial.
    int equipment;
};

// The order is: the oldest day (summaryDays + 5) for printer 1, then each day from summaryDays
// down to 1 for printers 1 and 2, and on day 1 printer 9 as well. With summaryDays = 3, id 1 is
// day 8, ids 2 and 3 are day 3, ids 4 and 5 are day 2, and ids 6 to 8 are day 1.
QList<Master> masters(const Plan& plan) {
    QList<Master> list;
    int id = 1;
    const int oldest = plan.scale.summaryDays + 5;
    list << Master{id++, oldest, 1};
    for (int day = plan.scale.summaryDays; day >= 1; --day) {
        list << Master{id++, day, 1} << Master{id++, day, 2};
        if (day == 1)
            list << Master{id++, day, 9};
    }
    return list;
}

QString serial(int equipment) {
    // Printer 9 gets a fixed serial, and other printers take printerSerial's.
    return equipment == 9 ? QStringLiteral("XX0000ZZ999999999999") : printerSerial(equipment);
}

}  // namespace

void summaries(const Target& target, const Plan& plan) {
    store::Transaction pointOfSale(target.pointOfSale);
    RowWriter master(target.pointOfSale, QStringLiteral("Sintegra_60M"),
                     {QStringLiteral("ID"), QStringLiteral("DATA_EMISSAO"), QStringLiteral("NUMERO_SERIE_ECF"),
                      QStringLiteral("NUMERO_EQUIPAMENTO"), QStringLiteral("MODELO_DOCUMENTO_FISCAL"),
                      QStringLiteral("COO_INICIAL"), QStringLiteral("COO_FINAL"), QStringLiteral("CRZ"), QStringLiteral("CRO"),
                      QStringLiteral("VALOR_VENDA_BRUTA"), QStringLiteral("VALOR_GRANDE_TOTAL")});
    RowWriter analytic(target.pointOfSale, QStringLiteral("Sintegra_60A"),
                       {QStringLiteral("ID"), QStringLiteral("ID_SINTEGRA_60M"), QStringLiteral("SITUACAO_TRIBUTARIA"),
                        QStringLiteral("VALOR")});
    RowWriter backMaster(target.backOffice, QStringLiteral("PDV60Mestre"),
                         {QStringLiteral("Emissao"), QStringLiteral("Serie"), QStringLiteral("Equipamento"),
                          QStringLiteral("ModeloFiscal"), QStringLiteral("ModeloECF"), QStringLiteral("COOInicial"),
                          QStringLiteral("COOFinal"), QStringLiteral("Reducoes"), QStringLiteral("Reinicio"),
                          QStringLiteral("VendaBruta"), QStringLiteral("TotalizadorGeral")});
    RowWriter backAnalytic(target.backOffice, QStringLiteral("PDV60Analitico"),
                           {QStringLiteral("Emissao"), QStringLiteral("Serie"), QStringLiteral("Aliquota"),
                            QStringLiteral("TotalizadorParcial")});
    int nextAnalytic = 1;
    // The grand total starts at 150000 and adds each master's gross in list order, so it grows
    // with id.
    double grandTotal = 150000.0;
    for (const Master& m : masters(plan)) {
        Dice dice = diceFor(plan, Kind::Summary, m.id);
        const QDateTime issued(plan.now.date().addDays(-m.day), QTime(0, 0));
        const double gross = dice.money(800, 9000);
        grandTotal = cents(grandTotal + gross);
        // Each master covers 40 COOs: id 1 covers 1040 to 1079 and id 2 covers 1080 to 1119. CRZ
        // is 100 + id and CRO is always 1.
        const int firstCoo = 1000 + m.id * 40;
        master.add({m.id, issued, serial(m.equipment), m.equipment, QStringLiteral("2D"), firstCoo, firstCoo + 39,
                    100 + m.id, 1, gross, grandTotal});
        const int first = dice.between(0, static_cast<int>(situations.size()) - 4);
        for (int n = 0; n < 3; ++n) {
            // The same cents(gross / 3) goes on all three rows, and three times that value need
            // not equal gross exactly.
            const double value = cents(gross / 3.0);
            analytic.add({nextAnalytic++, m.id, situations.at(first + n), value});
            // Only the oldest master (printer 1, summaryDays + 5 days back) is copied to the back
            // office. The copy is keyed by issue date and serial instead of ids.
            if (m.day == plan.scale.summaryDays + 5)
                backAnalytic.add({issued, serial(m.equipment), situations.at(first + n), value});
        }
        if (m.day == plan.scale.summaryDays + 5) {
            backMaster.add({issued, serial(m.equipment), QString::number(m.equipment), QStringLiteral("2D"),
                            QStringLiteral("MP-4000 TH FI ECF-IF"), firstCoo, firstCoo + 39, 100 + m.id, 1, gross, grandTotal});
        }
    }
    master.flush();
    analytic.flush();
    pointOfSale.commit();
    // The back office writers are flushed only now, after the point of sale commit and inside this
    // transaction.
    store::Transaction backOffice(target.backOffice);
    backMaster.flush();
    backAnalytic.flush();
    backOffice.commit();
}

}  // namespace zelvar::demo::fill
