// The main of every test program: an offscreen Qt application, a per-test data folder
// and GoogleTest.
#include <QGuiApplication>
#include <QTemporaryDir>
#include <clocale>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never touch the user's own data: every test program gets its own data folder.
    QTemporaryDir data;
    if (qEnvironmentVariableIsEmpty("KORVANE_DATA_DIR")) qputenv("KORVANE_DATA_DIR", data.path().toUtf8());
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
