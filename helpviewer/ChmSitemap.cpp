#include "helpviewer/ChmSitemap.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "helpviewer/ChmPath.h"
#include "helpviewer/ChmText.h"
#include "text/Text.h"

namespace vintrel {

namespace {

std::string TrimmedCopy(std::string_view s)
{
    return std::string(Trim(s));
}

struct Tag {
    std::string Name;  // lower case
    bool Closing = false;
    std::vector<std::pair<std::string, std::string>> Attributes;  // names lower case

    std::string Attribute(std::string_view name) const
    {
        for (const auto& [n, v] : Attributes)
            if (n == name) return v;
        return {};
    }
};

// Reads the tag starting at text[lt] == '<'. Always moves `next` past `lt`.
bool ReadTag(std::string_view text, std::size_t lt, Tag& tag, std::size_t& next)
{
    std::size_t i = lt + 1;
    tag = Tag{};
    if (i < text.size() && text[i] == '/') {
        tag.Closing = true;
        ++i;
    }
    while (i < text.size() && (IsAsciiAlpha(text[i]) || IsAsciiDigit(text[i]))) tag.Name += AsciiLower(text[i++]);
    if (tag.Name.empty()) {
        next = lt + 1;
        return false;
    }
    while (i < text.size() && text[i] != '>') {
        if (IsAsciiSpace(text[i]) || text[i] == '/') {
            ++i;
            continue;
        }
        std::string name;
        while (i < text.size() && !IsAsciiSpace(text[i]) && text[i] != '=' && text[i] != '>' && text[i] != '/')
            name += AsciiLower(text[i++]);
        if (name.empty()) {  // a stray '=': skip it
            ++i;
            continue;
        }
        while (i < text.size() && IsAsciiSpace(text[i])) ++i;
        std::string value;
        if (i < text.size() && text[i] == '=') {
            ++i;
            while (i < text.size() && IsAsciiSpace(text[i])) ++i;
            if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
                const char quote = text[i++];
                const std::size_t end = text.find(quote, i);
                const std::size_t stop = end == std::string_view::npos ? text.size() : end;
                value = text.substr(i, stop - i);
                i = end == std::string_view::npos ? text.size() : end + 1;
            } else {
                while (i < text.size() && !IsAsciiSpace(text[i]) && text[i] != '>') value += text[i++];
            }
        }
        tag.Attributes.emplace_back(std::move(name), std::move(value));
    }
    next = i < text.size() ? i + 1 : text.size();
    return true;
}

struct TocNode {
    ChmTocEntry Entry;
    std::vector<std::size_t> Kids;
};

void BuildTree(const std::vector<TocNode>& nodes, const std::vector<std::size_t>& ids, std::vector<ChmTocEntry>& out)
{
    out.reserve(ids.size());
    for (const std::size_t id : ids) {
        out.push_back(nodes[id].Entry);
        BuildTree(nodes, nodes[id].Kids, out.back().Children);
    }
}

}  // namespace

ChmSystemInfo ParseChmSystem(std::span<const std::uint8_t> bytes)
{
    ChmSystemInfo info;
    std::size_t pos = 4;  // version
    while (pos + 4 <= bytes.size()) {
        const unsigned code = bytes[pos] | (bytes[pos + 1] << 8);
        const std::size_t length = bytes[pos + 2] | (bytes[pos + 3] << 8);
        pos += 4;
        if (length > bytes.size() - pos) break;
        const auto* data = reinterpret_cast<const char*>(bytes.data() + pos);
        const std::string_view raw(data, ::strnlen(data, length));
        switch (code) {
            case 0:
                info.ContentsFile = ChmTextToUtf8(raw);
                break;
            case 2:
                info.DefaultTopic = ChmTextToUtf8(raw);
                break;
            case 3:
                info.Title = ChmTextToUtf8(raw);
                break;
            default:
                break;
        }
        pos += length;
    }
    return info;
}

