#pragma once
// Lets GoogleTest show QString values as text, and keys and mouse buttons by
// name, in failure messages and parameterised test names.

#include <QMetaEnum>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace Qt {

// Found by argument-dependent lookup, so they live beside the enums.
inline void PrintTo(Key key, std::ostream* os)
{
    const char* name = QMetaEnum::fromType<Key>().valueToKey(key);
    if (name)
        *os << name;
    else
        *os << "key " << int(key);
}

inline void PrintTo(MouseButton button, std::ostream* os)
{
    const char* name = QMetaEnum::fromType<MouseButtons>().valueToKey(button);
    if (name)
        *os << name;
    else
        *os << "button " << int(button);
}

}  // namespace Qt
