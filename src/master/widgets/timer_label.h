#pragma once
// A timer line's label. Timer digits are drawn hundreds of pixels high, far
// above the size the painter keeps glyphs cached for, so each repaint would
// rasterise their outlines again; the label keeps its drawn text in a pixmap
// until the text, font, colour or size changes (about once a second).
#include <QLabel>
#include <QPixmap>

namespace kestrova {

class TimerLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Key {
        QString text;
        QFont font;
        QColor color;
        QSize size;
        qreal ratio = 0.0;
        bool operator==(const Key&) const = default;
    };
    Key _cached_key;
    QPixmap _cached_text;
    QPoint _cached_origin;
};

}  // namespace kestrova
