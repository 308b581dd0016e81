#include "sales/imported_receipts.h"

#include <QStringList>

#include "store/query.h"
#include "store/text_width.h"

namespace zelvar::sales {

namespace {

// The receipt's marker as its movements hold it: texts cut to the widths of
// Estoque's columns.
QString markerOf(const QString& number, const QString& serial, const QDateTime& sold, const QString& time) {
    return QStringLiteral("%1|%2|%3|%4").arg(number, serial, sold.toString(Qt::ISODate), time);
}

QString markerOf(store::Connection& backOffice, const Receipt& receipt) {
    const store::TableInfo& estoque = backOffice.table(QStringLiteral("Estoque"));
    const auto width = [&](const char* column) { return estoque.column(QString::fromLatin1(column))->width; };
    return markerOf(receipt.numberText(), store::cutToWidth(receipt.serial(), width("SERIALECF")),
                    receipt.Data_venda, store::cutToWidth(receipt.Hora_Venda, width("Placa")));
}

}  // namespace

QSet<qint64> alreadyImported(store::Connection& backOffice, const QList<Receipt>& receipts) {
    QSet<qint64> found;
    if (receipts.isEmpty())
        return found;
    QStringList markers;
    QStringList numbers;
    for (qsizetype i = 0; i < receipts.size(); ++i) {
        markers << QStringLiteral(":d%1").arg(i);
        numbers << receipts.at(i).numberText();
    }
    store::Query query(backOffice,
                       QStringLiteral("SELECT Documento, SERIALECF, Data, Placa FROM Estoque WHERE "
                                      "Tipo = 'Saída' AND Documento IN (%1)")
                           .arg(markers.join(QStringLiteral(", "))));
    for (qsizetype i = 0; i < numbers.size(); ++i)
        query.bind(QStringLiteral("d%1").arg(i), numbers.at(i));
    query.exec();
    QSet<QString> held;
    while (query.next()) {
        const store::Record row = query.record();
        held.insert(markerOf(row.text(QStringLiteral("Documento")), row.text(QStringLiteral("SERIALECF")),
                             row.dateTime(QStringLiteral("Data")), row.text(QStringLiteral("Placa"))));
    }
    for (const Receipt& receipt : receipts) {
        if (held.contains(markerOf(backOffice, receipt)))
            found.insert(receipt.ID);
    }
    return found;
}

}  // namespace zelvar::sales
