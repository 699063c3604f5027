#include "runner/windows/project.h"

namespace runner {

Project projectIn(const std::wstring& dataFolder) {
    Project p;
    p.assetsPath = dataFolder + L"\\engine_assets";
    p.icuDataPath = dataFolder + L"\\icudtl.dat";
    p.modulePath = dataFolder + L"\\app.so";
    return p;
}

}  // namespace runner
