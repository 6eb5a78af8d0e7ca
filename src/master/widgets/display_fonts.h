#pragma once
// Makes the family "Arial", which every display names, resolve to a
// metric-compatible face where Arial itself is not installed.
#include <QString>

namespace kestrova {

// Idempotent; call once a QGuiApplication exists. Returns the family that
// "Arial" resolves to afterwards.
QString ensure_display_fonts();

}  // namespace kestrova
