// The main of every test program: an offscreen Qt application, a per-test data folder
// and GoogleTest.
#include "support/program_env.h"

#include <QGuiApplication>
#include <clocale>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing_support::ProgramEnv env;
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
