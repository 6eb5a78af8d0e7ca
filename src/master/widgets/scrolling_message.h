#pragma once
// The on-air message line of a display stage: one bold text, either centred
// and word-wrapped or scrolling right to left. Its font follows the height of
// the stage it belongs to; blinking is applied from outside by the stage.
//
// The text is drawn 50 to 270 px high, above the size the painter keeps
// glyphs cached for, so filling its outlines on every scroll tick (62 a
// second) would cost far more than the tick itself. The widget keeps the
// drawn text in a pixmap until the text, font, colour or layout changes; a
// scroll tick only moves where that pixmap is blitted.
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <optional>

namespace kestrova {

class ScrollingMessage : public QWidget {
    Q_OBJECT

public:
    ScrollingMessage(int size, const QString& color, QWidget* parent = nullptr);

    void setText(const QString& text);
    void set_color(const QString& color);
    // An empty text clears the background.
    void set_background_color(const QString& color);
    void set_speed(int pixels_per_second);
    void set_scrolling_enabled(bool enabled);
    void set_font_scale(int percent, int stage_height);
    int preferred_height(int width) const;
    // Metrics of the message font; the widget's own Qt font is never used.
    QFontMetrics fontMetrics() const { return QFontMetrics(_font); }

    // One scroll step, as run by every tick of the scroll timer.
    void _advance();

    const QString& text() const { return _text; }
    QColor color() const { return _color; }
    std::optional<QColor> background_color() const { return _background_color; }
    int speed() const { return _speed; }
    bool scrolling_enabled() const { return _scrolling_enabled; }
    double text_x() const { return _x; }
    void set_text_x(double x) { _x = x; }
    const QFont& message_font() const { return _font; }
    int vertical_padding() const { return _vertical_padding; }
    // How many times the text has been drawn into its pixmap since construction.
    int text_renders() const { return _text_renders; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where the text's ink lies in widget coordinates at the current position.
    QRect _text_area() const;
    // Makes sure _cached_text holds the current text; false when it is too big
    // to keep and must be drawn directly.
    bool _refresh_cache();
    void _draw_text(QPainter& painter) const;

    QString _text;
    QColor _color;
    std::optional<QColor> _background_color;
    int _speed = 100;
    bool _scrolling_enabled = false;
    double _x = 0.0;
    QFont _font;
    int _vertical_padding = 0;
    QTimer _scroll_timer;

    struct CacheKey {
        QString text;
        QFont font;
        QColor color;
        bool scrolling = false;
        QSize size;  // the wrapped layout depends on it; a scrolling line does not
        qreal ratio = 0.0;
        bool operator==(const CacheKey&) const = default;
    };
    CacheKey _cached_key;
    QPixmap _cached_text;
    // Top-left of the pixmap: relative to the text origin (left edge on the
    // baseline) when scrolling, in widget coordinates when wrapped.
    QPoint _cached_offset;
    bool _cache_valid = false;
    int _text_renders = 0;
};

}  // namespace kestrova
