#include "helpviewer/ChmContainer.h"

#include <algorithm>
#include <array>
#include <chm_lib.h>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "helpviewer/ChmPath.h"
#include "text/Text.h"

namespace vintrel {

static_assert(MaxChmObjectName == CHM_MAX_PATHLEN);

namespace {

enum class HeaderCheck { NotChm, Damaged, Plausible };

// The signature, and whether the directory and content the header points at
// lie inside the file: a cut-off copy is recognised before chmlib reads it.
HeaderCheck CheckHeader(int fd, std::uint64_t size)
{
    std::array<unsigned char, 0x60> h{};
    const ssize_t read = ::pread(fd, h.data(), h.size(), 0);
    const std::size_t got = read > 0 ? static_cast<std::size_t>(read) : 0;
    if (got < 4 || std::memcmp(h.data(), "ITSF", 4) != 0) return HeaderCheck::NotChm;
    auto u32 = [&h](std::size_t at) {
        return std::uint32_t{h[at]} | (std::uint32_t{h[at + 1]} << 8) | (std::uint32_t{h[at + 2]} << 16) |
               (std::uint32_t{h[at + 3]} << 24);
    };
    auto u64 = [&u32](std::size_t at) { return std::uint64_t{u32(at)} | (std::uint64_t{u32(at + 4)} << 32); };
    if (got < 0x58) return HeaderCheck::Damaged;
    const std::uint32_t version = u32(4);
    if ((version != 2 && version != 3) || (version == 3 && got < 0x60)) return HeaderCheck::Damaged;
    const std::uint64_t dirOffset = u64(0x48);
    const std::uint64_t dirLength = u64(0x50);
    if (dirOffset > size || dirLength > size - dirOffset) return HeaderCheck::Damaged;
    if (version == 3 && u64(0x58) > size) return HeaderCheck::Damaged;
    return HeaderCheck::Plausible;
}

// Every directory chunk in turn. chmlib starts at the chunk the directory
// header names as the first, which chmcmd writes wrong once the directory
// spans several chunks: it then sees only the last one. Calls `found` for each entry; false if the directory is not
// as the format says, leaving the caller to chmlib's own walk.
bool WalkDirectory(int fd, std::size_t maxEntries,
                   const std::function<bool(std::string_view, std::uint64_t, std::uint64_t, int)>& found)
{
    std::array<unsigned char, 0x60> itsf{};
    if (::pread(fd, itsf.data(), itsf.size(), 0) < 0x58) return false;
    auto le = [](const unsigned char* p, int bytes) {
        std::uint64_t v = 0;
        for (int k = bytes; k-- > 0;) v = (v << 8) | p[k];
        return v;
    };
    const std::uint64_t dirOffset = le(itsf.data() + 0x48, 8);
    const std::uint64_t dirLength = le(itsf.data() + 0x50, 8);
    std::array<unsigned char, 0x54> itsp{};
    if (::pread(fd, itsp.data(), itsp.size(), static_cast<off_t>(dirOffset)) != 0x54 ||
        std::memcmp(itsp.data(), "ITSP", 4) != 0)
        return false;
    const std::uint64_t headerLength = le(itsp.data() + 8, 4);
    const std::uint64_t blockLength = le(itsp.data() + 0x10, 4);
    if (blockLength < 32 || blockLength > (1u << 16) || headerLength > dirLength) return false;
    // The chunks fill the directory; the header's own count and first chunk
    // are not always right.
    const std::uint64_t blocks = (dirLength - headerLength) / blockLength;
    std::vector<unsigned char> chunk(blockLength);
    std::size_t entries = 0;
    for (std::uint64_t b = 0; b < blocks; ++b) {
        const std::uint64_t at = dirOffset + headerLength + b * blockLength;
        if (::pread(fd, chunk.data(), blockLength, static_cast<off_t>(at)) != static_cast<ssize_t>(blockLength))
            return false;
        if (std::memcmp(chunk.data(), "PMGL", 4) != 0) continue;  // an index chunk
        const std::uint64_t free = le(chunk.data() + 4, 4);
        if (free > blockLength - 20) return false;
        const std::size_t end = static_cast<std::size_t>(blockLength - free);
        std::size_t i = 20;
        auto encint = [&chunk, &i, end](std::uint64_t& v) {
            v = 0;
            for (int k = 0; k < 9 && i < end; ++k) {
                const unsigned char c = chunk[i++];
                v = (v << 7) | (c & 0x7F);
                if (!(c & 0x80)) return true;
            }
            return false;
        };
        while (i < end) {
            std::uint64_t nameLength = 0, space = 0, start = 0, length = 0;
            if (!encint(nameLength) || nameLength == 0 || nameLength > end - i || nameLength > MaxChmObjectName)
                return false;
            const std::string_view name(reinterpret_cast<const char*>(chunk.data() + i), nameLength);
            i += nameLength;
            if (!encint(space) || !encint(start) || !encint(length) || space > 1) return false;
            if (++entries > maxEntries) return true;
            if (!found(name, start, length, static_cast<int>(space))) return true;
        }
    }
    return true;
}

struct ListContext {
    std::vector<std::string>* Names;
    std::size_t MaxCount;
    std::function<void(const std::string&, const chmUnitInfo&)> Found;
    bool Complete = true;
};

std::string LowerName(std::string_view name)
{
    std::string lower(name);
    for (char& c : lower) c = AsciiLower(c);
    return lower;
}

// Every compiled help file compresses its pages in LZX frames of 32 KiB,
// and chmlib decodes a frame into a buffer of that size whatever the file's
// reset table claims: a file that claims other frames would have chmlib
// copy from beyond that buffer. Such a file is damaged. Read from the
// uncompressed section, where the table lives, before anything compressed.
bool CompressedFramesFit(chmFile* file)
{
    static const char resetTable[] =
        "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";
    chmUnitInfo unit{};
    // Nothing compressed to read, nothing to check.
    if (chm_resolve_object(file, resetTable, &unit) != CHM_RESOLVE_SUCCESS) return true;
    constexpr LONGINT64 header = 0x28;
    if (unit.space != CHM_UNCOMPRESSED || static_cast<LONGINT64>(unit.length) < header) return false;
    unsigned char bytes[header] = {};
    if (chm_retrieve_object(file, &unit, bytes, 0, header) != header) return false;
    std::uint64_t frame = 0;
    for (int i = 7; i >= 0; --i) frame = (frame << 8) | bytes[0x20 + i];
    constexpr std::uint64_t lzxFrame = 0x8000;
    return frame == lzxFrame;
}

int ListObject(chmFile*, chmUnitInfo* unit, void* context)
{
    auto* list = static_cast<ListContext*>(context);
    const std::string_view name(unit->path, ::strnlen(unit->path, sizeof unit->path));
    if (name.size() < 2 || name[0] != '/' || name[1] == '#' || name[1] == '$' || name.back() == '/')
        return CHM_ENUMERATOR_CONTINUE;
    if (list->Names->size() >= list->MaxCount) {
        list->Complete = false;
        return CHM_ENUMERATOR_SUCCESS;
    }
    list->Names->emplace_back(name);
    list->Found(list->Names->back(), *unit);
    return CHM_ENUMERATOR_CONTINUE;
}

}  // namespace

ChmContainer::~ChmContainer()
{
    if (file_) chm_close(file_);
    if (fd_ >= 0) ::close(fd_);
}

ChmError ChmContainer::Open(const std::filesystem::path& file, std::uint64_t maxFileBytes)
{
    if (file_ || fd_ >= 0) return ChmError::CannotOpen;
    // Opened once, without waiting on a FIFO or device, and checked by
    // descriptor: what chmlib reads is the file that was checked.
    fd_ = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) return ChmError::CannotOpen;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<std::uint64_t>(st.st_size) > maxFileBytes)
        return ChmError::CannotOpen;
    switch (CheckHeader(fd_, static_cast<std::uint64_t>(st.st_size))) {
        case HeaderCheck::NotChm:
            return ChmError::NotCompiledHelp;
        case HeaderCheck::Damaged:
            return ChmError::Damaged;
        case HeaderCheck::Plausible:
            break;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    file_ = chm_open(self.c_str());
    if (!file_) return ChmError::Damaged;
    if (!CompressedFramesFit(file_)) {
        chm_close(file_);
        file_ = nullptr;
        return ChmError::Damaged;
    }
    return ChmError::None;
}

