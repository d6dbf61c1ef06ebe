// A spectrum frame allocates nothing: this program counts every operator
// new, so a frame that built a painter, a path or a copy of an image shows.

#include "visual/SpectrumDisplay.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>

#include "visual/GaugePaintBox.h"

namespace {
std::atomic<long> gAllocations{0};
}

void* operator new(std::size_t size)
{
    ++gAllocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

TEST(SpectrumFrame, AllocatesNothing)
{
    TGaugePaintBox box;
    TSpectrumDisplay display(box);
    display.CreateBasicImage();
    std::array<float, TSpectrumDisplay::kValues> spectrum{};
    for (size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] = 0.05f / float(1 + k % 7);
    display.DisplayFFTBand(spectrum.data());  // the box makes its own image once
    display.ShowBackground();

    const long before = gAllocations.load();
    for (int i = 0; i < 50; ++i) {
        spectrum[20 * size_t(1 + i % 25)] = float(i % 3) * 0.01f;
        display.DisplayFFTBand(spectrum.data());
    }
    display.ShowBackground();
    EXPECT_EQ(gAllocations.load() - before, 0);
}

}  // namespace
