#pragma once
// The one place where property text (8-bit code page 1250, as the device and the settings
// file carry it) and field text (Unicode) are converted into each other.

#include <QByteArray>
#include <QString>

// Throws std::runtime_error when this Qt build has no "windows-1250" codec; call once at
// start-up so a broken installation fails loudly instead of corrupting texts.
void requireCp1250();

QString fromCp1250(const QByteArray& bytes);
QByteArray toCp1250(const QString& text);
bool fitsCp1250(const QString& text);
// Romanian comma-below letters (ș ț Ș Ț), which keyboards type, as the cedilla letters
// (ş ţ Ş Ţ) that code page 1250 holds and the device and every Windows-made file use.
QString withCedillas(QString text);
