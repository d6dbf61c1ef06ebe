#pragma once
// Waits for what a test checks to come true, looking every few
// milliseconds, and gives up after a bound: never a fixed sleep. (Tests
// with a Qt event loop to run use QTest::qWaitFor.)

#include <chrono>
#include <thread>

namespace testing_support {

template <class Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit,
               std::chrono::milliseconds step = std::chrono::milliseconds(2))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until)
            return condition();
        std::this_thread::sleep_for(step);
    }
    return true;
}

}  // namespace testing_support