ChmError ChmContainer::Read(std::string_view objectName, std::uint64_t maxBytes, std::vector<std::uint8_t>& out,
                            Part part) const
{
    out.clear();
    if (!file_) return ChmError::CannotOpen;
    if (objectName.empty() || objectName[0] != '/' || objectName.size() > MaxChmObjectName ||
        objectName.find('\0') != std::string_view::npos)
        return ChmError::NotFound;
    const std::string name(objectName);
    chmUnitInfo unit{};
    const auto place = places_.find(LowerName(name));
    if (place != places_.end()) {
        unit.start = place->second.Start;
        unit.length = place->second.Length;
        unit.space = place->second.Space;
    } else if (chm_resolve_object(file_, name.c_str(), &unit) != CHM_RESOLVE_SUCCESS) {
        return ChmError::NotFound;
    }
    if (unit.length > maxBytes) {
        if (part == Part::Whole) return ChmError::TooLarge;
        unit.length = maxBytes;
    }
    out.assign(static_cast<std::size_t>(unit.length), 0);
    if (unit.length == 0) return ChmError::None;
    const LONGINT64 got = chm_retrieve_object(file_, &unit, out.data(), 0, static_cast<LONGINT64>(unit.length));
    if (got != static_cast<LONGINT64>(unit.length)) {
        out.clear();
        return ChmError::Damaged;
    }
    return ChmError::None;
}

bool ChmContainer::ListObjects(std::size_t maxCount, std::vector<std::string>& names) const
{
    names.clear();
    places_.clear();
    if (!file_) return true;
    ListContext list{&names, maxCount, [this](const std::string& name, const chmUnitInfo& unit) {
                         places_[LowerName(name)] = Place{unit.start, unit.length, unit.space};
                     }};
    // Both walks, bounded: ours sees every chunk; chmlib's may add what ours
    // could not read.
    const bool walked = WalkDirectory(
        fd_, maxCount * 4 + 64, [&list](std::string_view name, std::uint64_t start, std::uint64_t length, int space) {
            chmUnitInfo unit{};
            unit.start = start;
            unit.length = length;
            unit.space = space;
            const std::size_t n = std::min(name.size(), sizeof unit.path - 1);
            std::memcpy(unit.path, name.data(), n);
            unit.path[n] = '\0';
            return ListObject(nullptr, &unit, &list) == CHM_ENUMERATOR_CONTINUE;
        });
    if (!walked) {
        names.clear();
        places_.clear();
        list.Complete = true;
        chm_enumerate(file_, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, ListObject, &list);
    }
    return list.Complete;
}

}  // namespace vintrel
