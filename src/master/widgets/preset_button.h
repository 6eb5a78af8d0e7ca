#pragma once
// Console buttons that paint or decorate themselves: a preset button that can
// show a lock over its title, and a round colour swatch.
#include <QColor>
#include <QLabel>
#include <QPushButton>

namespace kestrova {

class PresetButton : public QPushButton {
    Q_OBJECT

public:
    explicit PresetButton(const QString& title, QWidget* parent = nullptr);

    // The title stays in place under the half-transparent lock.
    void set_lock_overlay(bool locked);
    QLabel* lock_label() const { return lock_overlay; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* lock_overlay = nullptr;
};

class ColorButton : public QPushButton {
    Q_OBJECT

public:
    explicit ColorButton(const QString& color, QWidget* parent = nullptr);

    QColor swatch_color() const { return swatch; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor swatch;
};

}  // namespace kestrova
