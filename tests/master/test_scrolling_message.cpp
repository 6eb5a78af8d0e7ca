/*
 * Tests for `ScrollingMessage`, the single-line scrolling or wrapped text widget. They drive its
 * clock by calling `_advance` directly instead of waiting for a timer, and they set `text_x` to
 * put the text at known positions. Most expected values follow the step rule pixels per second =
 * speed × max(width / 1000, 0.1), taken over one 0.016 s tick. The drawing tests compare grabs of
 * the widget with `drawn_directly`, a reference painted straight from the widget's own font,
 * colour and position. They use `text_renders` to show that a scroll step only moves text that was
 * already drawn.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "master/widgets/scrolling_message.h"

using kestrova::ScrollingMessage;

namespace {

// The tick length assumed in every expected displacement: at 60 px/s one `_advance` moves the text
// 0.96 px.
constexpr double TICK_SECONDS = 0.016;

class ScrollingMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        widget.resize(600, 80);
        widget.show();
    }
    // Speed 20 is the smallest allowed value, and the widget is 600 px wide after `SetUp`; several
    // expectations below rely on both.
    ScrollingMessage widget{20, "#FFFFFF"};
};

TEST_F(ScrollingMessageTest, SpeedNeverGoesBelowTwenty) {
    // Each pair is an asked speed and the stored one. Values under 20, including negatives, are
    // raised to 20, and larger ones are kept as they are.
    for (const auto& [asked, stored] : {std::pair{5, 20}, {20, 20}, {300, 300}, {-40, 20}}) {
        widget.set_speed(asked);
        EXPECT_EQ(widget.speed(), stored) << "asked " << asked;
    }
}

TEST_F(ScrollingMessageTest, TickStepIsRelativeToWidth) {
    struct Case {
        int width;
        int speed;
        double pixels_per_second;
    };
    // Narrower than 100 px the width factor is held at 0.1.
    for (const Case& c : {Case{1920, 100, 192.0}, Case{600, 100, 60.0}, Case{50, 100, 10.0}, Case{1000, 300, 300.0}}) {
        widget.resize(c.width, 80);
        widget.set_speed(c.speed);
        // Each case sets a new text, which also restarts the scroll; `set_text_x` afterwards puts
        // the text back at 100 so the step is measured from a known point.
        widget.setText(QStringLiteral("MESSAGE %1").arg(c.width));
        widget.set_scrolling_enabled(true);
        widget.set_text_x(100.0);
        widget._advance();
        EXPECT_NEAR(widget.text_x(), 100.0 - c.pixels_per_second * TICK_SECONDS, 1e-9) << "width " << c.width;
        // Scrolling is switched off so the next case's switch-on is a real change.
        widget.set_scrolling_enabled(false);
    }
}

TEST_F(ScrollingMessageTest, StaysStillWithoutTextOrWithoutScrolling) {
    widget.setText(QStringLiteral("FIXE"));
    widget.set_text_x(42.0);
    // The widget starts with scrolling off, so this step must leave the text where it is.
    widget._advance();  // scrolling off
    EXPECT_EQ(widget.text_x(), 42.0);
    widget.set_scrolling_enabled(true);
    // With scrolling on but no text, a step still must not move anything.
    widget.setText(QString());
    widget.set_text_x(42.0);
    widget._advance();
    EXPECT_EQ(widget.text_x(), 42.0);
}

TEST_F(ScrollingMessageTest, WrapsRoundOnceTheLastCharacterHasLeft) {
    widget.setText(QStringLiteral("RETOUR PLATEAU"));
    widget.set_scrolling_enabled(true);
    const double step = 60.0 * TICK_SECONDS;  // 600 px wide at speed 100
    const int text_width = widget.fontMetrics().horizontalAdvance(widget.text());
    ASSERT_GT(text_width, 0);

    // One and a half steps before the text's right edge reaches x = 0. After one step, half a step
    // of text is still visible; after the next, the right edge would pass 0, so the text jumps
    // back to x = 600, the widget width.
    widget.set_text_x(-text_width + 1.5 * step);
    widget._advance();
    EXPECT_NEAR(widget.text_x(), -text_width + 0.5 * step, 1e-9) << "still partly visible";

    widget._advance();
    EXPECT_EQ(widget.text_x(), 600.0) << "re-enters with its left edge at the right edge";
}

TEST_F(ScrollingMessageTest, RestartsAtTheRightEdgeOnlyOnItsThreeEvents) {
    widget.setText(QStringLiteral("PREMIER"));
    widget.set_scrolling_enabled(true);
    // From here on, only a new text, a change of the scroll switch, or a resize while the text is
    // empty may reset the position. The other calls must keep x = 123.
    widget.set_text_x(123.0);

    widget.setText(QStringLiteral("PREMIER"));
    EXPECT_EQ(widget.text_x(), 123.0) << "same text keeps the scroll";
    widget.set_scrolling_enabled(true);
    EXPECT_EQ(widget.text_x(), 123.0) << "unchanged switch keeps the scroll";
    widget.resize(700, 80);
    EXPECT_EQ(widget.text_x(), 123.0) << "resize with a text keeps the scroll";
    widget.set_speed(250);
    EXPECT_EQ(widget.text_x(), 123.0) << "speed keeps the scroll";

    widget.setText(QStringLiteral("SECOND"));
    // The resize above made the widget 700 wide, so the restart position is 700, not 600.
    EXPECT_EQ(widget.text_x(), 700.0) << "new text";

    widget.set_text_x(5.0);
    widget.set_scrolling_enabled(false);
    EXPECT_EQ(widget.text_x(), 700.0) << "switch off";
    widget.set_text_x(5.0);
    widget.set_scrolling_enabled(true);
    EXPECT_EQ(widget.text_x(), 700.0) << "switch on";

    // With the text empty, the resize restarts the text at the new width of 450.
    widget.setText(QString());
    widget.resize(450, 80);
    EXPECT_EQ(widget.text_x(), 450.0) << "resize without text";
}

TEST_F(ScrollingMessageTest, FontFollowsTheStageHeight) {
    struct Case {
        int percent;
        int stage_height;
        int pixel_size;
        int padding;
    };
    // The pixel size is the percent of the stage height divided by 20, with a floor of 1, so 100 %
    // of 1080 gives 54. The padding depends only on the stage height, at about a sixtieth of it:
    // 1080 gives 18 and 338 gives 5.6, rounded to 6.
    for (const Case& c : {Case{100, 1080, 54, 18}, Case{50, 100, 2, 2}, Case{200, 1080, 108, 18},
                          Case{500, 1080, 270, 18}, Case{50, 1, 1, 0}, Case{100, 338, 17, 6}}) {
        widget.set_font_scale(c.percent, c.stage_height);
        EXPECT_EQ(widget.message_font().pixelSize(), c.pixel_size) << c.percent << " % of " << c.stage_height;
        EXPECT_EQ(widget.vertical_padding(), c.padding) << c.percent << " % of " << c.stage_height;
    }
    EXPECT_TRUE(widget.message_font().bold());
}

TEST_F(ScrollingMessageTest, PreferredHeightIsOneLineWhenScrollingAndTheWrappedBlockOtherwise) {
    widget.set_font_scale(200, 1080);
    // At stage height 1080 the expected padding is 18, so a single line needs the font height plus
    // 18.
    const int one_line = widget.fontMetrics().height() + 18;
    EXPECT_EQ(widget.preferred_height(1920), one_line) << "empty text";

    widget.setText(QStringLiteral("UN MESSAGE ASSEZ LONG POUR TENIR SUR PLUSIEURS LIGNES A CETTE LARGEUR"));
    widget.set_scrolling_enabled(true);
    EXPECT_EQ(widget.preferred_height(1920), one_line);
    EXPECT_EQ(widget.preferred_height(200), one_line) << "scrolling does not depend on the width";

    widget.set_scrolling_enabled(false);
    // With word wrap, a narrower width gives more lines, so 300 px must be taller than 600 px.
    EXPECT_GE(widget.preferred_height(600), 2 * widget.fontMetrics().height() + 18);
    EXPECT_GT(widget.preferred_height(300), widget.preferred_height(600));
    // A zero width still yields a positive height, not zero or a division error.
    EXPECT_GT(widget.preferred_height(0), 0) << "a zero width is measured as one pixel";
}

TEST_F(ScrollingMessageTest, ColoursAreDrawnFullyOpaque) {
    // The colour is ARGB with alpha 0x40; the stored colour keeps only the RGB part, fully opaque.
    widget.set_color(QStringLiteral("#40FF9500"));
    EXPECT_EQ(widget.color(), QColor(0xFF, 0x95, 0x00));
    widget.set_background_color(QStringLiteral("#80FF0000"));
    ASSERT_TRUE(widget.background_color().has_value());
    EXPECT_EQ(widget.background_color()->alpha(), 255);

    const QImage image = widget.grab().toImage();
    // Pixel (2, 2) is outside the text, so it shows the background alone, drawn without blending.
    EXPECT_EQ(image.pixelColor(2, 2), QColor(0xFF, 0x00, 0x00));

    // An empty string removes the background colour, so none is drawn.
    widget.set_background_color(QString());
    EXPECT_FALSE(widget.background_color().has_value());
}

TEST_F(ScrollingMessageTest, DrawsTheScrollingTextAtItsPosition) {
    widget.set_font_scale(100, 1080);
    widget.set_background_color(QStringLiteral("#000000"));
    widget.setText(QStringLiteral("IIIIIIII"));
    widget.set_scrolling_enabled(true);
    const auto lit_columns = [this] {
        const QImage image = widget.grab().toImage();
        int first = -1;
        // The scan stops at the first column with any pixel brighter than mid-grey, which is the
        // left edge of the first letter.
        for (int x = 0; x < image.width() && first < 0; ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (qGray(image.pixel(x, y)) > 128) {
                    first = x;
                    break;
                }
            }
        }
        return first;
    };
    widget.set_text_x(300.0);
    const int at_300 = lit_columns();
    widget.set_text_x(100.0);
    const int at_100 = lit_columns();
    ASSERT_GE(at_300, 300);
    // Moving `text_x` by 200 must move the drawn text by exactly 200 columns, with no extra
    // offset.
    EXPECT_EQ(at_300 - at_100, 200);
}

// The widget as it must look: its text drawn straight onto its black background.
QImage drawn_directly(const ScrollingMessage& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(widget.message_font());
    painter.setPen(widget.color());
    if (widget.scrolling_enabled()) {
        const QFontMetrics metrics = widget.fontMetrics();
        // The line is centred vertically by its ascent and descent. For example, with a height of
        // 80, an ascent of 40 and a descent of 10, the baseline is (80 + 40 − 10)/2 = 55.
        const int baseline = (widget.height() + metrics.ascent() - metrics.descent()) / 2;
        // `lrint` rounds the fractional position the same way the comparison expects the widget
        // to.
        painter.drawText(QPoint(static_cast<int>(std::lrint(widget.text_x())), baseline), widget.text());
    } else {
        painter.drawText(widget.rect(), Qt::AlignCenter | Qt::TextWordWrap, widget.text());
    }
    return image;
}

// Largest difference of one colour channel between what the widget shows and
// the direct drawing. Text kept in a pixmap may blend its antialiased edges a
// level apart; a stale drawing differs by far more. -1: the sizes differ.
int difference_from_direct(ScrollingMessage& widget) {
    // Both images are converted to RGB32 so that alpha and premultiplication cannot make
    // equal-looking pixels compare as different.
    const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage expected = drawn_directly(widget).convertToFormat(QImage::Format_RGB32);
    // A size mismatch returns −1, which the callers reject with `EXPECT_GE(…, 0)`.
    if (shown.size() != expected.size()) return -1;
    int largest = 0;
    for (int y = 0; y < shown.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x) {
            largest = std::max({largest, std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                std::abs(qBlue(a[x]) - qBlue(b[x]))});
        }
    }
    return largest;
}

// The largest channel difference still counted as the same look; see the note on antialiased edges
// above.
constexpr int SAME_LOOK = 2;

TEST_F(ScrollingMessageTest, DrawnTextFollowsEveryChangeOfTextColourSizeAndLayout) {
    widget.resize(1200, 300);
    widget.set_background_color(QStringLiteral("#000000"));
    widget.set_font_scale(200, 1080);
    widget.set_scrolling_enabled(true);
    widget.setText(QStringLiteral("ANTENNE DANS 30 S"));
    widget.set_text_x(40.0);
    ASSERT_LE(difference_from_direct(widget), SAME_LOOK) << "first drawing";
    // The second grab catches a size mismatch, which returns −1 and would still pass the first
    // check.
    ASSERT_GE(difference_from_direct(widget), 0);
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // The steps run in order and each builds on the state the previous ones left. For example,
    // "wrapped in a narrower widget" relies on "wrapped" having switched scrolling off.
    const std::vector<Step> steps{
        {"new colour", [&] { widget.set_color(QStringLiteral("#FFCC00")); }},
        {"scroll step", [&] { widget._advance(); }},
        {"new text",
         [&] {
             widget.setText(QStringLiteral("PUB"));
             widget.set_text_x(10.0);
         }},
        {"larger font", [&] { widget.set_font_scale(300, 1080); }},
        {"partly out at the left", [&] { widget.set_text_x(-37.0); }},
        {"wrapped",
         [&] {
             widget.set_scrolling_enabled(false);
             widget.setText(QStringLiteral("ÉTÉ : LIAISON SATELLITE COUPÉE, ON ENCHAÎNE"));
         }},
        {"wrapped in a narrower widget", [&] { widget.resize(700, 300); }},
        {"wrapped, new colour", [&] { widget.set_color(QStringLiteral("#FF3B30")); }},
        {"scrolling again",
         [&] {
             widget.set_scrolling_enabled(true);
             widget.set_text_x(5.0);
         }},
    };
    for (const Step& step : steps) {
        step.change();
        const int difference = difference_from_direct(widget);
        EXPECT_GE(difference, 0) << step.what;
        EXPECT_LE(difference, SAME_LOOK) << step.what;
    }
}

TEST_F(ScrollingMessageTest, ScrollStepsMoveTheTextWithoutDrawingItAgain) {
    widget.set_background_color(QStringLiteral("#000000"));
    widget.set_font_scale(200, 1080);
    widget.setText(QStringLiteral("RETOUR PLATEAU"));
    widget.set_scrolling_enabled(true);
    widget.set_text_x(50.0);
    // Grabbing first lets any pending text render happen, so the counter read next is stable.
    widget.grab();
    const int renders = widget.text_renders();
    for (int tick = 0; tick < 10; ++tick) {
        widget._advance();
        const int difference = difference_from_direct(widget);
        EXPECT_GE(difference, 0) << "tick " << tick;
        EXPECT_LE(difference, SAME_LOOK) << "tick " << tick;
    }
    // Ten steps changed only the position, so the text must not have been drawn again.
    EXPECT_EQ(widget.text_renders(), renders);

    widget.set_color(QStringLiteral("#00FF00"));
    // The grab forces the repaint that uses the new colour.
    widget.grab();
    EXPECT_EQ(widget.text_renders(), renders + 1) << "a new colour draws the text once more";
}

TEST_F(ScrollingMessageTest, TextTooLongToKeepIsDrawnDirectly) {
    widget.resize(1920, 300);
    widget.set_background_color(QStringLiteral("#000000"));
    widget.set_font_scale(500, 1080);
    widget.set_scrolling_enabled(true);
    // 400 'W's at a 270 px font run to tens of thousands of pixels, which the widget is expected
    // to draw directly each time rather than keep.
    widget.setText(QString(400, QLatin1Char('W')));
    widget.set_text_x(-1000.0);
    const int renders = widget.text_renders();
    // Drawing directly matches the reference exactly, so the expected difference is 0, not merely
    // within tolerance.
    EXPECT_EQ(difference_from_direct(widget), 0);
    EXPECT_EQ(widget.text_renders(), renders) << "nothing kept for a line tens of thousands of pixels long";
}

}  // namespace
