// The default asset folder: data/assets beside the program and beside the engine library,
// filled by the build; asset names may carry the "assets/" prefix.
#include "platform/ui/svg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(Assets, DefaultFoldersAreBesideTheProgramAndTheEngine) {
    const QStringList roots = ui::svg::defaultAssetRoots();
    const QString program = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absoluteDir().filePath("data/assets");
    EXPECT_TRUE(roots.contains(program)) << roots.join(' ').toStdString();
    Dl_info info{};
    ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&ui::svg::readAsset), &info));
    const QString engine = QFileInfo(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath()).absoluteDir().filePath("data/assets");
    EXPECT_TRUE(roots.contains(engine)) << roots.join(' ').toStdString();
    // The build copied the project's assets beside the engine.
    EXPECT_TRUE(QFile::exists(engine + "/fonts/LICENSE"));
}

TEST(Assets, NamesAreFoundWithOrWithoutTheAssetsPrefix) {
    const QByteArray expected = [] {
        for (const QString& root : ui::svg::defaultAssetRoots()) {
            QFile f(root + "/fonts/LICENSE");
            if (f.open(QIODevice::ReadOnly)) return f.readAll();
        }
        return QByteArray();
    }();
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(ui::svg::readAsset("fonts/LICENSE"), expected);
    EXPECT_EQ(ui::svg::readAsset("assets/fonts/LICENSE"), expected);
    EXPECT_TRUE(ui::svg::readAsset("assets/none/missing.svg").isEmpty());
}

}  // namespace
