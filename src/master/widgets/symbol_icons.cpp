/*
 * Draws the console's button symbols into transparent pixmaps, all in one near-white colour. The
 * keyboard is an outlined frame with three rows of eleven keys and a space bar on a 232 × 96
 * canvas. The plus is two crossing bars, and any other symbol is centred 76-pixel text.
 * symbol_icon wraps the same pixmap in a QIcon.
 */
#include "master/widgets/symbol_icons.h"

#include <QFont>
#include <QPainter>

namespace kestrova {

namespace {
const QColor ICON_COLOR(0xF4, 0xF4, 0xF5);

void draw_keyboard(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ICON_COLOR, 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(3, 3, 226, 90), 9, 9);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ICON_COLOR);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 11; ++column) {
            // Keys step 19 px across and 18 down, so the eleventh key ends at 12 + 19 × 10 + 14 =
            // 216, inside the frame, which ends at 3 + 226 = 229.
            painter.drawRoundedRect(QRectF(12 + 19 * column, 13 + 18 * row, 14, 11), 2, 2);
        }
    }
    painter.drawRoundedRect(QRectF(50, 69, 132, 12), 3, 3);  // space bar
}
}  // namespace

QPixmap SymbolIcons::symbol_pixmap(const QString& symbol) {
    const bool keyboard = symbol == QStringLiteral("⌨");
    QPixmap canvas(keyboard ? 232 : 96, 96);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    if (keyboard) {
        draw_keyboard(painter);
    } else if (symbol == QStringLiteral("+")) {
        // Both bars are 12 px thick and 68 long, starting 14 px in, so they cross at the canvas
        // centre: 42 + 6 = 48 = 96 / 2.
        painter.fillRect(QRect(42, 14, 12, 68), ICON_COLOR);
        painter.fillRect(QRect(14, 42, 68, 12), ICON_COLOR);
    } else {
        QFont font(QStringLiteral("Segoe UI Symbol"));
        font.setPixelSize(76);
        painter.setFont(font);
        painter.setPen(ICON_COLOR);
        painter.drawText(canvas.rect(), Qt::AlignCenter, symbol);
    }
    painter.end();
    return canvas;
}

QIcon SymbolIcons::symbol_icon(const QString& symbol) {
    return QIcon(symbol_pixmap(symbol));
}

}  // namespace kestrova