std::vector<ChmTocEntry> ParseSitemap(std::string_view text, std::string_view base, const SitemapLimits& limits,
                                      bool* truncated)
{
    const std::string utf8 = ChmTextToUtf8(text);
    const std::string_view s(utf8);
    const int maxDepth = std::max(1, limits.MaxDepth);

    std::vector<TocNode> nodes;
    std::vector<std::size_t> top;
    // lastAt[d]: the last entry placed at level d (1-based), the parent of level d + 1.
    std::vector<std::optional<std::size_t>> lastAt(static_cast<std::size_t>(maxDepth) + 1);
    bool cut = false;
    int depth = 0;

    bool inObject = false;
    std::string name;
    std::string local;
    bool haveName = false;
    bool haveLocal = false;

    auto finishObject = [&]() {
        if (!inObject) return;
        inObject = false;
        if (!haveName && !haveLocal) return;
        if (nodes.size() >= limits.MaxEntries) {
            cut = true;
            return;
        }
        ChmTocEntry entry;
        const std::string decodedLocal = DecodeEntities(local);
        entry.Name = TrimmedCopy(DecodeEntities(name));
        if (entry.Name.empty()) entry.Name = TrimmedCopy(decodedLocal);
        if (!decodedLocal.empty()) {
            const std::size_t hash = decodedLocal.find('#');
            const std::string path = PercentDecode(decodedLocal.substr(0, hash));
            if (hash != std::string::npos) entry.Fragment = PercentDecode(decodedLocal.substr(hash + 1));
            if (!path.empty()) {
                if (auto resolved = ResolveChmPath(base, path)) entry.Local = *resolved;
            }
            if (entry.Local.empty()) entry.Fragment.clear();
        }
        int level = std::max(depth, 1);
        if (level > maxDepth) {
            cut = true;
            level = maxDepth;
        }
        std::optional<std::size_t> parent;
        for (int d = level - 1; d >= 1 && !parent; --d) parent = lastAt[static_cast<std::size_t>(d)];
        const std::size_t id = nodes.size();
        nodes.push_back(TocNode{std::move(entry), {}});
        if (parent)
            nodes[*parent].Kids.push_back(id);
        else
            top.push_back(id);
        lastAt[static_cast<std::size_t>(level)] = id;
        for (std::size_t d = static_cast<std::size_t>(level) + 1; d < lastAt.size(); ++d) lastAt[d].reset();
    };

    std::size_t pos = 0;
    for (;;) {
        const std::size_t lt = NextTagStart(s, pos);
        if (lt == std::string_view::npos) break;
        Tag tag;
        std::size_t next = lt + 1;
        const bool isTag = ReadTag(s, lt, tag, next);
        pos = next;
        if (!isTag) continue;
        if (tag.Name == "ul") {
            finishObject();
            if (tag.Closing) {
                if (depth > 0) --depth;
            } else if (depth < 1000000) {
                ++depth;
            }
        } else if (tag.Name == "object") {
            finishObject();
            if (!tag.Closing && EqualsNoCase(Trim(tag.Attribute("type")), "text/sitemap")) {
                inObject = true;
                name.clear();
                local.clear();
                haveName = haveLocal = false;
            }
        } else if (tag.Name == "param" && inObject && !tag.Closing) {
            const std::string param = TrimmedCopy(tag.Attribute("name"));
            if (EqualsNoCase(param, "name") && !haveName) {
                name = tag.Attribute("value");
                haveName = true;
            } else if (EqualsNoCase(param, "local") && !haveLocal) {
                local = tag.Attribute("value");
                haveLocal = true;
            }
        }
    }
    finishObject();

    std::vector<ChmTocEntry> tree;
    BuildTree(nodes, top, tree);
    if (truncated) *truncated = cut;
    return tree;
}

std::string FirstTopic(const std::vector<ChmTocEntry>& contents)
{
    std::vector<const std::vector<ChmTocEntry>*> level{&contents};
    while (!level.empty()) {
        std::vector<const std::vector<ChmTocEntry>*> deeper;
        for (const auto* entries : level) {
            for (const auto& e : *entries) {
                if (!e.Local.empty()) return e.Local;
                deeper.push_back(&e.Children);
            }
        }
        level = std::move(deeper);
    }
    return {};
}

}  // namespace vintrel
