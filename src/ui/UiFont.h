#pragma once
// The one font of every window. The design names "Trebuchet MS" (main window) and "Tahoma"
// (dialogs), which Debian does not ship; without them fontconfig falls back to a far wider
// face and labels wrap. Liberation Sans (Debian fonts-liberation2, installed by the set-up and
// required by the package) has Arial's widths, close to both, and a bold italic face. Where a
// design font is installed it is still used.

#include <QFont>

inline constexpr char kUiFontFamily[] = "Liberation Sans";

// Call before the first window is built.
inline void useUiFont()
{
    for (const char* design : {"Trebuchet MS", "Tahoma"})
        QFont::insertSubstitution(QString::fromLatin1(design), QString::fromLatin1(kUiFontFamily));
}
