#include "visual/SpectrumDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "visual/GaugePaintBox.h"
#include "visual/NamedColors.h"
#include "visual/PixelCanvas.h"

namespace {

constexpr int kBinsPerBand = 20;

// Column of the first pixel of band 1..25's bar: 2, 7, ..., 122.
constexpr int BarLeft(int band)
{
    return 5 * band - 3;
}

}  // namespace

TSpectrumDisplay::TSpectrumDisplay(TGaugePaintBox& box) : FBox(box) {}

void TSpectrumDisplay::CreateBasicImage()
{
    FSpectrumBackground = QImage(kWidth, kHeight, QImage::Format_RGB32);
    FBox.resize(kWidth, kHeight);
    FSpectrumImage = QImage(FSpectrumBackground.size(), QImage::Format_RGB32);
    {
        PixelCanvas canvas(FSpectrumBackground);
        canvas.SetBrush(named_color::Black);
        canvas.FillRect(QRect(0, 0, kWidth, kHeight));
        canvas.SetPen(named_color::Blue, 1, PixelCanvas::PenStyle::Dot);
        canvas.MoveTo(0, 0);
        canvas.LineTo(0, kHeight);
        canvas.MoveTo(0, kHeight - 1);
        canvas.LineTo(kWidth, kHeight - 1);
    }
    FSpectrumImage.fill(named_color::Black);

    // Row by row from the top: red rising through orange to yellow, then
    // yellow losing its red toward green at the bottom.
    FBarGradient = QImage(kBarWidth, kBarRows, QImage::Format_RGB32);
    PixelCanvas canvas(FBarGradient);
    int red = 255;
    int green = 0;
    for (int row = 0; row < kBarRows; ++row) {
        if (row > 20)
            red = std::max(red - 6, 0);
        else
            green = std::min(green + 19, 255);
        canvas.SetBrush(QColor(red, green, 0));
        canvas.FillRect(QRect(0, row, kBarWidth, 1));
    }
    FBackgroundShown = false;
}

void TSpectrumDisplay::FreeImages()
{
    FSpectrumBackground = QImage();
    FSpectrumImage = QImage();
    FBarGradient = QImage();
}

int TSpectrumDisplay::BandHeight(float magnitude, int band)
{
    const float product = float(double(magnitude) * 50.0 * (kBinsPerBand * band * 0.25));
    if (std::isnan(product))
        return 0;
    if (product >= float(kBarRows))
        return kBarRows;
    if (product <= -1.0f)
        return -1;  // any negative height draws nothing and raises no mark
    return int(product);
}

void TSpectrumDisplay::DisplayFFTBand(const float* spectrum)
{
    if (FSpectrumImage.isNull() || FSpectrumBackground.isNull() || FBarGradient.isNull())
        return;
    std::memcpy(FSpectrumImage.bits(), FSpectrumBackground.constBits(), size_t(FSpectrumImage.sizeInBytes()));
    for (int band = 1; band <= kBands; ++band) {
        const int h = BandHeight(spectrum[kBinsPerBand * band], band);
        if (h > 0)
            drawBar(band, h);

        float& peak = FPeakHeights[size_t(band - 1)];
        int& held = FPeakHolds[size_t(band - 1)];
        const int shown = int(peak);
        if (h >= shown) {
            peak = float(h + 0.01);  // the mark rides on the bar, not drawn
            held = 0;
        } else if (shown > 0) {
            drawPeak(band, shown);
            if (held >= kHoldFrames)
                peak = float(double(peak) - (held - kHoldFrames) * 0.3);
            if (peak < 0.0f)
                peak = 0.0f;
            else
                ++held;
        }
    }
    FBackgroundShown = false;
    FBox.Present(FSpectrumImage);
}

// The ramp's rows 40 - h to 39 onto the same rows; the dotted baseline
// below the bar stays.
void TSpectrumDisplay::drawBar(int band, int height)
{
    const int left = BarLeft(band);
    for (int row = kBarRows - height; row < kBarRows; ++row) {
        auto* to = reinterpret_cast<QRgb*>(FSpectrumImage.scanLine(row)) + left;
        const auto* from = reinterpret_cast<const QRgb*>(FBarGradient.constScanLine(row));
        std::memcpy(to, from, kBarWidth * sizeof(QRgb));
    }
}

// A silver line over the bar's four columns, height pixels above the baseline.
void TSpectrumDisplay::drawPeak(int band, int height)
{
    auto* line = reinterpret_cast<QRgb*>(FSpectrumImage.scanLine(kBarRows - height)) + BarLeft(band);
    for (int x = 0; x < kBarWidth; ++x)
        line[x] = named_color::Silver.rgb();
}

void TSpectrumDisplay::ShowBackground()
{
    if (FBackgroundShown || FSpectrumBackground.isNull())
        return;
    FBox.Present(FSpectrumBackground);
    FBackgroundShown = true;
}
