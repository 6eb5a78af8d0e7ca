#include "master/widgets/scrolling_message.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "master/widgets/stage_math.h"

namespace kestrova {

namespace {
constexpr int TICK_MS = 16;
constexpr int MIN_SPEED = 20;
constexpr int WRAP_FLAGS = Qt::AlignCenter | Qt::TextWordWrap;
// Antialiasing and glyph overhang may reach a little past the measured boxes.
constexpr int INK_MARGIN = 2;
// Beyond this a text is drawn directly: a few very long lines at the largest
// size would otherwise keep tens of megabytes, and the rasteriser's
// coordinates are 16-bit.
constexpr qint64 MAX_CACHED_PIXELS = qint64{1} << 23;
constexpr int MAX_CACHED_SIDE = 32767;

QColor opaque(const QString& text) {
    QColor color(text);
    color.setAlpha(255);
    return color;
}
}  // namespace

ScrollingMessage::ScrollingMessage(int size, const QString& color, QWidget* parent)
    : QWidget(parent), _color(opaque(color)), _font(QStringLiteral("Arial"), size, QFont::Bold) {
    setMinimumHeight(0);
    _scroll_timer.setInterval(TICK_MS);
    connect(&_scroll_timer, &QTimer::timeout, this, &ScrollingMessage::_advance);
    _scroll_timer.start();
}

void ScrollingMessage::setText(const QString& text) {
    if (text == _text) return;  // a running scroll carries on
    _text = text;
    _x = width();
    update();
}

void ScrollingMessage::set_color(const QString& color) {
    const QColor next = opaque(color);
    if (next == _color) return;
    _color = next;
    update();
}

void ScrollingMessage::set_background_color(const QString& color) {
    std::optional<QColor> next;
    if (!color.isEmpty()) next = opaque(color);
    if (next == _background_color) return;
    _background_color = next;
    update();
}

void ScrollingMessage::set_speed(int pixels_per_second) {
    _speed = std::max(MIN_SPEED, pixels_per_second);
}

void ScrollingMessage::set_scrolling_enabled(bool enabled) {
    if (enabled == _scrolling_enabled) return;
    _scrolling_enabled = enabled;
    _x = width();
    update();
}

void ScrollingMessage::set_font_scale(int percent, int stage_height) {
    // 5 % of the stage height at 100 %, so every display keeps the same proportions.
    const int pixel_size =
        static_cast<int>(std::max<long long>(1, round_ratio(static_cast<long long>(stage_height) * percent, 2000)));
    const int padding = static_cast<int>(round_ratio(stage_height, 60));
    if (pixel_size == _font.pixelSize() && padding == _vertical_padding) return;
    _font.setPixelSize(pixel_size);
    _vertical_padding = padding;
    update();
}

int ScrollingMessage::preferred_height(int width) const {
    const QFontMetrics metrics = fontMetrics();
    if (_scrolling_enabled || _text.isEmpty()) return metrics.height() + _vertical_padding;
    const QRect box(0, 0, std::max(1, width), 10000);
    return metrics.boundingRect(box, Qt::AlignCenter | Qt::TextWordWrap, _text).height() + _vertical_padding;
}

void ScrollingMessage::_advance() {
    if (_text.isEmpty() || !_scrolling_enabled) return;
    const QRect before = _text_area();
    // Speed is relative to the widget's width, so every display crosses in the same time.
    const double pixels_per_second = _speed * std::max(0.1, width() / 1000.0);
    _x -= pixels_per_second * (TICK_MS / 1000.0);
    const int text_width = fontMetrics().horizontalAdvance(_text);
    if (_x < -text_width) _x = width();
    // Only where the text was and where it is now changes; the band and the
    // stage behind the rest of the line stay as they are.
    const QRect after = _text_area();
    if (before.isNull() || after.isNull() || _background_color) {
        update();
    } else {
        update(before.united(after));
    }
}

QRect ScrollingMessage::_text_area() const {
    if (!_cache_valid || !_scrolling_enabled || !_cached_key.scrolling || _cached_key.text != _text ||
        _cached_key.font != _font || _cached_text.isNull()) {
        return {};
    }
    const QFontMetrics metrics = fontMetrics();
    const int baseline = static_cast<int>(floor_div(height() + metrics.ascent() - metrics.descent(), 2));
    const QPoint origin(static_cast<int>(round_even(_x)), baseline);
    return QRect(origin + _cached_offset, _cached_text.deviceIndependentSize().toSize());
}

void ScrollingMessage::_draw_text(QPainter& painter) const {
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(_font);
    painter.setPen(_color);
    if (_scrolling_enabled) {
        const QFontMetrics metrics = fontMetrics();
        const int baseline = static_cast<int>(floor_div(height() + metrics.ascent() - metrics.descent(), 2));
        painter.drawText(QPoint(static_cast<int>(round_even(_x)), baseline), _text);
    } else {
        painter.drawText(rect(), WRAP_FLAGS, _text);
    }
}

bool ScrollingMessage::_refresh_cache() {
    const CacheKey key{
        _text, _font, _color, _scrolling_enabled, _scrolling_enabled ? QSize() : size(), devicePixelRatioF()};
    if (_cache_valid && key == _cached_key) return !_cached_text.isNull();
    _cached_key = key;
    _cache_valid = true;
    _cached_text = QPixmap();

    const QFontMetrics metrics(_font);
    // The ink box: relative to the text origin for a line, in widget
    // coordinates for a wrapped block (which the widget's edges cut off).
    QRect ink = _scrolling_enabled ? metrics.boundingRect(_text).united(metrics.tightBoundingRect(_text))
                                   : metrics.boundingRect(rect(), WRAP_FLAGS, _text);
    ink.adjust(-INK_MARGIN, -INK_MARGIN, INK_MARGIN, INK_MARGIN);
    if (!_scrolling_enabled) ink = ink.intersected(rect());
    const QSize pixels = (QSizeF(ink.size()) * key.ratio).toSize();
    if (ink.isEmpty() || pixels.width() > MAX_CACHED_SIDE || pixels.height() > MAX_CACHED_SIDE ||
        qint64{pixels.width()} * pixels.height() > MAX_CACHED_PIXELS) {
        return false;
    }

    QPixmap image(pixels);
    image.setDevicePixelRatio(key.ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(_font);
        painter.setPen(_color);
        // Whole-pixel shifts only, so the glyphs land on the same pixels as
        // when they are drawn straight onto the widget.
        painter.translate(-ink.topLeft());
        if (_scrolling_enabled) {
            painter.drawText(QPoint(0, 0), _text);
        } else {
            painter.drawText(rect(), WRAP_FLAGS, _text);
        }
    }
    _cached_text = image;
    _cached_offset = ink.topLeft();
    ++_text_renders;
    return true;
}

void ScrollingMessage::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (_background_color) painter.fillRect(rect(), *_background_color);
    if (_text.isEmpty()) return;
    if (!_refresh_cache()) {
        _draw_text(painter);
        return;
    }
    QPoint origin;
    if (_scrolling_enabled) {
        const QFontMetrics metrics = fontMetrics();
        const int baseline = static_cast<int>(floor_div(height() + metrics.ascent() - metrics.descent(), 2));
        origin = QPoint(static_cast<int>(round_even(_x)), baseline);
    }
    painter.drawPixmap(origin + _cached_offset, _cached_text);
}

void ScrollingMessage::resizeEvent(QResizeEvent* event) {
    if (_text.isEmpty()) _x = event->size().width();
    QWidget::resizeEvent(event);
}

}  // namespace kestrova
