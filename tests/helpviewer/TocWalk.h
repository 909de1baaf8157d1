#pragma once

// Reading a help file's contents tree in the tests.

#include <string>
#include <vector>

#include "helpviewer/ChmSitemap.h"

namespace vintrel::test {

// The names of these entries, in order, without their children.
inline std::vector<std::string> Names(const std::vector<ChmTocEntry>& entries)
{
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.Name);
    return names;
}

// Calls f on every entry of the tree, each before its children.
template <typename F>
void ForEachEntry(const std::vector<ChmTocEntry>& entries, F f)
{
    for (const auto& e : entries) {
        f(e);
        ForEachEntry(e.Children, f);
    }
}

}  // namespace vintrel::test
