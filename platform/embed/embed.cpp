#include "platform/embed/embed.h"

#include "platform/system/system.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace embed {

QString dataDir(const QString& programPath) {
    return QFileInfo(programPath).canonicalPath() + QStringLiteral("/data");
}

QString modulePath(const QString& dir) { return dir + QStringLiteral("/libapp.so"); }

namespace {
QString programLocation(const char* argv0) {
    // /proc/self/exe is the program's real file, whatever the working folder or argv[0].
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!self.isEmpty()) return self;
    return QFileInfo(QString::fromLocal8Bit(argv0)).canonicalFilePath();
}
}  // namespace

int run(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString module = modulePath(dataDir(programLocation(argc > 0 ? argv[0] : "")));
    void* handle = dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "korvane: cannot load the module %s: %s\n", qPrintable(module), dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<KorvaneModuleMain>(dlsym(handle, "korvane_module_main"));
    if (!entry) {
        std::fprintf(stderr, "korvane: %s has no entry\n", qPrintable(module));
        return 1;
    }
    // The arguments without the program name, as UTF-8.
    std::vector<std::string> args;
    for (const QString& a : app.arguments().mid(1)) args.push_back(a.toStdString());
    std::vector<const char*> ptrs;
    for (const auto& a : args) ptrs.push_back(a.c_str());
    const int started = entry(static_cast<int>(ptrs.size()), ptrs.data());
    if (started != 0) {
        sys::runExitHooks();
        return started;
    }
    const int code = app.exec();
    sys::runExitHooks();
    return code;
}

}  // namespace embed
