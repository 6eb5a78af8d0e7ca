/*
 * Tests for four console widgets, each checked through what it shows rather than its internals.
 * Widget geometry, grabbed pixels and signal counts are compared with worked numbers. The
 * colour-button tests sample grabbed images through `ring_sample` and `near_color`, which
 * tolerates antialiased edges. The `CenteredComboBoxTest` fixture needs exactly two offscreen
 * screens, and each of its tests calls `place` before opening the popup so that the popup has a
 * screen to fit within. The icon test reads the pixmaps returned by `SymbolIcons` pixel by pixel.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "master/widgets/aspect_ratio_container.h"
#include "master/widgets/centered_combo_box.h"
#include "master/widgets/preset_button.h"
#include "master/widgets/symbol_icons.h"

using namespace kestrova;

namespace {

// The content keeps 16:9 and is centred. 640x480 is limited by width: 640 × 9/16 = 360 high, with
// (480 − 360)/2 = 60 above. 2560x1080 is limited by height: 1080 × 16/9 = 1920 wide, with 320 at
// each side. The cases expect the width rounded to nearest: 768 × 16/9 = 1365.3 gives 1365, and
// 100 × 16/9 = 177.8 gives 178, leaving (5000 − 178)/2 = 2411 at each side.
TEST(AspectRatioContainer, FitsTheLargestCentredSixteenByNine) {
    struct Case {
        QSize container;
        QRect content;
    };
    // A zero-sized container must give an empty content rectangle rather than a negative or
    // undefined one.
    const Case cases[] = {
        {{640, 480}, {0, 60, 640, 360}}, {{2560, 1080}, {320, 0, 1920, 1080}}, {{1366, 768}, {0, 0, 1365, 768}},
        {{0, 0}, {0, 0, 0, 0}},          {{5000, 100}, {2411, 0, 178, 100}},  // equal bars of 2411 px left and right
    };
    for (const Case& c : cases) {
        // The container takes the raw widget and reparents it, so the content is deleted with the
        // container at the end of each iteration.
        auto* content = new QWidget;
        AspectRatioContainer container(content);
        EXPECT_EQ(content->parentWidget(), &container);
        container.resize(c.container);
        container.show();
        EXPECT_EQ(content->geometry(), c.content) << c.container.width() << "x" << c.container.height();
    }
}

// Colour of the swatch at column x of its middle row.
QColor ring_sample(ColorButton& button, int x) {
    // Row 16 is the vertical middle of the 32 px button used below, so x walks straight across the
    // ring.
    return button.grab().toImage().pixelColor(x, 16);
}

// Edge pixels are antialiased: compare colours channel by channel with some slack.
::testing::AssertionResult near_color(const QColor& actual, const QColor& expected) {
    // Only the largest per-channel gap counts, and alpha is ignored; a gap of up to 24 on any
    // channel passes.
    const int distance = std::max({std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
                                   std::abs(actual.blue() - expected.blue())});
    if (distance <= 24) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name().toStdString() << " is not " << expected.name().toStdString();
}

TEST(ColorButton, CheckedSwatchHasAThickerBlueRing) {
    ColorButton button(QStringLiteral("#FF3B30"));
    button.resize(32, 32);
    button.show();
    EXPECT_TRUE(button.isCheckable());
    // The swatch has no text, so the grabbed pixels come from the painted circle alone.
    EXPECT_TRUE(button.text().isEmpty());
    // d = 30 from x = 1: the ring spans 1 to 2.95 unchecked, 1 to 4.75 checked.
    EXPECT_TRUE(near_color(ring_sample(button, 1), QColor("#3B3E46")));
    // At x = 3 the sample is just past the unchecked ring's inner edge at 2.95, so it shows the
    // fill colour.
    EXPECT_TRUE(near_color(ring_sample(button, 3), QColor("#FF3B30")));
    button.setChecked(true);
    // Checked, the ring reaches 4.75, so x = 2 and x = 3 both fall inside it, and x = 6 falls back
    // inside the fill.
    EXPECT_TRUE(near_color(ring_sample(button, 2), QColor("#0A84FF")));
    EXPECT_TRUE(near_color(ring_sample(button, 3), QColor("#0A84FF")));
    EXPECT_TRUE(near_color(ring_sample(button, 6), QColor("#FF3B30")));
}

TEST(PresetButton, LockShowsOverTheTitleAndLetsClicksThrough) {
    QWidget window;
    auto* button = new PresetButton(QStringLiteral("JT 20H"), &window);
    // The button spans x 10–190 and y 10–68 in the window, so its centre is at (100, 39), the
    // point used for the hit test and the click.
    button->setGeometry(10, 10, 180, 58);
    window.resize(200, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QLabel* lock = button->lock_label();
    EXPECT_FALSE(lock->isVisible());
    EXPECT_EQ(lock->objectName(), QStringLiteral("presetLockOverlay"));

    button->set_lock_overlay(true);
    EXPECT_TRUE(lock->isVisible());
    EXPECT_EQ(lock->text(), QStringLiteral("🔒"));
    // The overlay covers the whole button, so any click on the button would land on it unless it
    // lets mouse input pass.
    EXPECT_EQ(lock->geometry(), button->rect());
    // Children are stacked in list order, so being last means the overlay is painted on top.
    EXPECT_EQ(button->children().last(), lock) << "raised above the button's contents";
    EXPECT_EQ(button->text(), QStringLiteral("JT 20H")) << "the title stays underneath";
    // `childAt` must find the button itself at the centre, although the visible overlay covers
    // that point.
    EXPECT_EQ(window.childAt(100, 39), button) << "the lock takes no clicks";

    // Through the window, so the click is routed to whatever lies under it.
    QSignalSpy clicked(button, &QPushButton::clicked);
    // The click goes to the window handle rather than to the button, so Qt's own hit testing
    // decides the receiver.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(100, 39));
    EXPECT_EQ(clicked.count(), 1);

    // The overlay must track later resizes of the button, not only the size it had when it was
    // switched on.
    button->resize(120, 40);
    EXPECT_EQ(lock->geometry(), QRect(0, 0, 120, 40));
    button->set_lock_overlay(false);
    EXPECT_FALSE(lock->isVisible());
}

class CenteredComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Placement is checked on both screens, so the test cannot run with fewer than two.
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the tests run with two offscreen screens";
        // The combo is parented to `host`, which owns and deletes it; `combo` is only a non-owning
        // pointer.
        combo = new CenteredComboBox(&host);
        combo->addItems({QStringLiteral("Fixe"), QStringLiteral("Lent"), QStringLiteral("Rapide")});
        combo->setGeometry(0, 0, 154, 52);
        host.resize(154, 52);
    }
    // A popup left open would outlive the test and could affect the next one.
    void TearDown() override { combo->hidePopup(); }

    // Shows the selector with its top-left corner at a global position on a screen.
    void place(int screen, QPoint top_left) {
        // The screen is set before moving and showing, so the global position is read on the
        // intended screen.
        host.setScreen(QGuiApplication::screens().at(screen));
        host.move(top_left);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        // The check fails early if the window manager put the selector on another screen.
        ASSERT_EQ(combo->screen(), QGuiApplication::screens().at(screen));
    }

    QWidget host{nullptr, Qt::FramelessWindowHint};
    CenteredComboBox* combo = nullptr;
};

// The popup takes the selector's width of 154. Its expected height sums to 4 + 114 + 4 + 4 = 126,
// with one 38 px term per item. It opens 3 px from the selector: below gives y = 600 + 52 + 3 =
// 655.
TEST_F(CenteredComboBoxTest, PopupOpensBelowOrAboveWithinTheSelectorsScreen) {
    // 600 px from the top: on the tall primary screen there is room below...
    place(0, QPoint(300, 600));
    combo->showPopup();
    DarkPopupFrame* popup = combo->popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->objectName(), QStringLiteral("blinkPopup"));
    EXPECT_EQ(popup->width(), 154);
    EXPECT_EQ(popup->height(), 4 + 3 * 38 + 2 * 2 + 4);
    EXPECT_EQ(popup->pos(), QPoint(300, 600 + 52 + 3));
    combo->hidePopup();

    // ...but the second screen is only 720 px high: it opens upwards.
    place(1, QPoint(1920 + 300, 600));
    combo->showPopup();
    EXPECT_EQ(popup->pos(), QPoint(1920 + 300, 600 - 3 - popup->height()));
}

TEST_F(CenteredComboBoxTest, PressingTheSelectorAgainClosesThePopup) {
    place(0, QPoint(100, 100));
    combo->showPopup();
    EXPECT_TRUE(combo->popup()->isVisible());
    // A second `showPopup` while the popup is open toggles it closed instead of reopening it.
    combo->showPopup();
    EXPECT_FALSE(combo->popup()->isVisible());
}

TEST_F(CenteredComboBoxTest, KeysMoveTheChoiceRoundAndCloseThePopup) {
    place(0, QPoint(100, 100));
    combo->setCurrentIndex(2);
    combo->showPopup();
    DarkPopupFrame* popup = combo->popup();
    const auto chosen = [this] {
        QList<bool> marks;
        // Each popup button carries a boolean "chosen" property, so the marks list mirrors which
        // item is highlighted.
        for (QPushButton* button : combo->popup_buttons()) marks.append(button->property("chosen").toBool());
        return marks;
    };
    EXPECT_EQ(chosen(), (QList<bool>{false, false, true}));

    // Keys go to the popup itself, which must change the combo's current index while it stays
    // open.
    QTest::keyClick(popup, Qt::Key_Down);
    EXPECT_EQ(combo->currentIndex(), 0) << "Down on the last item wraps to the first";
    EXPECT_EQ(chosen(), (QList<bool>{true, false, false}));
    QTest::keyClick(popup, Qt::Key_Up);
    EXPECT_EQ(combo->currentIndex(), 2) << "Up on the first item wraps to the last";
    QTest::keyClick(popup, Qt::Key_Up);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_TRUE(popup->isVisible());

    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(combo->currentIndex(), 1) << "Return keeps the choice";

    combo->showPopup();
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());

    combo->showPopup();
    // A click on an item button selects it and closes the popup, just as Return does.
    QTest::mouseClick(combo->popup_buttons().at(0), Qt::LeftButton);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(CenteredComboBoxTest, SelectorTextNeverGoesBelowTwelvePixels) {
    // Each pair is a selector height and the expected text pixel size. Small heights are floored
    // at 12 px, so 20 and 10 both give 12.
    for (const auto& [height, pixels] : {std::pair{52, 17}, {20, 12}, {10, 12}, {100, 32}}) {
        combo->resize(154, height);
        EXPECT_EQ(combo->text_pixel_size(), pixels) << "height " << height;
    }
}

TEST(SymbolIcons, DrawsKeyboardAndPlusAsShapesAndOtherSymbolsAsText) {
    const QColor white("#F4F4F5");
    const QImage keyboard = SymbolIcons::symbol_pixmap(QStringLiteral("⌨")).toImage();
    // The keyboard symbol is drawn as shapes on a wide canvas, 232x96, unlike the square 96x96 of
    // the plus.
    EXPECT_EQ(keyboard.size(), QSize(232, 96));
    EXPECT_EQ(keyboard.pixelColor(55, 18), white) << "inside the first row's third key";
    // Alpha 0 at the gap between keys shows that the keys are drawn as separate shapes, not one
    // block.
    EXPECT_EQ(keyboard.pixelColor(28, 18).alpha(), 0) << "between the first two keys";
    EXPECT_EQ(keyboard.pixelColor(100, 75), white) << "space bar";

    const QImage plus = SymbolIcons::symbol_pixmap(QStringLiteral("+")).toImage();
    EXPECT_EQ(plus.size(), QSize(96, 96));
    EXPECT_EQ(plus.pixelColor(48, 20), white);
    EXPECT_EQ(plus.pixelColor(20, 48), white);
    // The corner (20, 20) lies off both bars of the plus, so it must stay transparent.
    EXPECT_EQ(plus.pixelColor(20, 20).alpha(), 0);

    const QImage gear = SymbolIcons::symbol_pixmap(QStringLiteral("⚙")).toImage();
    // The gear has no pixel layout to check, so the test counts pixels more than half opaque to
    // show that some ink was drawn as text.
    int inked = 0;
    for (int y = 0; y < gear.height(); ++y) {
        for (int x = 0; x < gear.width(); ++x) inked += gear.pixelColor(x, y).alpha() > 128 ? 1 : 0;
    }
    EXPECT_GT(inked, 300);
    EXPECT_FALSE(SymbolIcons::symbol_icon(QStringLiteral("🗑")).isNull());
}

}  // namespace
