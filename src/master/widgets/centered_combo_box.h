#pragma once
// A dark selector that opens a popup of its own instead of the platform's
// native menu, so that it looks and behaves the same on every system.
#include <QComboBox>
#include <QFrame>
#include <QList>
#include <QPushButton>

namespace kestrova {

// The rounded, opaque frame of the selector's popup.
class DarkPopupFrame : public QFrame {
    Q_OBJECT

public:
    explicit DarkPopupFrame(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CenteredComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit CenteredComboBox(QWidget* parent = nullptr);

    // Opens the popup, or closes it when it is already open.
    void showPopup() override;
    void hidePopup() override;
    void _choose_popup_item(int index);

    DarkPopupFrame* popup() const { return _popup; }
    const QList<QPushButton*>& popup_buttons() const { return _popup_buttons; }
    // Pixel size of the text the selector draws.
    int text_pixel_size() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _build_popup();
    void _mark_chosen();

    DarkPopupFrame* _popup = nullptr;
    QList<QPushButton*> _popup_buttons;
};

}  // namespace kestrova
