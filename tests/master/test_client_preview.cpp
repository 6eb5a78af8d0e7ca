/*
 * Checks the ClientPreview widget by building one at a given stage size with make and driving it
 * through Update::apply, which passes update_state a snapshot of two running timers together with
 * message, size and colour settings. The assertions cover label fonts and geometry, timer text,
 * the message line and its band, blink animations, the border frame and the dimming overlay, and
 * pixel checks on grabbed images. Update holds one set of default inputs, and each test changes
 * only the fields it studies. Previews are shown so that visibility and rendering reflect what a
 * viewer would see.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTest>
#include <memory>

#include "common/models.h"
#include "master/widgets/client_preview.h"
#include "master/widgets/scrolling_message.h"

using kestrova::BlinkMode;
using kestrova::ClientPreview;
using kestrova::DisplaySource;
using kestrova::Json;
using kestrova::MessageState;

namespace {

// Both timers get the same 300.0 as their third value and differ only in the seconds passed as
// their fourth.
Json snapshot(double countdown, double elapsed) {
    const auto timer = [](const char* name, kestrova::TimerMode mode, double seconds) {
        return kestrova::TimerState{name, mode, 300.0, seconds, kestrova::TimerStatus::RUNNING}.to_dict();
    };
    return Json{{"countdown", timer("countdown", kestrova::TimerMode::COUNTDOWN, countdown)},
                {"elapsed", timer("elapsed", kestrova::TimerMode::ELAPSED, elapsed)}};
}

// Everything update_state takes, at the console's defaults.
struct Update {
    // 1234 s appears as "20:34" (20·60 + 34) and 2366 s as "39:26" (39·60 + 26) on the main and
    // secondary lines.
    double countdown = 1234.0;
    double elapsed = 2366.0;
    DisplaySource main_source = DisplaySource::COUNTDOWN;
    DisplaySource secondary_source = DisplaySource::ELAPSED;
    MessageState message;
    // Position 63 puts the message's centre at 63 % of the stage height; on 1080 px that is 680.4,
    // checked as 680.
    int position = 63;
    int font_scale = 200;
    bool scrolling = false;
    // The same size is passed for both timer lines.
    int counter_size = 160;
    QString timer_color = QStringLiteral("#FFFFFF");
    bool timer_blinking = false;

    void apply(ClientPreview& preview) const {
        preview.update_state(snapshot(countdown, elapsed), main_source, secondary_source, message, 100, position,
                             font_scale, scrolling, counter_size, counter_size, timer_color, timer_blinking);
    }
};

class ClientPreviewTest : public ::testing::Test {
protected:
    // Every test gets its own preview, shown at the requested size, so earlier tests cannot affect
    // its geometry.
    std::unique_ptr<ClientPreview> make(int width, int height, bool frames = true) {
        auto preview = std::make_unique<ClientPreview>(190, 70, 48, frames);
        preview->resize(width, height);
        preview->show();
        return preview;
    }
};

TEST_F(ClientPreviewTest, StudioStageCentresBothTimerLinesAsOneBlock) {
    auto preview = make(1920, 1080);
    Update{}.apply(*preview);
    EXPECT_EQ(preview->main_label()->font().pixelSize(), 518);
    EXPECT_EQ(preview->secondary_label()->font().pixelSize(), 199);
    // The block is 544 + 38 + 209 = 791 px tall, so (1080 − 791) / 2 = 144.5 puts the main line at
    // y 144 and the secondary at 144 + 544 + 38 = 726; a 38 px margin on each side leaves a width
    // of 1844.
    EXPECT_EQ(preview->main_label()->geometry(), QRect(38, 144, 1844, 544));
    EXPECT_EQ(preview->secondary_label()->geometry(), QRect(38, 726, 1844, 209));
    EXPECT_EQ(preview->main_label()->text(), QStringLiteral("20:34"));
    EXPECT_EQ(preview->secondary_label()->text(), QStringLiteral("39:26"));
}

TEST_F(ClientPreviewTest, BeforeTheFirstUpdateTheLineMinimumsApply) {
    auto preview = make(1920, 1080);
    // Point sizes only: 40 px and 30 px boxes, a 38 px gap, centred.
    EXPECT_EQ(preview->main_label()->geometry(), QRect(38, 486, 1844, 40));
    // The block is 40 + 38 + 30 = 108 px tall, so (1080 − 108) / 2 = 486, and the secondary line
    // starts at 486 + 40 + 38 = 564.
    EXPECT_EQ(preview->secondary_label()->geometry(), QRect(38, 564, 1844, 30));
}

TEST_F(ClientPreviewTest, WithoutSecondaryLineTheMainLineIsCentredAlone) {
    auto preview = make(1920, 1080);
    Update update;
    update.secondary_source = DisplaySource::NONE;
    update.apply(*preview);
    EXPECT_TRUE(preview->secondary_label()->text().isEmpty());
    EXPECT_EQ(preview->secondary_label()->y(), 0);
    // The main line alone is centred: (1080 − 544) / 2 = 268.
    EXPECT_EQ(preview->main_label()->geometry(), QRect(38, 268, 1844, 544));
    // A source of none is sized at 100 %.
    EXPECT_EQ(preview->secondary_label()->font().pixelSize(), 124);
}

TEST_F(ClientPreviewTest, LinesTooTallForTheStageShareWhatIsLeft) {
    auto stage = make(400, 100);
    Update{}.apply(*stage);
    // 100 px: boxes of 50 and 30 (minimum) with an 18 px gap fit: centred.
    EXPECT_EQ(stage->main_label()->geometry(), QRect(8, 1, 384, 50));
    // The block is 50 + 18 + 30 = 98 px tall, so (100 − 98) / 2 = 1, and the secondary line starts
    // at 1 + 50 + 18 = 69.
    EXPECT_EQ(stage->secondary_label()->geometry(), QRect(8, 69, 384, 30));

    stage->resize(400, 60);
    Update{}.apply(*stage);
    // 60 px: 40 + 18 + 30 = 88 is too tall; the boxes share 60 - 18 = 42 px.
    EXPECT_EQ(stage->main_label()->geometry(), QRect(8, 0, 384, 24));
    // The 42 px are shared in the 40 : 30 ratio: 42 · 40 / 70 = 24 and 18, and the secondary line
    // starts at 24 + 18 = 42.
    EXPECT_EQ(stage->secondary_label()->geometry(), QRect(8, 42, 384, 18));
}

TEST_F(ClientPreviewTest, TooWideTimerTextShrinksButNeverBelowEightPixels) {
    auto preview = make(1920, 1080);
    Update update;
    update.countdown = -359999.0;  // "-99:59:59"
    update.apply(*preview);
    const QLabel* main = preview->main_label();
    ASSERT_EQ(main->text(), QStringLiteral("-99:59:59"));
    EXPECT_LT(main->font().pixelSize(), 518);
    const int text_width = QFontMetrics(main->font()).horizontalAdvance(main->text());
    // The shrunk text must land within 2 % above and 5 % below 1733 px, between 1647 and 1767 px.
    EXPECT_LE(text_width, 1733 + 1733 / 50);
    EXPECT_GE(text_width, 1733 - 1733 / 20);

    // A 20 × 11 stage would call for tiny fonts, so both lines stop at the 8 px floor.
    preview->resize(20, 11);
    update.apply(*preview);
    EXPECT_EQ(preview->main_label()->font().pixelSize(), 8);
    EXPECT_EQ(preview->secondary_label()->font().pixelSize(), 8);
}

TEST_F(ClientPreviewTest, MessageLineFollowsSizeAndPosition) {
    auto preview = make(1920, 1080);
    Update update;
    update.message.text = "Retour plateau";
    update.scrolling = true;
    update.apply(*preview);
    const kestrova::ScrollingMessage* message = preview->message_widget();
    // The text is shown upper-cased.
    EXPECT_EQ(message->text(), QStringLiteral("RETOUR PLATEAU"));
    EXPECT_EQ(message->message_font().pixelSize(), 108);
    EXPECT_EQ(message->vertical_padding(), 18);
    // The line's height is the font's line height plus the 18 px padding.
    EXPECT_EQ(message->height(), QFontMetrics(message->message_font()).height() + 18);
    EXPECT_EQ(message->y() + message->height() / 2, 680);
    EXPECT_EQ(message->geometry().left(), 0);
    EXPECT_EQ(message->width(), 1920);

    update.position = 0;
    update.apply(*preview);
    // At position 0 the line's top touches the stage's top edge.
    EXPECT_EQ(message->y(), 0);
    update.position = 100;
    update.apply(*preview);
    // At position 100 the line ends on the last row, 1079 of a 1080 px stage, and the band covers
    // exactly the same rectangle.
    EXPECT_EQ(message->geometry().bottom(), 1079);
    EXPECT_EQ(preview->message_band()->geometry(), message->geometry());

    // Wrapped at the largest size on a small stage: taller than the stage, cut to it.
    preview->resize(160, 90);
    update.font_scale = 500;
    update.scrolling = false;
    update.message.text = "Un message bien trop long pour ce petit écran";
    update.apply(*preview);
    EXPECT_EQ(message->geometry(), QRect(0, 0, 160, 90));
}

TEST_F(ClientPreviewTest, MessageTextIsUpperCasedWithFullUnicodeRules) {
    auto preview = make(960, 540);
    Update update;
    update.message.text = "émission à suivre, straße";
    update.apply(*preview);
    // ß becomes "SS", so the upper-cased text is one character longer than the source.
    EXPECT_EQ(preview->message_widget()->text(), QStringLiteral("ÉMISSION À SUIVRE, STRASSE"));
}

// The table covers red text on a white band, the other colours on a red band, a band hidden when
// the background is off or the text is empty, and a colour outside the palette falling back to
// white text.
TEST_F(ClientPreviewTest, BandIsWhiteBehindRedTextAndRedOtherwise) {
    auto preview = make(960, 540);
    struct Case {
        std::string color;
        bool background;
        std::string text;
        QString band;
        bool band_visible;
        QColor text_color;
    };
    const Case cases[] = {
        {"red", true, "Antenne", "#FFFFFF", true, QColor("#FF3B30")},
        {"yellow", true, "Antenne", "#FF3B30", true, QColor("#FFCC00")},
        {"white", true, "Antenne", "#FF3B30", true, QColor("#FFFFFF")},
        {"red", false, "Antenne", "", false, QColor("#FF3B30")},
        {"red", true, "", "#FFFFFF", false, QColor("#FF3B30")},
        {"mauve", false, "Antenne", "", false, QColor("#FFFFFF")},  // not in the palette
    };
    for (const Case& c : cases) {
        Update update;
        update.message = MessageState{c.text, c.color, BlinkMode::NONE, c.background};
        update.apply(*preview);
        EXPECT_EQ(preview->band_color(), c.band) << c.color << " " << c.background;
        EXPECT_EQ(preview->message_band()->isVisible(), c.band_visible) << c.color << " " << c.background;
        EXPECT_EQ(preview->message_widget()->color(), c.text_color) << c.color;
        // The message widget never paints a background of its own; only the separate band widget
        // does.
        EXPECT_FALSE(preview->message_widget()->background_color().has_value());
    }
    // What the viewer sees: the band's colour around the text.
    Update update;
    update.message = MessageState{"Antenne", "red", BlinkMode::NONE, true};
    update.apply(*preview);
    const QImage image = preview->grab().toImage();
    const QRect band = preview->message_band()->geometry();
    // A pixel 3 px in and 2 rows below the band's top must be the band's white.
    EXPECT_EQ(image.pixelColor(3, band.top() + 2), QColor("#FFFFFF"));
}

TEST_F(ClientPreviewTest, MessageBlinkRunsOnlyWithTextAndRestartsOnModeChange) {
    auto preview = make(960, 540);
    Update update;
    update.message = MessageState{"", "white", BlinkMode::SLOW, false};
    update.apply(*preview);
    EXPECT_EQ(preview->message_blink_animation(), nullptr) << "no text, no animation";
    EXPECT_FALSE(preview->message_widget()->isVisible());

    update.message.text = "Pause";
    update.apply(*preview);
    QPropertyAnimation* slow = preview->message_blink_animation();
    ASSERT_NE(slow, nullptr);
    EXPECT_EQ(slow->state(), QAbstractAnimation::Running);
    // The slow pulse is a 1400 ms animation that loops without end, easing in and out, and dips to
    // 0.08 opacity halfway through.
    EXPECT_EQ(slow->duration(), 1400);
    EXPECT_EQ(slow->loopCount(), -1);
    EXPECT_EQ(slow->easingCurve().type(), QEasingCurve::InOutSine);
    EXPECT_EQ(slow->keyValueAt(0.5).toDouble(), 0.08);
    EXPECT_EQ(preview->message_widget()->graphicsEffect(), preview->message_opacity());

    // 300 ms into the 1400 ms cycle, the opacity has already dropped below 1.
    QTest::qWait(300);
    EXPECT_LT(preview->message_opacity()->opacity(), 0.99) << "the slow pulse is on its way down";
    update.apply(*preview);
    // Applying the same mode again keeps the same animation object, so the pulse does not jump
    // back to its start.
    EXPECT_EQ(preview->message_blink_animation(), slow) << "same mode: the pulse carries on";

    update.message.blink = BlinkMode::FAST;
    update.apply(*preview);
    QPropertyAnimation* fast = preview->message_blink_animation();
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(fast->duration(), 600);
    // Changing the mode restarts the pulse: the new 600 ms animation is at most 20 ms in, with
    // opacity still near 1.
    EXPECT_LE(fast->currentTime(), 20) << "restarted from the beginning";
    EXPECT_NEAR(preview->message_opacity()->opacity(), 1.0, 0.01);

    update.message.blink = BlinkMode::NONE;
    update.apply(*preview);
    EXPECT_EQ(preview->message_blink_animation(), nullptr);
    // With no blink, both the animation and the opacity effect are removed, and the text is shown
    // plainly.
    EXPECT_EQ(preview->message_widget()->graphicsEffect(), nullptr);
    EXPECT_TRUE(preview->message_widget()->isVisible());
}

TEST_F(ClientPreviewTest, TimerDigitsBlinkInPhaseWhileOverrun) {
    auto preview = make(960, 540);
    Update update;
    update.timer_blinking = true;
    update.apply(*preview);
    for (QPropertyAnimation* animation : preview->timer_animations()) {
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(animation->state(), QAbstractAnimation::Running);
        EXPECT_EQ(animation->duration(), 600);
    }
    EXPECT_NE(preview->main_label()->graphicsEffect(), nullptr);
    EXPECT_NE(preview->secondary_label()->graphicsEffect(), nullptr);
    QTest::qWait(150);
    // After 150 ms both timer lines' animations report the same time, so they blink in phase.
    EXPECT_EQ(preview->timer_animations()[0]->currentTime(), preview->timer_animations()[1]->currentTime());

    update.timer_blinking = false;
    update.apply(*preview);
    EXPECT_EQ(preview->main_label()->graphicsEffect(), nullptr);
    EXPECT_EQ(preview->secondary_label()->graphicsEffect(), nullptr);
    // Stopping the blink releases the animations, so the pointers become null.
    EXPECT_EQ(preview->timer_animations()[0], nullptr);
}

TEST_F(ClientPreviewTest, FrameWidthScalesWithTheStageAndPurpleWinsOverRed) {
    auto preview = make(1920, 1080);
    Update update;
    update.apply(*preview);
    EXPECT_FALSE(preview->border_frame()->isVisible()) << "no frame requested";

    update.timer_blinking = true;
    update.apply(*preview);
    EXPECT_TRUE(preview->border_frame()->isVisible());
    EXPECT_EQ(preview->border_color(), QStringLiteral("#FF3B30"));
    // While the timers blink, a red frame 30 px wide covers the whole 1920 px preview.
    EXPECT_EQ(preview->border_width(), 30);
    EXPECT_EQ(preview->border_frame()->geometry(), preview->rect());

    preview->set_preview_border(true);
    update.apply(*preview);
    // The preview border's purple replaces the blinking red.
    EXPECT_EQ(preview->border_color(), QStringLiteral("#9B5DE5"));

    preview->resize(600, 338);
    // Resizing alone recomputes the width, without a new update: 9 px at 600 wide, 2 px at 50
    // wide.
    EXPECT_EQ(preview->border_width(), 9);
    preview->resize(50, 28);
    EXPECT_EQ(preview->border_width(), 2);

    // What the viewer sees: the frame's colour at the edge, the stage inside.
    preview->resize(1920, 1080);
    preview->set_preview_border(false);
    update.timer_blinking = false;
    update.apply(*preview);
    EXPECT_FALSE(preview->border_frame()->isVisible());
    preview->set_preview_border(true);
    const QImage image = preview->grab().toImage();
    // At 1920 px the frame is 30 px wide, so x = 15 lies inside it and x = 45 lies on the stage.
    EXPECT_EQ(image.pixelColor(15, 540), QColor("#9B5DE5"));
    EXPECT_NE(image.pixelColor(45, 540), QColor("#9B5DE5"));
}

// A preview built with frames off shows none, whether from the preview flag, from blinking or
// after a resize.
TEST_F(ClientPreviewTest, AnInstanceWithoutFramesNeverShowsOne) {
    auto preview = make(1920, 1080, false);
    preview->set_preview_border(true);
    Update update;
    update.timer_blinking = true;
    update.apply(*preview);
    preview->resize(1280, 720);
    EXPECT_FALSE(preview->border_frame()->isVisible());
}

// QWidget::children lists siblings in stacking order, so this checks that the frame is drawn above
// the message and the overlay above everything.
TEST_F(ClientPreviewTest, StackingOrderEndsWithFrameThenVeil) {
    auto preview = make(1920, 1080);
    preview->set_dimmed(true);
    Update update;
    update.message = MessageState{"Antenne", "white", BlinkMode::NONE, true};
    update.timer_blinking = true;
    update.apply(*preview);
    const QList<QWidget*> expected{preview->main_label(),     preview->secondary_label(), preview->message_band(),
                                   preview->message_widget(), preview->border_frame(),    preview->overlay()};
    QList<QWidget*> order;
    for (QObject* child : preview->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child); widget != nullptr && expected.contains(widget)) {
            order.append(widget);
        }
    }
    EXPECT_EQ(order, expected);
    EXPECT_EQ(preview->overlay()->geometry(), preview->rect());
    // The overlay lets mouse events pass through to the widgets below.
    EXPECT_TRUE(preview->overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(ClientPreviewTest, DimOverlayVeilsTheWholeStage) {
    auto preview = make(640, 360);
    // The content's background is set to pure black so the veil's colour can be measured over it.
    preview->setStyleSheet(QStringLiteral("#previewContent { background: #000000; }"));
    Update update;
    update.message = MessageState{"Antenne", "white", BlinkMode::NONE, false};
    update.timer_blinking = true;
    preview->set_dimmed(true);
    update.apply(*preview);
    EXPECT_TRUE(preview->overlay()->isVisible());
    const QImage image = preview->grab().toImage();
    // Mid-grey at 155/255 over black, and over the red frame.
    const QColor over_black = image.pixelColor(320, 20);
    // A mid-grey of about 128 at 155/255 over black gives 128 · 155 / 255 ≈ 78 on each channel.
    EXPECT_NEAR(over_black.red(), 78, 2);
    EXPECT_EQ(over_black.red(), over_black.blue());
    const QColor over_frame = image.pixelColor(3, 180);
    // Over the red frame, red still exceeds green by more than 40, while the veil raises green
    // above 60.
    EXPECT_GT(over_frame.red(), over_frame.green() + 40);
    EXPECT_GT(over_frame.green(), 60) << "the veil lightens the frame";

    preview->set_dimmed(false);
    // Turning dimming off hides the overlay at once, with no new update.
    EXPECT_FALSE(preview->overlay()->isVisible());
}

}  // namespace

namespace {

// Pixels of a label drawn in exactly that colour.
int pixels_of(QWidget* widget, const QColor& color) {
    // Only exact matches are counted, so antialiased edge pixels in blended colours are left out.
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == color ? 1 : 0;
    }
    return count;
}

TEST_F(ClientPreviewTest, TimerDigitsRedrawWhenColourOrTextChanges) {
    auto preview = make(640, 360);
    Update update;
    update.timer_color = QStringLiteral("#FF9500");
    update.apply(*preview);
    const int orange = pixels_of(preview->main_label(), QColor("#FF9500"));
    // At 640 × 360 the main digits leave more than 1000 pixels of pure orange.
    EXPECT_GT(orange, 1000);
    EXPECT_GT(pixels_of(preview->secondary_label(), QColor("#FF9500")), 100) << "both lines share the colour";

    update.timer_color = QStringLiteral("#FF3B30");
    update.apply(*preview);
    // No orange pixel remains, so the whole label was redrawn in the new colour.
    EXPECT_EQ(pixels_of(preview->main_label(), QColor("#FF9500")), 0);
    EXPECT_GT(pixels_of(preview->main_label(), QColor("#FF3B30")), 1000);

    update.countdown = 1111.0;  // "18:31": far less ink than "20:34"
    update.apply(*preview);
    // The count is compared against the orange "20:34" because changing the colour leaves the
    // digit shapes unchanged.
    EXPECT_LT(pixels_of(preview->main_label(), QColor("#FF3B30")), orange);
}

TEST_F(ClientPreviewTest, LiveScrollingAndRefreshesLeaveNoTraceOnScreen) {
    // Scroll steps repaint only where the text was and is, and refreshes
    // repaint nothing that has not changed: what the window shows must still
    // be the whole stage drawn afresh.
    // At 1920 px a tick moves the text 3 px, more than the slack round its ink.
    auto preview = make(1920, 1080);
    preview->setStyleSheet(QStringLiteral("#previewContent { background: #000000; }"));
    Update update;
    update.message = MessageState{"Pub dans trente secondes", "yellow", BlinkMode::NONE, true};
    update.scrolling = true;
    update.apply(*preview);
    kestrova::ScrollingMessage* line = preview->message_widget();
    // The text is placed at x 300 so that every scroll step below moves it across drawn stage.
    line->set_text_x(300.0);
    line->update();
    // Pixels where the window's content differs from a fresh drawing of the
    // same state (-1: not even the same size).
    const auto traces = [&] {
        QCoreApplication::processEvents();
        // A scroll tick that ran just now has its repaint still posted.
        QCoreApplication::sendPostedEvents();
        // The screen grab shows what the window currently displays; grab() renders the same widget
        // afresh, and the two must match pixel for pixel.
        const QImage shown =
            preview->screen()->grabWindow(preview->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage afresh = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (shown.size() != afresh.size()) return -1;
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) differing += shown.pixel(x, y) != afresh.pixel(x, y) ? 1 : 0;
        }
        return differing;
    };
    // Twelve scroll ticks, with every third (steps 0, 3, 6 and 9) also sending an update whose
    // countdown is one second lower.
    for (int step = 0; step < 12; ++step) {
        // One scroll tick, exactly as the widget's own timer would run it.
        line->_advance();
        if (step % 3 == 0) {
            update.countdown -= 1.0;
            update.apply(*preview);
        }
        ASSERT_EQ(traces(), 0) << "step " << step;
    }
    update.message.text = "Retour";  // a shorter text, then its band taken away
    update.apply(*preview);
    EXPECT_EQ(traces(), 0);
    // Removing the band must also clear its old area from the screen.
    update.message.background_enabled = false;
    update.apply(*preview);
    EXPECT_EQ(traces(), 0);
}

}  // namespace
