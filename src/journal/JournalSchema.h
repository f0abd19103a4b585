#pragma once
// The journal database's tables, and bringing a database to them. A later version adds its
// steps to the table of migrations; a database of a newer version than this program knows is
// left alone.

#include <QSqlDatabase>
#include <QString>

// Inside a write transaction: creates or migrates the tables. Empty on success, else why not.
QString prepareJournalSchema(QSqlDatabase& db, int version);
