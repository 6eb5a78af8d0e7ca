#pragma once
// The white symbol icons of the console's buttons, drawn in code so they look
// the same whatever symbol fonts the system has.
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace kestrova {

class SymbolIcons {
public:
    // "⌨" and "+" are drawn as shapes; any other symbol as text.
    static QIcon symbol_icon(const QString& symbol);
    // The canvas the icon is made from (232 × 96 for "⌨", 96 × 96 otherwise).
    static QPixmap symbol_pixmap(const QString& symbol);
};

}  // namespace kestrova
