#pragma once
// SIGTERM, SIGINT and SIGHUP close the window as its close box does, so the
// settings are written on the way out instead of being lost.

#include <functional>

void OnTerminationSignal(std::function<void()> handler);
