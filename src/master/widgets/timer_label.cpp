/*
 * Paints a timer label from a pixmap holding only the text's ink. The pixmap is rebuilt whenever
 * the text, font, foreground colour, size or device pixel ratio differ from the last paint.
 * Otherwise the stored pixmap is blitted at its stored origin.
 */
#include "master/widgets/timer_label.h"

#include <QPainter>
#include <QStyle>

namespace kestrova {

void TimerLabel::paintEvent(QPaintEvent* /*event*/) {
    const Key key{text(), font(), palette().color(foregroundRole()), size(), devicePixelRatioF()};
    // An empty text paints nothing and leaves the old pixmap and key in place.
    if (key.text.isEmpty()) return;
    if (!(key == _cached_key) || _cached_text.isNull()) {
        // Only the ink of the text is kept, so a repaint blends as few pixels as possible.
        const QFontMetrics metrics(key.font);
        // This is the box the style would lay the text out in, honouring the label's alignment.
        // The tight ink rectangle is placed from that box's baseline (its top plus the ascent),
        // padded by 2 px and clipped to the label.
        const QRect layout = style()->itemTextRect(metrics, contentsRect(), alignment(), isEnabled(), key.text);
        const QRect ink = metrics.tightBoundingRect(key.text)
                              .translated(layout.x(), layout.y() + metrics.ascent())
                              .adjusted(-2, -2, 2, 2)
                              .intersected(rect());
        _cached_key = key;
        _cached_origin = ink.topLeft();
        _cached_text = QPixmap(ink.size() * key.ratio);
        _cached_text.setDevicePixelRatio(key.ratio);
        _cached_text.fill(Qt::transparent);
        if (!ink.isEmpty()) {
            QPainter painter(&_cached_text);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setFont(key.font);
            painter.setPen(key.color);
            painter.translate(-ink.topLeft());
            painter.drawText(layout, Qt::AlignLeft | Qt::AlignTop, key.text);
        }
    }
    QPainter painter(this);
    painter.drawPixmap(_cached_origin, _cached_text);
}

}  // namespace kestrova
