// What the engine is started with.
#pragma once

#include <string>
#include <vector>

namespace runner {

struct Project {
    std::wstring assetsPath;   // the engine's asset folder
    std::wstring icuDataPath;  // "icudtl.dat"
    std::wstring modulePath;   // the application module, "app.so"
    std::vector<std::string> entryArguments;  // UTF-8, without the program's name
};

// The project laid out in a data folder: "<data>\engine_assets", "<data>\icudtl.dat",
// "<data>\app.so". The folder is absolute, so nothing depends on the working folder.
Project projectIn(const std::wstring& dataFolder);

}  // namespace runner
