/*
 * Lays out a 16:9 preview of the client stage: a main and a secondary timer line, a scrolling
 * message on an optional coloured band, a border shown when the timer overruns or a preview border
 * is on, and a grey dimming overlay. update_state applies one snapshot, while resizeEvent
 * recomputes every geometry from the stage size. Opacity animations make the timers and message
 * pulse. Stacking changes go through _raise and RaiseBatch, which collect raise requests and apply
 * them once, only when they alter the children's order.
 */
#include "master/widgets/client_preview.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <algorithm>

#include "common/display_state.h"
#include "master/widgets/scrolling_message.h"
#include "master/widgets/stage_math.h"
#include "master/widgets/timer_label.h"

namespace kestrova {

namespace {

const QString WHITE = QStringLiteral("#FFFFFF");
const QString RED = QStringLiteral("#FF3B30");
const QString PURPLE = QStringLiteral("#9B5DE5");

// Line heights as thousandths of the stage height.
constexpr long long MAIN_RATIO = 300;
// With the scale percentage in the numerator the pixel size is height * ratio * scale / 100000; a
// 1000px stage at 100% gives a 300px main line.
constexpr long long SECONDARY_RATIO = 115;
constexpr int MIN_TIMER_PIXELS = 8;
constexpr double BLINK_LOW_OPACITY = 0.08;
constexpr int TIMER_BLINK_MS = 600;
constexpr int SLOW_BLINK_MS = 1400;
constexpr int FAST_BLINK_MS = 600;

// Drops any alpha and upper-cases the name, so '#ff3b30' and '#80FF3B30' both become '#FF3B30' and
// compare equal to the cached colour.
QString opaque_name(const QString& color) {
    QColor value(color);
    value.setAlpha(255);
    return value.name(QColor::HexRgb).toUpper();
}

QFrame* overlay_frame(QWidget* parent, const QString& style) {
    auto* frame = new QFrame(parent);
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame->setStyleSheet(style);
    frame->hide();
    return frame;
}

// Full opacity, down to the low point half-way, back to full: one pulse per period.
QPropertyAnimation* make_pulse(QGraphicsOpacityEffect* effect, int duration_ms, QObject* owner) {
    auto* animation = new QPropertyAnimation(effect, "opacity", owner);
    animation->setEasingCurve(QEasingCurve::InOutSine);
    animation->setStartValue(1.0);
    animation->setKeyValueAt(0.5, BLINK_LOW_OPACITY);
    animation->setEndValue(1.0);
    animation->setDuration(duration_ms);
    // A loop count of -1 repeats until stopped; the animation is parented to owner, so it is
    // deleted with it.
    animation->setLoopCount(-1);
    return animation;
}

}  // namespace

ClientPreview::ClientPreview(int main_size, int secondary_size, int message_size, bool show_overrun_border,
                             QWidget* parent)
    : QFrame(parent), _show_overrun_border(show_overrun_border) {
    setObjectName(QStringLiteral("previewContent"));
    main = _make_timer_label(main_size, WHITE);
    secondary = _make_timer_label(secondary_size, QStringLiteral("#D9D9D9"));
    message = new ScrollingMessage(message_size, WHITE, this);
    // The band is created after the message and so starts above it; _position_message raises the
    // band and then the message to put the text on top.
    message_background = overlay_frame(this, QStringLiteral("background: transparent; border: none;"));
    message_background->setAttribute(Qt::WA_StyledBackground);
    _band_style = message_background->styleSheet();
    // This seeds the cache compared in _refresh_border; on a 1920px stage with no preview border
    // the computed style equals it, so the style sheet is not set again.
    _border_style = QStringLiteral("background: transparent; border: 30px solid #FF3B30;");
    overrun_border = overlay_frame(this, _border_style);
    dim_overlay = overlay_frame(this, QStringLiteral("background: rgba(128, 128, 128, 155); border: none;"));
}

QLabel* ClientPreview::_make_timer_label(int point_size, const QString& color) {
    auto* label = new TimerLabel(QStringLiteral("00:00"), this);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    QFont font(QStringLiteral("Arial"), point_size, QFont::Bold);
    font.setLetterSpacing(QFont::PercentageSpacing, 104);
    label->setFont(font);
    return label;
}

void ClientPreview::update_state(const Json& snapshot, DisplaySource main_source, DisplaySource secondary_source,
                                 const MessageState& state, int scroll_speed, int message_position, int font_scale,
                                 bool scrolling_enabled, int countdown_scale, int elapsed_scale,
                                 const QString& timer_color, bool timer_blinking) {
    // Every raise made during the update, including those from nested calls, is applied once when
    // batch is destroyed.
    const RaiseBatch batch(*this);
    main->setText(QString::fromStdString(source_text(snapshot, main_source)));
    secondary->setText(QString::fromStdString(source_text(snapshot, secondary_source)));
    message->setText(QString::fromStdString(state.text).toUpper());
    message->set_speed(scroll_speed);
    message->set_scrolling_enabled(scrolling_enabled);
    set_timer_scales(main_source, secondary_source, countdown_scale, elapsed_scale);
    set_timer_color(timer_color);
    set_timer_blinking(timer_blinking);
    _message_font_scale = font_scale;
    message->set_font_scale(font_scale, height());
    _message_position = message_position;
    _position_message();

    const std::string_view hex = color_hex(state.color);
    // A colour with no hex value falls back to white.
    _message_color = hex.empty() ? WHITE : QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size()));
    // A red text would vanish on the red band, so it gets a white one.
    QString band;
    // With the band off, band stays empty, so the band turns transparent and is hidden below.
    if (state.background_enabled) band = state.color == "red" ? WHITE : RED;
    message->set_background_color(QString());
    _apply_band(band);
    const bool has_message = !message->text().isEmpty();
    message_background->setVisible(has_message && !band.isEmpty());

    const bool blink_active = has_message && state.blink != BlinkMode::NONE;
    // A running animation is left alone while the mode stays the same, so repeated snapshots do
    // not restart the pulse.
    if (state.blink != _blink_mode) {
        _blink_mode = state.blink;
        _stop_message_blink();  // a new mode restarts with its own period
    }
    if (blink_active && _blink_animation == nullptr) {
        _start_message_blink();
    } else if (!blink_active) {
        _stop_message_blink();
        message->setVisible(has_message);
    }
    message->set_color(_message_color);

    _timer_at_end = timer_blinking;
    _refresh_border();
    // The overlay is raised last so it stays above the border and message raised earlier in this
    // update.
    if (!dim_overlay->isHidden()) _raise(dim_overlay);
}

