/*
 * Matches names against a file mask without regard to letter case. The constructor turns each
 * character of the mask into one token, choosing its kind with a look at the character after it;
 * matches then walks tokens and name together by recursion, remembering the outcome for each pair
 * of positions.
 */
#include "search/WildcardMask.h"

namespace {

char16_t upper(char16_t c)
{
    return QChar::toUpper(c);
}

}  // namespace

TWildcardMask::TWildcardMask(const QString& mask)
{
    FAll = mask == QLatin1String("*") || mask == QLatin1String("*.*");
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const char16_t c = mask[i].unicode();
        // Past the end next is 0, so a final star is a plain Star. "*.mp3" starts with a DosStar,
        // while "x.*" becomes Literal, DosDot, Star.
        const char16_t next = i + 1 < mask.size() ? mask[i + 1].unicode() : 0;
        if (c == u'*')
            FTokens.push_back({next == u'.' ? Kind::DosStar : Kind::Star, 0});
        else if (c == u'?')
            FTokens.push_back({Kind::DosQm, 0});
        else if (c == u'.' && (next == u'*' || next == u'?'))
            FTokens.push_back({Kind::DosDot, 0});
        else
            FTokens.push_back({Kind::Literal, upper(c)});
    }
}

bool TWildcardMask::matches(QStringView name) const
{
    if (FAll)
        return true;
    // This is -1 for a name without a dot; no position equals it, so a DosStar may then run to the
    // end.
    const qsizetype lastDot = name.lastIndexOf(u'.');
    // One cell per (token, position): a mask with several stars stays linear
    // in the name's length times the mask's.
    std::vector<signed char> memo((FTokens.size() + 1) * size_t(name.size() + 1), -1);
    return matchFrom(0, 0, name, lastDot, memo);
}

// Tells whether the tokens from token on use up the name from at to its end exactly. A memo cell
// holds -1 while unknown, then 0 or 1.
bool TWildcardMask::matchFrom(size_t token, qsizetype at, QStringView name, qsizetype lastDot,
                              std::vector<signed char>& memo) const
{
    const qsizetype end = name.size();
    if (token == FTokens.size())
        return at == end;
    signed char& cell = memo[token * size_t(end + 1) + size_t(at)];
    if (cell >= 0)
        return cell != 0;
    bool result = false;
    const Token& t = FTokens[token];
    switch (t.kind) {
    case Kind::Literal:
        result = at < end && upper(name[at].unicode()) == t.upper && matchFrom(token + 1, at + 1, name, lastDot, memo);
        break;
    case Kind::Star:
        result = matchFrom(token + 1, at, name, lastDot, memo)
                 || (at < end && matchFrom(token, at + 1, name, lastDot, memo));
        break;
    case Kind::DosStar:
        // Takes any character but the name's last dot.
        result = matchFrom(token + 1, at, name, lastDot, memo)
                 || (at < end && at != lastDot && matchFrom(token, at + 1, name, lastDot, memo));
        break;
    case Kind::DosQm:
        if (at < end && name[at] != u'.') {
            result = matchFrom(token + 1, at + 1, name, lastDot, memo);
        } else {
            size_t after = token;
            while (after < FTokens.size() && FTokens[after].kind == Kind::DosQm)
                ++after;
            result = matchFrom(after, at, name, lastDot, memo);
        }
        break;
    case Kind::DosDot:
        if (at == end)
            result = matchFrom(token + 1, at, name, lastDot, memo);
        else
            result = name[at] == u'.' && matchFrom(token + 1, at + 1, name, lastDot, memo);
        break;
    }
    cell = result ? 1 : 0;
    return result;
}
