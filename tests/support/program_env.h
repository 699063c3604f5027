#pragma once
// What every test and benchmark program sets up before its Qt application: the offscreen
// platform unless one is named, and a data folder of its own unless one is named, so that no
// program touches the user's own data.
#include <QTemporaryDir>
#include <QtGlobal>

namespace testing_support {

struct ProgramEnv {
    QTemporaryDir data;
    ProgramEnv() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("KORVANE_DATA_DIR")) qputenv("KORVANE_DATA_DIR", data.path().toUtf8());
    }
};

}  // namespace testing_support
