#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A small typed view of a per-user registry: keys holding named values of a
// few kinds. The settings store talks only to this; the real Windows registry
// and the per-user registry file on other systems implement it.

namespace vintrel {

enum class RegistryKind {
    Missing,  // no such value
    Number,   // 32-bit number (REG_DWORD)
    Text,     // text (REG_SZ, REG_EXPAND_SZ)
    Binary,   // raw bytes (REG_BINARY)
    Other,    // any other kind; the program never reads it
};

struct RegistryValue {
    RegistryKind Kind = RegistryKind::Missing;
    std::uint32_t Number = 0;         // Kind Number
    std::string Text;                 // Kind Text, as UTF-8
    std::vector<std::uint8_t> Bytes;  // Kind Binary and Other

    static RegistryValue OfNumber(std::uint32_t n)
    {
        RegistryValue v;
        v.Kind = RegistryKind::Number;
        v.Number = n;
        return v;
    }
    static RegistryValue OfText(std::string_view text)
    {
        RegistryValue v;
        v.Kind = RegistryKind::Text;
        v.Text = text;
        return v;
    }
    static RegistryValue OfBytes(RegistryKind kind, std::vector<std::uint8_t> bytes)
    {
        RegistryValue v;
        v.Kind = kind;
        v.Bytes = std::move(bytes);
        return v;
    }

    friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

class RegistryKey {
public:
    virtual ~RegistryKey() = default;

    // Value names are matched without regard to ASCII case, as the registry does.
    virtual RegistryValue Read(std::string_view name) const = 0;

    virtual void WriteNumber(std::string_view name, std::uint32_t value) = 0;
    virtual void WriteText(std::string_view name, std::string_view value) = 0;
    virtual void WriteBinary(std::string_view name, std::span<const std::uint8_t> bytes) = 0;

    // Makes the writes so far lasting. On failure the store keeps what it held
    // before (or as much of the writes as the store itself made lasting) and
    // Error() says why.
    virtual bool Commit() = 0;
    virtual std::string Error() const = 0;

    // The writes were decided on what the key held when it was opened (a
    // value written because it was missing there): Commit then writes
    // nothing, and Outdated() says so, if another writer changed the store
    // since. The caller opens the key again and decides anew. A store whose
    // values are written one by one, as the real registry's, never says so.
    virtual void DecidedOnWhatWasRead() {}
    virtual bool Outdated() const { return false; }
};

class Registry {
public:
    virtual ~Registry() = default;

    // Opens a key below the per-user root, creating it if it is missing.
    // Returns null when the store cannot be reached; Error() says why.
    virtual std::unique_ptr<RegistryKey> OpenKey(std::string_view path) = 0;
    virtual std::string Error() const = 0;
};

// The per-user registry of this system: the real one on Windows, a registry
// file in the user's configuration folder elsewhere.
std::unique_ptr<Registry> OpenUserRegistry();

}  // namespace vintrel
