// What korvane.exe carries, read back from the file under wine: the version block, the
// manifest, the icon group and the kind of program.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::wstring programPath() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path);
    return p.substr(0, p.find_last_of(L"\\/")) + L"\\korvane.exe";
}

class ProgramFile : public ::testing::Test {
protected:
    void SetUp() override {
        image = LoadLibraryExW(programPath().c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(image, nullptr);
    }
    void TearDown() override { FreeLibrary(image); }

    std::string resource(LPCWSTR type, LPCWSTR name) const {
        HRSRC found = FindResourceW(image, name, type);
        if (!found) return {};
        const void* data = LockResource(LoadResource(image, found));
        return std::string(static_cast<const char*>(data), SizeofResource(image, found));
    }

    HMODULE image = nullptr;
};

TEST_F(ProgramFile, VersionBlockInEnglishWithTheFixedTexts) {
    const std::wstring path = programPath();
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &unused);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, (2u << 16) | 0u);
    EXPECT_EQ(fixed->dwFileVersionLS, (9u << 16) | 217u);
    EXPECT_EQ(fixed->dwProductVersionMS, (2u << 16) | 0u);
    EXPECT_EQ(fixed->dwProductVersionLS, (9u << 16) | 217u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    struct Translation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    ASSERT_EQ(length, sizeof(Translation));
    EXPECT_EQ(translation->language, 0x0409);
    EXPECT_EQ(translation->codePage, 1252);

    const std::vector<std::pair<std::wstring, std::wstring>> texts = {
        {L"FileVersion", L"2.0.9+217"},
        {L"ProductVersion", L"2.0.9+217"},
        {L"ProductName", L"Korvane"},
        {L"FileDescription", L"Korvane"},
        {L"InternalName", L"korvane"},
        {L"OriginalFilename", L"korvane.exe"},
        // These two name the per-user data folder: they never change.
        {L"CompanyName", L"Korvane"},
        {L"LegalCopyright", L"Copyright (C) 2026 Korvane. All rights reserved."},
    };
    for (const auto& [key, expected] : texts) {
        wchar_t* value = nullptr;
        const std::wstring query = L"\\StringFileInfo\\040904e4\\" + key;
        ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
            << std::string(key.begin(), key.end());
        EXPECT_EQ(std::wstring(value), expected) << std::string(key.begin(), key.end());
    }
}

TEST_F(ProgramFile, ManifestRunsAsInvokerPerMonitorAwareOnWindows10And11) {
    const std::string manifest = resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty());
    for (const char* part : {"level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2</dpiAwareness>",
                             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
}

TEST_F(ProgramFile, IconGroupHoldsSevenSizesOf32Bits) {
#pragma pack(push, 2)
    struct GroupHeader {
        WORD reserved;
        WORD type;
        WORD count;
    };
    struct GroupEntry {
        BYTE width;
        BYTE height;
        BYTE colours;
        BYTE reserved;
        WORD planes;
        WORD bitCount;
        DWORD bytes;
        WORD id;
    };
#pragma pack(pop)
    const std::string group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(101));
    ASSERT_GE(group.size(), sizeof(GroupHeader));
    const auto* header = reinterpret_cast<const GroupHeader*>(group.data());
    EXPECT_EQ(header->type, 1);
    ASSERT_EQ(header->count, 7);
    ASSERT_EQ(group.size(), sizeof(GroupHeader) + 7 * sizeof(GroupEntry));
    const auto* entries = reinterpret_cast<const GroupEntry*>(group.data() + sizeof(GroupHeader));
    std::vector<int> sizes;
    for (int i = 0; i < header->count; ++i) {
        // 0 stands for 256.
        sizes.push_back(entries[i].width == 0 ? 256 : entries[i].width);
        EXPECT_EQ(entries[i].width, entries[i].height);
        EXPECT_EQ(entries[i].bitCount, 32);
        EXPECT_FALSE(resource(RT_ICON, MAKEINTRESOURCEW(entries[i].id)).empty());
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
}

TEST(ProgramImage, A64BitGuiProgramThatImportsTheEmbeddingAndBothPlugins) {
    HMODULE image = LoadLibraryExW(programPath().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(image, nullptr);
    const auto* base = reinterpret_cast<const BYTE*>(image);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::vector<std::string> imports;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        std::string name(reinterpret_cast<const char*>(base + d->Name));
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        imports.push_back(name);
    }
    FreeLibrary(image);
    for (const char* lib : {"korvane_embed.dll", "korvane_video_libraries.dll", "korvane_video_output.dll",
                            "user32.dll", "kernel32.dll", "shell32.dll", "ole32.dll", "advapi32.dll", "dwmapi.dll"})
        EXPECT_NE(std::find(imports.begin(), imports.end(), lib), imports.end()) << lib;
}

}  // namespace
