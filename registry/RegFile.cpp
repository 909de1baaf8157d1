#include "registry/RegFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "text/Text.h"

namespace vintrel {

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

bool ConsumeNoCase(std::string_view& s, std::string_view prefix)
{
    if (!StartsWithNoCase(s, prefix)) return false;
    s.remove_prefix(prefix.size());
    return true;
}

// UTF-16 in the given byte order, to UTF-8. Unpaired surrogates are
// carried through as three-byte sequences of their own (as WTF-8 does) and
// an odd last byte is left to the caller, so that the text encodes back to
// the very bytes it came from.
std::string DecodeUtf16(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size() / 2 + 3);
    auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<std::uint32_t>(bigEndian ? a << 8 | b : b << 8 | a);
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// The reverse of DecodeUtf16. The text is what it decoded plus the lines
// this program wrote, which are ASCII; a byte that starts no sequence
// becomes U+FFFD all the same.
void EncodeUtf16(std::string& out, std::string_view text, bool bigEndian)
{
    auto put = [&](std::uint32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        std::uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1Fu : n == 3 ? c & 0x0Fu : c & 0x07u;
        bool ok = n > 0 && i + n <= text.size();
        for (std::size_t k = 1; ok && k < n; ++k) {
            const auto t = static_cast<unsigned char>(text[i + k]);
            ok = (t & 0xC0) == 0x80;
            cp = cp << 6 | (t & 0x3Fu);
        }
        if (!ok || cp > 0x10FFFF) {
            put(0xFFFD);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
        i += n;
    }
}

// UTF-16 (or UTF-32) without a byte order mark, as some editors save it:
// the text of a registry file is nearly all ASCII, so almost every code unit
// of the given width is one byte and NULs. Returns 1 for little-endian, 2 for
// big-endian, 0 for neither.
int ByItsNuls(std::string_view text, std::size_t width)
{
    const std::size_t units = std::min<std::size_t>(text.size(), 512) / width;
    if (units < 2) return 0;
    std::size_t little = 0, big = 0;
    for (std::size_t i = 0; i < units; ++i) {
        const auto unit = text.substr(i * width, width);
        const auto zeros = static_cast<std::size_t>(std::count(unit.begin(), unit.end(), '\0'));
        little += unit.front() != '\0' && zeros == width - 1;
        big += unit.back() != '\0' && zeros == width - 1;
    }
    if (little * 10 >= units * 9) return 1;
    if (big * 10 >= units * 9) return 2;
    return 0;
}

// Registry texts are UTF-8: an unpaired surrogate carried through from
// UTF-16 reads as U+FFFD.
std::string WithoutSurrogates(std::string text)
{
    for (std::size_t i = 0; i + 2 < text.size(); ++i)
        if (text[i] == '\xED' && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0xA0)
            text.replace(i, 3, "\xEF\xBF\xBD");
    return text;
}

// A quoted name or text at the start of s, with \\ and \" escapes; s moves
// past the closing quote.
std::optional<std::string> ParseQuoted(std::string_view& s)
{
    if (s.empty() || s.front() != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return out;
        }
        if (c == '\\') {
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) return std::nullopt;
            out += s[++i];
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

void AppendQuoted(std::string& out, std::string_view s)
{
    out += '"';
    for (const char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
}

// Comma-separated bytes of one or two hex digits (exactly two when strict);
// nothing at all is no bytes.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view s, bool strict)
{
    std::vector<std::uint8_t> bytes;
    s = Trim(s);
    if (s.empty()) return bytes;
    while (true) {
        const auto comma = s.find(',');
        const auto item = Trim(s.substr(0, comma));
        if (item.empty() || item.size() > 2 || (strict && item.size() != 2)) return std::nullopt;
        int v = 0;
        for (const char c : item) {
            const int d = HexDigitValue(c);
            if (d < 0) return std::nullopt;
            v = v * 16 + d;
        }
        bytes.push_back(static_cast<std::uint8_t>(v));
        if (comma == std::string_view::npos) return bytes;
        s.remove_prefix(comma + 1);
    }
}

// The data after '=': a value, or a deletion (Kind Missing), or nothing when
// it does not read as either. Strict asks for numbers written in full, as
// regedit writes them: eight digits to a dword, two to a byte. Data of the
// other registry kinds, hex(N):..., is kept as Other: the program reads
// none of them.
std::optional<RegistryValue> ParseData(std::string_view data, bool strict)
{
    RegistryValue v;
    data = Trim(data);
    if (data == "-") return v;
    if (!data.empty() && data.front() == '"') {
        auto text = ParseQuoted(data);
        if (!text || !Trim(data).empty()) return std::nullopt;
        v.Kind = RegistryKind::Text;
        v.Text = WithoutSurrogates(std::move(*text));
        return v;
    }
    if (ConsumeNoCase(data, "dword:")) {
        if (data.empty() || data.size() > 8 || (strict && data.size() != 8)) return std::nullopt;
        for (const char c : data) {
            const int d = HexDigitValue(c);
            if (d < 0) return std::nullopt;
            v.Number = v.Number * 16 + static_cast<std::uint32_t>(d);
        }
        v.Kind = RegistryKind::Number;
        return v;
    }
    v.Kind = RegistryKind::Binary;
    if (ConsumeNoCase(data, "hex(")) {
        const auto close = data.find("):");
        if (close == std::string_view::npos || close == 0 || close > 8) return std::nullopt;
        for (const char c : data.substr(0, close))
            if (HexDigitValue(c) < 0) return std::nullopt;
        data.remove_prefix(close + 2);
        v.Kind = RegistryKind::Other;
    } else if (!ConsumeNoCase(data, "hex:")) {
        return std::nullopt;
    }
    auto bytes = ParseHexBytes(data, strict);
    if (!bytes) return std::nullopt;
    v.Bytes = std::move(*bytes);
    return v;
}

// A line that starts with '[' and has a ']' names a key, whatever follows:
// the name ends at the first ']' that only blanks or a comment follow, or
// else at the last one. Without a ']' it is no header.
std::optional<std::string_view> HeaderKey(std::string_view line)
{
    if (line.empty() || line.front() != '[') return std::nullopt;
    std::size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    for (std::size_t at = close; at != std::string_view::npos; at = line.find(']', at + 1)) {
        const auto rest = TrimLeft(line.substr(at + 1));
        if (rest.empty() || rest.front() == ';') return line.substr(1, at - 1);
        close = at;
    }
    return line.substr(1, close - 1);
}

}  // namespace

bool RegFile::NoCaseLess::operator()(std::string_view a, std::string_view b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return AsciiLower(x) < AsciiLower(y); });
}

RegFile RegFile::Parse(std::string_view text, std::string_view key)
{
    RegFile file;
    file.key_ = key;
    using namespace std::string_view_literals;
    if (text.starts_with("\xFF\xFE\0\0"sv) || text.starts_with("\0\0\xFE\xFF"sv) || ByItsNuls(text, 4) != 0) {
        // Kept as it is: never written in part in another encoding.
        file.encoding_ = Encoding::Utf32;
        file.text_ = text;
        return file;
    }
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        file.encoding_ = text[0] == '\xFE' ? Encoding::Utf16Be : Encoding::Utf16Le;
        file.prefix_ = text.substr(0, 2);
    } else if (const int nuls = ByItsNuls(text, 2)) {
        file.encoding_ = nuls == 2 ? Encoding::Utf16Be : Encoding::Utf16Le;
    }
    if (file.encoding_ == Encoding::Bytes) {
        file.text_ = text;
        if (text.starts_with(Utf8Bom)) file.bom_ = Utf8Bom.size();
    } else {
        const auto units = text.substr(file.prefix_.size());
        file.text_ = DecodeUtf16(units, file.encoding_ == Encoding::Utf16Be);
        if (units.size() % 2 != 0) file.tail_ = units.substr(units.size() - 1);
    }

