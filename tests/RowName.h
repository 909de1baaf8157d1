#pragma once

#include <cctype>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <utility>

namespace vintrel::test {

// Names a table row after what gtest prints of it (the row's PrintTo), made
// into a test name, with the row's number so that two rows never share one:
// "minus_0_5_to_3_decimals_row2" rather than "2".
//
// Plain printed words are joined by '_'. Quoted text, as gtest prints a
// string, is kept exactly, each character that is not a letter or digit
// named, so rows that differ only in punctuation differ by name: "1.5" gives
// "1_dot_5", "-3" "minus_3", "" "empty", " " "space", "a\nb" "a_newline_b".
// A row struct needs a PrintTo beside it (an enum too): without one gtest
// prints the row's bytes.
struct RowName {
    template <typename T>
    std::string operator()(const ::testing::TestParamInfo<T>& info) const
    {
        return Name(::testing::PrintToString(info.param)) + "_row" + std::to_string(info.index);
    }

    static std::string Name(std::string_view printed)
    {
        // gtest adds this line after a string that is valid UTF-8.
        const std::size_t asText = printed.find("\n    As Text: ");
        if (asText != std::string_view::npos) printed = printed.substr(0, asText);

        std::string name;
        bool gap = false;
        const auto word = [&](std::string_view w) {
            if (gap && !name.empty()) name += '_';
            name += w;
        };
        bool quoted = false;
        std::size_t opened = 0;
        for (std::size_t i = 0; i < printed.size() && name.size() < MaxLength; ++i) {
            char c = printed[i];
            if (c == '"') {
                gap = true;
                if (quoted && i == opened + 1) word("empty");
                quoted = !quoted;
                opened = i;
                continue;
            }
            if (quoted && c == '\\' && i + 1 < printed.size()) c = Unescape(printed, ++i);
            if (IsAlnum(c)) {
                word(std::string_view(&c, 1));
                gap = false;
                continue;
            }
            gap = true;
            if (c == '-' && i + 1 < printed.size() && IsDigit(printed[i + 1]))
                word("minus");
            else if (quoted)
                word(CharName(c));
        }
        if (name.empty()) {
            // Printed text with no words at all: spelt out.
            for (std::size_t i = 0; i < printed.size() && name.size() < MaxLength; ++i) {
                if (!name.empty()) name += '_';
                name += CharName(printed[i]);
            }
        }
        return name.empty() ? std::string("empty") : name;
    }

private:
    static constexpr std::size_t MaxLength = 60;

    static bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
    static bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

    static int HexValue(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // The character that gtest's escape stands for, the backslash just
    // passed; leaves i on the escape's last character.
    static char Unescape(std::string_view printed, std::size_t& i)
    {
        static constexpr std::pair<char, char> simple[] = {{'0', '\0'}, {'a', '\a'}, {'b', '\b'}, {'f', '\f'},
                                                           {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'v', '\v'}};
        for (const auto& [letter, c] : simple)
            if (printed[i] == letter) return c;
        if (printed[i] != 'x') return printed[i];
        int value = 0;
        while (i + 1 < printed.size() && HexValue(printed[i + 1]) >= 0) value = value * 16 + HexValue(printed[++i]);
        return static_cast<char>(value);
    }

    static std::string CharName(char c)
    {
        static constexpr std::pair<char, const char*> names[] = {
            {'\0', "nul"},      {'\t', "tab"},     {'\n', "newline"},   {'\r', "return"},  {' ', "space"},
            {'!', "bang"},      {'"', "quote"},    {'#', "hash"},       {'%', "percent"},  {'&', "amp"},
            {'\'', "apos"},     {'(', "lparen"},   {')', "rparen"},     {'*', "star"},     {'+', "plus"},
            {',', "comma"},     {'-', "dash"},     {'.', "dot"},        {'/', "slash"},    {':', "colon"},
            {';', "semicolon"}, {'<', "lt"},       {'=', "equals"},     {'>', "gt"},       {'?', "question"},
            {'@', "at"},        {'[', "lbracket"}, {'\\', "backslash"}, {']', "rbracket"}, {'_', "underscore"},
            {'{', "lbrace"},    {'|', "bar"},      {'}', "rbrace"},     {'~', "tilde"}};
        for (const auto& [known, name] : names)
            if (c == known) return name;
        char hex[4];
        std::snprintf(hex, sizeof hex, "x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
        return hex;
    }
};

}  // namespace vintrel::test
