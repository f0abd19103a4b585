#pragma once
// What the journal tests share: a database's raw bytes, a direct look into its tables.

#include <QByteArray>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// The database file and its write-ahead log, as bytes on disk.
inline QByteArray journalBytes(const QString& path)
{
    QByteArray bytes;
    for (const QString& name : {path, path + QStringLiteral("-wal")}) {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll();
    }
    return bytes;
}

// One value of a query on a connection of its own; an invalid QVariant when none.
inline QVariant journalValue(const QString& path, const QString& sql)
{
    QVariant value;
    const QString name = QStringLiteral("journal-test-look");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql) && query.next())
                value = query.value(0);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}
