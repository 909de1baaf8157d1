#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "registry/Registry.h"

// A registry export file ("REGEDIT4": [key] sections of "Name"=dword:...,
// "Name"="...", "Name"=hex:... lines) as the owner of one key sees it: the
// values of that key are read and can be set; every other line, and every
// line of the file a save does not change, is written back as it was.

namespace vintrel {

class RegFile {
public:
    // key is the full key name as it stands in brackets, for example
    // "HKEY_CURRENT_USER\Software\Vintrel\SETTINGS"; sections are matched
    // without regard to ASCII case. A line starting with '[' and holding a
    // ']' is a section header, even with text after the ']'. CR, LF and
    // CRLF all end a line. A file in UTF-16, with a byte order mark or
    // without (known by its NUL bytes), is read as such and written back in
    // the same encoding, byte for byte where nothing was set. A file in
    // UTF-32 is neither read nor changed: see Writable.
    static RegFile Parse(std::string_view text, std::string_view key);

    // Value names are matched without regard to ASCII case; where a value
    // stands more than once, the last one counts, as it would on import.
    RegistryValue Find(std::string_view name) const;
    // Names of the values the key holds, in no particular order.
    std::vector<std::string> ValueNames() const;

    // Replaces the last line of the value, dropping earlier ones, or adds it
    // after the last value of the key's last section, or adds the section at
    // the end of the file. Returns false, changing nothing, for what a line
    // cannot hold: a kind other than Number, Text or Binary, or a text with
    // a control character.
    bool Set(std::string_view name, const RegistryValue& value);

    // Whether Serialize gives anything but the bytes that were read: a value
    // was set, or the key's section ends the file in a line cut short, which
    // a save drops so that no fragment can later read as a value.
    // False for a file in an encoding this class does not write (UTF-32):
    // setting a value changes nothing, and Serialize gives it back as read.
    bool Writable() const { return encoding_ != Encoding::Utf32; }

    bool Changed() const { return !added_.empty() || replaced_ > 0 || torn_ != NoLine; }
    std::string Serialize() const;

    // bytes bytes that read as blank lines when they follow offset bytes of
    // the file, in its encoding.
    std::string Padding(std::size_t offset, std::size_t bytes) const;

    // Lines of the key's sections that are neither blank, a comment nor a value.
    std::size_t UnreadableLines() const { return unreadable_; }

private:
    static constexpr std::size_t NoLine = static_cast<std::size_t>(-1);

    struct Line {
        std::size_t Begin = 0;
        std::size_t End = 0;               // past the line end
        std::size_t Replacement = NoLine;  // index into replacements_
        bool Removed = false;
    };
    struct Slot {
        RegistryValue Value;
        std::vector<std::size_t> Lines;  // every line of the value, in order
        std::size_t Added = NoLine;      // index into added_
    };
    struct NoCaseLess {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };

    std::string FormatLine(std::string_view name, const RegistryValue& value) const;

    enum class Encoding { Bytes, Utf16Le, Utf16Be, Utf32 };

    std::string text_;     // UTF-8 when the file was UTF-16
    std::size_t bom_ = 0;  // a UTF-8 byte order mark at the start of text_
    Encoding encoding_ = Encoding::Bytes;
    std::string prefix_;  // a UTF-16 byte order mark, written back as it was
    std::string tail_;    // the odd last byte of a UTF-16 file, likewise
    std::string key_;
    std::string newline_ = "\n";
    std::vector<Line> lines_;
    std::map<std::string, Slot, NoCaseLess> values_;
    std::vector<std::string> replacements_;
    std::vector<std::string> added_;
    std::size_t replaced_ = 0;
    std::size_t insertAfter_ = NoLine;  // the last value or header of the key's last section
    std::size_t torn_ = NoLine;
    std::size_t unreadable_ = 0;
};

}  // namespace vintrel