    const std::string_view body = file.text_;
    file.lines_.reserve(body.size() / 32 + 8);
    bool inKey = false;
    bool sawLineEnd = false;
    for (std::size_t pos = file.bom_; pos < body.size();) {
        const auto stop = body.find_first_of("\r\n", pos);
        std::size_t end = body.size();
        if (stop != std::string_view::npos) {
            end = stop + (body[stop] == '\r' && stop + 1 < body.size() && body[stop + 1] == '\n' ? 2 : 1);
            if (!sawLineEnd) file.newline_ = body.substr(stop, end - stop);
            sawLineEnd = true;
        }
        const std::size_t index = file.lines_.size();
        file.lines_.push_back({pos, end});
        const std::string_view content = body.substr(pos, (stop == std::string_view::npos ? end : stop) - pos);
        const bool cut = stop == std::string_view::npos;
        pos = end;

        const auto s = Trim(content);
        if (const auto header = HeaderKey(s)) {
            inKey = EqualsNoCase(*header, key);
            if (inKey) file.insertAfter_ = index;
            continue;
        }
        // Other keys' lines are never looked into: they are only kept.
        if (!inKey || s.empty() || s.front() == ';') continue;

        std::string_view rest = s;
        std::optional<std::string> name;
        if (rest.front() == '@') {
            rest.remove_prefix(1);
            name = std::string();
        } else {
            name = ParseQuoted(rest);
        }
        rest = TrimLeft(rest);
        std::optional<RegistryValue> value;
        if (name && !rest.empty() && rest.front() == '=') value = ParseData(rest.substr(1), cut);
        if (!value) {
            ++file.unreadable_;
            if (cut) file.torn_ = index;
            continue;
        }
        auto slot = file.values_.find(*name);
        if (slot == file.values_.end()) slot = file.values_.emplace(std::move(*name), Slot{}).first;
        slot->second.Value = std::move(*value);
        slot->second.Lines.push_back(index);
        file.insertAfter_ = index;
    }
    return file;
}

RegistryValue RegFile::Find(std::string_view name) const
{
    const auto slot = values_.find(name);
    return slot == values_.end() ? RegistryValue{} : slot->second.Value;
}