void ClientPreview::set_preview_border(bool enabled) {
    const RaiseBatch batch(*this);
    _preview_border_enabled = enabled;
    _refresh_border();
}

void ClientPreview::set_dimmed(bool dimmed) {
    const RaiseBatch batch(*this);
    dim_overlay->setGeometry(rect());
    dim_overlay->setVisible(dimmed);
    if (dimmed) _raise(dim_overlay);
}

void ClientPreview::set_timer_scales(DisplaySource main_source, DisplaySource secondary_source, int countdown_scale,
                                     int elapsed_scale) {
    const RaiseBatch batch(*this);
    const auto scale_of = [&](DisplaySource source) {
        switch (source) {
            case DisplaySource::COUNTDOWN: return countdown_scale;
            case DisplaySource::ELAPSED: return elapsed_scale;
            case DisplaySource::NONE: break;
        }
        return 100;
    };
    _fit_timer_font(main, MAIN_RATIO, scale_of(main_source));
    _fit_timer_font(secondary, SECONDARY_RATIO, scale_of(secondary_source));
    // Positions follow the fonts because line heights come from the new pixel sizes.
    _position_timers();
}

void ClientPreview::_fit_timer_font(QLabel* label, long long ratio, int scale) {
    long long pixels = std::max<long long>(MIN_TIMER_PIXELS, round_ratio(height() * ratio * scale, 100000));
    QFont font = label->font();
    font.setPixelSize(static_cast<int>(pixels));
    const long long text_width = QFontMetrics(font).horizontalAdvance(label->text());
    // The line keeps a margin on both sides of the stage, like the browser page.
    const long long available = std::max<long long>(1, round_ratio(static_cast<long long>(width()) * 9024, 10000));
    if (text_width > available) {
        // Text that is too wide scales the size by available / text_width: 300px text measuring
        // 4512px on that stage becomes 300 * 2256 / 4512 = 150px. The 8px floor can still leave
        // the text wider.
        pixels = std::max<long long>(MIN_TIMER_PIXELS, round_ratio(pixels * available, text_width));
        font.setPixelSize(static_cast<int>(pixels));
    }
    if (label->font().pixelSize() != font.pixelSize()) label->setFont(font);
}

