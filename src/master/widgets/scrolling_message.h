#pragma once
// The on-air message line of a display stage: one bold text, either centred
// and word-wrapped or scrolling right to left. Its font follows the height of
// the stage it belongs to; blinking is applied from outside by the stage.
#include <QColor>
#include <QFont>
#include <QFontMetrics>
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString _text;
    QColor _color;
    std::optional<QColor> _background_color;
    int _speed = 100;
    bool _scrolling_enabled = false;
    double _x = 0.0;
    QFont _font;
    int _vertical_padding = 0;
    QTimer _scroll_timer;
};

}  // namespace kestrova
