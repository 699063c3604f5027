#include "platform/system/system.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSysInfo>
#include <cstdlib>
#include <vector>

namespace sys {
namespace {
std::vector<std::function<void()>>& hooks() {
    static std::vector<std::function<void()>> h;
    return h;
}
}  // namespace

bool startDetached(const QString& program, const QStringList& arguments) {
    if (program.isEmpty()) return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

void addExitHook(std::function<void()> hook) { hooks().push_back(std::move(hook)); }

void runExitHooks() {
    auto pending = std::move(hooks());
    hooks().clear();
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) (*it)();
}

void exitProgram(int code) {
    runExitHooks();
    if (QCoreApplication::instance()) {
        QCoreApplication::exit(code);
        return;
    }
    std::exit(code);
}

QString osVersion() { return QSysInfo::prettyProductName(); }

}  // namespace sys
