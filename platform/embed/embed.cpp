#include "platform/embed/embed.h"

#include "platform/system/system.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>
#include <dlfcn.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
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

void tuneAllocator() {
#if defined(__GLIBC__)
    // Decoded posters, shadows and scaled copies are blocks of hundreds of kilobytes, made on
    // the decoding threads and freed on the UI thread as the caches turn over. glibc raises its
    // mmap threshold to the largest block freed, after which such blocks come from the heaps,
    // where the holes they leave are kept: over a browse the heaps grew by 150 MB more than
    // the caches held. A fixed threshold keeps every large block mapped on its own and given
    // back when freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // glibc gives each thread that allocates an arena of its own, up to eight per core: the
    // player's, the decoders' and the network's threads made 36, each keeping the memory
    // freed in it. A few arenas serve them as well and keep far less of it.
    mallopt(M_ARENA_MAX, 4);
#endif
}

int run(int argc, char** argv) {
    tuneAllocator();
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
