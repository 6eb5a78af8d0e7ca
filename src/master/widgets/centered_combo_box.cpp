/*
 * Draws a dark rounded selector with centred text and a chevron, and replaces the native dropdown
 * with a frameless popup of push buttons, one per item. The popup is built on the first showPopup,
 * placed below or above the selector, and kept in step with the current index by marking the
 * chosen button. Key presses in the popup pass through eventFilter on the combo box, which moves
 * the selection or closes the popup.
 */
#include "master/widgets/centered_combo_box.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "master/widgets/stage_math.h"

namespace kestrova {

namespace {
const QColor TEXT_COLOR(0xF4, 0xF4, 0xF5);
const QColor DISABLED_TEXT_COLOR(0x85, 0x8A, 0x94);
const QColor OUTLINE(0x56, 0x5B, 0x67);
const QColor OUTLINE_HOVER(0x74, 0x7B, 0x8A);
const QColor FILL(0x3A, 0x3E, 0x47);
const QColor FILL_HOVER(0x46, 0x4B, 0x56);
constexpr double RADIUS = 8.0;
constexpr int POPUP_OFFSET = 3;

// Item buttons are matched by object name; the chosen property, set in _mark_chosen, gives the
// current item the same highlight as hover.
const char* const POPUP_STYLE =
    "QPushButton#blinkPopupItem { background: transparent; color: #F4F4F5; border: none; border-radius: 5px;"
    " padding: 4px 12px; text-align: left; font-weight: 600; }"
    "QPushButton#blinkPopupItem:hover, QPushButton#blinkPopupItem[chosen=\"true\"]"
    " { background: #1269D3; color: #FFFFFF; }";

void draw_rounded_panel(QPainter& painter, const QRect& area, const QColor& outline, const QColor& fill) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(fill);
    // Shrinking by one pixel keeps the 1px outline inside the widget so its right and bottom edges
    // are not clipped.
    painter.drawRoundedRect(area.adjusted(0, 0, -1, -1), RADIUS, RADIUS);
}
}  // namespace

DarkPopupFrame::DarkPopupFrame(QWidget* parent) : QFrame(parent) {}

void DarkPopupFrame::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    draw_rounded_panel(painter, rect(), OUTLINE, FILL);
}

CenteredComboBox::CenteredComboBox(QWidget* parent) : QComboBox(parent) {}

int CenteredComboBox::text_pixel_size() const {
    // Text is 32% of the widget height, never below 12px; a 50px tall selector draws 16px text.
    return static_cast<int>(std::max<long long>(12, round_ratio(height() * 32LL, 100)));
}

void CenteredComboBox::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const bool hovered = underMouse();
    draw_rounded_panel(painter, rect(), hovered ? OUTLINE_HOVER : OUTLINE, hovered ? FILL_HOVER : FILL);

    QFont text_font = font();
    text_font.setPixelSize(text_pixel_size());
    painter.setFont(text_font);
    painter.setPen(isEnabled() ? TEXT_COLOR : DISABLED_TEXT_COLOR);
    // The right 28px are left for the chevron, so centred text does not run under it.
    painter.drawText(rect().adjusted(8, 0, -28, 0), Qt::AlignCenter, currentText());

    painter.setPen(QPen(TEXT_COLOR, 2));
    const int x = width() - 16;
    const int y = static_cast<int>(floor_div(height(), 2));
    painter.drawLine(QPoint(x - 5, y - 2), QPoint(x, y + 3));
    painter.drawLine(QPoint(x, y + 3), QPoint(x + 5, y - 2));
}

// The buttons are made from the items present at this first build; each button's index is captured
// by value for its click handler.
void CenteredComboBox::_build_popup() {
    _popup = new DarkPopupFrame(this);
    // As a Qt::Popup the frame closes itself on a click outside it.
    _popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    _popup->setObjectName(QStringLiteral("blinkPopup"));
    _popup->setAttribute(Qt::WA_TranslucentBackground);  // lets the rounded corners show
    _popup->setFocusPolicy(Qt::StrongFocus);
    _popup->installEventFilter(this);
    _popup->setStyleSheet(QString::fromLatin1(POPUP_STYLE));
    auto* layout = new QVBoxLayout(_popup);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    for (int index = 0; index < count(); ++index) {
        auto* button = new QPushButton(itemText(index), _popup);
        button->setObjectName(QStringLiteral("blinkPopupItem"));
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedHeight(38);
        connect(button, &QPushButton::clicked, this, [this, index] { _choose_popup_item(index); });
        layout->addWidget(button);
        _popup_buttons.append(button);
    }
}

void CenteredComboBox::_mark_chosen() {
    for (int index = 0; index < _popup_buttons.size(); ++index) {
        QPushButton* button = _popup_buttons[index];
        button->setProperty("chosen", index == currentIndex());
        // Style sheets do not re-evaluate property selectors on their own, so each button is
        // unpolished and polished to pick up the new chosen value.
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
}

void CenteredComboBox::showPopup() {
    if (_popup == nullptr) _build_popup();
    if (_popup->isVisible()) {
        _popup->hide();
        return;
    }
    _mark_chosen();
    // The popup matches the selector's width and takes the height its layout asks for.
    const int popup_height = _popup->layout()->sizeHint().height();
    _popup->resize(width(), popup_height);

    QPoint position = mapToGlobal(QPoint(0, height() + POPUP_OFFSET));
    // Without any screen the popup always opens below.
    QScreen* host = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (host != nullptr) {
        const QRect available = host->availableGeometry();
        // Near the bottom of the screen the popup opens upwards instead.
        if (position.y() + popup_height > available.y() + available.height()) {
            position.setY(mapToGlobal(QPoint(0, 0)).y() - POPUP_OFFSET - popup_height);
        }
    }
    _popup->move(position);
    _popup->show();
    // Focus lets the popup receive the arrow and Enter keys handled in eventFilter.
    _popup->setFocus();
}

void CenteredComboBox::hidePopup() {
    if (_popup != nullptr) _popup->hide();
}

void CenteredComboBox::_choose_popup_item(int index) {
    setCurrentIndex(index);
    hidePopup();
}

bool CenteredComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _popup) return QComboBox::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        // A press on the selector itself closes the popup; replaying it would reopen it at once.
        const auto* press = static_cast<QMouseEvent*>(event);
        const QRect selector(mapToGlobal(QPoint(0, 0)), size());
        if (selector.contains(press->globalPosition().toPoint())) _popup->setAttribute(Qt::WA_NoMouseReplay);
        // Returning false lets the press go on, so the popup still closes as usual.
        return false;
    }
    if (event->type() != QEvent::KeyPress) return QComboBox::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    switch (key) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        // Closing leaves the index as it is; the arrow keys have already applied each step.
        case Qt::Key_Enter: hidePopup(); return true;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            if (count() == 0) return true;
            const int step = key == Qt::Key_Up ? -1 : 1;
            const int current = currentIndex();
            // Steps wrap around; with three items, Up from 0 gives (0 - 1 + 3) % 3 = 2. With no
            // current item Down starts at 0 and Up at the last item.
            const int next = current < 0 ? (step > 0 ? 0 : count() - 1) : (current + step + count()) % count();
            // The selection changes at once, so the combo box signals a change on every step, not
            // only when the popup closes.
            setCurrentIndex(next);
            _mark_chosen();
            return true;
        }
        default: return QComboBox::eventFilter(watched, event);
    }
}

}  // namespace kestrova
