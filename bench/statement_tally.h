#pragma once

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace zelvar::bench {

// The statements a run sends, by shape (numbers and quoted texts masked),
// each with the time until the next statement of its thread: where a run
// spends its time, the program's own work included.
class StatementTally {
public:
    // Counts only, unless shapes is set: masking a multi-row insert's text
    // would add to the time measured.
    explicit StatementTally(bool shapes) : listShapes_(shapes) { clock_.start(); }
    void add(const QString& sql) {
        const qint64 at = clock_.nsecsElapsed();
        const std::lock_guard lock(mutex_);
        ++count_;
        if (!listShapes_)
            return;
        close(std::this_thread::get_id(), at);
        open_[std::this_thread::get_id()] = {shapeOf(sql), at};
    }
    int count() const { return count_; }
    // The shapes that took the most time, slowest first; closes the open ones.
    QStringList slowest(int limit) {
        const std::lock_guard lock(mutex_);
        const qint64 at = clock_.nsecsElapsed();
        while (!open_.empty())
            close(open_.begin()->first, at);
        std::vector<std::pair<QString, Shape>> shapes(shapes_.begin(), shapes_.end());
        std::sort(shapes.begin(), shapes.end(),
                  [](const auto& a, const auto& b) { return a.second.nanoseconds > b.second.nanoseconds; });
        QStringList lines;
        for (std::size_t i = 0; i < shapes.size() && int(i) < limit; ++i)
            lines << QStringLiteral("%1 ms  %2 x  %3")
                         .arg(shapes[i].second.nanoseconds / 1e6, 9, 'f', 1)
                         .arg(shapes[i].second.count, 7)
                         .arg(shapes[i].first);
        return lines;
    }

private:
    struct Shape {
        int count = 0;
        qint64 nanoseconds = 0;
    };
    static QString shapeOf(const QString& statement) {
        QString sql = statement.left(400);
        static const QRegularExpression quoted(QStringLiteral("'[^']*'"));
        static const QRegularExpression number(QStringLiteral("\\b[0-9][0-9.]*\\b"));
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        sql.replace(quoted, QStringLiteral("?"))
            .replace(number, QStringLiteral("?"))
            .replace(blanks, QStringLiteral(" "));
        return sql.left(140);
    }
    void close(std::thread::id thread, qint64 at) {
        const auto open = open_.find(thread);
        if (open == open_.end())
            return;
        Shape& shape = shapes_[open->second.first];
        ++shape.count;
        shape.nanoseconds += at - open->second.second;
        open_.erase(open);
    }

    bool listShapes_;
    QElapsedTimer clock_;
    std::mutex mutex_;
    int count_ = 0;
    std::map<std::thread::id, std::pair<QString, qint64>> open_;
    std::map<QString, Shape> shapes_;
};

}  // namespace zelvar::bench
