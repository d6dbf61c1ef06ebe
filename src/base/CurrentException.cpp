/*
 * Rethrows the exception being handled to copy out its text.
 */
#include "base/CurrentException.h"

#include <exception>

QByteArray CurrentExceptionText()
{
    try {
        // With none being handled, this calls std::terminate.
        throw;
    } catch (const std::exception& e) {
        return QByteArray(e.what());
    } catch (...) {
        return QByteArrayLiteral("an exception of no standard kind");
    }
}
