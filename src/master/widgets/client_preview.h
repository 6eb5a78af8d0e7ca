#pragma once
// One display stage: the main and secondary timer lines centred as a block,
// the message line at an adjustable height, a coloured frame and, on the
// console's miniature only, a grey veil while the studio output is off. The
// console's preview and the studio window both use it, inside a 16:9 host,
// so every size here is a fraction of the stage's own width or height.
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QString>
#include <array>

#include "common/models.h"

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace kestrova {

class ScrollingMessage;

class ClientPreview : public QFrame {
    Q_OBJECT

public:
    explicit ClientPreview(int main_size = 52, int secondary_size = 25, int message_size = 20,
                           bool show_overrun_border = false, QWidget* parent = nullptr);

    void update_state(const Json& snapshot, DisplaySource main_source, DisplaySource secondary_source,
                      const MessageState& message, int scroll_speed = 100, int message_position = 80,
                      int font_scale = 100, bool scrolling_enabled = true, int countdown_scale = 100,
                      int elapsed_scale = 100, const QString& timer_color = QStringLiteral("#FFFFFF"),
                      bool timer_blinking = false);
    void set_preview_border(bool enabled);
    void set_dimmed(bool dimmed);
    void set_timer_scales(DisplaySource main_source, DisplaySource secondary_source, int countdown_scale,
                          int elapsed_scale);
    void set_timer_color(const QString& color);
    void set_timer_blinking(bool blinking);

    // Children, in stacking order from the bottom.
    QLabel* main_label() const { return main; }
    QLabel* secondary_label() const { return secondary; }
    ScrollingMessage* message_widget() const { return message; }
    QFrame* message_band() const { return message_background; }
    QFrame* border_frame() const { return overrun_border; }
    QFrame* overlay() const { return dim_overlay; }

    // State read back by the console's checks and by tests.
    QString timer_color() const { return _timer_color; }
    QString band_color() const { return _band_color; }
    QString border_color() const { return _border_color; }
    int border_width() const { return _border_width; }
    BlinkMode blink_mode() const { return _blink_mode; }
    QPropertyAnimation* message_blink_animation() const { return _blink_animation; }
    QGraphicsOpacityEffect* message_opacity() const { return _message_opacity; }
    bool timer_blinking() const { return _timer_blinking; }
    const std::array<QPropertyAnimation*, 2>& timer_animations() const { return _timer_animations; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* _make_timer_label(int point_size, const QString& color);
    // ratio: the line's height share of the stage, in thousandths.
    void _fit_timer_font(QLabel* label, long long ratio, int scale);
    void _position_timers();
    void _position_message();
    void _start_message_blink();
    void _stop_message_blink();
    void _refresh_border();
    void _apply_band(const QString& color);
    // Stacking changes are collected while an operation runs and applied once
    // at its end, in the order they were asked for.
    void _raise(QWidget* widget);
    void _apply_raises();
    class RaiseBatch {
    public:
        explicit RaiseBatch(ClientPreview& preview);
        ~RaiseBatch();
        RaiseBatch(const RaiseBatch&) = delete;
        RaiseBatch& operator=(const RaiseBatch&) = delete;

    private:
        ClientPreview& _preview;
    };

    QLabel* main = nullptr;
    QLabel* secondary = nullptr;
    ScrollingMessage* message = nullptr;
    QFrame* message_background = nullptr;
    QFrame* overrun_border = nullptr;
    QFrame* dim_overlay = nullptr;

    int _message_position = 80;
    int _message_font_scale = 100;
    QString _message_color = QStringLiteral("#FFFFFF");
    BlinkMode _blink_mode = BlinkMode::NONE;
    QPropertyAnimation* _blink_animation = nullptr;
    QGraphicsOpacityEffect* _message_opacity = nullptr;
    bool _timer_blinking = false;
    std::array<QGraphicsOpacityEffect*, 2> _timer_effects{};
    std::array<QPropertyAnimation*, 2> _timer_animations{};
    bool _preview_border_enabled = false;
    bool _timer_at_end = false;
    bool _show_overrun_border = false;

    // What was last handed to the children, so an unchanged refresh does not
    // re-parse style sheets every 50 ms.
    QString _timer_color;
    QString _band_color;
    QString _band_style;
    QString _border_color;
    int _border_width = 0;
    QString _border_style;

    QList<QWidget*> _raises;
    int _raise_depth = 0;
};

}  // namespace kestrova
