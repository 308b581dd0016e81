/*
 * Collects differences per area and renders the audit two ways. AreaFindings groups items by kind,
 * counting every item but keeping at most kExamples example texts. AuditReport::text writes a
 * status line per area, with an indented line per kind. json gives the same content as an indented
 * JSON document.
 */
#include "audit/findings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace zelvar::audit {

// Linear search over the kinds. A new kind goes to the end, which keeps the order in which kinds
// first appeared.
Finding& AreaFindings::finding(const QString& kind) {
    const auto found = std::find_if(findings_.begin(), findings_.end(),
                                    [&kind](const Finding& f) { return f.kind == kind; });
    if (found != findings_.end())
        return *found;
    findings_.append({kind, 0, {}});
    return findings_.last();
}

void AreaFindings::add(const QString& kind, const QString& example) {
    Finding& f = finding(kind);
    ++f.count;
    if (f.examples.size() < kExamples)
        f.examples << example;
}

void AreaFindings::add(const QString& kind, std::int64_t count, const QStringList& examples) {
    // A zero or negative count adds nothing, not even the kind, so a kind with no items never
    // shows.
    if (count <= 0)
        return;
    Finding& f = finding(kind);
    f.count += count;
    for (const QString& example : examples) {
        if (f.examples.size() >= kExamples)
            break;
        f.examples << example;
    }
}

bool AuditReport::inStep() const {
    // A skipped area has neither findings nor an error, so it counts as in step. An empty report
    // is in step too.
    return std::all_of(areas.begin(), areas.end(), [](const AreaFindings& a) { return a.inStep(); });
}

namespace {

QString areaLine(const AreaFindings& area) {
    // The error line wins over the skip reason. Findings gathered before an error are still listed
    // below it.
    if (!area.error().isEmpty())
        return QStringLiteral("%1: não verificado: %2").arg(area.area(), area.error());
    if (!area.skipped().isEmpty())
        return QStringLiteral("%1: não se aplica: %2").arg(area.area(), area.skipped());
    if (area.findings().isEmpty())
        return QStringLiteral("%1: em dia").arg(area.area());
    std::int64_t total = 0;
    for (const Finding& f : area.findings())
        total += f.count;
    // Counts are summed across kinds: 3 absent and 2 with a different price give "5 diferença(s)".
    return QStringLiteral("%1: %2 diferença(s)").arg(area.area()).arg(total);
}

}  // namespace

QString AuditReport::text() const {
    QStringList lines;
    for (const AreaFindings& area : areas) {
        lines << areaLine(area);
        for (const Finding& f : area.findings()) {
            QString line = QStringLiteral("  %1: %2").arg(f.kind).arg(f.count);
            if (!f.examples.isEmpty())
                line += QStringLiteral(" (%1%2)").arg(
                    f.examples.join(QStringLiteral("; ")),
                    f.count > f.examples.size() ? QStringLiteral("; ...") : QString());
            lines << line;
        }
    }
    lines << (inStep() ? QStringLiteral("Tudo em dia.")
                       : QStringLiteral("O retaguarda, o PAF e o balcão não estão em dia."));
    return lines.join(u'\n') + u'\n';
}

QByteArray AuditReport::json() const {
    QJsonArray list;
    for (const AreaFindings& area : areas) {
        QJsonArray findings;
        for (const Finding& f : area.findings()) {
            findings.append(
                QJsonObject{{QStringLiteral("tipo"), f.kind},
                            {QStringLiteral("quantidade"), static_cast<qint64>(f.count)},
                            {QStringLiteral("exemplos"), QJsonArray::fromStringList(f.examples)}});
        }
        QJsonObject object{{QStringLiteral("area"), area.area()},
                           {QStringLiteral("emDia"), area.inStep()},
                           {QStringLiteral("diferencas"), findings}};
        // Every area object carries "erro" and "ignorada", set to null when empty, so a reader
        // finds the same keys in each.
        object.insert(QStringLiteral("erro"),
                      area.error().isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(area.error()));
        object.insert(QStringLiteral("ignorada"),
                      area.skipped().isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(area.skipped()));
        list.append(object);
    }
    const QJsonObject root{{QStringLiteral("emDia"), inStep()}, {QStringLiteral("areas"), list}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

}  // namespace zelvar::audit
