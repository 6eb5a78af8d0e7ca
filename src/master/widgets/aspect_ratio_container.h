#pragma once
// Holds one widget in the largest centred 16:9 rectangle that fits, so a
// display stage always has the proportions of the studio screen.
#include <QRect>
#include <QWidget>

namespace kestrova {

class AspectRatioContainer : public QWidget {
    Q_OBJECT

public:
    explicit AspectRatioContainer(QWidget* content, QWidget* parent = nullptr);

    QWidget* content_widget() const { return content; }
    void update_content_geometry();
    // The 16:9 rectangle for a container of the given size.
    static QRect fitted_geometry(int width, int height);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content = nullptr;
};

}  // namespace kestrova