std::vector<std::string> RegFile::ValueNames() const
{
    std::vector<std::string> names;
    for (const auto& [name, slot] : values_)
        if (slot.Value.Kind != RegistryKind::Missing) names.push_back(name);
    return names;
}

std::string RegFile::FormatLine(std::string_view name, const RegistryValue& value) const
{
    std::string line;
    if (name.empty())
        line = "@";
    else
        AppendQuoted(line, name);
    line += '=';
    char buf[16];
    switch (value.Kind) {
        case RegistryKind::Number:
            std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(value.Number));
            line += buf;
            break;
        case RegistryKind::Text:
            // A line break cannot stand between quotes, nor, to be safe, any
            // other control character.
            if (std::any_of(value.Text.begin(), value.Text.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
                return {};
            AppendQuoted(line, value.Text);
            break;
        case RegistryKind::Binary:
            line += "hex:";
            for (std::size_t k = 0; k < value.Bytes.size(); ++k) {
                std::snprintf(buf, sizeof buf, k == 0 ? "%02x" : ",%02x", value.Bytes[k]);
                line += buf;
            }
            break;
        case RegistryKind::Missing:
        case RegistryKind::Other:
            return {};
    }
    return line + newline_;
}

bool RegFile::Set(std::string_view name, const RegistryValue& value)
{
    std::string line = FormatLine(name, value);
    if (line.empty()) return false;
    if (!Writable()) return true;

    auto slot = values_.find(name);
    if (slot == values_.end()) slot = values_.emplace(std::string(name), Slot{}).first;
    Slot& s = slot->second;
    s.Value = value;
    if (s.Added != NoLine) {
        added_[s.Added] = std::move(line);
    } else if (s.Lines.empty()) {
        s.Added = added_.size();
        added_.push_back(std::move(line));
    } else {
        // One line per name: earlier ones would only be overridden on import.
        for (std::size_t k = 0; k + 1 < s.Lines.size(); ++k) lines_[s.Lines[k]].Removed = true;
        s.Lines.erase(s.Lines.begin(), s.Lines.end() - 1);
        Line& last = lines_[s.Lines.back()];
        if (last.Replacement == NoLine) {
            last.Replacement = replacements_.size();
            replacements_.emplace_back();
            ++replaced_;
        }
        replacements_[last.Replacement] = std::move(line);
    }
    return true;
}

std::string RegFile::Padding(std::size_t offset, std::size_t bytes) const
{
    // In UTF-16 a line feed is one byte and a NUL, in the file's byte order,
    // counted from the start of the file.
    const int lineFeedAt = encoding_ == Encoding::Utf16Le ? 0 : encoding_ == Encoding::Utf16Be ? 1 : -1;
    std::string pad;
    pad.reserve(bytes);
    for (std::size_t at = offset; pad.size() < bytes; ++at)
        pad += lineFeedAt < 0 || static_cast<int>(at % 2) == lineFeedAt ? '\n' : '\0';
    return pad;
}

std::string RegFile::Serialize() const
{
    if (!Writable()) return text_;
    std::size_t addedSize = key_.size() + 16;
    for (const auto& a : added_) addedSize += a.size();
    std::string out;
    out.reserve(text_.size() + addedSize);
    out.append(text_, 0, bom_);

    auto endLine = [&] {
        if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += newline_;
    };
    auto appendAdded = [&] {
        for (const auto& a : added_) out += a;
    };
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (line.Removed || i == torn_) continue;
        if (line.Replacement != NoLine)
            out += replacements_[line.Replacement];
        else
            out.append(text_, line.Begin, line.End - line.Begin);
        if (i == insertAfter_ && !added_.empty()) {
            endLine();
            appendAdded();
        }
    }
    if (insertAfter_ == NoLine && !added_.empty()) {
        if (out.size() == bom_) {
            out += "REGEDIT4" + newline_ + newline_;
        } else {
            endLine();
            // A blank line before the section, as regedit writes them.
            const auto last = lines_.empty() ? std::string_view() : std::string_view(text_).substr(lines_.back().Begin);
            if (!Trim(last).empty()) out += newline_;
        }
        out += "[" + key_ + "]" + newline_;
        appendAdded();
        out += newline_;
    }
    if (encoding_ == Encoding::Bytes) return out;
    // Written back as it came: one encoding in one file.
    std::string encoded = prefix_;
    encoded.reserve(prefix_.size() + out.size() * 2 + tail_.size());
    EncodeUtf16(encoded, out, encoding_ == Encoding::Utf16Be);
    encoded += tail_;
    // Without a byte order mark the next read tells UTF-16 by its NULs; a
    // file whose start no longer looks like it (lines of other text changed
    // there) gets the mark, so that what was written reads back.
    if (prefix_.empty() &&
        (ByItsNuls(encoded, 2) != (encoding_ == Encoding::Utf16Be ? 2 : 1) || ByItsNuls(encoded, 4) != 0))
        encoded.insert(0, encoding_ == Encoding::Utf16Be ? "\xFE\xFF" : "\xFF\xFE");
    return encoded;
}

}  // namespace vintrel
