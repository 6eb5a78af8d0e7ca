/*
 * Builds two self-drawn console buttons. The preset button carries a hidden, half-transparent lock
 * label. set_lock_overlay shows that label over the whole button, and resizeEvent keeps it matched
 * to the button's size. The colour button is checkable and paints its own round swatch in place of
 * the usual button face.
 */
#include "master/widgets/preset_button.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

namespace kestrova {

PresetButton::PresetButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {
    lock_overlay = new QLabel(QStringLiteral("🔒"), this);
    lock_overlay->setObjectName(QStringLiteral("presetLockOverlay"));
    lock_overlay->setAlignment(Qt::AlignCenter);
    // The button stays clickable wherever the lock covers it.
    lock_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* effect = new QGraphicsOpacityEffect(lock_overlay);
    effect->setOpacity(0.6);
    lock_overlay->setGraphicsEffect(effect);
    lock_overlay->hide();
}

void PresetButton::set_lock_overlay(bool locked) {
    lock_overlay->setVisible(locked);
    if (locked) {
        // Sizing and raising on every show, not only on resize, keeps the lock over the whole
        // button and above any sibling children added after it.
        lock_overlay->setGeometry(rect());
        lock_overlay->raise();
    }
}

void PresetButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    lock_overlay->setGeometry(rect());
}

ColorButton::ColorButton(const QString& color, QWidget* parent) : QPushButton(parent), swatch(color) {
    setCheckable(true);
}

void ColorButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The circle is the shorter side less two pixels, centred: on a 30 × 20 button it is 18
    // across, with its top-left at (6, 1).
    const double diameter = std::min(width(), height()) - 2;
    const QRectF circle((width() - diameter) / 2.0, (height() - diameter) / 2.0, diameter, diameter);
    // The ring shows the choice: thick and blue when chosen, thin and grey otherwise.
    painter.setBrush(isChecked() ? QColor(0x0A, 0x84, 0xFF) : QColor(0x3B, 0x3E, 0x46));
    painter.drawEllipse(circle);
    // The swatch is painted over the ring, inset by an eighth of the diameter when checked and by
    // 6.5 % otherwise. With an 18 px circle the visible ring is then 2.25 px or about 1.17 px
    // wide.
    const double inset = diameter * (isChecked() ? 0.125 : 0.065);
    painter.setBrush(swatch);
    painter.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
}

}  // namespace kestrova