void ClientPreview::_position_timers() {
    const int W = width();
    const int H = height();
    // A 2% margin on each side: a 1000px stage gives 20px margins and 960px wide labels.
    const int margin = static_cast<int>(round_ratio(W * 2LL, 100));
    const int label_width = std::max(0, W - 2 * margin);
    // Before the first update the fonts carry point sizes only (pixel size -1).
    const auto line_height = [H](QLabel* label, int minimum) {
        const long long asked = round_ratio(label->font().pixelSize() * 105LL, 100);
        // Each line is 105% of its pixel size, at least the given minimum and at most the stage
        // height; a pixel size of 200 gives 210.
        return static_cast<int>(std::min<long long>(H, std::max<long long>(minimum, asked)));
    };
    int main_height = line_height(main, 40);
    int secondary_height = line_height(secondary, 30);
    int main_y = 0;
    int secondary_y = 0;
    if (!secondary->text().isEmpty()) {
        // With pixel sizes 200 and 100 on a 600px stage the gap is 21, the block 210 + 21 + 105 =
        // 336 tall, main at y 132 and secondary at 363.
        const int gap = static_cast<int>(std::max<long long>(18, round_ratio(H * 35LL, 1000)));
        int total = main_height + gap + secondary_height;
        // A block that is too tall shares the height left after the gap in proportion: on a 300px
        // stage 210 and 105 become 188 and 94, filling it exactly.
        if (total > H) {
            const long long available = std::max(1, H - gap);
            const long long both = std::max(1, main_height + secondary_height);
            main_height = static_cast<int>(std::max<long long>(1, round_ratio(main_height * available, both)));
            secondary_height =
                static_cast<int>(std::max<long long>(1, round_ratio(secondary_height * available, both)));
            total = main_height + gap + secondary_height;
        }
        main_y = static_cast<int>(std::max<long long>(0, floor_div(H - total, 2)));
        secondary_y = main_y + main_height + gap;
    } else {
        // Without a secondary line the main one is centred alone; the empty secondary label keeps
        // its height at y 0.
        main_y = static_cast<int>(std::max<long long>(0, floor_div(H - main_height, 2)));
    }
    main->setGeometry(margin, main_y, label_width, main_height);
    secondary->setGeometry(margin, secondary_y, label_width, secondary_height);
    _raise(main);
    _raise(secondary);
}

void ClientPreview::_position_message() {
    const int W = width();
    const int H = height();
    message->set_font_scale(_message_font_scale, H);
    // The line takes its preferred height for this width, no less than its minimum height and no
    // more than the stage.
    const int line_height = std::min(H, std::max(message->minimumHeight(), message->preferred_height(W)));
    // _message_position is a percentage of the height for the line's centre; at 50 on a 1000px
    // stage a 100px line starts at 450, and at 100 it is clamped to 900 so it stays inside.
    const long long centre = round_ratio(static_cast<long long>(H) * _message_position, 100);
    const long long top = centre - floor_div(line_height, 2);
    const int y = static_cast<int>(std::max<long long>(0, std::min<long long>(H - line_height, top)));
    message_background->setGeometry(0, y, W, line_height);
    message->setGeometry(0, y, W, line_height);
    _raise(message_background);
    _raise(message);
}

void ClientPreview::set_timer_color(const QString& color) {
    const QString opaque = opaque_name(color);
    // The cached opaque name skips re-styling when the colour is unchanged; the first call also
    // replaces the secondary line's constructor colour.
    if (opaque == _timer_color) return;
    _timer_color = opaque;
    const QString style = QStringLiteral("color: %1; background: transparent;").arg(opaque);
    main->setStyleSheet(style);
    secondary->setStyleSheet(style);
}

void ClientPreview::set_timer_blinking(bool blinking) {
    // Only transitions act, so effects and animations are created once per switch on and removed
    // once per switch off.
    if (blinking == _timer_blinking) return;
    _timer_blinking = blinking;
    const std::array<QLabel*, 2> labels{main, secondary};
    if (blinking) {
        for (std::size_t i = 0; i < labels.size(); ++i) {
            _timer_effects[i] = new QGraphicsOpacityEffect(labels[i]);
            labels[i]->setGraphicsEffect(_timer_effects[i]);
            _timer_animations[i] = make_pulse(_timer_effects[i], TIMER_BLINK_MS, this);
        }
        // Started together so both lines pulse in phase.
        for (QPropertyAnimation* animation : _timer_animations) animation->start();
        return;
    }
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (_timer_animations[i] != nullptr) _timer_animations[i]->stop();
        delete _timer_animations[i];
        labels[i]->setGraphicsEffect(nullptr);  // deletes the effect: full opacity again
        _timer_animations[i] = nullptr;
        _timer_effects[i] = nullptr;
    }
}

