#include "master/widgets/display_fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace kestrova {

QString ensure_display_fonts() {
    const QString arial = QStringLiteral("Arial");
    QFont probe(arial);
    QString resolved = QFontInfo(probe).family();
    if (resolved.compare(arial, Qt::CaseInsensitive) == 0) return resolved;
    // Without Arial, prefer the faces drawn to Arial's metrics, so that text
    // widths (and the fitting of timer lines) match the studio machines.
    const QStringList metric_compatible{QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")};
    for (const QString& family : metric_compatible) {
        if (!QFontDatabase::hasFamily(family)) continue;
        if (resolved.compare(family, Qt::CaseInsensitive) != 0) QFont::insertSubstitution(arial, family);
        return QFontInfo(QFont(arial)).family();
    }
    return resolved;
}

}  // namespace kestrova
