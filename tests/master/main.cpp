// One QApplication for every widget test of the file, kept alive until the
// tests end, on the platform chosen by QT_QPA_PLATFORM (offscreen in CTest).
#include <gtest/gtest.h>

#include <QApplication>

#include "master/widgets/display_fonts.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kestrova::ensure_display_fonts();
    return RUN_ALL_TESTS();
}
