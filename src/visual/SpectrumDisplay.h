#pragma once
// The bar spectrum: 25 bars of up to 40 pixels on a black field with a
// dotted blue edge and baseline, coloured by a fixed red-yellow-green ramp
// (red at the top), each with a silver peak mark that holds for ten frames
// and then falls faster and faster. The peak marks carry over from track to
// track for as long as the display lives. A frame allocates nothing.

#include <array>

#include <QImage>

class TGaugePaintBox;

class TSpectrumDisplay {
public:
    static constexpr int kBands = 25;
    static constexpr int kWidth = 127;
    static constexpr int kHeight = 41;
    static constexpr int kBarWidth = 4;
    static constexpr int kBarRows = 40;
    static constexpr int kValues = 513;  // spectrum values per frame
    static constexpr int kHoldFrames = 8;

    explicit TSpectrumDisplay(TGaugePaintBox& box);

    // Builds the background, the working image and the ramp, and gives the
    // paint box the display's size.
    void CreateBasicImage();
    // One frame from `kValues` spectrum magnitudes (bin k at index k).
    void DisplayFFTBand(const float* spectrum);
    // The empty display; copied once, and again only after a frame.
    void ShowBackground();
    void FreeImages();

    // The height of band 1..25 for a magnitude: s x 250 x band pixels,
    // rounded to single precision, cut toward zero, at most 40.
    static int BandHeight(float magnitude, int band);

    const QImage& SpectrumBackground() const { return FSpectrumBackground; }
    const QImage& SpectrumImage() const { return FSpectrumImage; }
    const QImage& BarGradient() const { return FBarGradient; }
    float PeakHeight(int band) const { return FPeakHeights[size_t(band - 1)]; }
    int PeakHold(int band) const { return FPeakHolds[size_t(band - 1)]; }

private:
    void drawBar(int band, int height);
    void drawPeak(int band, int height);

    TGaugePaintBox& FBox;
    QImage FSpectrumBackground;
    QImage FSpectrumImage;
    QImage FBarGradient;
    std::array<float, kBands> FPeakHeights{};
    std::array<int, kBands> FPeakHolds{};
    bool FBackgroundShown = false;
};
