#pragma once
// A file mask with the rules of the original platform's folder listing:
// letter case does not matter, "*" and "*.*" match every name (names without
// a dot too), "*" matches any run of characters, "?" one character, or none
// at a dot or the end of the name ("a??" matches "a" and "ab"), "*" before a
// dot stops at the name's last dot ("*.mp3" does not match "a.mp3.txt"), and
// ".*" or ".?" may also match the end of a name ("x.*" matches "x").
// Brackets and other characters stand for themselves.

#include <QString>
#include <QStringView>
#include <vector>

class TWildcardMask {
public:
    explicit TWildcardMask(const QString& mask);

    bool matches(QStringView name) const;

private:
    enum class Kind : char { Literal, Star, DosStar, DosQm, DosDot };
    struct Token {
        Kind kind;
        char16_t upper;  // Literal only
    };
    bool matchFrom(size_t token, qsizetype at, QStringView name, qsizetype lastDot,
                   std::vector<signed char>& memo) const;

    std::vector<Token> FTokens;
    bool FAll = false;
};
