#pragma once

// Rows written as files and loaded with LOAD DATA LOCAL INFILE over a raw
// connection: how the benchmarks fill a server fast and time their anchors.

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTextStream>
#include <QVariant>
#include <stdexcept>

#include "demo/installation.h"

namespace zelvar::bench {

// A file of rows in the default format of LOAD DATA: tab-separated, \N for NULL.
class TsvFile {
public:
    explicit TsvFile(const QString& path) : file_(path) {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error(
                QString(QStringLiteral("não foi possível gravar ") + path).toStdString());
        out_.setDevice(&file_);
        out_.setEncoding(QStringConverter::Utf8);
    }
    void add(const QVariantList& values) {
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                out_ << '\t';
            out_ << field(values.at(i));
        }
        out_ << '\n';
        ++rows_;
    }
    qint64 rows() const { return rows_; }
    QString path() const { return file_.fileName(); }
    void close() {
        out_.flush();
        file_.close();
    }

private:
    static QString field(const QVariant& value) {
        if (value.isNull())
            return QStringLiteral("\\N");
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (value.typeId() == QMetaType::QDate)
            return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        QString text = value.toString();
        text.replace(u'\\', QStringLiteral("\\\\"))
            .replace(u'\t', QStringLiteral("\\t"))
            .replace(u'\n', QStringLiteral("\\n"));
        return text;
    }

    QFile file_;
    QTextStream out_;
    qint64 rows_ = 0;
};

// Writes every row of an executed query into file, and closes it; returns
// the query's column names.
inline QStringList writeRows(QSqlQuery& rows, TsvFile& file) {
    QStringList columns;
    for (int i = 0; i < rows.record().count(); ++i)
        columns << rows.record().fieldName(i);
    while (rows.next()) {
        QVariantList values;
        for (int i = 0; i < columns.size(); ++i)
            values << rows.value(i);
        file.add(values);
    }
    file.close();
    return columns;
}

// A raw connection, for loading files (the client library sends local files
// by default) and for the benchmark's own statements.
class RawConnection {
public:
    RawConnection(const demo::ServerInstallation& server, const QString& database)
        : name_(QStringLiteral("bench-") + database) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name_);
        db.setHostName(server.host);
        db.setPort(server.port);
        db.setUserName(server.user);
        db.setPassword(server.password);
        db.setDatabaseName(database);
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        run(QStringLiteral("SET NAMES utf8mb4"));
    }
    ~RawConnection() {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase database() const { return QSqlDatabase::database(name_, false); }
    QSqlQuery run(const QString& sql) {
        QSqlQuery query(QSqlDatabase::database(name_, false));
        if (!query.exec(sql))
            throw std::runtime_error(
                QString(sql.left(200) + QStringLiteral(": ") + query.lastError().text()).toStdString());
        return query;
    }
    void load(const TsvFile& file, const QString& table, const QStringList& columns) {
        run(QStringLiteral("LOAD DATA LOCAL INFILE '%1' INTO TABLE %2 CHARACTER SET utf8mb4 (%3)")
                .arg(file.path(), table, columns.join(QStringLiteral(", "))));
    }

private:
    QString name_;
};

// "A,B,C" as a list of column names.
inline QStringList columnsOf(const char* list) {
    return QString::fromLatin1(list).split(u',');
}

}  // namespace zelvar::bench
