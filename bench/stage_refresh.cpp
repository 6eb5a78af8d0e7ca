// One refresh of a display stage: update_state with a running countdown and a
// scrolling message on screen, one scroll step, then a render of the whole
// stage into an image.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "common/models.h"
#include "master/widgets/client_preview.h"
#include "master/widgets/display_fonts.h"
#include "master/widgets/scrolling_message.h"

namespace {

kestrova::Json snapshot(double countdown, double elapsed) {
    using kestrova::TimerState;
    return kestrova::Json{
        {"countdown",
         TimerState{"countdown", kestrova::TimerMode::COUNTDOWN, 3600.0, countdown, kestrova::TimerStatus::RUNNING}
             .to_dict()},
        {"elapsed",
         TimerState{"elapsed", kestrova::TimerMode::ELAPSED, 0.0, elapsed, kestrova::TimerStatus::RUNNING}.to_dict()}};
}

void refresh_stage(benchmark::State& state, int width, int height, bool console) {
    kestrova::ClientPreview preview(console ? 52 : 190, console ? 25 : 70, console ? 20 : 48, true);
    preview.setObjectName(console ? "masterPreview" : "journalistDisplay");
    preview.setStyleSheet(console ? "#masterPreview { background: #000000; border: 2px solid #8A8F99; }"
                                  : "#journalistDisplay { background: #000000; border: none; }");
    preview.resize(width, height);
    preview.show();
    const kestrova::MessageState message{"Retour plateau dans trente secondes", "yellow", kestrova::BlinkMode::NONE,
                                         true};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    double countdown = 1800.0;
    const auto refresh = [&] {
        preview.update_state(snapshot(countdown, 3600.0 - countdown), kestrova::DisplaySource::COUNTDOWN,
                             kestrova::DisplaySource::ELAPSED, message, 100, 63, 200, true, 160, 160, "#FFFFFF", false);
    };
    // A new text starts beyond the right edge; bring it on screen so that
    // every refresh draws it, as it does for almost the whole crossing.
    refresh();
    kestrova::ScrollingMessage* line = preview.message_widget();
    line->set_text_x(width / 10.0);
    for (auto _ : state) {
        // 50 ms per refresh, as the console's timer runs, and one scroll step.
        countdown -= 0.05;
        refresh();
        line->_advance();
        if (line->text_x() < 0) line->set_text_x(width / 10.0);
        preview.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_StudioStageRefresh(benchmark::State& state) {
    refresh_stage(state, 1920, 1080, false);
}
void BM_ConsolePreviewRefresh(benchmark::State& state) {
    refresh_stage(state, 600, 338, true);
}

BENCHMARK(BM_StudioStageRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConsolePreviewRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    kestrova::ensure_display_fonts();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
