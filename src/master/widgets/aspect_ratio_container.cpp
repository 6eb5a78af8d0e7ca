/*
 * Keeps one child widget in the largest 16:9 rectangle that fits inside this container, centred,
 * and recomputes that rectangle on every resize.
 */
#include "master/widgets/aspect_ratio_container.h"

#include <QResizeEvent>
#include <algorithm>

#include "master/widgets/stage_math.h"

namespace kestrova {

AspectRatioContainer::AspectRatioContainer(QWidget* content_widget, QWidget* parent)
    : QWidget(parent), content(content_widget) {
    content->setParent(this);
    update_content_geometry();
}

QRect AspectRatioContainer::fitted_geometry(int width, int height) {
    // Width is capped by the 16:9 width of the height, then height follows from that width;
    // 1920x1200 gives 1920x1080 at y 60. The long long arithmetic keeps height*16 clear of int
    // overflow.
    const long long fitted_width = std::min<long long>(width, round_ratio(height * 16LL, 9));
    const long long fitted_height = std::min<long long>(height, round_ratio(fitted_width * 9, 16));
    return QRect(static_cast<int>(floor_div(width - fitted_width, 2)),
                 static_cast<int>(floor_div(height - fitted_height, 2)), static_cast<int>(fitted_width),
                 static_cast<int>(fitted_height));
}

void AspectRatioContainer::update_content_geometry() {
    content->setGeometry(fitted_geometry(width(), height()));
}

void AspectRatioContainer::resizeEvent(QResizeEvent* event) {
    update_content_geometry();
    QWidget::resizeEvent(event);
}

}  // namespace kestrova