void ClientPreview::_start_message_blink() {
    message->show();
    _message_opacity = new QGraphicsOpacityEffect(message);
    _message_opacity->setOpacity(1.0);
    message->setGraphicsEffect(_message_opacity);
    _blink_animation =
        make_pulse(_message_opacity, _blink_mode == BlinkMode::FAST ? FAST_BLINK_MS : SLOW_BLINK_MS, this);
    _blink_animation->start();
}

void ClientPreview::_stop_message_blink() {
    if (_blink_animation == nullptr && _message_opacity == nullptr) return;
    if (_blink_animation != nullptr) _blink_animation->stop();
    delete _blink_animation;
    _blink_animation = nullptr;
    // Removing the effect deletes it and restores full opacity, as with the timers.
    message->setGraphicsEffect(nullptr);
    _message_opacity = nullptr;
}

ClientPreview::RaiseBatch::RaiseBatch(ClientPreview& preview) : _preview(preview) {
    // Batches nest: update_state opens one and set_timer_scales another inside it, and only the
    // outer destructor, bringing the depth back to 0, applies the raises.
    ++_preview._raise_depth;
}

ClientPreview::RaiseBatch::~RaiseBatch() {
    if (--_preview._raise_depth == 0) _preview._apply_raises();
}

void ClientPreview::_raise(QWidget* widget) {
    // Removing first lets the latest request decide a widget's place; the list runs from bottom to
    // top.
    _raises.removeAll(widget);
    _raises.append(widget);
    if (_raise_depth == 0) _apply_raises();
}

void ClientPreview::_apply_raises() {
    // Raising a child repaints all of it, even when it is already where it
    // belongs; every refresh would then redraw most of the stage 20 times a
    // second. The raises are therefore only carried out when the order they
    // give differs from the present one.
    QList<QWidget*> current;
    // children() lists the widgets from bottom to top, the order raise() maintains.
    for (QObject* child : children()) {
        if (child->isWidgetType()) current.append(static_cast<QWidget*>(child));
    }
    QList<QWidget*> wanted;
    for (QWidget* widget : current) {
        if (!_raises.contains(widget)) wanted.append(widget);
    }
    // With children [main, secondary, message, band] and raises [band, message], the wanted order
    // is [main, secondary, band, message], which differs, so both are raised.
    wanted.append(_raises);
    if (wanted != current) {
        for (QWidget* widget : std::as_const(_raises)) widget->raise();
    }
    _raises.clear();
}

void ClientPreview::_apply_band(const QString& color) {
    if (color == _band_color) return;  // the band starts transparent
    // A changed colour rebuilds the cached style; an empty colour means a transparent band.
    _band_color = color;
    _band_style = color.isEmpty() ? QStringLiteral("background: transparent; border: none;")
                                  : QStringLiteral("background: %1; border: none;").arg(color);
    message_background->setStyleSheet(_band_style);
}

void ClientPreview::_refresh_border() {
    if (!_show_overrun_border) {
        overrun_border->hide();
        return;
    }
    _border_color = _preview_border_enabled ? PURPLE : RED;
    // The border is 30px on a 1920px stage and scales with width, never below 2px: 960px gives
    // 15px.
    _border_width = static_cast<int>(std::max<long long>(2, round_ratio(width() * 30LL, 1920)));
    const QString style =
        QStringLiteral("background: transparent; border: %1px solid %2;").arg(_border_width).arg(_border_color);
    if (style != _border_style) {
        _border_style = style;
        overrun_border->setStyleSheet(style);
    }
    overrun_border->setGeometry(rect());
    // Shown while the preview border is on or the timer has reached its end.
    const bool visible = _preview_border_enabled || _timer_at_end;
    overrun_border->setVisible(visible);
    if (visible) _raise(overrun_border);
}

void ClientPreview::resizeEvent(QResizeEvent* event) {
    const RaiseBatch batch(*this);
    QFrame::resizeEvent(event);
    _position_timers();
    _position_message();
    overrun_border->setGeometry(rect());
    dim_overlay->setGeometry(rect());
    _refresh_border();
    if (!dim_overlay->isHidden()) _raise(dim_overlay);
}

}  // namespace kestrova
