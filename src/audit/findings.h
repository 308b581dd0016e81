#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>

namespace zelvar::audit {

// One kind of difference in an area: how many items show it and the first
// few of them, as a reader names them ("000123: VALOR_VENDA 9.9, retaguarda 10.5").
struct Finding {
    QString kind;  // "ausente", "preço diferente", ...
    std::int64_t count = 0;
    QStringList examples;
};

// What the audit found in one area ("Produtos (PAF)", "Estoque", ...).
// Findings keep the order in which their kinds first appeared.
class AreaFindings {
public:
    explicit AreaFindings(QString area) : area_(std::move(area)) {}

    // Counts one item of that kind; its text is kept among the first kExamples.
    void add(const QString& kind, const QString& example);
    // Counts items of that kind at once, with the examples given (the first
    // kExamples kept).
    void add(const QString& kind, std::int64_t count, const QStringList& examples);
    // The area could not be compared: what went wrong.
    void fail(const QString& error) { error_ = error; }
    // The area does not apply to this installation (the counter is not in
    // use, ...): why.
    void skip(const QString& reason) { skipped_ = reason; }

    const QString& area() const { return area_; }
    const QList<Finding>& findings() const { return findings_; }
    const QString& error() const { return error_; }
    const QString& skipped() const { return skipped_; }
    bool inStep() const { return findings_.isEmpty() && error_.isEmpty(); }
    // How long the comparison took.
    std::chrono::milliseconds duration() const { return duration_; }
    void setDuration(std::chrono::milliseconds duration) { duration_ = duration; }

    static constexpr qsizetype kExamples = 5;

private:
    Finding& finding(const QString& kind);

    QString area_;
    QList<Finding> findings_;
    QString error_;
    QString skipped_;
    std::chrono::milliseconds duration_{0};
};

// The whole audit: every area, in the order compared.
struct AuditReport {
    QList<AreaFindings> areas;

    // Nothing differs and every area was compared.
    bool inStep() const;
    // For people: one line per area, then a line per kind of difference with
    // its count and examples.
    QString text() const;
    // For machines: {"emDia": ..., "areas": [{"area", "emDia", "erro",
    // "ignorada", "diferencas": [{"tipo", "quantidade", "exemplos"}]}]}.
    QByteArray json() const;
};

}  // namespace zelvar::audit
