// The fallback console's message line, its preview and the reduced document
// it publishes; texts full of Tcl syntax must show as typed and run nothing.
#include "common/display_state.h"
#include "tk/tk_fixture.h"

namespace kestrova::testing {
namespace {

// Tk widget paths of the message row and of the colour and blink options row in the console.
const std::string MESSAGE_ROW = ".console.content.controls.message";
const std::string OPTIONS = ".console.content.controls.options";

// Sending trims the surrounding spaces and uppercases with full Unicode rules, so é becomes É and
// ß becomes SS; the preview is white by default.
TEST_F(TkConsoleTest, ASentMessageIsPreviewedAndPublishedInUpperCase) {
    open({make_preset(1, "Journal", 600)});
    window->set_variable(window->message_var, "  fin de l'émission, straße  ");
    invoke(MESSAGE_ROW + ".send");
    EXPECT_EQ(text(window->preview_message), "FIN DE L'ÉMISSION, STRASSE");
    EXPECT_EQ(window->widget_option(window->preview_message, "-fg"), "#FFFFFF");

    const Json document = published();
    // main and secondary come from the 600 s preset, as 10:00 and 00:00.
    const Json expected = Json::parse(R"({"main": "10:00", "secondary": "00:00",
        "message": {"text": "FIN DE L'ÉMISSION, STRASSE", "color": "#FFFFFF", "blink": "none"}})");
    EXPECT_EQ(document["main"], expected["main"]);
    EXPECT_EQ(document["secondary"], expected["secondary"]);
    EXPECT_EQ(document["message"], expected["message"]);
    std::vector<std::string> keys;
    for (const auto& item : document.items()) keys.push_back(item.key());
    // The document has exactly these four keys in this order, with revision appended last.
    EXPECT_EQ(keys, (std::vector<std::string>{"main", "secondary", "message", "revision"}));

    // Text made only of whitespace trims to empty, which clears both the preview and the published
    // text.
    window->set_variable(window->message_var, " \t ");
    window->send_message();
    EXPECT_EQ(text(window->preview_message), "");
    EXPECT_EQ(published()["message"]["text"], "");
}

TEST_F(TkConsoleTest, BlinkAppliesOnlyOnAColourPressOrASend) {
    open({make_preset(1, "Journal", 600)});
    window->set_variable(window->message_var, "silence");
    window->send_message();

    // Setting blink_var and refreshing is not enough to publish the new blink mode.
    window->set_variable(window->blink_var, "fast");
    window->_refresh();
    EXPECT_EQ(published()["message"]["blink"], "none");

    // The red square sets color_var to red, which maps to #FF3B30 in the document, in the preview
    // text and in the square's own indicator.
    invoke(OPTIONS + ".color_red");
    EXPECT_EQ(window->variable(window->color_var), "red");
    EXPECT_EQ(published()["message"]["color"], "#FF3B30");
    EXPECT_EQ(published()["message"]["blink"], "fast");
    EXPECT_EQ(window->widget_option(window->preview_message, "-fg"), "#FF3B30");
    EXPECT_EQ(window->widget_option(OPTIONS + ".color_red", "-selectcolor"), "#FF3B30");

    window->set_variable(window->blink_var, "slow");
    invoke(MESSAGE_ROW + ".send");
    EXPECT_EQ(published()["message"]["blink"], "slow");
    EXPECT_EQ(published()["message"]["text"], "SILENCE");
}

TEST_F(TkConsoleTest, AColourNameOutsideThePaletteShowsWhite) {
    // A colour name the palette does not know falls back to white for the preview and the
    // document, but stays as typed in the variable.
    Preset odd = make_preset(1, "Journal", 600);
    odd.message.text = "texte";
    odd.message.color = "purple";
    open({odd});
    EXPECT_EQ(text(window->preview_message), "TEXTE");
    EXPECT_EQ(window->widget_option(window->preview_message, "-fg"), "#FFFFFF");
    EXPECT_EQ(published()["message"]["color"], "#FFFFFF");
    EXPECT_EQ(window->variable(window->color_var), "purple");  // so no colour square is selected
}

TEST_F(TkConsoleTest, TextsFullOfTclSyntaxShowAsTypedAndRunNothing) {
    // The message and the preset name hold brackets, braces, quotes, a backslash and $ references;
    // had any of them reached Tcl evaluation, ::ran would now exist.
    const std::string nasty = "[set ::ran 1] {x} \"q\" \\n $tcl_version; exec true ] [ {";
    Preset preset = make_preset(1, "[set ::ran 2] $env(HOME) {", 600);
    open({preset});
    EXPECT_EQ(text(window->preset_name), preset.name);

    window->set_variable(window->message_var, nasty);
    invoke(MESSAGE_ROW + ".send");
    window->process_events();
    // to_upper_unicode is the same conversion that sending applies, so the expected text is
    // computed instead of written out.
    EXPECT_EQ(text(window->preview_message), to_upper_unicode(nasty));
    EXPECT_EQ(published()["message"]["text"], to_upper_unicode(nasty));
    EXPECT_EQ(tcl({"info", "exists", "::ran"}), "0");

    // Typed into the entry widget itself, then sent with Return.
    const std::string entry = MESSAGE_ROW + ".entry";
    tcl({entry, "delete", "0", "end"});
    tcl({entry, "insert", "end", "a $b [c] {d"});
    // Forcing focus and processing events lets the generated Return reach the entry's binding,
    // which tests the keyboard path instead of a direct call.
    tcl({"focus", "-force", entry});
    window->process_events();
    tcl({"event", "generate", entry, "<Return>"});
    window->process_events();
    EXPECT_EQ(published()["message"]["text"], "A $B [C] {D");
    EXPECT_EQ(tcl({"info", "exists", "::ran"}), "0");
}

TEST_F(TkConsoleTest, TextOutsideTheBasicPlaneTravelsUnchanged) {
    open({});
    // 🎬 lies outside the Basic Multilingual Plane: the variable must give it back unchanged, and
    // uppercasing changes à but leaves 🎬 as it is.
    window->set_variable(window->message_var, "à l'antenne 🎬 ok");
    window->send_message();
    EXPECT_EQ(window->variable(window->message_var), "à l'antenne 🎬 ok");
    EXPECT_EQ(published()["message"]["text"], "À L'ANTENNE 🎬 OK");
    EXPECT_NO_THROW(published().dump());
}

TEST_F(TkConsoleTest, WithoutAPublisherOrAddressTheConsoleStillWorks) {
    // With no publisher and an empty address no client label is made, yet sending, starting and
    // refreshing all work.
    open({make_preset(1, "Journal", 600)}, /*with_publisher=*/false, /*url=*/"");
    EXPECT_TRUE(window->client_label.empty());
    EXPECT_EQ(tcl({"winfo", "exists", ".console.client"}), "0");
    window->set_variable(window->message_var, "bonjour");
    window->send_message();
    window->start();
    // now drives the console's clock; 2 s after start the 10:00 countdown reads 09:58.
    now += 2;
    window->_refresh();
    EXPECT_EQ(text(window->preview_message), "BONJOUR");
    EXPECT_EQ(text(window->countdown_value), "09:58");
}

TEST_F(TkConsoleTest, TheServerAddressIsShownUnderThePresets) {
    open({}, true, "192.0.2.7:8765");
    // The label joins a fixed French prefix to the address passed to open.
    EXPECT_EQ(text(window->client_label), "CLIENT RÉSEAU : 192.0.2.7:8765");
}

}  // namespace
}  // namespace kestrova::testing
