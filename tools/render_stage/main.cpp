// Renders a ClientPreview at a given size for a given state to a PNG, on the
// offscreen platform, so a display stage can be looked at without a screen.
//
//   render_stage -o overrun.png --countdown -75 --message "Pub dans 30 s" --background
#include <CLI/CLI.hpp>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "common/display_state.h"
#include "common/models.h"
#include "master/widgets/client_preview.h"
#include "master/widgets/display_fonts.h"
#include "master/widgets/scrolling_message.h"

namespace {

// Each field starts at the default that the matching command-line option shows in its help.
struct Options {
    std::string output = "stage.png";
    int width = 1920;
    int height = 1080;
    kestrova::DisplaySource main_source = kestrova::DisplaySource::COUNTDOWN;
    kestrova::DisplaySource secondary_source = kestrova::DisplaySource::ELAPSED;
    double countdown = 300.0;
    double configured = 300.0;
    double elapsed = 0.0;
    int orange = 120;
    int red = 60;
    int counter_size = 160;
    std::string message;
    std::string color = "white";
    kestrova::BlinkMode blink = kestrova::BlinkMode::NONE;
    bool background = false;
    bool scrolling = false;
    int speed = 100;
    int position = 63;
    int font_scale = 200;
    bool console = false;
    bool preview_border = false;
    bool dimmed = false;
    int at_ms = 0;
    std::optional<double> scroll_x;
};

// Builds a state with two running timers. The countdown has the configured length and the
// remaining seconds as given, negative past the end. The elapsed timer has a length of zero.
kestrova::Json snapshot_of(const Options& options) {
    kestrova::TimerState countdown{"countdown", kestrova::TimerMode::COUNTDOWN, options.configured, options.countdown,
                                   kestrova::TimerStatus::RUNNING};
    kestrova::TimerState elapsed{"elapsed", kestrova::TimerMode::ELAPSED, 0.0, options.elapsed,
                                 kestrova::TimerStatus::RUNNING};
    return kestrova::Json{{"countdown", countdown.to_dict()}, {"elapsed", elapsed.to_dict()}};
}

int render(const Options& options) {
    const bool console = options.console;
    kestrova::ClientPreview preview(console ? 52 : 190, console ? 25 : 70, console ? 20 : 48, true);
    // The looks the console's and the studio window's style sheets give these frames.
    preview.setObjectName(console ? "masterPreview" : "journalistDisplay");
    preview.setStyleSheet(console ? "#masterPreview { background: #000000; border: 2px solid #8A8F99; }"
                                  : "#journalistDisplay { background: #000000; border: none; }");
    preview.resize(options.width, options.height);
    preview.show();

    const kestrova::Json snapshot = snapshot_of(options);
    const kestrova::MessageState message{options.message, options.color, options.blink, options.background};
    // Pushes the same state again on every call. The counter colour comes from the seconds left,
    // the configured length and the orange and red thresholds, and the counter blink from the
    // seconds left and the configured length, so the counter looks as the console would show it at
    // that moment.
    const auto update = [&] {
        preview.set_preview_border(options.preview_border);
        preview.update_state(snapshot, options.main_source, options.secondary_source, message, options.speed,
                             options.position, options.font_scale, options.scrolling, options.counter_size,
                             options.counter_size,
                             QString::fromStdString(kestrova::counter_color(options.countdown, options.configured,
                                                                            options.orange, options.red)),
                             kestrova::counter_should_blink(options.countdown, options.configured));
    };
    // The veil is set once; only the border and the state are pushed again while time runs.
    preview.set_dimmed(options.dimmed);
    update();
    // Let the scroll and the blinks run, refreshing every 50 ms as the console does.
    QElapsedTimer clock;
    clock.start();
    // Runs for at_ms of wall-clock time. Each pass handles events for up to 50 ms and then pushes
    // the state again. With the default of 0, the loop body never runs.
    while (clock.elapsed() < options.at_ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        update();
    }
    // One last pass handles any pending layout and paint events before the frame is grabbed.
    QCoreApplication::processEvents();
    // Applied after the loop, so the chosen x wins over wherever the scroll had moved the text,
    // and two renders can be compared frame for frame.
    if (options.scroll_x) preview.message_widget()->set_text_x(*options.scroll_x);

    // Grab what the window system shows: QWidget::render places children that
    // carry an opacity effect (the blinks) at twice their offset.
    preview.repaint();
    // Captures the window as the platform composed it, not through QWidget::render.
    const QImage image = preview.screen()->grabWindow(preview.winId()).toImage();
    // Exits with status 1 when the PNG cannot be written.
    if (!image.save(QString::fromStdString(options.output), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", options.output.c_str());
        return 1;
    }
    // Reports the size of the grabbed image.
    std::printf("%s: %dx%d\n", options.output.c_str(), image.width(), image.height());
    return 0;
}

}  // namespace

// Parses the command line first; Qt and the window exist only once the options are valid.
int main(int argc, char** argv) {
    Options options;
    CLI::App cli{"Render a display stage to a PNG"};
    // Maps the words accepted by --main and --secondary to sources; CheckedTransformer rejects any
    // other word.
    const std::map<std::string, kestrova::DisplaySource> sources{{"countdown", kestrova::DisplaySource::COUNTDOWN},
                                                                 {"elapsed", kestrova::DisplaySource::ELAPSED},
                                                                 {"none", kestrova::DisplaySource::NONE}};
    const std::map<std::string, kestrova::BlinkMode> blinks{
        {"none", kestrova::BlinkMode::NONE}, {"slow", kestrova::BlinkMode::SLOW}, {"fast", kestrova::BlinkMode::FAST}};
    cli.add_option("-o,--output", options.output, "PNG file to write")->capture_default_str();
    // Both dimensions are limited to 1 through 8192 pixels.
    cli.add_option("--width", options.width, "stage width in pixels")
        ->capture_default_str()
        ->check(CLI::Range(1, 8192));
    cli.add_option("--height", options.height, "stage height in pixels")
        ->capture_default_str()
        ->check(CLI::Range(1, 8192));
    cli.add_option("--main", options.main_source, "main line: countdown, elapsed or none")
        ->transform(CLI::CheckedTransformer(sources));
    cli.add_option("--secondary", options.secondary_source, "secondary line: countdown, elapsed or none")
        ->transform(CLI::CheckedTransformer(sources));
    // Not range-checked, so negative values reach the renderer and show an overrun.
    cli.add_option("--countdown", options.countdown, "countdown seconds left (negative past the end)")
        ->capture_default_str();
    cli.add_option("--configured", options.configured, "countdown length in seconds")->capture_default_str();
    cli.add_option("--elapsed", options.elapsed, "elapsed seconds")->capture_default_str();
    cli.add_option("--orange", options.orange, "orange threshold in seconds")->capture_default_str();
    cli.add_option("--red", options.red, "red threshold in seconds")->capture_default_str();
    cli.add_option("--counter-size", options.counter_size, "counter size in percent")
        ->capture_default_str()
        ->check(CLI::Range(50, 160));
    cli.add_option("--message", options.message, "message text (empty: no message)");
    cli.add_option("--color", options.color, "message colour name of the palette")->capture_default_str();
    cli.add_option("--blink", options.blink, "message blink: none, slow or fast")
        ->transform(CLI::CheckedTransformer(blinks));
    cli.add_flag("--background", options.background, "message on a coloured band");
    cli.add_flag("--scrolling", options.scrolling, "message scrolls");
    cli.add_option("--speed", options.speed, "scroll speed")->capture_default_str()->check(CLI::Range(20, 300));
    cli.add_option("--position", options.position, "message height in percent")
        ->capture_default_str()
        ->check(CLI::Range(0, 100));
    cli.add_option("--font-scale", options.font_scale, "message size in percent")
        ->capture_default_str()
        ->check(CLI::Range(50, 500));
    cli.add_flag("--console", options.console, "the console's miniature instead of the studio stage");
    cli.add_flag("--preview-border", options.preview_border, "purple preview frame (console)");
    cli.add_flag("--dimmed", options.dimmed, "grey veil of a studio output that is off (console)");
    cli.add_option("--at-ms", options.at_ms, "let scroll and blinks run this long before rendering")
        ->capture_default_str()
        ->check(CLI::Range(0, 60000));
    // Left unset unless given, and then the scroll position is whatever the run produced.
    cli.add_option("--scroll-x", options.scroll_x,
                   "put the scrolling text's left edge at this x (a fixed frame to compare renders)");
    // On a parse error or --help, this returns from main before any Qt object exists.
    CLI11_PARSE(cli, argc, argv);

    // Offscreen is chosen only when QT_QPA_PLATFORM is unset or empty, so a caller can still pick
    // another platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program name, so it never parses the tool's options. This count lives in
    // main, and so outlasts the application that keeps a reference to it.
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    // Fonts are set up after the application exists and before the stage is built.
    kestrova::ensure_display_fonts();
    return render(options);
}
