#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace zelvar::demo::texts {

// Pools of Brazilian retail texts for the generator. Several carry the
// characters that trip up careless code: accents, single and double quotes,
// backslashes and backquotes.

const QStringList& firstNames();
const QStringList& lastNames();
const QStringList& garments();
const QStringList& qualities();
// Product descriptions with quotes, backslashes and backquotes.
const QStringList& awkwardDescriptions();
const QStringList& streets();
const QStringList& districts();
const QStringList& units();
const QStringList& ncmCodes();
const QStringList& taxSituations();

struct City {
    QString name;
    QString uf;
    QString ibge;  // seven digits, the first two the state's
};
const QList<City>& cities();

// A text longer than every column it is written to.
QString overlong(const QString& start);

}  // namespace zelvar::demo::texts
