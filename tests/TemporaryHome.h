#pragma once

// A home of the process's own for the test, benchmark and fuzzer programs: HOME, the XDG folders and
// Documents in a fresh temporary folder, removed when the process ends. Processors write factory
// presets into Documents and read user impulses from it, so none of these programs may see the
// user's. Made before any framework code runs, since the framework reads HOME when asked for a folder.
// On Windows the folders come from the shell, and scripts/test-windows.sh gives Wine a home of its own.
#if ! defined(_WIN32)

 #include <cstdio>
 #include <cstdlib>
 #include <filesystem>
 #include <string>
 #include <system_error>
 #include <unistd.h>

namespace vesperineTests
{
class TemporaryHome
{
public:
    TemporaryHome()
    {
        auto pattern = (std::filesystem::temp_directory_path() / "vesperine-home-XXXXXX").string();
        if (::mkdtemp (pattern.data()) == nullptr)
        {
            std::perror ("vesperine: no temporary home");
            std::exit (1);
        }
        folder = pattern;
        ::setenv ("HOME", folder.c_str(), 1);
        const std::pair<const char*, const char*> xdgFolders[] = {
            { "XDG_CONFIG_HOME", ".config" },
            { "XDG_DATA_HOME", ".local/share" },
            { "XDG_STATE_HOME", ".local/state" },
            { "XDG_CACHE_HOME", ".cache" },
        };
        for (const auto& [variable, relative] : xdgFolders)
        {
            std::filesystem::create_directories (folder / relative);
            ::setenv (variable, (folder / relative).c_str(), 1);
        }
        std::filesystem::create_directories (folder / "Documents");
    }

    ~TemporaryHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

private:
    std::filesystem::path folder;
};
} // namespace vesperineTests

#else

namespace vesperineTests
{
struct TemporaryHome
{
};
} // namespace vesperineTests

#endif
