#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "registry/Registry.h"

// The per-user registry on systems without one: a single registry export file
// (REGEDIT4) that a person can read and edit and regedit could import. Keys
// are its [HKEY_CURRENT_USER\...] sections.
//
// Saving merges the new values into what the file holds at that moment,
// under an exclusive lock on its folder, so values, sections and lines the
// program does not know are kept byte for byte, in the file's own encoding.
// The file is replaced atomically (a temporary file in the same folder,
// flushed, then renamed over it); a file with more than one hard link is
// written in place instead, so every name keeps seeing it. A save through a
// symbolic link replaces the link's target. The file is the owner's only
// (0600); folders the program makes are too (0700). Run as root, what it
// makes or replaces keeps the owner of the file or folder it replaces or is
// made in.

namespace vintrel {

class FileRegistry : public Registry {
public:
    // Larger files are not read; a save keeps the old file aside as
    // <file>.bak and starts a new one, unless an older <file>.bak is there.
    static constexpr std::size_t MaxFileSize = 1024 * 1024;
    // How long a save waits for another copy's save to finish before it
    // gives up, writing nothing.
    static constexpr std::chrono::milliseconds LockWait{5000};

    explicit FileRegistry(std::string filePath);

    std::unique_ptr<RegistryKey> OpenKey(std::string_view path) override;
    std::string Error() const override { return error_; }

private:
    std::string path_;
    std::string error_;
};

// $XDG_CONFIG_HOME/Vintrel/vintrel.reg, or under ~/.config when that is not
// set to an absolute path. Empty when there is no home folder either.
std::string UserRegistryFilePath();

}  // namespace vintrel
