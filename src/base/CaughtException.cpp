/*
 * Rethrows the exception being handled to get its text, then logs that under the caller's
 * category.
 */
#include "base/CaughtException.h"

#include <exception>

namespace {

const char* caughtText()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception of no standard kind";
    }
}

}  // namespace

void LogCaughtException(const QLoggingCategory& category, const char* doing, QStringView subject) noexcept
{
    // Building the strings can throw too, and leaving a noexcept function would end the program.
    try {
        qCWarning(category, "%s%s%s failed: %s", doing, subject.isEmpty() ? "" : " ",
                  qUtf8Printable(subject.toString()), caughtText());
    } catch (...) {
    }
}
